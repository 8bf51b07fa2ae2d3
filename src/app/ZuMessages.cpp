// Posting the registered messages through the broadcast bus.
#include "app/ZuMessages.h"

namespace zu {

int PostBroadcast(unsigned nMsg, int64_t wParam, int64_t lParam, std::vector<pid_t>* pReached)
{
    return CBroadcastBus::Broadcast(nMsg, wParam, lParam, pReached);
}

} // namespace zu

// Posting the registered messages through the broadcast bus.
#include "app/ZuMessages.h"

namespace zu {

int PostBroadcast(unsigned nMsg, int64_t wParam, int64_t lParam)
{
    return CBroadcastBus::Broadcast(nMsg, wParam, lParam);
}

} // namespace zu

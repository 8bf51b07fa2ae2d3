// The typing-speed table and the default clock of the main window's timers.
#include "mainwnd/CMainTimers.h"

namespace zu::mainwnd {

CTypingSpeed TypingSpeed(int nAutoSpeed)
{
    switch (nAutoSpeed) {
    case 0:
        return {365, 485, 970};
    case 1:
        return {325, 445, 667};
    case 2:
        return {285, 405, 540};
    case 3:
        return {255, 375, 437};
    default:
        return {225, 345, 379};
    }
}

int64_t SteadyTickMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace zu::mainwnd

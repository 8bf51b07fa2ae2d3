// The bounded wait of the window tests: runs the event loop until a condition holds, so that posted
// messages, timers and the answers of worker threads reach the windows. Here once for every test binary
// that drives windows (QCoreApplication only: the core tests do not include it).
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>
#include <functional>
#include <thread>

namespace zu::test {

// Runs the event loop until fnDone() is true or nMaxMs have passed; returns fnDone()'s last answer. The
// limit only bounds a failing test: a passing one returns as soon as fnDone() holds.
inline bool WaitFor(const std::function<bool()>& fnDone, int nMaxMs = 20000)
{
    QDeadlineTimer deadline(nMaxMs);
    while (!fnDone()) {
        if (deadline.hasExpired()) {
            return fnDone();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // An idle loop returns at once; a short sleep leaves the processor to the threads being waited for.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace zu::test

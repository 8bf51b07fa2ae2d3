// Helpers of the tools' window tests: bounded waits that keep the event loop running.
#pragma once

#include <QApplication>

#include <chrono>
#include <functional>
#include <thread>

namespace zu::test {

inline bool PumpUntil(const std::function<bool()>& fnDone, int nMaxMs = 10000)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMaxMs);
    while (!fnDone()) {
        if (std::chrono::steady_clock::now() > tEnd) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace zu::test

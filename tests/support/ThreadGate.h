// A gate that a worker thread's test hook passes through: closed, it holds every thread that reaches it
// until Release, so that a test can show what the window does while the work is held, without sleeping.
// Shared by pointer with the hook, so that a thread still leaving the gate never touches a gone object.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace zu::test {

class ThreadGate
{
public:
    // The hook to install (it keeps the gate alive).
    static std::function<void()> Hook(const std::shared_ptr<ThreadGate>& pGate)
    {
        return [pGate] { pGate->Pass(); };
    }
    void Pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_nArrived;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return m_bOpen; });
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bOpen = true;
        }
        m_cv.notify_all();
    }
    // Waits (bounded) until n threads in all have reached the gate.
    bool WaitArrived(int n, std::chrono::milliseconds nMax = std::chrono::milliseconds(10000))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, nMax, [&] { return m_nArrived >= n; });
    }
    int Arrived()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nArrived;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bOpen = false;
    int m_nArrived = 0;
};

} // namespace zu::test

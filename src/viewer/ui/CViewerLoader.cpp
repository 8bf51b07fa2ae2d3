// The viewer's loading thread.
#include "viewer/ui/CViewerLoader.h"

namespace {

std::mutex s_gateMutex;
std::function<void()> s_fnGate; // guarded by s_gateMutex

} // namespace

void CViewerLoader::SetJobGate(std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(s_gateMutex);
    s_fnGate = std::move(fn);
}

CViewerLoader::~CViewerLoader()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
        m_fnWaiting = nullptr;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CViewerLoader::Start(std::function<void()> fnJob)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fnWaiting = std::move(fnJob);
    }
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { Run(); });
    }
    m_cv.notify_one();
}

void CViewerLoader::Run()
{
    for (;;) {
        std::function<void()> fn;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait(lock, [this] { return m_bStop || m_fnWaiting != nullptr; });
            if (m_bStop) {
                return;
            }
            fn = std::move(m_fnWaiting);
            m_fnWaiting = nullptr;
        }
        std::function<void()> fnGate;
        {
            std::lock_guard<std::mutex> lock(s_gateMutex);
            fnGate = s_fnGate;
        }
        if (fnGate) {
            fnGate();
        }
        fn();
    }
}

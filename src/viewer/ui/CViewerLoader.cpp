// The viewer's loading thread.
#include "viewer/ui/CViewerLoader.h"

namespace {

// Runs load jobs and disposals on one background thread, started by the first Start or Dispose. A
// single slot holds the newest job: Start replaces one that has not begun and flags the running
// one as cancelled, while disposals queue up. Run sleeps until there is work or a stop, takes the
// work under m_mutex and runs it unlocked, so callers are not held up by a long job.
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
        // A running job is only asked to stop; the join below waits until it returns.
        m_bCancelRunning = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    for (std::function<void()>& fn : m_arrDisposals) { // handed in before the thread ever started
        fn();
    }
}

void CViewerLoader::StartThread()
{
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { Run(); });
    }
}

void CViewerLoader::Start(std::function<void()> fnJob)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fnWaiting = std::move(fnJob);
        m_bCancelRunning = true; // whatever runs now is out of date
    }
    StartThread();
    m_cv.notify_one();
}

void CViewerLoader::Dispose(std::function<void()> fnFree)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_arrDisposals.push_back(std::move(fnFree));
    }
    StartThread();
    m_cv.notify_one();
}

void CViewerLoader::Run()
{
    for (;;) {
        std::function<void()> fn;
        std::vector<std::function<void()>> arrFree;
        bool bStop = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait(lock, [this] { return m_bStop || m_fnWaiting != nullptr || !m_arrDisposals.empty(); });
            bStop = m_bStop;
            if (m_fnWaiting != nullptr && !bStop) {
                fn = std::move(m_fnWaiting); // a load before any freeing: the user waits for it
                m_fnWaiting = nullptr;
                // Cleared under the lock that takes the job, so a later Start sets it again for
                // this very job.
                m_bCancelRunning = false;
            } else {
                // On a stop the waiting disposals still run before the thread leaves.
                arrFree.swap(m_arrDisposals);
            }
        }
        for (std::function<void()>& fnFree : arrFree) {
            fnFree();
        }
        if (bStop) {
            return;
        }
        if (!fn) {
            continue;
        }
        std::function<void()> fnGate;
        {
            std::lock_guard<std::mutex> lock(s_gateMutex);
            // Copied, so that a gate that blocks does not hold s_gateMutex.
            fnGate = s_fnGate;
        }
        if (fnGate) {
            fnGate();
        }
        fn();
    }
}

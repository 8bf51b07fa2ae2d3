// The viewer's loading thread: reads and extracts a file, prepares its text for the text control and finds
// its matches, so that the window thread never waits on a file. One job runs at a time; a job handed in
// while another runs waits in a single slot, where a newer job replaces it (the user moved on). A running
// job is asked to stop once it is out of date (a newer job came, the owner cancelled it or went away): it
// reads RunningCancel(), and its owner drops whatever it made anyway.
//
// What the owner no longer needs and is slow to free (a large text document) is handed to Dispose: the
// loader frees it after the job that runs now, a waiting job first, so the owner's thread does not.
//
// Threading: Start, Dispose and the destructor on the owner's thread; the jobs and the disposals on the
// loader's own thread. The destructor waits for the running job, drops a waiting one and frees what was
// handed to Dispose.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CViewerLoader
{
public:
    CViewerLoader() = default;
    ~CViewerLoader();
    CViewerLoader(const CViewerLoader&) = delete;
    CViewerLoader& operator=(const CViewerLoader&) = delete;

    // Runs fnJob on the loader's thread (started on first use), after the job that runs now; replaces a
    // job that waits.
    void Start(std::function<void()> fnJob);
    // Asks the running job to stop (the viewer was cleared or moved on); the next job starts unasked.
    void CancelRunning() { m_bCancelRunning = true; }
    // The flag that a job polls: set once the job that runs now is out of date.
    const std::atomic<bool>* RunningCancel() const { return &m_bCancelRunning; }
    // Runs fnFree on the loader's thread once no job waits; unlike a job, it is never replaced.
    void Dispose(std::function<void()> fnFree);

    // Tests: fn runs on the loading thread before every job of every loader (it may wait, to hold the
    // loads back); nullptr removes it.
    static void SetJobGate(std::function<void()> fn);

private:
    void Run();
    void StartThread();

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::function<void()> m_fnWaiting;                 // guarded by m_mutex
    std::vector<std::function<void()>> m_arrDisposals; // guarded by m_mutex
    bool m_bStop = false;                              // guarded by m_mutex
    std::atomic<bool> m_bCancelRunning{false};         // cleared (under m_mutex) as each job is taken
    std::thread m_thread;
};

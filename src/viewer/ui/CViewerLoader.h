// The viewer's loading thread: reads and extracts a file, prepares its text for the text control and finds
// its matches, so that the window thread never waits on a file. One job runs at a time; a job handed in
// while another runs waits in a single slot, where a newer job replaces it (the user moved on). A running
// job is never stopped: its owner drops what it made when it is out of date.
//
// Threading: Start and the destructor on the owner's thread; the jobs on the loader's own thread. The
// destructor waits for the running job and drops a waiting one.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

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

    // Tests: fn runs on the loading thread before every job of every loader (it may wait, to hold the
    // loads back); nullptr removes it.
    static void SetJobGate(std::function<void()> fn);

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::function<void()> m_fnWaiting; // guarded by m_mutex
    bool m_bStop = false;              // guarded by m_mutex
    std::thread m_thread;
};

// One worker thread of a tool window: the window hands it jobs (file reads, stats, folder walks), which run
// one after the other in the order given; a job reports back to the window by posting, never by waiting.
// The destructor asks the running job to stop (its stop token) and joins, so no job outlives its owner.
//
// Threading: Post and Busy from the owner's thread; the jobs run on the worker.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

class CToolJobThread
{
public:
    using Job = std::function<void(std::stop_token)>;

    CToolJobThread();
    ~CToolJobThread();
    CToolJobThread(const CToolJobThread&) = delete;
    CToolJobThread& operator=(const CToolJobThread&) = delete;

    void Post(Job job);
    // True while a job waits or runs.
    bool Busy() const;

private:
    void Run(std::stop_token stop);

    mutable std::mutex m_mutex;
    std::condition_variable_any m_cv;
    std::deque<Job> m_queue;
    bool m_bRunning = false;
    std::jthread m_thread; // last: started after the members above exist, joined before they go
};

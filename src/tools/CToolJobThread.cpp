/*
 * Runs posted jobs one by one on a single worker, with the queue and the running flag under one
 * mutex.
 */
#include "tools/CToolJobThread.h"

CToolJobThread::CToolJobThread() : m_thread([this](std::stop_token stop) { Run(stop); }) {}

CToolJobThread::~CToolJobThread()
{
    m_thread.request_stop();
    m_cv.notify_all();
}

void CToolJobThread::Post(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_cv.notify_one();
}

bool CToolJobThread::Busy() const
{
    std::lock_guard lock(m_mutex);
    return m_bRunning || !m_queue.empty();
}

void CToolJobThread::Run(std::stop_token stop)
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            // After a stop request this still returns true while jobs are queued, so they run too,
            // with the token already set.
            if (!m_cv.wait(lock, stop, [this] { return !m_queue.empty(); })) {
                return;
            }
            job = std::move(m_queue.front());
            m_queue.pop_front();
            // Set under the lock that popped the job, so Busy sees no gap.
            m_bRunning = true;
        }
        job(stop);
        std::lock_guard lock(m_mutex);
        m_bRunning = false;
    }
}

// The extraction thread pool of a pass: worker threads take jobs, run the work function (extract the
// text, break it into words, count them) and queue the results for the one thread that writes the index.
//
// Memory stays bounded: a job counts against the budget (its cost in bytes, and one slot) from TrySubmit
// until its result is taken, so neither the queue of jobs nor the queue of results can grow past the
// budget, whatever the corpus. A job dearer than the whole budget still runs, alone.
//
// Threading: TrySubmit, TakeResults, WaitResults, Cancel and Finish are called by one thread (the
// crawler, which also writes); the work function runs on the workers and must be thread-safe.
#pragma once

#include "base/index/ZuIndexTypes.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CIndexPool
{
public:
    using WorkFn = std::function<void(const CIndexJob&, CIndexResult&)>;

    // nThreads < 1 means one per core. nMaxJobs and nMaxBytes bound the jobs between submit and take.
    CIndexPool(int nThreads, WorkFn fnWork, int nMaxJobs, int64_t nMaxBytes);
    ~CIndexPool(); // cancels and joins
    CIndexPool(const CIndexPool&) = delete;
    CIndexPool& operator=(const CIndexPool&) = delete;

    // Queues the job when the budget allows (or nothing is in flight); false leaves it with the caller,
    // who takes results and tries again. The job is moved only on success.
    bool TrySubmit(CIndexJob& job, int64_t nCostBytes);
    // Moves every finished result into arr (appended); returns how many.
    std::size_t TakeResults(std::vector<CIndexResult>& arr);
    // Waits until a result is ready or nothing is in flight, then takes as TakeResults.
    std::size_t WaitResults(std::vector<CIndexResult>& arr);
    // Jobs submitted whose results have not been taken.
    int InFlight() const;
    // Drops the jobs not started yet (their results never come); jobs running finish.
    void Cancel();
    int ThreadCount() const { return static_cast<int>(m_arrThreads.size()); }

private:
    void WorkerMain();

    WorkFn m_fnWork;
    const int m_nMaxJobs;
    const int64_t m_nMaxBytes;

    mutable std::mutex m_mx;
    std::condition_variable m_cvJob;    // workers wait for jobs
    std::condition_variable m_cvResult; // the writer waits for results
    std::deque<std::pair<CIndexJob, int64_t>> m_queJobs;
    std::vector<std::pair<CIndexResult, int64_t>> m_arrResults;
    int m_nInFlight = 0;
    int64_t m_nBytesInFlight = 0;
    bool m_bStop = false;
    std::vector<std::thread> m_arrThreads;
};

// The extraction thread pool of a pass: worker threads take jobs, run the work function (extract the
// text, break it into words, count them) and queue the results for the one thread that writes the index.
//
// Memory stays bounded: a job counts against the budget (one slot, and bytes) from TrySubmit until its
// result is taken. Until its worker is done the bytes are the caller's estimate of what the file expands to;
// from then on, what the result really holds (its words), so the budget follows the text in flight and
// not the bytes on disk. A job dearer than the whole budget still runs, alone. Jobs whose estimate reaches
// nLargeCost (the large documents, whose reading holds their expanded text) run at most nMaxLarge at once;
// the other workers take the small jobs queued behind them meanwhile. A large job waiting for its turn
// holds a slot but no bytes (it holds no text yet): its bytes count from its start, which waits until they
// fit, and while the next one to start waits for them no new job is taken, so that the bytes in flight
// drain for it. Large documents queued behind the running ones thus no longer hold the budget that the
// small files need for the minutes the running ones may take. Blocks of 1 MiB and more are mapped
// on their own (a process-wide allocator setting made by the first pool), so that what the large files
// took goes back to the system when they are done; a worker that finishes a job trims the heaps when the
// last trim is a second old or more, and a pool's end trims them.
//
// Threading: TrySubmit, TakeResults, WaitResults, Cancel and Finish are called by one thread (the
// crawler, which also writes); the work function runs on the workers and must be thread-safe.
#pragma once

#include "base/index/ZuIndexTypes.h"

#include <atomic>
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

    // nThreads < 1 means one per core. nMaxJobs and nMaxBytes bound the jobs between submit and take;
    // nMaxLarge (at least 1) bounds the running jobs whose cost is at least nLargeCost.
    CIndexPool(int nThreads, WorkFn fnWork, int nMaxJobs, int64_t nMaxBytes, int nMaxLarge = 2,
               int64_t nLargeCost = 4LL * 1024 * 1024);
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
    // The bytes they count for now, and the most they counted for at once since the pool was made.
    int64_t BytesInFlight() const;
    int64_t PeakBytesInFlight() const;
    // The most large jobs that ran at once.
    int PeakLargeRunning() const;
    // Drops the jobs not started yet (their results never come); jobs running finish.
    void Cancel();
    int ThreadCount() const { return static_cast<int>(m_arrThreads.size()); }

private:
    struct Item
    {
        CIndexJob job;
        int64_t nCost = 0;    // the caller's estimate
        int64_t nCharged = 0; // bytes counted in m_nBytesInFlight for it (a large job: 0 until it starts)
    };

    void WorkerMain();
    // Gives the heaps' free memory back to the system when the last time (or the pool's start) is a second
    // old; any thread.
    void TrimHeapsWhenDue();
    // The queued job that a worker may start now (the first small one while the large ones are at their
    // bound); end() when none. m_mx held.
    std::deque<Item>::iterator NextRunnable();
    bool IsLarge(int64_t nCost) const { return nCost >= m_nLargeCost; }
    // The bytes of a large job fit beside those in flight (or nothing else holds any). m_mx held.
    bool LargeFits(const Item& item) const
    {
        return m_nBytesInFlight <= 0 || m_nBytesInFlight + item.nCost <= m_nMaxBytes;
    }
    // The first queued large job, when one may start now but its bytes do not fit yet: new jobs wait
    // for it. m_mx held.
    bool LargeWaitsForBytes() const;

    WorkFn m_fnWork;
    const int m_nMaxJobs;
    const int64_t m_nMaxBytes;
    const int m_nMaxLarge;
    const int64_t m_nLargeCost;

    mutable std::mutex m_mx;
    std::condition_variable m_cvJob;    // workers wait for jobs
    std::condition_variable m_cvResult; // the writer waits for results
    std::deque<Item> m_queJobs;
    std::vector<std::pair<CIndexResult, int64_t>> m_arrResults; // with the bytes each counts for
    int m_nInFlight = 0;
    int64_t m_nBytesInFlight = 0;
    int64_t m_nPeakBytes = 0;
    int m_nLargeRunning = 0;
    int m_nLargeQueued = 0;
    int m_nPeakLarge = 0;
    bool m_bStop = false;
    std::atomic<int64_t> m_nLastTrimMs{0}; // steady ms of the last trim, at first of the pool's start
    std::vector<std::thread> m_arrThreads;
};

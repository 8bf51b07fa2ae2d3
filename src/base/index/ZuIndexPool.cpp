// The extraction thread pool: a budgeted job queue, worker threads and a result queue.
#include "base/index/ZuIndexPool.h"

#include "platform/ZuTime.h"

#include <algorithm>
#include <cerrno>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kWorkerNiceStep = 4;
// Blocks at least this large are mapped on their own and given back when freed.
constexpr int kLargeAllocBytes = 1 << 20;
// Heaps (glibc arenas) that the threads share.
constexpr int kMaxArenas = 4;
// The free memory of the heaps goes back to the system at most this often while the pool works.
constexpr int64_t kTrimEveryMs = 1000;

// The workers allocate and free the bytes and texts of large files. glibc raises its threshold for mapping
// a block on its own to the size of the largest block freed, so after the first large file those blocks
// stay in the workers' heaps for good and the resident size follows the largest files in any one heap. A
// fixed threshold (process-wide, set once) gives them back as they are freed.
// glibc also gives each thread a heap of its own, up to eight per core: every worker's heap then holds its
// own free blocks and the peak grows with the workers. Four heaps shared by all the threads took a pass over
// 41,816 real files from a peak of 257 MB to 221 MB at the same rate.
void FixMallocSettings()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        mallopt(M_MMAP_THRESHOLD, kLargeAllocBytes);
        mallopt(M_ARENA_MAX, kMaxArenas);
    });
}

} // namespace

CIndexPool::CIndexPool(int nThreads, WorkFn fnWork, int nMaxJobs, int64_t nMaxBytes, int nMaxLarge, int64_t nLargeCost)
    : m_fnWork(std::move(fnWork)), m_nMaxJobs(nMaxJobs < 1 ? 1 : nMaxJobs), m_nMaxBytes(nMaxBytes < 1 ? 1 : nMaxBytes),
      m_nMaxLarge(nMaxLarge < 1 ? 1 : nMaxLarge), m_nLargeCost(nLargeCost < 1 ? 1 : nLargeCost)
{
    FixMallocSettings();
    m_nLastTrimMs = zu::SteadyNowMs();
    if (nThreads < 1) {
        nThreads = static_cast<int>(std::thread::hardware_concurrency());
        if (nThreads < 1) {
            nThreads = 1;
        }
    }
    m_arrThreads.reserve(static_cast<std::size_t>(nThreads));
    for (int i = 0; i < nThreads; ++i) {
        m_arrThreads.emplace_back([this] { WorkerMain(); });
    }
}

CIndexPool::~CIndexPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_bStop = true;
        m_queJobs.clear();
    }
    m_cvJob.notify_all();
    for (auto& t : m_arrThreads) {
        t.join();
    }
    // What the workers' heaps hold free goes back to the system: a long-lived process (the AutoIndexer)
    // keeps no pass's high-water mark.
    malloc_trim(0);
}

bool CIndexPool::TrySubmit(CIndexJob& job, int64_t nCostBytes)
{
    if (nCostBytes < 0) {
        nCostBytes = 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_mx);
        const bool bLarge = IsLarge(nCostBytes);
        const int64_t nCharge = bLarge ? 0 : nCostBytes;
        if (m_nInFlight > 0 &&
            (m_nInFlight >= m_nMaxJobs || m_nBytesInFlight + nCharge > m_nMaxBytes || LargeWaitsForBytes())) {
            return false;
        }
        ++m_nInFlight;
        m_nBytesInFlight += nCharge;
        m_nPeakBytes = std::max(m_nPeakBytes, m_nBytesInFlight);
        m_nLargeQueued += bLarge ? 1 : 0;
        m_queJobs.push_back(Item{std::move(job), nCostBytes, nCharge});
    }
    m_cvJob.notify_one();
    return true;
}

std::size_t CIndexPool::TakeResults(std::vector<CIndexResult>& arr)
{
    std::vector<std::pair<CIndexResult, int64_t>> arrTaken;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        arrTaken.swap(m_arrResults);
        for (const auto& r : arrTaken) {
            --m_nInFlight;
            m_nBytesInFlight -= r.second;
        }
    }
    if (!arrTaken.empty() && m_nLargeQueued > 0) {
        m_cvJob.notify_all(); // a large job may fit now
    }
    for (auto& r : arrTaken) {
        arr.push_back(std::move(r.first));
    }
    return arrTaken.size();
}

std::size_t CIndexPool::WaitResults(std::vector<CIndexResult>& arr)
{
    {
        std::unique_lock<std::mutex> lock(m_mx);
        m_cvResult.wait(lock, [this] { return !m_arrResults.empty() || m_nInFlight == 0; });
    }
    return TakeResults(arr);
}

int CIndexPool::InFlight() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_nInFlight;
}

int64_t CIndexPool::BytesInFlight() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_nBytesInFlight;
}

int64_t CIndexPool::PeakBytesInFlight() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_nPeakBytes;
}

int CIndexPool::PeakLargeRunning() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_nPeakLarge;
}

void CIndexPool::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(m_mx);
        for (const auto& j : m_queJobs) {
            --m_nInFlight;
            m_nBytesInFlight -= j.nCharged;
        }
        m_queJobs.clear();
        m_nLargeQueued = 0;
    }
    m_cvResult.notify_all();
}

std::deque<CIndexPool::Item>::iterator CIndexPool::NextRunnable()
{
    // In queue order, but a large job only while fewer than the bound run and its bytes fit.
    const bool bLargeMayRun = m_nLargeRunning < m_nMaxLarge;
    return std::find_if(m_queJobs.begin(), m_queJobs.end(),
                        [&](const Item& i) { return !IsLarge(i.nCost) || (bLargeMayRun && LargeFits(i)); });
}

bool CIndexPool::LargeWaitsForBytes() const
{
    if (m_nLargeQueued == 0 || m_nLargeRunning >= m_nMaxLarge) {
        return false;
    }
    const auto it =
        std::find_if(m_queJobs.begin(), m_queJobs.end(), [this](const Item& i) { return IsLarge(i.nCost); });
    return it != m_queJobs.end() && !LargeFits(*it);
}

void CIndexPool::WorkerMain()
{
    pthread_setname_np(pthread_self(), "zu-index");
    // A little below the thread that writes the index: with one worker per core, the writer (the pass's
    // narrowest step) would otherwise wait for a core.
    errno = 0;
    const int nNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    if (errno == 0) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), std::min(19, nNice + kWorkerNiceStep));
    }
    for (;;) {
        Item item;
        bool bLarge = false;
        {
            std::unique_lock<std::mutex> lock(m_mx);
            m_cvJob.wait(lock, [this] { return m_bStop || NextRunnable() != m_queJobs.end(); });
            if (m_bStop) {
                return;
            }
            auto it = NextRunnable();
            item = std::move(*it);
            m_queJobs.erase(it);
            bLarge = IsLarge(item.nCost);
            if (bLarge) {
                ++m_nLargeRunning;
                --m_nLargeQueued;
                m_nPeakLarge = std::max(m_nPeakLarge, m_nLargeRunning);
                // From its start it holds its text: its bytes count now.
                m_nBytesInFlight += item.nCost - item.nCharged;
                item.nCharged = item.nCost;
                m_nPeakBytes = std::max(m_nPeakBytes, m_nBytesInFlight);
            }
        }
        CIndexResult result;
        m_fnWork(item.job, result);
        result.job = std::move(item.job);
        // From now on the job counts for what its result holds.
        const int64_t nHeld = result.MemoryBytes();
        {
            std::lock_guard<std::mutex> lock(m_mx);
            m_nBytesInFlight += nHeld - item.nCharged;
            m_nPeakBytes = std::max(m_nPeakBytes, m_nBytesInFlight);
            m_arrResults.emplace_back(std::move(result), nHeld);
            if (bLarge) {
                --m_nLargeRunning;
            }
        }
        m_cvResult.notify_one();
        if (bLarge) {
            m_cvJob.notify_all(); // a large job queued behind may start now
        }
        TrimHeapsWhenDue();
    }
}

void CIndexPool::TrimHeapsWhenDue()
{
    // A heap gives back only the free memory at its end by itself. The texts and word maps of the files
    // come and go in between what stays (the results queued for the writer, the writer's own), so the free
    // holes left behind add up: some 30 to 45 MB of the heaps were free but kept late in a first run over
    // 39,674 real files. A trim hands the free pages back; it takes a few to some tens of ms on a worker,
    // the writer, which bounds the pass, mostly does not wait for it.
    const int64_t nNow = zu::SteadyNowMs();
    int64_t nLast = m_nLastTrimMs.load(std::memory_order_relaxed);
    if (nNow - nLast < kTrimEveryMs || !m_nLastTrimMs.compare_exchange_strong(nLast, nNow)) {
        return;
    }
    malloc_trim(0);
}

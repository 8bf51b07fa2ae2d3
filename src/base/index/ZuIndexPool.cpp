// The extraction thread pool: a budgeted job queue, worker threads and a result queue.
#include "base/index/ZuIndexPool.h"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kWorkerNiceStep = 4;

} // namespace

CIndexPool::CIndexPool(int nThreads, WorkFn fnWork, int nMaxJobs, int64_t nMaxBytes)
    : m_fnWork(std::move(fnWork)), m_nMaxJobs(nMaxJobs < 1 ? 1 : nMaxJobs), m_nMaxBytes(nMaxBytes < 1 ? 1 : nMaxBytes)
{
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
}

bool CIndexPool::TrySubmit(CIndexJob& job, int64_t nCostBytes)
{
    if (nCostBytes < 0) {
        nCostBytes = 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_mx);
        if (m_nInFlight > 0 && (m_nInFlight >= m_nMaxJobs || m_nBytesInFlight + nCostBytes > m_nMaxBytes)) {
            return false;
        }
        ++m_nInFlight;
        m_nBytesInFlight += nCostBytes;
        m_queJobs.emplace_back(std::move(job), nCostBytes);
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

void CIndexPool::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(m_mx);
        for (const auto& j : m_queJobs) {
            --m_nInFlight;
            m_nBytesInFlight -= j.second;
        }
        m_queJobs.clear();
    }
    m_cvResult.notify_all();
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
        std::pair<CIndexJob, int64_t> item;
        {
            std::unique_lock<std::mutex> lock(m_mx);
            m_cvJob.wait(lock, [this] { return m_bStop || !m_queJobs.empty(); });
            if (m_bStop) {
                return;
            }
            item = std::move(m_queJobs.front());
            m_queJobs.pop_front();
        }
        CIndexResult result;
        m_fnWork(item.first, result);
        result.job = std::move(item.first);
        {
            std::lock_guard<std::mutex> lock(m_mx);
            m_arrResults.emplace_back(std::move(result), item.second);
        }
        m_cvResult.notify_one();
    }
}

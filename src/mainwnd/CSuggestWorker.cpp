// The auto-complete lookups on a worker thread.
#include "mainwnd/CSuggestWorker.h"

#include "base/db/MLiteDb.h"
#include "mainwnd/CAutoComplete.h"

#include <chrono>
#include <filesystem>

namespace {

// A lookup that finds the index locked gives up quickly: the next keystroke asks again.
constexpr int kBusyTimeoutMs = 250;

} // namespace

// The thread starts in the body, when the mutex, the condition variable and the callback are
// already built. The opener is moved into the lambda, hence mutable.
CSuggestWorker::CSuggestWorker(OpenFn fnOpen, DoneFn fnDone) : m_fnDone(std::move(fnDone))
{
    m_thread = std::thread([this, fnOpen = std::move(fnOpen)]() mutable { Run(std::move(fnOpen)); });
}

CSuggestWorker::~CSuggestWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep.
        m_bStop = true;
        m_pending.reset();
    }
    m_cv.notify_all();
    // Run uses this object's members, so they must outlive the thread. A lookup still running
    // calls the callback before the join returns, so the callback's target must still exist then.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

uint64_t CSuggestWorker::Submit(CRequest request)
{
    uint64_t nSeq = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Numbering and storing share one lock, so the pending request is the one with the highest
        // number. If 2 and 3 arrive while 1 runs, 2 is overwritten and gets no answer.
        nSeq = request.nSeq = ++m_nSeq;
        m_pending = std::move(request);
    }
    m_cv.notify_one();
    return nSeq;
}

CSuggestWorker::OpenFn CSuggestWorker::OpenIndexIn(const std::string& sDataFolder)
{
    // The folder is captured by value because the opener runs later, on the worker thread.
    return [sDataFolder]() -> std::unique_ptr<MLiteDb> {
        std::error_code ec;
        auto pDb = std::make_unique<MLiteDb>();
        // The order matters: PreOpen comes before the path is asked for, and a missing file ends
        // here without an Open.
        if (!pDb->PreOpen(sDataFolder, false, "zu-finder") || !std::filesystem::exists(pDb->GetDbPathFile(), ec) ||
            !pDb->Open(false)) {
            return nullptr;
        }
        pDb->SetBusyTimeout(kBusyTimeoutMs);
        pDb->Exec("PRAGMA query_only=1", false, false);
        // The first statement reads the schema; do it now rather than in the first lookup.
        int nIgnored = 0;
        pDb->QueryOneInt("SELECT COUNT(*) FROM sqlite_master WHERE name='Path'", nIgnored, false);
        return pDb;
    };
}

void CSuggestWorker::Run(OpenFn fnOpen)
{
    std::unique_ptr<MLiteDb> pDb = fnOpen ? fnOpen() : nullptr;
    // Declared after pDb, so it is destroyed before the connection it points to; the pointer may
    // be null.
    CAutoComplete lookups(pDb.get());
    for (;;) {
        CRequest request;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The condition also covers a spurious wake-up and a request or stop that came before
            // the wait.
            m_cv.wait(lock, [this] { return m_bStop || m_pending.has_value(); });
            if (m_bStop) {
                break;
            }
            // Taken out under the lock, which ends with this block, so Submit is not held up
            // during the lookup.
            request = std::move(*m_pending);
            m_pending.reset();
        }
        const auto tStart = std::chrono::steady_clock::now();
        CResult result;
        switch (request.eKind) {
        case EKind::Words:
            result.arrList = lookups.SuggestWords(request.plan);
            result.sSql = lookups.LastWordSql();
            break;
        case EKind::FileNames:
            result.arrList = lookups.SuggestFileNames(request.sText, request.nLimit);
            break;
        case EKind::Paths:
            result.arrList = lookups.SuggestPaths(request.sText, request.nLimit);
            break;
        }
        result.dMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tStart).count();
        // Moved only now, because the lookups above still read the request.
        result.request = std::move(request);
        if (m_fnDone) {
            m_fnDone(std::move(result));
        }
    }
    if (pDb) {
        pDb->Close();
    }
}

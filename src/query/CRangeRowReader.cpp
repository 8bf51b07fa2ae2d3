// The range readers of a search statement: worker threads with their own read-only connections.
#include "query/CRangeRowReader.h"

#include "base/db/MLiteDb.h"
#include "base/db/MLiteStmt.h"
#include "query/CResultRows.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

// A worker's statements wait this long for a lock (only a WAL recovery by another connection takes one
// that a reader waits for); the search then reads its statement itself.
constexpr int kWorkerBusyMs = 500;
// Each worker's page cache: the file-table and posting pages of its ranges.
constexpr int kWorkerCacheKb = 8192;

// A worker starts as Opening and moves once, to Ready or Failed. A Failed worker's thread has
// ended, so IsReady stays false until Open builds new workers.
enum class EState
{
    Opening,
    Ready,
    Failed,
};

} // namespace

// Apart from eState, the connection and statement are touched by the worker's own thread while it
// runs, so they need no lock; others destroy them only after StopWorkers has joined that thread.
struct CRangeRowReader::CWorker
{
    int nIndex = 0;
    std::string sDataFolder;
    CLogMgr* pLog = nullptr;
    std::unique_ptr<MLiteDb> pDb;
    MLiteStmt* pStmt = nullptr;      // the last statement, kept while the next Read runs the same text
    EState eState = EState::Opening; // guarded by the reader's mutex
    uint64_t nSeenGeneration = 0;
    std::thread thread;

    // The statement goes back to its connection here, in the body, because pDb is destroyed right
    // after it.
    ~CWorker()
    {
        if (pStmt && pDb) {
            pDb->StmtFree(pStmt);
        }
    }

    bool OpenConnection()
    {
        std::error_code ec;
        pDb = std::make_unique<MLiteDb>();
        pDb->SetLogMgr(pLog);
        if (!pDb->PreOpen(sDataFolder, false, "zu-finder") || !std::filesystem::exists(pDb->GetDbPathFile(), ec) ||
            !pDb->Open(false)) {
            pDb.reset();
            return false;
        }
        pDb->SetBusyTimeout(kWorkerBusyMs);
        pDb->EnableScanStatus(false);
        // From here on the connection refuses writes.
        pDb->Exec_NoRowCt("PRAGMA query_only=1", false, false);
        // A negative cache_size counts KiB instead of pages, so -8192 gives each worker 8 MiB.
        pDb->Exec_NoRowCt("PRAGMA cache_size=-" + std::to_string(kWorkerCacheKb), false, false);
        // The first statement reads the schema (thousands of tables): now, not in the first search.
        int nIgnored = 0;
        // An index without its Uri table counts 0 and fails the opening, even though the file
        // itself opened.
        return pDb->QueryOneInt("SELECT COUNT(*) FROM sqlite_master WHERE name='Uri'", nIgnored, false) &&
               nIgnored == 1;
    }

    // Reads one range inside the snapshot; false on any failure.
    bool ReadRange(const std::string& sSql, int64_t nFrom, int64_t nTo, bool bWithScore, sqlite3_snapshot* pSnapshot,
                   std::vector<CResultRow>& arrRows)
    {
        sqlite3* pHandle = pDb->GetHandle();
        arrRows.reserve(1024);
        // BEGIN takes no read lock yet; sqlite3_snapshot_open needs exactly this state, outside
        // autocommit and before the first read.
        if (!pDb->Exec_NoRowCt("BEGIN", false, false)) {
            return false;
        }
        bool bOk = true;
        if (pSnapshot) {
            bOk = sqlite3_snapshot_open(pHandle, "main", pSnapshot) == SQLITE_OK;
        } else {
            // The caller's log held no transaction. Taking a snapshot opens this read transaction; it
            // succeeds only once a transaction has been logged, that is when the index changed since.
            sqlite3_snapshot* pOwn = nullptr;
            if (sqlite3_snapshot_get(pHandle, "main", &pOwn) == SQLITE_OK) {
                sqlite3_snapshot_free(pOwn);
                bOk = false;
            }
        }
        // Searches often repeat the same text with other bounds, so the prepared statement is kept
        // and only rebound. When preparing fails, pStmt is null and the bind step below turns that
        // into a failed range.
        if (bOk && (!pStmt || pStmt->GetSql() != sSql)) {
            if (pStmt) {
                pDb->StmtFree(pStmt);
            }
            pStmt = pDb->StmtGet_SingleUse(sSql, true);
        }
        bOk = bOk && pStmt && pStmt->Bind_Int64(1, nFrom) && pStmt->Bind_Int64(2, nTo);
        if (bOk) {
            while (pStmt->Step_Row()) {
                CResultRows::ReadRow(*pStmt, bWithScore, arrRows.emplace_back());
            }
            bOk = !pStmt->HasError();
            // A statement still in mid-read would keep the read transaction alive past the COMMIT.
            pStmt->Reset();
        }
        // A read transaction left open would hold back every checkpoint of the index.
        if (!pDb->Exec_NoRowCt("COMMIT", false, false)) {
            pDb->Exec_NoRowCt("ROLLBACK", false, false);
        }
        return bOk;
    }
};

CRangeRowReader::CRangeRowReader(int nWorkers)
{
    // Only empty slots are made here; Open fills them. Their number already answers WorkerCount,
    // and 0 or a negative request becomes 1.
    m_arrWorkers.resize(static_cast<std::size_t>(std::max(1, nWorkers)));
}

CRangeRowReader::~CRangeRowReader()
{
    StopWorkers();
}

// Ends and joins all threads, leaving the object ready for new ones. A worker looks at the flag
// only between tasks, so the join waits for a connection still being opened.
void CRangeRowReader::StopWorkers()
{
    {
        // Setting the flag under the mutex keeps a worker that has just tested its wait condition
        // from missing the wake-up.
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_cvTask.notify_all();
    for (auto& pWorker : m_arrWorkers) {
        if (pWorker && pWorker->thread.joinable()) {
            pWorker->thread.join();
        }
    }
    std::lock_guard lock(m_mutex);
    // Without this reset, workers started by a later Open would leave their loop at once.
    m_bStop = false;
}

void CRangeRowReader::Open(const std::string& sDataFolder, CLogMgr* pLog)
{
    struct stat st
    {
    };
    const std::string sFile = sDataFolder + MLiteDb::kDbFileName;
    const bool bExists = ::stat(sFile.c_str(), &st) == 0;
    const auto nDev = bExists ? static_cast<uint64_t>(st.st_dev) : 0;
    const auto nIno = bExists ? static_cast<uint64_t>(st.st_ino) : 0;
    // Device and inode tell a replaced file from the old one at the same path. A missing file
    // counts as 0 and 0, so its later appearance also restarts the workers.
    if (sDataFolder == m_sDataFolder && nDev == m_nFileDev && nIno == m_nFileIno && !m_arrWorkers.empty() &&
        m_arrWorkers.front()) {
        return;
    }
    StopWorkers();
    const std::size_t nWorkers = m_arrWorkers.size();
    m_arrWorkers.clear();
    m_sDataFolder = sDataFolder;
    m_nFileDev = nDev;
    m_nFileIno = nIno;
    for (std::size_t i = 0; i < nWorkers; ++i) {
        auto pWorker = std::make_unique<CWorker>();
        pWorker->nIndex = static_cast<int>(i);
        pWorker->sDataFolder = sDataFolder;
        pWorker->pLog = pLog;
        // Starting at the current generation makes a new worker wait for the next Read instead of
        // taking an earlier one for its task.
        pWorker->nSeenGeneration = m_nGeneration;
        m_arrWorkers.push_back(std::move(pWorker));
    }
    for (auto& pWorker : m_arrWorkers) {
        CWorker& worker = *pWorker;
        worker.thread = std::thread([this, &worker] { Run(worker); });
    }
}

bool CRangeRowReader::IsReady() const
{
    std::lock_guard lock(m_mutex);
    for (const auto& pWorker : m_arrWorkers) {
        if (!pWorker || pWorker->eState != EState::Ready) {
            return false;
        }
    }
    return !m_arrWorkers.empty();
}

void CRangeRowReader::Run(CWorker& worker)
{
    const bool bOpen = worker.OpenConnection();
    {
        std::lock_guard lock(m_mutex);
        worker.eState = bOpen ? EState::Ready : EState::Failed;
    }
    if (!bOpen) {
        return;
    }
    for (;;) {
        std::string sSql;
        int64_t nFrom = 0;
        int64_t nTo = 0;
        bool bWithScore = false;
        sqlite3_snapshot* pSnapshot = nullptr;
        std::vector<CResultRow>* pRows = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_cvTask.wait(lock, [&] { return m_bStop || m_nGeneration != worker.nSeenGeneration; });
            if (m_bStop) {
                break;
            }
            worker.nSeenGeneration = m_nGeneration;
            // With m_nFirstRange 1, worker 0 takes range 1. Given three bounds (two ranges),
            // worker 1 computes range 2, and 2 + 1 >= 3 sends it back to waiting; Read did not
            // count it in m_nPending.
            const std::size_t nRange = static_cast<std::size_t>(worker.nIndex + m_nFirstRange);
            if (!m_pBounds || nRange + 1 >= m_pBounds->size()) {
                continue; // fewer ranges than workers this time, or woken after that Read ended
            }
            sSql = *m_psSql;
            nFrom = (*m_pBounds)[nRange];
            nTo = (*m_pBounds)[nRange + 1];
            bWithScore = m_bWithScore;
            pSnapshot = m_pSnapshot;
            pRows = &(*m_pParts)[nRange];
        }
        // Runs without the mutex, so the ranges are read side by side; each worker writes to its
        // own element of the parts.
        const bool bOk = worker.ReadRange(sSql, nFrom, nTo, bWithScore, pSnapshot, *pRows);
        {
            std::lock_guard lock(m_mutex);
            m_bFailed = m_bFailed || !bOk;
            if (--m_nPending == 0) {
                m_cvDone.notify_one();
            }
        }
    }
}

bool CRangeRowReader::Read(const std::string& sSql, const std::vector<int64_t>& arrBounds, bool bWithScore,
                           sqlite3_snapshot* pSnapshot, std::vector<std::vector<CResultRow>>& arrParts,
                           const OwnRangeFn& fnOwnRange)
{
    const int nFirst = fnOwnRange ? 1 : 0;
    // Bounds {1, 500, 900} make two ranges: two workers are needed, or one when the caller reads
    // range 0 itself.
    if (arrBounds.size() < 2 || arrBounds.size() - 1 > m_arrWorkers.size() + static_cast<std::size_t>(nFirst) ||
        !IsReady()) {
        return false;
    }
    const std::size_t nRanges = arrBounds.size() - 1;
    // Sized before the task is published, since workers keep pointers to the elements.
    arrParts.assign(nRanges, {});
    const int nWorkerRanges = static_cast<int>(nRanges) - nFirst;
    if (nWorkerRanges > 0) {
        std::lock_guard lock(m_mutex);
        m_psSql = &sSql;
        m_pBounds = &arrBounds;
        m_pParts = &arrParts;
        m_pSnapshot = pSnapshot;
        m_bWithScore = bWithScore;
        m_bFailed = false;
        m_nFirstRange = nFirst;
        m_nPending = nWorkerRanges;
        ++m_nGeneration;
    }
    m_cvTask.notify_all();
    // Called after the wake-up, so the caller's range overlaps with the workers' reading.
    const bool bOwnOk = !fnOwnRange || fnOwnRange(arrBounds[0], arrBounds[1], arrParts[0]);
    std::unique_lock lock(m_mutex);
    if (nWorkerRanges <= 0) {
        return bOwnOk;
    }
    // Waits even if the caller's own range failed: the workers still use the caller's text, bounds
    // and parts, which must outlive their reading.
    m_cvDone.wait(lock, [this] { return m_nPending == 0; });
    // A worker without a range may wake only after this Read; the null bounds send it back to
    // waiting.
    m_psSql = nullptr;
    m_pBounds = nullptr;
    m_pParts = nullptr;
    m_pSnapshot = nullptr;
    return bOwnOk && !m_bFailed;
}

// The connection core: opening with the shared settings, one-shot execution, transactions, checkpoints,
// error reporting and corruption detection.
#include "base/db/MLiteDbCore.h"

#include "base/log/CLogMgr.h"
#include "platform/ZuPaths.h"
#include "platform/ZuTime.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

namespace fs = std::filesystem;

namespace {

bool IsCorruptionCode(int nRc)
{
    const int nPrimary = nRc & 0xff;
    return nPrimary == SQLITE_CORRUPT || nPrimary == SQLITE_NOTADB;
}

// Long SQL (generated IN lists) is cut in the log; the start identifies the statement.
std::string SqlForLog(const std::string& sSql)
{
    constexpr size_t kMax = 2000;
    if (sSql.size() <= kMax)
        return sSql;
    return sSql.substr(0, kMax) + "...";
}

uint32_t BigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

int64_t FileSize(const std::string& sPath)
{
    std::error_code ec;
    const auto n = fs::file_size(sPath, ec);
    return ec ? -1 : int64_t(n);
}

} // namespace

MLiteDbCore::MLiteDbCore() = default;

MLiteDbCore::~MLiteDbCore()
{
    CloseHandle();
}

int64_t MLiteDbCore::GetTick() const
{
    if (m_fnTick)
        return m_fnTick();
    return zu::SteadyNowMs();
}

std::string MLiteDbCore::GetDbPathFile() const
{
    const std::string sFolder = m_sDataFolder.empty() ? zu::DataFolder() : m_sDataFolder;
    return sFolder + kDbFileName;
}

void MLiteDbCore::SetBusyTimeout(int nMs)
{
    m_nBusyTimeoutMs = std::max(0, nMs);
}

// Waits for another connection's lock: short sleeps at first, then up to 50 ms at a time, until the
// busy time-out has passed since the wait began (nCount 0 starts a wait).
int MLiteDbCore::BusyHandler(void* pThis, int nCount)
{
    auto* pCore = static_cast<MLiteDbCore*>(pThis);
    const int64_t nNow = zu::SteadyNowMs();
    if (nCount == 0)
        pCore->m_nBusyStartMs = nNow;
    const int64_t nLeft = pCore->m_nBusyTimeoutMs - (nNow - pCore->m_nBusyStartMs);
    if (nLeft <= 0)
        return 0;
    pCore->m_nBusyWaits.fetch_add(1);
    static constexpr int kSteps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50};
    const int64_t nStep = nCount < int(std::size(kSteps)) ? kSteps[nCount] : 50;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(nStep, nLeft)));
    return 1;
}

int MLiteDbCore::PrepareRetry(sqlite3* pDb, const char* pszSql, int nBytes, unsigned nFlags, sqlite3_stmt** ppStmt,
                              const char** ppszTail)
{
    int nRc = SQLITE_OK;
    for (int nTry = 0;; ++nTry) {
        nRc = sqlite3_prepare_v3(pDb, pszSql, nBytes, nFlags, ppStmt, ppszTail);
        if ((nRc & 0xff) != SQLITE_SCHEMA || nTry + 1 >= kSchemaRetries)
            return nRc;
        std::this_thread::sleep_for(std::chrono::microseconds(200 + 100 * std::min(nTry, 20)));
    }
}

// ---- Logging and errors ---------------------------------------------------------------------------

void MLiteDbCore::LogLine(const std::string& sLine) const
{
    if (m_pLogMgr)
        m_pLogMgr->AlwaysLog(sLine);
    else
        std::fprintf(stderr, "%s\n", sLine.c_str());
}

void MLiteDbCore::LogVerbose(const std::string& sLine) const
{
    if (m_pLogMgr)
        m_pLogMgr->IfVerbose2(sLine);
}

void MLiteDbCore::NoteCorruption(int nRc)
{
    if (!IsCorruptionCode(nRc))
        return;
    if (!m_bCorruptionDetected)
        m_nCorruptionRc = nRc;
    m_bCorruptionDetected = true;
}

void MLiteDbCore::ReportError(int nRc, const std::string& sWhat, const std::string& sSql, bool bLogError)
{
    const char* pszMsg = m_pDb ? sqlite3_errmsg(m_pDb) : sqlite3_errstr(nRc);
    m_sLastError = fmt::format("{} failed ({}, {}): {}", sWhat, nRc, sqlite3_errstr(nRc), pszMsg ? pszMsg : "");
    const bool bCorrupt = IsCorruptionCode(nRc);
    NoteCorruption(nRc);
    if (bCorrupt || (bLogError && !m_bLogDisabled)) {
        std::string sLine = "SQLite error, " + m_sLastError;
        if (!sSql.empty())
            sLine += "; SQL: " + SqlForLog(sSql);
        if (bCorrupt)
            sLine += "; the database is damaged";
        LogLine(sLine);
    }
}

std::string MLiteDbCore::SqliteCorruptionDetected_GetText() const
{
    if (!m_bCorruptionDetected)
        return {};
    return fmt::format("The search index database is damaged ({}). A full rebuild of the index is needed.",
                       sqlite3_errstr(m_nCorruptionRc ? m_nCorruptionRc : SQLITE_CORRUPT));
}

// ---- Opening --------------------------------------------------------------------------------------

bool MLiteDbCore::PreOpen(const std::string& sDataFolder, bool bInstall, const std::string& sExeName)
{
    m_sDataFolder = sDataFolder.empty() ? zu::DataFolder() : zu::WithSlash(sDataFolder);
    m_sExeName = sExeName;
    if (!zu::EnsureFolder(m_sDataFolder)) {
        LogLine("PreOpen: the data folder cannot be made: " + m_sDataFolder);
        return false;
    }
    const std::string sPath = GetDbPathFile();
    const int64_t nSize = FileSize(sPath);
    if (bInstall || nSize <= 0)
        m_bInstallNeeded = true;
    if (nSize <= 0)
        return true; // absent or empty: a new database

    // The header: a file that is no database, or one that was cut short, is seen here already, before
    // anything opens it for writing.
    unsigned char aHdr[100] = {};
    {
        std::ifstream in(sPath, std::ios::binary);
        in.read(reinterpret_cast<char*>(aHdr), sizeof aHdr);
        if (!in || std::memcmp(aHdr, "SQLite format 3", 16) != 0) {
            NoteCorruption(SQLITE_NOTADB);
            LogLine("PreOpen: " + sPath + " is not an SQLite database; the database is damaged");
            return true;
        }
    }
    int64_t nPageSize = (int64_t(aHdr[16]) << 8) | aHdr[17];
    if (nPageSize == 1)
        nPageSize = 65536;
    const uint32_t nPageCount = BigEndian32(aHdr + 28);
    const bool bCountValid = nPageCount > 0 && BigEndian32(aHdr + 24) == BigEndian32(aHdr + 92);
    // Only the file itself holds the database when there is no WAL frame and no rollback journal; then
    // it must be as long as its header says.
    const int64_t nWal = FileSize(sPath + "-wal");
    const bool bWalContent = nWal >= 32 + 24 + nPageSize;
    const bool bJournal = FileSize(sPath + "-journal") > 0;
    if (bCountValid && !bWalContent && !bJournal && nSize < int64_t(nPageCount) * nPageSize) {
        NoteCorruption(SQLITE_CORRUPT);
        LogLine(fmt::format("PreOpen: {} holds {} bytes but its header has {} pages of {}; the database is damaged",
                            sPath, nSize, nPageCount, nPageSize));
        return true;
    }

    // The schema must read; a database without tables has not been through the install. Reading it
    // parses the whole schema and loads the planner statistics, so the connection is kept for the Open
    // that follows rather than doing that twice.
    ClosePreOpened();
    sqlite3* pDb = nullptr;
    int nRc = sqlite3_open_v2(sPath.c_str(), &pDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (nRc == SQLITE_OK) {
        sqlite3_extended_result_codes(pDb, 1);
        sqlite3_busy_timeout(pDb, m_nBusyTimeoutMs);
        sqlite3_stmt* pStmt = nullptr;
        // EXISTS stops at the first table, where a count read all ~5,000 rows of the schema once more.
        nRc =
            PrepareRetry(pDb, "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table')", -1, 0, &pStmt, nullptr);
        if (nRc == SQLITE_OK) {
            nRc = sqlite3_step(pStmt);
            if (nRc == SQLITE_ROW) {
                if (sqlite3_column_int(pStmt, 0) == 0)
                    m_bInstallNeeded = true;
                nRc = SQLITE_OK;
            }
        }
        sqlite3_finalize(pStmt);
    }
    if (nRc != SQLITE_OK) {
        const std::string sMsg = pDb ? sqlite3_errmsg(pDb) : sqlite3_errstr(nRc);
        NoteCorruption(nRc);
        LogLine(fmt::format("PreOpen: {} does not read ({}, {}): {}{}", sPath, nRc, sqlite3_errstr(nRc), sMsg,
                            IsCorruptionCode(nRc) ? "; the database is damaged" : ""));
        sqlite3_close_v2(pDb);
        return true;
    }
    m_pPreOpened = pDb;
    m_sPreOpenedPath = sPath;
    return true;
}

void MLiteDbCore::ClosePreOpened()
{
    if (m_pPreOpened) {
        sqlite3_close_v2(m_pPreOpened);
        m_pPreOpened = nullptr;
        m_sPreOpenedPath.clear();
    }
}

bool MLiteDbCore::OpenHandle(const std::string& sPath)
{
    if (m_pDb)
        return true;
    sqlite3* pDb = nullptr;
    int nRc = SQLITE_OK;
    if (m_pPreOpened && m_sPreOpenedPath == sPath) {
        pDb = m_pPreOpened; // PreOpen's connection, its schema read already
        m_pPreOpened = nullptr;
        m_sPreOpenedPath.clear();
    } else {
        ClosePreOpened();
        nRc = sqlite3_open_v2(sPath.c_str(), &pDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                              nullptr);
    }
    if (nRc != SQLITE_OK) {
        const std::string sMsg = pDb ? sqlite3_errmsg(pDb) : sqlite3_errstr(nRc);
        m_sLastError = fmt::format("open failed ({}, {}): {}", nRc, sqlite3_errstr(nRc), sMsg);
        NoteCorruption(nRc);
        LogLine("SQLite error, " + m_sLastError + "; file: " + sPath);
        sqlite3_close_v2(pDb);
        return false;
    }
    m_pDb = pDb;
    sqlite3_extended_result_codes(m_pDb, 1);
    sqlite3_busy_handler(m_pDb, &MLiteDbCore::BusyHandler, this);
    // A build with scan statistics collects them on every connection unless told not to: two cycle-counter
    // reads around every VDBE instruction, a fifth of a pass's writing time. They are switched on only
    // around the statements whose plan is reported (MLiteDb::EnableScanStatus).
    sqlite3_db_config(m_pDb, SQLITE_DBCONFIG_STMT_SCANSTATUS, 0, nullptr);

    // journal_mode=WAL reads the header, so a file that is no database fails here.
    sqlite3_stmt* pStmt = nullptr;
    std::string sMode;
    nRc = PrepareRetry(m_pDb, "PRAGMA journal_mode=WAL", -1, 0, &pStmt, nullptr);
    if (nRc == SQLITE_OK) {
        nRc = sqlite3_step(pStmt);
        if (nRc == SQLITE_ROW) {
            const unsigned char* p = sqlite3_column_text(pStmt, 0);
            sMode = p ? reinterpret_cast<const char*>(p) : "";
            nRc = SQLITE_OK;
        }
    }
    sqlite3_finalize(pStmt);
    if (nRc == SQLITE_OK && sMode != "wal")
        LogLine("Open: the database did not switch to WAL mode (journal mode " + sMode + "): " + sPath);
    if (nRc == SQLITE_OK)
        for (int nTry = 0; nTry < kSchemaRetries; ++nTry) {
            nRc = sqlite3_exec(m_pDb, "PRAGMA synchronous=NORMAL; SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                               nullptr);
            if ((nRc & 0xff) != SQLITE_SCHEMA)
                break;
        }
    if (nRc != SQLITE_OK) {
        ReportError(nRc, "open " + sPath, "", true);
        CloseHandle();
        return false;
    }
    m_nLastCheckpointTick = GetTick();
    InstallTrace();
    return true;
}

void MLiteDbCore::SetStatementTrace(std::function<void(const std::string&)> fnTrace)
{
    m_fnTrace = std::move(fnTrace);
    InstallTrace();
}

void MLiteDbCore::InstallTrace()
{
    if (!m_pDb)
        return;
    if (!m_fnTrace) {
        sqlite3_trace_v2(m_pDb, 0, nullptr, nullptr);
        return;
    }
    sqlite3_trace_v2(
        m_pDb, SQLITE_TRACE_STMT,
        [](unsigned /*nType*/, void* pThis, void* /*pStmt*/, void* pSql) {
            const char* psz = static_cast<const char*>(pSql);
            static_cast<MLiteDbCore*>(pThis)->m_fnTrace(psz ? psz : "");
            return 0;
        },
        this);
}

void MLiteDbCore::CloseHandle()
{
    ClosePreOpened();
    if (!m_pDb)
        return;
    if (!sqlite3_get_autocommit(m_pDb)) {
        sqlite3_exec(m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
        LogLine("Close: a transaction still open was rolled back");
    }
    sqlite3_close_v2(m_pDb);
    m_pDb = nullptr;
}

// ---- One-shot SQL ---------------------------------------------------------------------------------

namespace {

// Runs every statement of sSql. nChanges receives the rows changed. The failing statement's code, or
// SQLITE_OK.
int RunAll(sqlite3* pDb, const std::string& sSql, int64_t& nChanges)
{
    nChanges = 0;
    const char* pszTail = sSql.c_str();
    const char* pszEnd = pszTail + sSql.size();
    while (pszTail < pszEnd) {
        sqlite3_stmt* pStmt = nullptr;
        int nRc = MLiteDbCore::PrepareRetry(pDb, pszTail, int(pszEnd - pszTail), 0, &pStmt, &pszTail);
        if (nRc != SQLITE_OK)
            return nRc;
        if (!pStmt)
            continue; // blanks or a comment
        const int64_t nBefore = sqlite3_total_changes64(pDb);
        do
            nRc = sqlite3_step(pStmt);
        while (nRc == SQLITE_ROW);
        nChanges += sqlite3_total_changes64(pDb) - nBefore;
        if (nRc != SQLITE_DONE) {
            // The step's code; finalize gives it again but leaves sqlite3_errmsg as it is.
            sqlite3_finalize(pStmt);
            return nRc;
        }
        sqlite3_finalize(pStmt);
    }
    return SQLITE_OK;
}

} // namespace

bool MLiteDbCore::Exec_NoRowCt(const std::string& sSql, bool bVerbose, bool bLogError)
{
    return Exec(sSql, bVerbose, bLogError) >= 0;
}

int MLiteDbCore::Exec(const std::string& sSql, bool bVerbose, bool bLogError)
{
    if (!m_pDb) {
        m_sLastError = "exec failed: the database is not open";
        if (bLogError && !m_bLogDisabled)
            LogLine("SQLite error, " + m_sLastError + "; SQL: " + SqlForLog(sSql));
        return -1;
    }
    const int64_t nStart = bVerbose ? GetTick() : 0;
    int64_t nChanges = 0;
    const int nRc = RunAll(m_pDb, sSql, nChanges);
    if (nRc != SQLITE_OK) {
        ReportError(nRc, "exec", sSql, bLogError);
        return -1;
    }
    if (bVerbose)
        LogVerbose(fmt::format("Exec {} ms, {} rows: {}", GetTick() - nStart, nChanges, SqlForLog(sSql)));
    return int(std::min<int64_t>(nChanges, std::numeric_limits<int>::max()));
}

std::string MLiteDbCore::Util_Query(const std::string& sSql)
{
    if (!m_pDb)
        return {};
    sqlite3_stmt* pStmt = nullptr;
    int nRc = PrepareRetry(m_pDb, sSql.c_str(), int(sSql.size()), 0, &pStmt, nullptr);
    if (nRc != SQLITE_OK || !pStmt) {
        if (nRc != SQLITE_OK)
            ReportError(nRc, "prepare", sSql);
        return {};
    }
    std::string sResult;
    nRc = sqlite3_step(pStmt);
    if (nRc == SQLITE_ROW) {
        const unsigned char* p = sqlite3_column_text(pStmt, 0);
        if (p)
            sResult.assign(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(pStmt, 0)));
    } else if (nRc != SQLITE_DONE) {
        ReportError(nRc, "step", sSql);
    }
    sqlite3_finalize(pStmt);
    return sResult;
}

int64_t MLiteDbCore::QueryIdentity() const
{
    return m_pDb ? sqlite3_last_insert_rowid(m_pDb) : -1;
}

// ---- Transactions ---------------------------------------------------------------------------------

bool MLiteDbCore::IsInTrans() const
{
    return m_pDb && !sqlite3_get_autocommit(m_pDb);
}

bool MLiteDbCore::BeginTrans()
{
    if (!m_pDb)
        return false;
    if (IsInTrans()) {
        LogLine("BeginTrans: a transaction is open already");
        return false;
    }
    return Exec_NoRowCt("BEGIN IMMEDIATE");
}

bool MLiteDbCore::CommitTrans()
{
    if (!IsInTrans())
        return true;
    return Exec_NoRowCt("COMMIT");
}

bool MLiteDbCore::RollbackTrans()
{
    if (!IsInTrans())
        return true;
    return Exec_NoRowCt("ROLLBACK");
}

// ---- Maintenance ----------------------------------------------------------------------------------

bool MLiteDbCore::DoCheckpoint(bool bTruncate, int64_t nMinIntervalMs)
{
    if (!m_pDb)
        return false;
    const int64_t nNow = GetTick();
    if (nMinIntervalMs > 0 && nNow - m_nLastCheckpointTick < nMinIntervalMs)
        return false;
    // A checkpoint cannot pass this connection's own open transaction, and committing it here would
    // split the caller's unit of work: leave it to the commit.
    if (IsInTrans()) {
        LogVerbose("DoCheckpoint: skipped inside a transaction");
        return false;
    }
    m_nLastCheckpointTick = nNow;
    int nLog = -1;
    int nDone = -1;
    const int nRc = sqlite3_wal_checkpoint_v2(
        m_pDb, nullptr, bTruncate ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE, &nLog, &nDone);
    if ((nRc & 0xff) == SQLITE_BUSY) {
        LogVerbose("DoCheckpoint: readers kept part of the WAL");
        return false;
    }
    if (nRc != SQLITE_OK) {
        ReportError(nRc, "checkpoint", "");
        return false;
    }
    LogVerbose(fmt::format("DoCheckpoint: {} of {} WAL frames written back", nDone, nLog));
    return nDone == nLog;
}

bool MLiteDbCore::DoOptimize(CDlgProgress* /*pProgress*/)
{
    // Holding the write lock: meanwhile no other process (a search creating its plan tables) changes the
    // schema under the ANALYZE statements that it runs, which would fail them after long retries.
    const bool bOwnTrans = !IsInTrans() && BeginTrans();
    bool bOk = Exec_NoRowCt("PRAGMA optimize");
    if (bOwnTrans) {
        bOk = CommitTrans() && bOk;
    }
    return bOk;
}

// ---- SQL text helpers -----------------------------------------------------------------------------

std::string MLiteDbCore::GenInClause(const CIntSet& setIds)
{
    std::string s;
    for (int n : setIds) {
        if (!s.empty())
            s += ',';
        s += std::to_string(n);
    }
    return s;
}

std::string MLiteDbCore::GenInClause(const CIntArray& arrIds)
{
    return GenInClause(CIntSet(arrIds.begin(), arrIds.end()));
}

std::string MLiteDbCore::GenInClause(const CMapIntToInt& mapIds)
{
    CIntSet set;
    for (const auto& [nKey, nValue] : mapIds)
        set.insert(nKey);
    return GenInClause(set);
}

std::string MLiteDbCore::Gen_Top(int nRows)
{
    return fmt::format(" LIMIT {}", std::max(0, nRows));
}

std::string MLiteDbCore::GetDbmsDesc() const
{
    return std::string("SQLite ") + sqlite3_libversion();
}

// The core of the index database connection: the SQLite handle, opening settings (WAL journal, busy
// time-out), one-shot execution, transactions, checkpoints, error logging and corruption detection.
// MLiteDb derives from it and adds statements, queries, files and the index facts.
//
// Several processes of the program open the same file at once (main window, AutoIndexer, tools, a
// command-line re-index). The connection therefore runs in WAL mode with a busy time-out: a process that
// meets another's write lock waits up to the time-out and only then reports failure.
//
// Every SQLite failure becomes one log line through the log manager (SetLogMgr) with sqlite3_errmsg and
// the SQL, unless Disable_Sqlite_log(true) is in force; the text is also kept as the last error text.
// SQLITE_CORRUPT and SQLITE_NOTADB, whenever they appear, set the corruption flag (and are always logged).
//
// Threading: one thread at a time uses a connection. Nothing here throws.
#pragma once

#include "base/util/ZuContainers.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;
class CLogMgr;
class CDlgProgress; // the progress window (terminal or window form); only passed through, never required

class MLiteDbCore
{
public:
    static constexpr const char* kDbFileName = "ZuSl.db";
    static constexpr int kDefaultBusyTimeoutMs = 10000;

    MLiteDbCore();
    virtual ~MLiteDbCore(); // closes
    MLiteDbCore(const MLiteDbCore&) = delete;
    MLiteDbCore& operator=(const MLiteDbCore&) = delete;

    // ---- Opening ----------------------------------------------------------------------------------

    // Prepares the next Open: remembers the data folder (created when missing; empty = zu::DataFolder())
    // and the executable name (for the log only), and checks an existing "ZuSl.db" cheaply: a file that
    // is not an SQLite database, or whose header promises more pages than the file holds while no WAL
    // content exists, sets the corruption flag. The install-needed flag is set when the database file does
    // not exist yet or bInstall is given. False only when the data folder cannot be made.
    bool PreOpen(const std::string& sDataFolder, bool bInstall, const std::string& sExeName);

    bool IsOpen() const { return m_pDb != nullptr; }

    // The log sink for this connection's messages (not owned; may be nullptr: messages then go to
    // stderr). The log manager must outlive the connection or be reset first.
    void SetLogMgr(CLogMgr* pLogMgr) { m_pLogMgr = pLogMgr; }
    CLogMgr* GetLogMgr() const { return m_pLogMgr; }

    // How long a statement waits for another connection's lock before it fails with SQLITE_BUSY.
    // Applies at once to an open connection and to every later Open.
    void SetBusyTimeout(int nMs);
    int GetBusyTimeout() const { return m_nBusyTimeoutMs; }
    // How many times a statement of this connection found the database locked and waited (any thread
    // may read it; tests use it to know that a statement is waiting).
    int64_t GetBusyWaitCount() const { return m_nBusyWaits.load(); }

    // The data folder (ends with '/'), set by PreOpen; and the full path of "ZuSl.db" in it.
    const std::string& GetDataFolder() const { return m_sDataFolder; }
    std::string GetDbPathFile() const;

    sqlite3* GetHandle() const { return m_pDb; }

    // The time source of the rate limits (DoCheckpoint): monotonic milliseconds. Tests inject a clock;
    // an empty function restores the steady clock.
    void SetTickSource(std::function<int64_t()> fnTick) { m_fnTick = std::move(fnTick); }
    int64_t GetTick() const;

    // ---- One-shot SQL -----------------------------------------------------------------------------

    // Runs sSql (one or more statements, no result rows wanted). True on success.
    // bVerbose: also log the SQL and its duration at the verbose diagnostics level.
    // bLogError: log a failure (the last error text is set either way).
    bool Exec_NoRowCt(const std::string& sSql, bool bVerbose = false, bool bLogError = true);

    // Runs sSql; the number of rows it changed (0 for statements that change none), negative on failure.
    int Exec(const std::string& sSql, bool bVerbose = false, bool bLogError = true);

    // The first column of the first row as text ("" when there is no row; "" and a logged line on failure).
    std::string Util_Query(const std::string& sSql);

    // The rowid of the last successful INSERT on this connection (0 when there was none, -1 when closed).
    int64_t QueryIdentity() const;

    // ---- Transactions ------------------------------------------------------------------------------

    // Begins a write transaction (BEGIN IMMEDIATE, so that the write lock is taken, or waited for, here
    // and not half-way through). False when one is open already on this connection or the lock could not
    // be had within the busy time-out.
    bool BeginTrans();
    // Commits the open transaction. Outside a transaction it does nothing and returns true, since callers
    // commit after work that may not have begun one. False when the commit failed (the transaction is
    // then still open; RollbackTrans ends it).
    bool CommitTrans();
    // Rolls the open transaction back; true (and nothing done) outside a transaction.
    bool RollbackTrans();
    bool IsInTrans() const;

    // ---- Maintenance -------------------------------------------------------------------------------

    // WAL checkpoint. bTruncate: also truncate the -wal file (waits for readers up to the busy time-out).
    // nMinIntervalMs > 0 rate-limits: nothing runs when the last checkpoint of this connection (or its
    // Open) was less than that many milliseconds ago; 0 runs now. Inside a transaction of this
    // connection nothing runs (a checkpoint cannot pass it, and committing it would split the caller's
    // work). True when a checkpoint ran completely; false when skipped, busy (readers kept part of the
    // WAL) or failed.
    bool DoCheckpoint(bool bTruncate, int64_t nMinIntervalMs);

    // Lets SQLite refresh its planner statistics where they are stale ("PRAGMA optimize"). The progress
    // window, when given, is not used. True on success.
    bool DoOptimize(CDlgProgress* pProgress = nullptr);

    // Calls fnTrace with the text of every statement this connection starts (nested ones too: the
    // ANALYZE statements that PRAGMA optimize runs). Tests watch what a pass runs; an empty function
    // stops the trace. Kept across Close and Open.
    void SetStatementTrace(std::function<void(const std::string&)> fnTrace);

    // Silences the logging of failures (not of corruption) while statements expected to fail run.
    void Disable_Sqlite_log(bool bDisable) { m_bLogDisabled = bDisable; }
    bool IsSqliteLogDisabled() const { return m_bLogDisabled; }

    // ---- SQL text helpers --------------------------------------------------------------------------

    // The ids joined by ',' in ascending order, no blanks ("3,7,12"); "" for none. For a map, its keys.
    static std::string GenInClause(const CIntSet& setIds);
    static std::string GenInClause(const CIntArray& arrIds);
    static std::string GenInClause(const CMapIntToInt& mapIds);

    // The row-limit clause for nRows, to append at the end of a SELECT: " LIMIT 3201".
    static std::string Gen_Top(int nRows);

    // ---- Facts -------------------------------------------------------------------------------------

    // The engine's description, "SQLite 3.53.2".
    std::string GetDbmsDesc() const;

    // Corruption: set when SQLite reported SQLITE_CORRUPT or SQLITE_NOTADB on this connection (or
    // PreOpen's check failed); cleared only by RedeployDb. _GetText: the message for the user
    // ("" while no corruption was seen).
    bool SqliteCorruptionDetected() const { return m_bCorruptionDetected; }
    std::string SqliteCorruptionDetected_GetText() const;

    // Set for a database that has not been through the install (see PreOpen); the index schema's code
    // clears it once the install has run.
    bool IsInstallNeeded() const { return m_bInstallNeeded; }
    void SetInstallNeeded(bool bNeeded) { m_bInstallNeeded = bNeeded; }

    // The text of the last failure ("" when cleared). Callers that want a failure's text for their own
    // report clear it before preparing.
    const std::string& GetLastErrorText() const { return m_sLastError; }
    void ClearLastError() { m_sLastError.clear(); }

    // ---- For the statement and database classes ----------------------------------------------------

    // sqlite3_prepare_v3, tried again while it fails with SQLITE_SCHEMA: another process that creates or
    // drops tables (the query engine's plan tables) changes the schema while it is read, and SQLite
    // itself tries only once more. Up to kSchemaRetries tries, a millisecond or so apart.
    static int PrepareRetry(sqlite3* pDb, const char* pszSql, int nBytes, unsigned nFlags, sqlite3_stmt** ppStmt,
                            const char** ppszTail);
    static constexpr int kSchemaRetries = 100;

    // Records a failure: last error text, corruption flag, and the log line (unless silenced or
    // bLogError is false; corruption is always logged). sWhat names the operation ("prepare", "step").
    void ReportError(int nRc, const std::string& sWhat, const std::string& sSql, bool bLogError = true);
    // One line to the log manager (or stderr without one).
    void LogLine(const std::string& sLine) const;
    void LogVerbose(const std::string& sLine) const;

    // The text the connection last failed with (public, as the query engines read and clear it).
    std::string m_sLastError;

protected:
    // Opens (creating when missing) the file at sPath with the connection settings: WAL, busy time-out,
    // extended result codes. False (and closed) on failure; corruption sets the flag.
    bool OpenHandle(const std::string& sPath);
    // Closes the handle (sqlite3_close_v2; statements still out keep it alive until they are freed).
    void CloseHandle();
    void NoteCorruption(int nRc);
    void ClosePreOpened();
    static int BusyHandler(void* pThis, int nCount);

    sqlite3* m_pDb = nullptr;
    CLogMgr* m_pLogMgr = nullptr; // not owned
    std::string m_sDataFolder;    // ends with '/'; empty until PreOpen / Open
    std::string m_sExeName;       // as given to PreOpen
    int m_nBusyTimeoutMs = kDefaultBusyTimeoutMs;
    std::atomic<int64_t> m_nBusyWaits{0}; // busy-handler calls, see GetBusyWaitCount
    int64_t m_nBusyStartMs = 0;           // steady-clock ms of the current lock wait's start
    bool m_bLogDisabled = false;
    bool m_bCorruptionDetected = false;
    int m_nCorruptionRc = 0; // the SQLite code that set the flag
    bool m_bInstallNeeded = false;
    int64_t m_nLastCheckpointTick = 0;                 // GetTick() of the last checkpoint or of Open
    std::function<int64_t()> m_fnTick;                 // empty: steady clock
    std::function<void(const std::string&)> m_fnTrace; // empty: no statement trace
    sqlite3* m_pPreOpened = nullptr; // PreOpen's connection, handed to the next OpenHandle of the same file
    std::string m_sPreOpenedPath;
    void InstallTrace();
};

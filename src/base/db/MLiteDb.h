// The index database connection, one per process (a member of the application object), over the SQLite
// file "ZuSl.db" in the data folder. On top of MLiteDbCore it gives prepared statements (with a cache of
// the ones asked for by StmtGet), one-shot queries, row collectors into the program's containers, the
// export files of the data folder, diagnostics texts and the replacement of a broken index by an empty one.
//
// The index schema (its tables and reference rows) is not made here: Open calls the schema builder set
// with SetSchemaBuilder, which the index-schema code installs. The index facts (partitions, extensions,
// paths, settings rows) are declared at the end of this class and implemented with that schema in
// base/MLiteDbIndex.cpp.
//
// Threading: one thread at a time uses a connection (see MLiteDbCore). Nothing here throws.
#pragma once

#include "base/db/MLiteDbCore.h"
#include "base/db/MLiteStmt.h"
#include "base/util/ZuContainers.h"
#include "platform/ZuStatus.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

class MLiteDb : public MLiteDbCore
{
public:
    // Builds or checks the index schema on a freshly opened connection. False makes Open fail.
    using SchemaBuilder = std::function<bool(MLiteDb&)>;

    MLiteDb();
    ~MLiteDb() override; // closes (without optimising)

    // ---- Open, close ------------------------------------------------------------------------------

    // The schema builder that every later Open of every connection runs (process-wide; empty = none).
    static void SetSchemaBuilder(SchemaBuilder fnBuilder);

    // Opens "ZuSl.db" in the data folder of PreOpen (zu::DataFolder() without one), creating the file when
    // missing, in WAL mode with the busy time-out; then, with bBuildSchema, runs the schema builder.
    // True when open (also when it was open already). On failure the connection is closed, the failure
    // logged, and a corrupt file has set the corruption flag.
    bool Open(bool bBuildSchema = true);

    // Closes. bOptimize: first commit an open transaction, refresh the planner statistics
    // (PRAGMA optimize) and truncate the WAL, as an orderly process exit does. The progress window is
    // not used. Safe when closed. Statements still handed out are finalized when they come back.
    void Close(CDlgProgress* pProgress = nullptr, bool bOptimize = false);

    // Close (without optimising) and Open again (with the schema builder). The result of Open.
    bool CloseAndReopen(CDlgProgress* pProgress = nullptr);

    // What RedeployDb did. status: Ok when an empty database is in place; Busy when another process (or
    // connection) has the index, its -wal or -shm open; IoError when an old file could not be removed or
    // renamed, or the empty database could not be made or put in place (the index is then as it was). Its
    // message is what the user is told when nothing was replaced.
    struct RedeployStatus
    {
        zu::Status status;
        std::string sKeptAs;                 // with bKeepOld: the path the old index now has ("" when there was none)
        bool bKeptDamaged = false;           // it failed its integrity check (named ".damaged-", else ".kept-")
        std::vector<std::string> arrRemoved; // older kept copies removed (beyond kKeptCopies of their kind)
        bool Ok() const { return status.Ok(); }
        explicit operator bool() const { return Ok(); }
    };

    // Replaces the index by an empty database: closes this connection, and only when no other process
    // has "ZuSl.db", its -wal or -shm open, makes an empty WAL database beside it ("ZuSl.db.new"), then
    // removes the old files (with bKeepOld renames them to "ZuSl.db.kept-YYYYMMDD-HHMM" when the old index
    // passed SQLite's quick_check, else "ZuSl.db.damaged-YYYYMMDD-HHMM", its -wal, -shm and -journal beside
    // it, mode 0600, and removes the kept copies of that kind beyond the newest kKeptCopies) and puts the
    // empty one in its place; the corruption flag is cleared. The connection stays closed (Open builds the
    // schema). On failure nothing is replaced and the status says why (logged too).
    RedeployStatus RedeployDb(bool bKeepOld = false);
    // How many kept copies of each kind stay beside the index.
    static constexpr int kKeptCopies = 3;
    // The name a kept index gets: sDbPath + ".damaged-" (bDamaged) or ".kept-" + the local time as
    // YYYYMMDD-HHMM, with "-2", "-3", ... appended when a file of that name (or its -wal) is there already.
    static std::string KeptCopyName(const std::string& sDbPath, std::time_t tNow, bool bDamaged = true);
    // True when sPath opens read-only as a database and passes SQLite's quick_check; else false, with
    // what is wrong in sWhy.
    static bool PassesQuickCheck(const std::string& sPath, std::string& sWhy);
    // Removes the kept copies of sDbPath (each with its -wal, -shm and -journal) beyond the newest nKeep of
    // each kind (".kept-", ".damaged-"), newest by the time in their names, never sSpare. The paths of the
    // copies removed.
    static std::vector<std::string> RemoveOldKeptCopies(const std::string& sDbPath, int nKeep,
                                                        const std::string& sSpare = "");

    // ---- Export files of the data folder ----------------------------------------------------------

    // sFileName's path in the data folder; "" when the name is empty, holds a '/' or is "." or "..".
    std::string ExpFile_BuildPath(const std::string& sFileName) const;
    // Leaves an empty file of that name (created or truncated). True on success.
    bool ExpFile_MakeEmpty(const std::string& sFileName) const;
    // True when the file is absent or empty.
    bool ExpFile_IsEmpty(const std::string& sFileName) const;

    // Runs sQuery and replaces the file sFileName of the data folder by its rows, one line per row: the
    // columns joined by one ',', as stored (integers in decimal), no quoting, no header, CR LF after each
    // line. Written to a temporary file and renamed, so a failure leaves the old file. True on success.
    bool ExportToFile(const std::string& sFileName, const std::string& sQuery);
    // Writes sText to sFileName in the export folder (<data folder>Exports/). Its full path, "" on failure.
    std::string ExportToFile2(const std::string& sFileName, const std::string& sText);

    // ---- Statements -------------------------------------------------------------------------------

    // A prepared statement, or nullptr when it does not prepare (the SQLite message is logged, with
    // bLogError, and kept as the last error text) or the connection is closed. StmtGet keeps the
    // prepared form for the next StmtGet of the same text; bPersistent hints that it will be used many
    // times. Hand every statement back with StmtAutoDone (or StmtFree).
    MLiteStmt* StmtGet(const std::string& sSql, bool bPersistent = false, bool bLogError = true);
    // A statement prepared for one use; StmtAutoDone finalizes it.
    MLiteStmt* StmtGet_SingleUse(const std::string& sSql, bool bPersistent = false, bool bLogError = true);
    // The same, owned by a holder that hands it back.
    MLiteStmtPtr StmtGetPtr(const std::string& sSql, bool bLogError = true);

    // Hands a statement back: a StmtGet statement is reset and kept for reuse, a single-use one is
    // finalized. nullptr is ignored. The pointer is invalid afterwards. Every statement must come back
    // before its connection is destroyed (after Close is fine: it is then finalized).
    void StmtAutoDone(MLiteStmt* pStmt);
    // Finalizes a statement whatever its kind. nullptr is ignored.
    void StmtFree(MLiteStmt* pStmt);

    // ---- One-shot queries -------------------------------------------------------------------------

    // The first column of the first row into nOut. True when there was a row with a value. With no row,
    // a NULL value (MAX over no rows) or a failing statement, nOut is left UNCHANGED and the result is false. bLogError
    // as for StmtGet; nSlowMs >= 0 logs the query at the verbose level when it takes longer; psErrText, when given,
    // receives the failure text.
    bool QueryOneInt(const std::string& sSql, int& nOut, bool bLogError = true, int nSlowMs = -1,
                     std::string* psErrText = nullptr);
    bool QueryOneInt64(const std::string& sSql, int64_t& nOut, bool bLogError = true);
    // Bound forms: ?1 (and ?2) take the values given.
    bool QueryOneInt_i(const std::string& sSql, int nParam1, int& nOut, bool bLogError = true);
    bool QueryOneInt_s(const std::string& sSql, const std::string& sParam1, int& nOut, bool bLogError = true);
    bool QueryOneInt_ss(const std::string& sSql, const std::string& sParam1, const std::string& sParam2, int& nOut,
                        bool bLogError = true);
    // As QueryOneInt through a one-time statement (nOut unchanged on failure or no row).
    bool QueryOneInt_SingleUse(const std::string& sSql, int& nOut, bool bLogError = true);
    // The first column of the first row; 0 when there is no row or the statement fails.
    int iStmtQuery_0(const std::string& sSql);

    // Row count of the table (its name is quoted as an identifier); -1 when the count fails.
    int QueryRowCt(const std::string& sTable);
    // The same as decimal text ("-1" on failure).
    std::string QueryRowCt_s(const std::string& sTable);
    // True when the table exists and has at least one row; false for an empty or missing table.
    bool QueryHasRows(const std::string& sTable);

    // Parameterised execution of a statement without rows: ?1 (?2, ?3) bound to the values. True when it
    // ran to its end (for an INSERT: the row was inserted; a constraint failure returns false).
    bool StmtExec_i(const std::string& sSql, int n1, bool bLogError = true);
    bool StmtExec_ii(const std::string& sSql, int n1, int n2, bool bLogError = true);
    bool StmtExec_isi(const std::string& sSql, int n1, const std::string& s2, int n3, bool bLogError = true);

    // ---- Row collectors ---------------------------------------------------------------------------
    // Those that take a statement step it to its end (or the limit) and reset it; the statement stays
    // the caller's. Those that take SQL prepare a one-time statement. Each returns false when the
    // statement is missing or fails (the rows read until then stay collected). Hash sizes are hints: a map
    // grows as its rows come and reserves at most kMaxHashReserve of a hash size ahead.

    // A hash size meant for the largest index (500,083 for the folder paths) wrote 4 MB of buckets
    // before the first row, 2 ms of a process's first search over an index of 1,800 folders.
    static constexpr int kMaxHashReserve = 8192;

    // Column 0 of up to nLimit rows appended to arr (nLimit <= 0: no limit). bClearFirst empties arr
    // first; bNoDuplicates skips a value arr already holds.
    bool SelectRows15(MLiteStmt* pStmt, CStringArray& arr, int nLimit, bool bClearFirst = false,
                      bool bNoDuplicates = false);
    // (int, text) rows: map[column 1] := column 0. With pMapReverse: also (*pMapReverse)[column 0] :=
    // column 1. bClearFirst empties the map(s) first.
    bool SelectRows32(const std::string& sSql, CMapStrToInt& map, int nHashSize, bool bClearFirst = false,
                      CMapIntToStr* pMapReverse = nullptr);
    // (int, columns...) rows: map[column 0] gets one more text, the other columns joined by ','
    // (bJoinColumns) or column 1 alone. bClearFirst empties the map first; bLogError as for StmtGet.
    bool SelectRows4(const std::string& sSql, CMapIntToStringArray& map, int nHashSize, bool bClearFirst = false,
                     bool bLogError = true, bool bJoinColumns = true);
    // (int, text) rows: map[column 0] := column 1.
    bool SelectRows7(MLiteStmt* pStmt, CMapIntToStr& map);
    // (text, int) rows: map[column 1] := column 0.
    bool SelectRowsEx11(MLiteStmt* pStmt, CMapIntToStr& map, int nHashSize = 0);
    // Column 0 of every row appended to arr.
    bool SelectRowsA(MLiteStmt* pStmt, CUIntArray& arr);

    // ---- Maintenance ------------------------------------------------------------------------------

    // ANALYZE (the planner statistics, sqlite_stat1 and sqlite_stat4), keeping no samples of the word
    // partitions (DropPartitionSamples), in one transaction. bLog: log start and duration.
    bool AnalyzeDb(bool bLog = true);
    // Refreshes only the statistics that went stale (PRAGMA optimize over every table, each ANALYZE it
    // runs looking at about nAnalysisLimit rows per index), and drops the partitions' samples that an
    // index analysed before kept. Far cheaper than AnalyzeDb after a small change. bLog: log start and
    // duration. True on success.
    bool RefreshStaleStats(int nAnalysisLimit, bool bLog = true);
    // Removes the sqlite_stat4 samples of the word partitions' tables (FtsPosting, fwc<n> of an older
    // layout, FtsWord_<n>, FtsMeta_<n>)
    // and has the connection read the statistics again when there were any. Every connection reads all
    // samples when it first reads the schema and again after each ANALYZE (a search's ANALYZE of its plan
    // table too): the ~100,000 samples of the ~5,000 partition indexes cost a new process most of its
    // first search, while no plan uses them (the engine joins the partitions in an order of its own and
    // looks words up by bound values). Their sqlite_stat1 rows stay. True when none are left (also when
    // there is no sqlite_stat4); pnDropped gets the rows removed.
    bool DropPartitionSamples(int* pnDropped = nullptr);
    // Empties sqlite_stat1 and sqlite_stat4 (where they exist). While they hold rows, SQLite reloads all
    // of them after every CREATE INDEX; a batch of index builds that an ANALYZE follows clears them first.
    bool ClearStats();
    // The rows that sTable held when it was last analysed (from sqlite_stat1); -1 when it never was.
    int64_t StatsRowCount(const std::string& sTable);
    // VACUUM. Refused (false, logged) inside a transaction of this connection. True on success.
    bool Vacuum();

    // ---- Diagnostics ------------------------------------------------------------------------------

    // Appends to sDiag the query plan of sSql (EXPLAIN QUERY PLAN, one line per step, indented by
    // depth, lines ending in "\r\n"); with bScanStatus and a statement that has run while scan status was
    // on, also its per-loop scan counts. True when the plan could be read.
    bool AnalyzeQuery2(const std::string& sSql, std::string& sDiag, MLiteStmt* pStmt = nullptr,
                       bool bScanStatus = true);
    // Statement scan status (per-loop counters that AnalyzeQuery2 shows) on or off for this connection.
    void EnableScanStatus(bool bEnable);
    bool IsScanStatusEnabled() const { return m_bScanStatus; }

    // A text block of the connection's settings: engine version, journal mode, page size and count,
    // cache size, synchronous, busy time-out, WAL auto-checkpoint, compile options that matter. Lines end
    // with "\n".
    std::string Get_DbSettings();
    // The statement timings gathered by MLiteStmt::TimingStop_Reset, one line per SQL text; "" for none.
    std::string Timing_GetAll() const;
    void Timing_Add(const std::string& sSql, int64_t nMs);
    // The process's peak resident memory (VmHWM of /proc/self/status) as "0.12 GB"; "" when unreadable.
    static std::string Get_WorkSet_PeakGB();
    // Writes a hardware-use line to the log: sText, then memory (resident and peak), CPU time and the
    // database file size, as the flags ask.
    void LogHardwareUtilEx(bool bMemory, bool bCpu, const std::string& sText, bool bDbSize);
    void LogHardwareUtilEx(const std::string& sText) { LogHardwareUtilEx(true, true, sText, true); }

    // ================================================================================================
    // Index facts. These know the index schema and are implemented with it in base/MLiteDbIndex.cpp
    // (not in MLiteDb.cpp). Contracts as the callers rely on them.
    // ================================================================================================

    // The word partition 0..997 of a word, of a word's first two characters or of one first letter;
    // -1 for none. The same function for the indexer and the query compiler.
    int Part_LookupTable5(const std::string& sWordOrPattern);
    // Partition tables of partition n (0..997) and the keys of partition i: the sound keys' lists
    // (FtsMetaWords) marked made by the first call for every partition (SysSetting kWordKeysMade); false
    // when the lists are missing.
    bool Part_CrTable4(int nPart);
    bool Part_CrTable_FtsWord4(int nPart);
    bool Part_CrKeys5(int nPart);
    // bClustered := the sound keys are as the suggestions read them, their install done: the lists marked
    // made, or, in a key table of the layout before version 61 (a real table FtsMeta), that table clustered
    // on (Part, WordMeta, WordID). False when the schema cannot be read.
    bool WordKeysClustered(bool& bClustered);
    // The partition tables' indexes beyond their keys: none in this layout (a file's postings are found
    // through its word list, FtsFileWords), so this makes nothing and is true while the database is open.
    bool Install_CreateIndexes();
    bool Install_CreateTagIndexes();
    // The 998 table names of the WordCount tables (true) or the Word tables (false), appended to arr.
    void GetWordCount_TableNames4(CStringArray& arr, bool bWordCount);

    // Schema and index state.
    bool IsSchemaComplete();
    bool IsInitialIndexComplete();
    // >= 1: a full index exists; -1: none was ever started; otherwise not complete.
    int IndexStatus();

    // Extensions: ExtID of an extension given with its dot (".pdf"), 0 or less for none.
    int Get_ExtID(const std::string& sExtWithDot);
    // Inserts an Extension row when none exists for the extension. True when it exists afterwards.
    bool Extension_Insert(const std::string& sExtWithDot);
    bool Add_FtsExt(int nExtID, bool bFlag);
    bool Del_FtsExt(int nExtID, bool bFlag);
    bool ClearFtsExts();

    // Paths and omitted folders of the settings; the texts come with each ' already doubled.
    bool Add_SettingPath(const std::string& sPathQuotesDoubled, bool bInclude);
    bool Add_SettingPathOmit(const std::string& sNameQuotesDoubled);
    // PathID of a folder's Path row, -1 when it has none.
    int QueryPathID(const std::string& sFolder);
    // Inserts a Path row for the folder (QueryIdentity then gives its PathID). True on success.
    bool Path_Insert(const std::string& sFolder);
    // FileID of a file by its full path, -1 when it has none.
    int Query_FileID(const std::string& sFullPath);

    // SysSetting row SettingID = nID gets Value = sValue / is inserted with it. True on success.
    bool SysSetting_Update(int nID, const std::string& sValue);
    bool SysSetting_Insert(int nID, const std::string& sValue);
    // The same with a number (stored as an integer).
    bool SysSetting_Update(int nID, int nValue);
    bool SysSetting_Insert(int nID, int nValue);

    // The loader list file "FtsApp.dat" from table FtsApp, and reading it into caption -> FtsAppID.
    bool ExportDatFiles();
    bool ImportToMap(const std::string& sFileName, CMapStrToInt& map, bool bFlag);

    // The process-wide dark flag used for progress windows and message boxes (m_bDarkMode).
    bool GetDarkMode() const;
    void SetDarkMode(bool bDark);

protected:
    bool m_bDarkMode = false; // see GetDarkMode

private:
    // The ANALYZE of AnalyzeDb: the word partitions read a few hundred rows an index, every other table
    // in full. True on success.
    bool AnalyzeInTwoDepths();
    MLiteStmt* Prepare(const std::string& sSql, bool bCached, bool bPersistent, bool bLogError);
    void FreeCache();

    // Idle prepared statements of StmtGet, by SQL text (several when the same text is in use twice).
    std::map<std::string, std::vector<sqlite3_stmt*>> m_mapStmtCache;
    int m_nStmtsOut = 0; // statements handed out and not yet back
    bool m_bScanStatus = false;
    struct Timing
    {
        int64_t nCount = 0;
        int64_t nTotalMs = 0;
        int64_t nMaxMs = 0;
    };
    std::map<std::string, Timing> m_mapTimings; // by SQL text
};

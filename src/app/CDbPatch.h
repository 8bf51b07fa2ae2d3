// The database patcher: brings the index database from the DbVersion stored in IndexInfo up to the
// program's version 61 in numbered steps, and owns everything that the program has changed in the
// base schema since version 15: the columns IsFtsExt and IsCustomized of Extension, TagCloudDefer of
// Uri, the table MaxID, the indexer rows of FtsApp, the Extension rows of the file types that later
// versions index, two domain memberships, a few SysSetting values, and for an index written before they
// existed the words' sound keys (FtsMeta_<N>), the trigram index of the file names and the files' word lists
// (FtsFileWords, in place of the partitions' indexes by file), the default noise folders of a Linux home
// (SettingPathOmit) for an index whose defaults were written before those existed, and the sound keys'
// clustered layout (FtsMeta_<N>), then all partitions' keys in one table (FtsMeta) clustered for the
// suggestions, the postings in blocks (FtsPosting) keyed by their word, the word tables (FtsWord_<N>)
// clustered on their text, and the sound keys as a list of word ids a key (FtsMetaWords). It also offers the
// Extension
// writers that the options dialog uses, the default set of text-indexed extensions, and the partitioning of the word
// keys after the first index.
//
// Each step runs in its own transaction and ends by writing its number into DbVersion, so a step is
// either done completely or not at all: a statement fails only harmlessly when it finds its work done
// already (a column or table that exists, a table that is gone, a reference row that is there); any
// other failure (a busy lock, a full disk) rolls the step back, is logged, and leaves the version where
// it was, so that the next start runs the step again.
//
// Threading: one thread, the one that owns the connection; the patcher takes no lock of its own.
#pragma once

#include "app/CExtMgr.h"
#include "base/util/ZuContainers.h"

#include <memory>
#include <string>
#include <vector>

class CDbProgress;
class CFullTextIo;
class CLogMgr;
class MLiteDb;

class CDbPatch
{
public:
    // The program's database version.
    static constexpr int kCurrentVersion = 61;

    // pLog: where the patcher logs (may be nullptr: no log lines). pDb: the connection (not owned).
    // pReader: a full-text reader handed over by the post-install pass, kept and never used or owned.
    CDbPatch(CLogMgr* pLog, MLiteDb* pDb, CFullTextIo* pReader = nullptr);
    virtual ~CDbPatch();
    CDbPatch(const CDbPatch&) = delete;
    CDbPatch& operator=(const CDbPatch&) = delete;

    // Runs every step above nCurVer up to nTargetVer (the program's version; tests stop earlier): below
    // 41 the pre-step first, then step 16 when nCurVer is 15 or less, then each step N from 17 on with N
    // above nCurVer. Stops at the first step that fails (logged; that step and the later ones stay
    // undone). When the chain passed step 53 on an older index, the file is compacted afterwards (see
    // CompactAfterLayoutSteps). Returns the version the database is at afterwards (nCurVer when nothing
    // ran).
    int ApplyPatches(int nCurVer, int nTargetVer = kCurrentVersion);

    // Makes the Extension row of sExt (with its dot, stored lower-cased) carry indexer nFtsAppID and size
    // limit nMaxSizeKb (stored as given, also when negative), inserting the row when missing. True when a
    // row was inserted or changed; false, with the log line "Extension Add Failure: [%s] ", otherwise.
    bool InsertOrUpdateExt(const std::string& sExt, int nFtsAppID, int nMaxSizeKb);
    // InsertOrUpdateExt, then for a text-type indexer (100, 101, 801, 802, 803, 1020, 1021) marks the
    // extension text-indexed. False when either fails.
    bool AddExt(const std::string& sExt, int nFtsAppID, int nMaxSizeKb);
    // Sets the indexer, and the size when nMaxSizeKb is 0 or more, of the existing row of sExt; never
    // inserts. True when the statement ran (also when there was no such row).
    bool UpdateExtByText(const std::string& sExt, int nFtsAppID, int nMaxSizeKb);

    // Logs "  *** Applying Patch 1.%d ***" when the log's diagnostics level is above 1.
    void LogPatch(int nStep);

    // Fills setExts (emptied first) with the ExtIDs of the default text-indexed extensions, each mapped to
    // 1: every file type the indexer knows except those of indexers 400 and 401, less 33 extensions that
    // are rarely worth indexing, with ".pdf" always in. Missing Extension rows are inserted. Returns the
    // PDF indexer choice, always 2 (index ".pdf" with indexer 1000). Logs "GetExts_fti failure" and
    // returns 2 with an empty set without a database.
    int GetExts_fti(CMapIntToInt& setExts, CDbProgress* pProgress = nullptr);

    // Creates the deferred keys of the word partitions once after the first index: nothing when the
    // schema is complete already; otherwise reopens the database (stopping when it reports corruption),
    // compacts it when bVacuum is set and no full index exists yet, and creates the keys of partitions
    // 0 .. 997, then the partition tables' indexes, each in transactions of 24 partitions. The planner
    // statistics are emptied first (the caller analyses afterwards). A failure stops the partitioning
    // (logged); the schema then stays incomplete and a later pass completes it.
    void PartitionKeys(CDbProgress* pProgress, bool bVacuum);

    // The extension id cache: absent until GetExts_fti or the options dialog makes it; it lives as long
    // as the patcher.
    CExtMgr* GetExtMgr() const { return m_pExtMgr.get(); }
    void SetExtMgr(std::unique_ptr<CExtMgr> pExtMgr) { m_pExtMgr = std::move(pExtMgr); }

    // One indexer row of table FtsApp as the patch steps write it.
    struct FtsAppRow
    {
        int nFtsAppID;
        const char* pszDesc;
        const char* pszOverview;
        int nStep;      // the patch step that inserts it
        bool bTextType; // AddExt marks extensions of this indexer text-indexed
    };
    static const std::vector<FtsAppRow>& FtsAppRows();
    static bool IsTextTypeIndexer(int nFtsAppID);
    // The 33 extensions that GetExts_fti leaves out of the default set.
    static const std::vector<const char*>& DefaultExclusions();

private:
    // Outcomes of a statement that mean its work is done already.
    enum AllowFlags : unsigned
    {
        kAllowNone = 0,
        kAllowDupColumn = 1, // ADD COLUMN of a column that exists
        kAllowExists = 2,    // CREATE of a table or index that exists
        kAllowNoTable = 4,   // the statement's table is gone (dropped by an earlier run)
        kAllowDupRow = 8,    // a reference row that is there already (primary key or unique conflict)
    };

    // The first step that changes the layout of the word partitions and frees much of an older index's file.
    static constexpr int kFirstLayoutStep = 53;
    // The last of them (the sound keys as lists): an index older than it is compacted after the chain too.
    static constexpr int kLastLayoutStep = 61;
    // Gives the free pages of the file back to the disk (VACUUM) when they are a quarter of it or more: once,
    // after the layout steps ran on an older index. A failure (another process reading) is logged only; the
    // pages are then reused as the index grows.
    void CompactAfterLayoutSteps();
    bool RunPreStep();
    bool RunStep(int nStep, int nCurVer);
    bool StepBody(int nStep, int nCurVer);
    // Runs sSql; false (with m_sError set) unless it succeeded or failed in an allowed way.
    bool Exec(const std::string& sSql, unsigned nAllow = kAllowNone);
    // True when the last failure on the connection is one of nAllow.
    bool IsAllowedFailure(unsigned nAllow) const;
    bool InsertFtsApp(int nFtsAppID);
    bool InsertDomainExt(int nDgID, const char* pszExt);
    bool AddExts(const std::vector<const char*>& arrExts, int nFtsAppID, int nMaxSizeKb);
    bool UpdateExt(const std::string& sSql, const std::string& sExt, int nFtsAppID, int nMaxSizeKb, int& nChanged);
    bool StepFailed(const std::string& sWhat);
    // Step 54: the Linux default noise folders for an index that holds only the Windows program's.
    bool AddLinuxNoiseFolders();
    void Log(const std::string& sText) const;
    int DiagLevel() const;

    CLogMgr* m_pLog;                    // not owned; may be nullptr
    MLiteDb* m_pDb;                     // not owned
    std::unique_ptr<CExtMgr> m_pExtMgr; // absent until needed
    CFullTextIo* m_pReader;             // handed over, never used or owned
    std::string m_sError;               // what made the current step fail
};

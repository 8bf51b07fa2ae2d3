// The one road by which a full or folder re-index runs: a request names a folder (or none, for all index
// paths) and is either handed to the AutoIndexer that already runs (the REINDEX broadcast) or carried out
// in this process under the indexing mutex. The pass prepares the crawler, lets it crawl, cleans and
// checkpoints the database, refreshes the index statistics, writes IndexInfo and one IndexHistory row and
// brings the planner statistics up to date where the pass changed the index.
//
// The object holds the pass's own state (the cached indexed count, the SysSetting fields, the exit-now
// flag); the application lends its database, log, settings and indexing mutex through a CReindexEnv.
//
// Four rules keep requests from being lost, doubled or misrecorded:
// - the NoSearch clean-up of a folder matches the folder as an exact path prefix ending with '/', bound as
//   a parameter, so a '*', '?' or '[' in a folder name never reaches the rows of other folders;
// - an indexing mutex that cannot be created (or none lent) is not held: AcquireIndexingMutex logs and
//   returns false, so two indexers never run at once;
// - a request counts as handed over only when an AutoIndexer listens on the bus and the broadcast reached
//   it; otherwise it runs here, once the indexing mutex is free;
// - the IndexHistory row is written after the pass's final status is set, so a cancelled or failed pass
//   is never recorded as a success.
//
// Threading: the caller's thread (the UI thread of the process). The crawl runs on the crawler's pool
// while the calling thread writes the index; the progress display is polled meanwhile.
#pragma once

#include "base/db/CSysSettings.h"
#include "base/index/CReindexEnv.h"
#include "base/index/ZuIndexProgress.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class MLiteDb;
class CLogMgr;
class CPathMgr;
class MFileFind;
class CNamedMutex;

class CReindexPass
{
public:
    // ReindexDb modes.
    static constexpr int kModeAuto = 0;   // index here when the mutex can be taken, else hand on
    static constexpr int kModeHere = 1;   // index here (the caller holds the mutex)
    static constexpr int kModeHandOn = 2; // hand on to the running AutoIndexer
    // The bus role under which the AutoIndexer receives REINDEX.
    static constexpr const char* kAutoIndexerRole = "AutoIndexer";
    static constexpr const char* kMsgReindex = "26.0ZUFINDER-REINDEX";
    static constexpr int kDeleteBatch = 148;
    static constexpr const char* kAppCaption = "Zu-Finder 26.0";

    explicit CReindexPass(CReindexEnv env);
    ~CReindexPass(); // lets the indexing mutex go when this pass took it
    CReindexPass(const CReindexPass&) = delete;
    CReindexPass& operator=(const CReindexPass&) = delete;

    CReindexEnv& Env() { return m_env; }

    // Takes the lent indexing mutex without waiting. True when it is held (already or now). False when
    // another process holds it (with bShowMessage, after the "already indexing" box) and false, with a log
    // line, when the mutex cannot be created at all or none was lent.
    bool AcquireIndexingMutex(bool bShowMessage = false);
    // Lets the mutex go when this pass took it.
    void ReleaseIndexingMutex();
    bool HoldsIndexingMutex() const;

    // One re-index request. bDelegated := true only when the request was handed to a running AutoIndexer
    // (then the result is false). The result: a pass ran here and succeeded, every step of it (when it ran
    // to its end but a write of the crawl or a later step failed, m_bStepFailed is set and the result is
    // false; the failure goes to the log and stderr). sFolder (empty: all index
    // paths) is trimmed and given a trailing '/'. pProgress: the caller's display, or nullptr for one made
    // by the progress factory. nPriority: -2 lowest (every caller but the install), -1 (the install; also
    // marks the initial build). A mutex that the caller already holds is kept as it is.
    bool ReindexDb(bool& bDelegated, int nMode, MFileFind& finder, CIndexProgress* pProgress, int nPriority,
                   std::string& sFolder);

    // The pass and the crawl inside it (see ReindexDb). nResult receives the crawler's result code.
    bool _ReindexFiles2(MFileFind& finder, CIndexProgress* pProgress, int nPriority, std::string& sFolder);
    bool _ReindexFiles(MFileFind& finder, CIndexProgress* pProgress, int nPriority, const std::string& sFolder,
                       int& nResult);

    // Deletes the index rows of the first nCount ids of arrIds (through the crawler's indexer, which then
    // counts them as deleted) and removes those ids from the array.
    void _DeleteUriBatch(std::vector<unsigned>& arrIds, int nCount, MFileFind* pFinder);
    // Registers one word in its partition (lower-cased).
    void _AddWordText(MFileFind& finder, const std::string& sWord);

    // Statistics refresh after a pass: with big changes (initial build, > 36 adds, > 480 deletes or
    // modifies) or bOnlyIfChanged false.
    void DbUpdate_CacheWord(CIndexProgress* pProgress, MFileFind* pFinder, bool bOnlyIfChanged);
    // IndexInfo, and with a crawler the aspect-durations log line and one IndexHistory row.
    void DbUpdate_IndexInfo(MFileFind* pFinder, int64_t nStartTickMs, const std::string& sStartDate,
                            const std::string& sFolder);
    // Reads the SysSetting fields (ids <= 999). False only when the statement cannot be prepared.
    bool LoadSysSettings();
    // The statistics rows (CSysSettings::WriteStats) into the cached count.
    void UpdateDbStats(CIndexProgress* pProgress, bool bCounts, bool bSize);

    // What a completed pass does to the planner statistics.
    enum class StatsAction
    {
        kNone,    // nothing changed: they stay as they are
        kRefresh, // a small change: only the stale ones, with an analysis limit (RefreshStaleStats)
        kFull,    // the first index, no statistics yet, or figures far off: a full ANALYZE
    };
    // The rule: full after the first index (bInitial) or when nothing was ever analysed
    // (nRowsAtAnalysis < 0), none when nothing changed, full when the files now or the files changed
    // amount to more than half of what the statistics describe, else a refresh.
    static StatsAction ChooseStatsAction(bool bInitial, int64_t nRowsAtAnalysis, int64_t nRowsNow, int64_t nChanged);
    static constexpr int kStatsAnalysisLimit = 1000; // rows per index that a refresh looks at

    // ---- State the application reads --------------------------------------------------------------
    int m_nIndexedCountNow = 0; // cached indexed count (< 1: unknown)
    int m_nLastResult = 0;      // the crawler's result code of the last pass (MFileFind::kResult...; 0: none)
    std::string m_sLastError;   // why the last pass failed ("" unless it failed)
    bool m_bStepFailed = false; // the last pass ran to its end, but part of it failed (m_sLastError): a write
                                // of the crawl that it went on past, or a step after the crawl
    int m_nCpuCount = -1;
    bool m_bExitNow = false;         // the progress display's user chose Exit
    CSysSettings m_Sys;              // the SysSetting rows as LoadSysSettings read them
    bool m_bQueryCacheReady = false; // the query engine's word cache was initialised in this process

    // ---- Seams (the application sets them; tests script them) ----------------------------------------
    // A message box (text); default: the log and stderr.
    std::function<void(const std::string&)> m_fnMessageBox;
    // Makes the progress display of a request that came without one; default: a silent display.
    std::function<std::unique_ptr<CIndexProgress>()> m_fnMakeProgress;
    // Hides the window that a request from a window names.
    std::function<void()> m_fnHideWindow;
    // Initialises the query engine's word cache (once per process).
    std::function<void()> m_fnInitQueryCache;
    // Called as a pass begins and ends in this process (tests watch that passes never overlap).
    std::function<void()> m_fnPassBegin;
    std::function<void()> m_fnPassEnd;
    // How long a request that found no receiver waits for the indexing mutex, in milliseconds
    // (-1: as long as it takes, while the progress display is not cancelled).
    int64_t m_nWaitForMutexMs = -1;
    // The crawler keeps the rules it holds instead of reloading them: a pass that runs beside the watches,
    // whose thread reads the same rules (the AutoIndexer's catch-up at start).
    bool m_bKeepRules = false;

private:
    void Log(const std::string& s);
    // A failure: the log and stderr (the log may sit on the disk that failed).
    void LogError(const std::string& s);
    void Box(const std::string& s);
    // Hands the request to a listening AutoIndexer. True when it was received.
    bool HandOn(const std::string& sFolder);
    bool WaitForIndexingMutex(CIndexProgress* pProgress);
    // The planner statistics after a completed pass, as ChooseStatsAction decides.
    // False when the statistics could not be written.
    bool UpdatePlannerStats(MFileFind& finder, CIndexProgress* pProgress, bool bInitial);
    // Runs one step after the crawl holding the index's write lock (one transaction, unless one is open):
    // meanwhile no other process (a search that creates its plan tables) changes the schema under the
    // step's statements, which would otherwise fail them one by one after minutes of retries. A failed
    // step (fnStep false, the lock or the commit failing) sets m_bStepFailed and m_sLastError and goes to
    // the log and stderr.
    bool _RunStep(const char* pszStep, const std::function<bool()>& fnStep);

    CReindexEnv m_env;
    bool m_bTookMutex = false; // this pass took the lent mutex and lets it go
};

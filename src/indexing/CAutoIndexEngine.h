// The AutoIndexer's engine, without its window: the crawler of its own, the folder watcher over every
// index path, the change handler and queue, and what the window's timer and message handlers do with
// them: apply the settled changes (re-index a file's folder entry, rename, re-sync a folder subtree), keep
// and run the re-index requests, reload the rules after the options changed, and look after the watches
// (the health check, and the periodic re-verify of subtrees that the system's watch limit left unwatched).
//
// Requests are never lost:
// - re-index requests are kept as a set of targets until a pass runs them (a request for all index paths
//   absorbs the rest), also when they arrive while a pass runs;
// - options changes are kept as a set of kinds, each handled once, also when they arrive while one is
//   being handled.
//
// Time comes from an injectable clock (milliseconds of a monotonic clock); the queue's settle time and
// the periodic checks follow it, so tests drive them without sleeping. How long a change took to apply is
// measured with the real clock.
//
// Threading: the UI thread calls every method; the watcher's thread reaches only the handler and the
// queue (both locked). The path rules are reloaded only while every watch is stopped.
#pragma once

#include "base/index/MFileFind.h"
#include "base/watch/CDirectoryChangeWatcher.h"
#include "indexing/CFileChangeQueue.h"
#include "indexing/CIdxChangeHandler.h"
#include "indexing/CReindexPass.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CAutoIndexEngine
{
public:
    static constexpr int64_t kHealthCheckMs = 300000; // watches verified
    static constexpr int64_t kReduceRamMs = 7200000;  // the indexer's memory trimmed
    static constexpr int64_t kReverifyMs = 60000;     // an unwatched subtree compared with the index
    static constexpr int64_t kMeasurableMs = 16;      // a change that takes this long ends the batch
    static constexpr int kMaxGathered = 500;          // file changes indexed in one step
    static constexpr int kNamesShown = 8;             // file names a step's list row names

    // One row for the AutoIndexer's list (the window adds the time).
    struct Row
    {
        std::string sAction;
        std::string sFolder;
        std::string sFile;
    };

    // env: what a pass borrows (database, log, settings); the AutoIndexer holds the indexing mutex itself.
    explicit CAutoIndexEngine(CReindexEnv env);
    ~CAutoIndexEngine(); // stops every watch
    CAutoIndexEngine(const CAutoIndexEngine&) = delete;
    CAutoIndexEngine& operator=(const CAutoIndexEngine&) = delete;

    void SetClock(std::function<int64_t()> fnNowMs);
    int64_t Now() const;

    // Sets up the crawler (database, rules from the database, session settings of SysSetting 3 and 1) and
    // ties the handler, the queue and the watcher to its path rules. False when the database is not open.
    bool Init(int nDefaultMaxKb, bool bNoSearch);
    // The window's post callback for the handler (from any thread).
    void SetPost(CIdxChangeHandler::PostFn fnPost) { m_handler.SetPost(std::move(fnPost)); }

    // ---- Watches ------------------------------------------------------------------------------------
    // Starts (or stops) the watch of every index path; an index path that another one's watch covers is
    // not watched twice. With bLog each call is logged.
    void MonitorAllPaths(bool bStart, bool bLog = false);
    // Starts (restarts) or stops the watch of one folder; the watcher's result (0 started).
    int MonitorPath(bool bStart, const std::string& sPath, bool bLog = false);
    // The folders that the watch-all starts.
    std::vector<std::string> WatchRoots();
    // A subtree that could not be watched (the system's limit of watches is reached): it is compared with
    // the index every kReverifyMs instead. True when it is new to the list.
    bool AddReverify(const std::string& sFolder);
    const std::vector<std::string>& GetReverify() const { return m_arrReverify; }

    // ---- Changes ------------------------------------------------------------------------------------
    // Applies the ready head change (events before it become rows, consecutive events of one kind joined
    // into one row) and commits. True when it took less than kMeasurableMs, so that another may follow.
    bool ApplyQueuedChange(std::vector<Row>& arrRows);
    // One step of the tick: every ready change, the files' changes (at most kMaxGathered) indexed together
    // in one pass, a folder re-sync or rename on its own while the step is within nBoxMs of real time; one
    // commit. The number of changes applied.
    int ApplyReady(int64_t nBoxMs, std::vector<Row>& arrRows);
    // The real time the last ApplyReady or ApplyQueuedChange took, in milliseconds.
    int64_t LastApplyMs() const { return m_nLastApplyMs; }
    // Delay of the window's next tick for timer interval nIntervalMs: -1 when nothing waits.
    int64_t NextDelayMs(int nIntervalMs) const;
    // The timer's periodic work: the pending removals, the health check, the re-verify of unwatched
    // subtrees, the memory trim. Rows for what it did.
    void Periodic(std::vector<Row>& arrRows);
    // "Add:%d Delete:%d Edit:%d " for the crawler's counters above 0 (reset to 0), or ": No Change" (false).
    bool _FormatCounts(std::string& sText);

    // ---- Re-index requests --------------------------------------------------------------------------
    // nTarget: 0 (or -1) all index paths, above 0 a PathID, below -1 minus a SettingPath IdxPathID.
    void QueueReindex(int64_t nTarget);
    bool HasQueuedReindex() const { return m_bReindexAll || !m_setReindex.empty(); }
    // The queued requests as folders ("" is all index paths, which absorbs the others; a target that names
    // no row means all), emptying the queue.
    std::vector<std::string> TakeReindexFolders();
    // One pass over sFolder ("" all): the watches stop, the pass runs under the mutex this process holds,
    // the watches start again. True when the pass completed.
    bool RunReindex(const std::string& sFolder, CIndexProgress* pProgress);
    bool IsReindexInProgress() const { return m_bReindexInProgress; }
    // Brings the index up to what is on disk before the watches are trusted: a pass over every index path
    // with the watches running, so that what changed while no AutoIndexer watched (it was stopped or
    // killed, its queue and kept requests lost) is indexed, and what changes during the pass is queued
    // too. The crawler keeps its rules (the watcher's thread reads them). A pass over an unchanged index
    // only compares. True when the pass completed.
    bool CatchUp(CIndexProgress* pProgress);

    // ---- Options changed ----------------------------------------------------------------------------
    // kind 0 paths and noise folders, 1 extensions, 2 the OneDrive option. Kinds that arrive while one is
    // handled (a handler step that pumps messages) are kept and each handled once. The rows of what was
    // reloaded; empty when the call only queued its kind.
    std::vector<Row> OnPathsChange(int nKind);
    // Handles the kinds kept while a pass ran (the rules are never reloaded under a running pass).
    std::vector<Row> RunPendingPathsChanges();
    // Called inside each kind's handling (tests; the window's message pump).
    std::function<void(int nKind)> m_fnPathsChangeStep;
    // The kinds handled, in order (for the log and tests).
    std::vector<int> m_arrPathsKindsDone;

    // ---- Parts -------------------------------------------------------------------------------------
    MFileFind& Finder() { return m_finder; }
    CFileChangeQueue& Queue() { return m_queue; }
    CIdxChangeHandler& Handler() { return m_handler; }
    CDirectoryChangeWatcher& Watcher() { return m_watcher; }
    CReindexPass& Pass() { return m_pass; }
    CReindexEnv& Env() { return m_pass.Env(); }

private:
    void Log(const std::string& s);
    void ReloadPaths();
    // A pass over sFolder ("" all); bBesideWatches: the watches keep running and the rules stay.
    bool _RunPass(const std::string& sFolder, CIndexProgress* pProgress, bool bBesideWatches);
    int _ResyncFolder(const std::string& sFolder, std::string& sShown);
    // The ready head change after the events before it (which become rows); nullptr when none is ready.
    std::unique_ptr<CFileChange> TakeReadyChange(std::vector<Row>& arrRows);
    // A change of one named file (added, modified or removed), which a step gathers with others.
    static bool IsFileChange(const CFileChange& change);
    // Applies one change without committing; sShownFolder: the list row's folder text.
    int _ApplyOne(const CFileChange& change, std::string& sShownFolder);
    // The rows of a removed folder's subtree, when the index holds the folder; true unless that failed.
    bool _RemoveGoneFolder(const std::string& sGone);
    // The list row of an applied change, unless it changed nothing (and diagnostics are off).
    void _ChangeRow(int nResult, int64_t nElapsedMs, const CFileChange& change, const std::string& sFolder,
                    const std::string& sFile, std::vector<Row>& arrRows);

    CReindexPass m_pass;
    MFileFind m_finder;
    CFileChangeQueue m_queue;
    CIdxChangeHandler m_handler;
    CDirectoryChangeWatcher m_watcher{true, 8};
    std::function<int64_t()> m_fnNowMs;

    bool m_bReindexAll = false;
    std::set<int64_t> m_setReindex; // queued targets other than all
    bool m_bReindexInProgress = false;

    bool m_bPathsBusy = false;
    std::set<int> m_setPathsKinds;

    int64_t m_nLastApplyMs = 0;
    std::vector<std::string> m_arrReverify;
    int64_t m_nHealthDue = 0;
    int64_t m_nReduceRamDue = 0;
    int64_t m_nReverifyDue = 0;
};

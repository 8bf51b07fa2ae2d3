// The AutoIndexer's engine: watches, the application of settled changes, re-index requests, options
// changes and the periodic checks.
#include "indexing/CAutoIndexEngine.h"

#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "platform/ZuPaths.h"
#include "platform/ZuTime.h"

#include <fmt/printf.h>

#include <algorithm>
#include <sys/stat.h>

namespace {

bool Exists(const std::string& sPath)
{
    // lstat looks at a link itself, so a dangling link counts as existing. With a trailing slash
    // in sPath the name must lead to a folder: a plain file of that name then gives false.
    struct stat st;
    return lstat(sPath.c_str(), &st) == 0;
}

} // namespace

CAutoIndexEngine::CAutoIndexEngine(CReindexEnv env) : m_pass(std::move(env)) {}

CAutoIndexEngine::~CAutoIndexEngine()
{
    // The watches were started with a pointer to m_handler, so they are stopped before the members
    // are destroyed.
    m_watcher.UnwatchAllDirectories();
}

void CAutoIndexEngine::SetClock(std::function<int64_t()> fnNowMs)
{
    m_fnNowMs = std::move(fnNowMs);
    // The handler gets the same clock as the engine, because the queue's times are compared with
    // Now() when changes are taken out.
    m_handler.SetClock(m_fnNowMs);
}

int64_t CAutoIndexEngine::Now() const
{
    // Due times and the settling of changes follow this clock. Elapsed times and the time box of
    // ApplyReady() are read from zu::SteadyNowMs() directly, so a clock set through SetClock()
    // does not alter them.
    return m_fnNowMs ? m_fnNowMs() : zu::SteadyNowMs();
}

void CAutoIndexEngine::Log(const std::string& s)
{
    if (Env().pLog != nullptr) {
        Env().pLog->AlwaysLog(s);
    }
}

bool CAutoIndexEngine::Init(int nDefaultMaxKb, bool bNoSearch)
{
    if (Env().pDb == nullptr || !Env().pDb->IsOpen()) {
        return false;
    }
    m_finder.GetIndexer().SetAppMode(1);
    if (!m_finder.Init(Env().pDb, Env().pLog)) {
        return false;
    }
    ReloadPaths();
    m_finder.m_nStateFlag = 1;
    m_finder.GetIndexer().BufferFileTypes(false);
    m_finder.StartReindex2(nDefaultMaxKb, nullptr, Env().bLogFilenames, bNoSearch, Env().bIndexDownloadOneDrive);
    // One change is one file: two extraction workers start faster than one per core.
    m_finder.CreateThreadpool(false, 2);
    // Queue, handler and watcher share the finder's path manager, since a change carries only a
    // proxy for its folder and the engine resolves it through that same manager later.
    m_queue.SetPathMgr(&m_finder.GetPathMgr());
    m_handler.SetQueue(&m_queue);
    m_handler.SetPathMgr(&m_finder.GetPathMgr());
    m_watcher.SetPathMgr(&m_finder.GetPathMgr());
    // An index path that is deleted (or missing at the start) is watched again the moment it is back.
    m_watcher.SetAwaitReturns(true);
    // The first health check, memory reduction and re-verification each come one full interval
    // after the start. No watch is started here; that takes a call of MonitorAllPaths(true).
    const int64_t nNow = Now();
    m_nHealthDue = nNow + kHealthCheckMs;
    m_nReduceRamDue = nNow + kReduceRamMs;
    m_nReverifyDue = nNow + kReverifyMs;
    return true;
}

void CAutoIndexEngine::ReloadPaths()
{
    // The database's rules are the ones the options dialog saved last.
    m_finder.ReloadPathMgr();
}

// ---- Watches ----------------------------------------------------------------------------------------

std::vector<std::string> CAutoIndexEngine::WatchRoots()
{
    const CPathMgr& rules = m_finder.GetPathMgr();
    const std::vector<std::string> arrPaths = rules.GetIndexPaths();
    std::vector<std::string> arrRoots;
    for (const std::string& sPath : arrPaths) {
        // Covered by the watch of an index path above it when every folder between them is indexed (the
        // watch descends only into indexed folders).
        bool bCovered = false;
        for (const std::string& sAbove : arrPaths) {
            if (sAbove == sPath || !sPath.starts_with(sAbove) || rules.DetermineOp(sAbove) != CPathMgr::kOpIndexed) {
                continue;
            }
            bCovered = true;
            // Tests only the folders between the two paths. For "/home/" above "/home/a/b/" the
            // search starts behind "/home/", tests "/home/a/", then stops at the final slash,
            // because the path itself is an index path already.
            for (std::size_t n = sPath.find('/', sAbove.size()); n != std::string::npos && n + 1 < sPath.size();
                 n = sPath.find('/', n + 1)) {
                if (rules.DetermineOp(sPath.substr(0, n + 1)) != CPathMgr::kOpIndexed) {
                    bCovered = false;
                    break;
                }
            }
            if (bCovered) {
                break;
            }
        }
        if (!bCovered) {
            arrRoots.push_back(sPath);
        }
    }
    return arrRoots;
}

int CAutoIndexEngine::MonitorPath(bool bStart, const std::string& sPath, bool bLog)
{
    // The result reads differently by direction: when stopping, 0 is the case noted as failed;
    // when starting, 0 is success and anything else is the error code.
    if (!bStart) {
        const int n = m_watcher.UnwatchDirectory(sPath);
        if (n == 0 && bLog) {
            Log(fmt::sprintf("Note: Stop.MonitorPath(%s) has returned False", sPath));
        }
        return n;
    }
    // An existing watch is dropped first, so that a second start replaces it instead of adding to
    // it.
    if (m_watcher.IsWatchingDirectory(sPath)) {
        m_watcher.UnwatchDirectory(sPath);
    }
    m_watcher.SetFilterFlags(1);
    const int nErr = m_watcher.WatchDirectory(sPath,
                                              CDirectoryChangeWatcher::kFileName | CDirectoryChangeWatcher::kDirName |
                                                  CDirectoryChangeWatcher::kLastWrite,
                                              &m_handler, true);
    if (nErr != 0) {
        // Logged whatever bLog says, unlike the note for a failed stop.
        Log(fmt::sprintf("Failed in Start.MonitorPath(%s)\nError=%d", sPath, nErr));
    }
    return nErr;
}

void CAutoIndexEngine::MonitorAllPaths(bool bStart, bool bLog)
{
    if (!bStart) {
        // Goes by what is being watched and not by WatchRoots(), so a watch whose path the current
        // rules no longer name is stopped as well.
        for (const std::string& sPath : m_watcher.GetWatchedDirectories()) {
            if (bLog) {
                Log(fmt::sprintf("MonitorPath(%s, %d)", sPath, 0));
            }
            MonitorPath(false, sPath, bLog);
        }
        return;
    }
    for (const std::string& sPath : WatchRoots()) {
        if (bLog) {
            Log(fmt::sprintf("MonitorPath(%s, %d)", sPath, 1));
        }
        MonitorPath(true, sPath, bLog);
    }
}

bool CAutoIndexEngine::AddReverify(const std::string& sFolderIn)
{
    // The closing slash keeps the prefix tests on folder borders: "/data/ab/" does not count as
    // lying under "/data/a/". The list thus holds no folder inside another: adding "/data/"
    // replaces "/data/a/", and adding "/data/b" afterwards returns false.
    const std::string sFolder = zu::WithSlash(sFolderIn);
    for (const std::string& s : m_arrReverify) {
        if (sFolder.starts_with(s)) {
            return false;
        }
    }
    // A folder above the ones listed takes their place.
    m_arrReverify.erase(std::remove_if(m_arrReverify.begin(), m_arrReverify.end(),
                                       [&](const std::string& s) { return s.starts_with(sFolder); }),
                        m_arrReverify.end());
    m_arrReverify.push_back(sFolder);
    return true;
}

// ---- Changes ----------------------------------------------------------------------------------------

bool CAutoIndexEngine::_FormatCounts(std::string& sText)
{
    // Reading uses the counters up: each one reported is set back to 0, so the next text covers
    // only what happened since. Two adds and one edit give "Add:2 Edit:1 ".
    bool bAny = false;
    if (m_finder.m_nAddCt > 0) {
        sText += fmt::sprintf("Add:%d ", m_finder.m_nAddCt);
        m_finder.m_nAddCt = 0;
        bAny = true;
    }
    if (m_finder.m_nDeleteCt > 0) {
        sText += fmt::sprintf("Delete:%d ", m_finder.m_nDeleteCt);
        m_finder.m_nDeleteCt = 0;
        bAny = true;
    }
    if (m_finder.m_nModifyCt > 0) {
        sText += fmt::sprintf("Edit:%d ", m_finder.m_nModifyCt);
        m_finder.m_nModifyCt = 0;
        bAny = true;
    }
    if (!bAny) {
        sText += ": No Change";
    }
    return bAny;
}

int CAutoIndexEngine::_ResyncFolder(const std::string& sFolder, std::string& sShown)
{
    sShown = sFolder;
    // The delete counter runs on across changes, so only its growth tells whether this call
    // removed anything: 3 before and 5 after is kResultOk, 3 and 3 is kResultNothing.
    const int nDels = m_finder.m_nDeleteCt;
    if (Exists(sFolder)) {
        // Still there (or compared anew after lost events): a pass over the subtree brings every file and
        // folder in line with the disk.
        return m_finder.ReindexParent(sFolder, "");
    }
    if (!m_finder.DeleteIndex_ByPath(sFolder)) {
        return MFileFind::kResultFailed;
    }
    return m_finder.m_nDeleteCt > nDels ? MFileFind::kResultOk : MFileFind::kResultNothing;
}

std::unique_ptr<CFileChange> CAutoIndexEngine::TakeReadyChange(std::vector<Row>& arrRows)
{
    std::unique_ptr<CFileChange> pEntry;
    std::string sGatherText;
    std::string sGatherFolders;
    // Writes the gathered group as one row. It runs before a row of another kind is added, which
    // keeps the rows in queue order.
    auto fnFlush = [&] {
        if (!sGatherText.empty()) {
            arrRows.push_back({sGatherText, sGatherFolders, ""});
            sGatherText.clear();
            sGatherFolders.clear();
        }
    };
    // Events only produce rows, so they are used up here. The loop ends at the first change that
    // has to be applied, or with nullptr when nothing more is ready.
    while ((pEntry = m_queue.PopReady(Now())) != nullptr && pEntry->IsEvent()) {
        if (pEntry->nAction == kFcWatchStopped) {
            continue;
        }
        std::string sText;
        GetChangeActionText(pEntry->nAction, sText);
        const std::string sFolder = m_finder.GetPathMgr().GetPathFromProxy(pEntry->nPathProxy);
        // An event with a file name, or without a known folder, gets a row of its own. Others that
        // follow each other with the same text share one, their folders joined as "/a/, /b/".
        if (!pEntry->sName.empty() || sFolder.empty()) {
            fnFlush();
            arrRows.push_back({sText, sFolder, pEntry->sName});
        } else if (sText == sGatherText) {
            sGatherFolders += ", " + sFolder;
        } else {
            fnFlush();
            sGatherText = sText;
            sGatherFolders = sFolder;
        }
    }
    // The last group has no successor to push it out. Flushing here also puts the event rows ahead
    // of the row for the returned change.
    fnFlush();
    return pEntry;
}

bool CAutoIndexEngine::IsFileChange(const CFileChange& change)
{
    // Only these may be gathered for one common pass. Renames, folder operations and changes
    // without a name have to keep their place in the queue and go through _ApplyOne().
    return !change.sName.empty() &&
           (change.nAction == kFcFileAdd || change.nAction == kFcFileEdit || change.nAction == kFcFileDelete);
}

int CAutoIndexEngine::_ApplyOne(const CFileChange& change, std::string& sShownFolder)
{
    const std::string sFolder = m_finder.GetPathMgr().GetPathFromProxy(change.nPathProxy);
    sShownFolder = sFolder;
    switch (change.nAction) {
    case kFcFolderOp:
        return _ResyncFolder(sFolder, sShownFolder);
    case kFcFileRename:
        return m_finder.ReindexRename(sFolder, change.sName, change.sName2);
    case kFcFileDelete:
        // The removed name may have been a file or a folder, so the rows below it as a folder go
        // first, then the name itself is compared in its parent. If the first part fails, the
        // second is not tried.
        if (!change.sName.empty() && !_RemoveGoneFolder(sFolder + change.sName + "/")) {
            return MFileFind::kResultFailed;
        }
        return m_finder.ReindexParent(sFolder, change.sName);
    default:
        return m_finder.ReindexParent(sFolder, change.sName);
    }
}

bool CAutoIndexEngine::_RemoveGoneFolder(const std::string& sGone)
{
    // A removed folder takes its subtree's rows with it as soon as its removal has settled. Only a name
    // that the index holds as a folder costs the sweep.
    if (Exists(sGone)) {
        return true;
    }
    int nRows = 0;
    // True without a sweep needs a query that worked and found no row. With no database or a
    // failed query the condition is false and DeleteIndex_ByPath() decides the result.
    if (Env().pDb != nullptr &&
        Env().pDb->QueryOneInt_s("SELECT COUNT(*) FROM Path WHERE Path=?1", sGone, nRows, false) && nRows == 0) {
        return true;
    }
    return m_finder.DeleteIndex_ByPath(sGone);
}

bool CAutoIndexEngine::ApplyQueuedChange(std::vector<Row>& arrRows)
{
    std::unique_ptr<CFileChange> pEntry = TakeReadyChange(arrRows);
    // False has two meanings for the caller: nothing was ready, or, at the end, the change took
    // kMeasurableMs or longer. True means one change was applied quickly.
    if (!pEntry) {
        return false;
    }
    const int64_t nStart = zu::SteadyNowMs();
    std::string sShownFolder;
    const int nResult = _ApplyOne(*pEntry, sShownFolder);
    if (Env().pDb != nullptr) {
        Env().pDb->CommitTrans();
    }
    // Taken after the commit, so the time reported and tested includes writing to the database.
    const int64_t nElapsed = zu::SteadyNowMs() - nStart;
    m_nLastApplyMs = nElapsed;
    _ChangeRow(nResult, nElapsed, *pEntry, sShownFolder, pEntry->sName, arrRows);
    return nElapsed < kMeasurableMs;
}

void CAutoIndexEngine::_ChangeRow(int nResult, int64_t nElapsedMs, const CFileChange& change,
                                  const std::string& sFolder, const std::string& sFile, std::vector<Row>& arrRows)
{
    const bool bDiag = Env().nShowSearchDiag != 0;
    std::string sCounts;
    // Called before the decision whether to show a row, because it also resets the counters;
    // otherwise the counts of a suppressed change would turn up in the next row.
    const bool bChanged = _FormatCounts(sCounts);
    // Without diagnostics a row needs both a result other than kResultNothing and at least one
    // counted change.
    if (!bDiag && (nResult == MFileFind::kResultNothing || !bChanged)) {
        return;
    }
    std::string sAction = fmt::sprintf("%0.3f Seconds>", static_cast<double>(nElapsedMs) / 1000.0) +
                          MFileFind::GetRetMode(nResult) + sCounts;
    if (change.nAction == kFcFileRename) {
        sAction += fmt::sprintf("(Renamed: %s)", change.sName2);
    } else if (bDiag) {
        std::string sText;
        GetChangeActionText(change.nAction, sText);
        sAction += " (" + sText + ")";
    }
    arrRows.push_back({sAction, sFolder, sFile});
}

int CAutoIndexEngine::ApplyReady(int64_t nBoxMs, std::vector<Row>& arrRows)
{
    // Every settled change in one step: the files' changes are gathered and indexed in one pass (one pool,
    // one writer, one commit), so a burst of new files costs one step instead of one tick each; a folder
    // re-sync or a rename is applied on its own, in queue order, after the files gathered before it, and
    // only while the step is within its box.
    const int64_t nStart = zu::SteadyNowMs();
    int nApplied = 0;
    MFileFind::FolderNames mapNames;
    std::vector<std::unique_ptr<CFileChange>> arrGathered;
    auto fnFlush = [&] {
        if (arrGathered.empty()) {
            return;
        }
        const int64_t nPass = zu::SteadyNowMs();
        int nResult = MFileFind::kResultNothing;
        bool bFailed = false;
        // Removed folders are swept before the common pass. A failure does not stop the remaining
        // sweeps, but it makes the step fail and leaves out ReindexNames().
        for (const auto& p : arrGathered) {
            if (p->nAction == kFcFileDelete &&
                !_RemoveGoneFolder(m_finder.GetPathMgr().GetPathFromProxy(p->nPathProxy) + p->sName + "/")) {
                bFailed = true;
            }
        }
        nResult = bFailed ? MFileFind::kResultFailed : m_finder.ReindexNames(mapNames);
        const int64_t nElapsed = zu::SteadyNowMs() - nPass;
        // One row for the step: its folders and files (the first few of many).
        std::string sFolders;
        for (const auto& [sFolder, setNames] : mapNames) {
            sFolders += (sFolders.empty() ? "" : ", ") + sFolder;
        }
        std::string sFiles;
        // Counts all names, including those not written, so that the rest can be given as a
        // number: with a limit of 3, ten names end in " (+7)".
        int nShown = 0;
        for (const auto& [sFolder, setNames] : mapNames) {
            for (const std::string& sName : setNames) {
                if (nShown++ < kNamesShown) {
                    sFiles += (sFiles.empty() ? "" : ", ") + sName;
                }
            }
        }
        if (nShown > kNamesShown) {
            sFiles += fmt::sprintf(" (+%d)", nShown - kNamesShown);
        }
        const CFileChange& first = *arrGathered.front();
        // A copy, because the action may be replaced for display while the gathered change stays
        // as it is.
        CFileChange shown = first;
        if (arrGathered.size() > 1) {
            shown.nAction = kFcFileEdit; // the diagnostic text of a mixed step
        }
        _ChangeRow(nResult, nElapsed, shown, sFolders, sFiles, arrRows);
        nApplied += static_cast<int>(arrGathered.size());
        // Cleared only after the row is written, since first refers to an element of arrGathered.
        // Clearing both containers also lets the next group start empty.
        arrGathered.clear();
        mapNames.clear();
    };

    // The limit counts the files gathered since the last flush, not all changes of the step.
    while (static_cast<int>(arrGathered.size()) < kMaxGathered) {
        if (zu::SteadyNowMs() - nStart >= nBoxMs) {
            // Past the box, file changes are still gathered; a change applied on its own waits for the
            // next tick.
            CFileChange head;
            // Looks at the head without taking it, so a change that must wait is still in the
            // queue for the next tick.
            if (!m_queue.PeekHead(head.nTick, head.nAction, &head.sName) || !IsFileChange(head)) {
                break;
            }
        }
        std::unique_ptr<CFileChange> pEntry = TakeReadyChange(arrRows);
        if (!pEntry) {
            break;
        }
        if (IsFileChange(*pEntry)) {
            // The folder is resolved before the entry is moved into arrGathered, as pEntry is null
            // after that.
            mapNames[m_finder.GetPathMgr().GetPathFromProxy(pEntry->nPathProxy)].insert(pEntry->sName);
            arrGathered.push_back(std::move(pEntry));
            continue;
        }
        // Files queued before this change are indexed first. A file added ahead of a rename is
        // thus in the index before the rename is applied.
        fnFlush();
        const int64_t nOne = zu::SteadyNowMs();
        std::string sShownFolder;
        const int nResult = _ApplyOne(*pEntry, sShownFolder);
        _ChangeRow(nResult, zu::SteadyNowMs() - nOne, *pEntry, sShownFolder, pEntry->sName, arrRows);
        ++nApplied;
    }
    // Every way out of the loop can leave gathered files behind; they are indexed here, ahead of
    // the single commit for the step.
    fnFlush();
    if (nApplied > 0 && Env().pDb != nullptr) {
        Env().pDb->CommitTrans();
    }
    m_nLastApplyMs = zu::SteadyNowMs() - nStart;
    return nApplied;
}

int64_t CAutoIndexEngine::NextDelayMs(int nIntervalMs) const
{
    // A waiting re-index request needs no settling time, so it is due at the next interval
    // whatever the queue holds.
    if (HasQueuedReindex()) {
        return nIntervalMs;
    }
    // 0 means that a change is ready, a positive value is the wait in milliseconds, and a negative
    // one leaves nDelay at -1, which tells the caller that nothing is waiting.
    const int64_t nUntil = m_queue.MsUntilReady(Now());
    int64_t nDelay = -1;
    if (nUntil == 0) {
        nDelay = nIntervalMs;
    } else if (nUntil > 0) {
        // At most 500 ms, but not below the interval. With an interval of 100, a wait of 2000
        // gives 500 and a wait of 30 gives 100; with an interval of 1000 both give 1000.
        nDelay = std::max<int64_t>(nIntervalMs, std::min<int64_t>(nUntil, 500));
    }
    if (m_handler.HasPending()) {
        // A removal waits for its check: come back within 500 ms even when nothing else waits.
        nDelay = nDelay < 0 ? 500 : std::min<int64_t>(nDelay, 500);
    }
    return nDelay;
}

void CAutoIndexEngine::Periodic(std::vector<Row>& arrRows)
{
    const int64_t nNow = Now();
    m_handler.SweepPending(nNow);
    if (nNow >= m_nHealthDue) {
        // Moved on before the work and also when a re-index is running, so a check skipped for
        // that reason comes again only after a full interval.
        m_nHealthDue = nNow + kHealthCheckMs;
        // _RunPass() may have stopped the watches on purpose; restarting them here would undo that
        // in the middle of the pass.
        if (!m_bReindexInProgress) {
            for (const std::string& sPath : WatchRoots()) {
                if (!m_watcher.IsWatchingDirectory(sPath) && Exists(sPath)) {
                    Log(fmt::sprintf("9.50 PERF-1: watch health check: re-starting watch on '%s'", sPath));
                    // 0 is success when starting, so the folder is queued for comparison only once
                    // its new watch is in place.
                    if (MonitorPath(true, sPath) == 0) {
                        // What it took in while no watch saw it.
                        m_queue.Add(zu::WithSlash(sPath), "", "", kFcFolderAdd, nNow);
                    }
                }
            }
        }
    }
    if (nNow >= m_nReverifyDue) {
        m_nReverifyDue = nNow + kReverifyMs;
        if (!m_bReindexInProgress) {
            for (const std::string& sFolder : m_arrReverify) {
                const int64_t nStart = zu::SteadyNowMs();
                const int nResult = m_finder.ReindexParent(sFolder, "");
                std::string sCounts;
                // A folder found unchanged adds no row; the call also resets the counters for the
                // next folder in the list.
                if (_FormatCounts(sCounts)) {
                    arrRows.push_back({fmt::sprintf("%0.3f Seconds>", (zu::SteadyNowMs() - nStart) / 1000.0) +
                                           MFileFind::GetRetMode(nResult) + sCounts + " (Re-verified)",
                                       sFolder, ""});
                }
            }
        }
    }
    if (nNow >= m_nReduceRamDue) {
        m_nReduceRamDue = nNow + kReduceRamMs;
        m_finder.GetIndexer().ReduceRam();
    }
    m_finder.NotifyPaths_InsertDelete();
}

// ---- Re-index requests ------------------------------------------------------------------------------

void CAutoIndexEngine::QueueReindex(int64_t nTarget)
{
    // 0 and -1 ask for all index paths, which makes single targets pointless: those collected are
    // dropped and later ones are ignored until TakeReindexFolders() has run.
    if (nTarget == 0 || nTarget == -1) {
        m_bReindexAll = true;
        m_setReindex.clear();
    } else if (!m_bReindexAll) {
        m_setReindex.insert(nTarget);
    }
}

std::vector<std::string> CAutoIndexEngine::TakeReindexFolders()
{
    std::vector<std::string> arrFolders;
    // The result has three forms: {""} stands for all index paths, an empty vector for no request,
    // anything else for the folders to re-index. Taking them clears the requests.
    bool bAll = m_bReindexAll;
    for (int64_t nTarget : m_setReindex) {
        if (bAll) {
            break;
        }
        std::string sFolder;
        MLiteDb* pDb = Env().pDb;
        MLiteStmtPtr pStmt;
        if (pDb != nullptr) {
            // The sign chooses the table: 12 is looked up as PathID 12, -7 as IdxPathID 7. Without
            // a database there is no statement, the folder stays empty and the request widens to
            // all index paths.
            pStmt.reset(nTarget > 0 ? pDb->StmtGet("SELECT Path FROM Path WHERE PathID=?1")
                                    : pDb->StmtGet("SELECT IdxPath FROM SettingPath WHERE IdxPathID=?1"));
        }
        if (pStmt != nullptr) {
            pStmt->Bind_Int64(1, nTarget > 0 ? nTarget : -nTarget);
            if (pStmt->Step_Row()) {
                sFolder = pStmt->GetColumn_Text(0);
            }
        }
        if (sFolder.empty()) {
            bAll = true; // a target that names no row means all index paths
        } else if (std::find(arrFolders.begin(), arrFolders.end(), sFolder) == arrFolders.end()) {
            arrFolders.push_back(sFolder);
        }
    }
    m_bReindexAll = false;
    m_setReindex.clear();
    if (bAll) {
        return {""};
    }
    return arrFolders;
}

bool CAutoIndexEngine::RunReindex(const std::string& sFolder, CIndexProgress* pProgress)
{
    return _RunPass(sFolder, pProgress, false);
}

bool CAutoIndexEngine::CatchUp(CIndexProgress* pProgress)
{
    // An empty folder means the whole index. The watches stay on and m_bKeepRules is set, in
    // contrast to RunReindex(), which stops the watches for the length of the pass.
    return _RunPass("", pProgress, true);
}

bool CAutoIndexEngine::_RunPass(const std::string& sFolderIn, CIndexProgress* pProgress, bool bBesideWatches)
{
    // While this is set, Periodic() leaves out its health check and re-verification, and
    // RunPendingPathsChanges() returns at once and keeps its kinds for later.
    m_bReindexInProgress = true;
    m_finder.m_bOneDrive = Env().bIndexDownloadOneDrive;
    if (!bBesideWatches) {
        MonitorAllPaths(false);
    }
    std::string sFolder = sFolderIn;
    bool bDelegated = false;
    m_finder.Attach(pProgress);
    m_pass.m_bKeepRules = bBesideWatches;
    const bool bOk = m_pass.ReindexDb(bDelegated, CReindexPass::kModeAuto, m_finder, pProgress, -2, sFolder);
    m_pass.m_bKeepRules = false;
    // Back to the two extraction workers that Init() sets for single changes.
    m_finder.CreateThreadpool(false, 2);
    if (!bBesideWatches) {
        // Stopped once more before the start, so that no other watch remains beside those that
        // WatchRoots() names now.
        MonitorAllPaths(false);
        MonitorAllPaths(true);
    }
    if (Env().pDb != nullptr) {
        Env().pDb->CommitTrans();
    }
    // Pairs with Attach() above, so the finder does not keep the caller's progress object beyond
    // this call. The steps after the pass run whether or not it succeeded.
    m_finder.Detach_ProgMgr();
    m_finder.m_nStateFlag = 1;
    m_bReindexInProgress = false;
    return bOk;
}

// ---- Options changed --------------------------------------------------------------------------------

std::vector<CAutoIndexEngine::Row> CAutoIndexEngine::OnPathsChange(int nKind)
{
    // Kinds are collected in a set, so the same kind reported twice before it runs costs one
    // reload. During a re-index the rows come back empty and the kind waits for a later
    // RunPendingPathsChanges().
    m_setPathsKinds.insert(nKind);
    return RunPendingPathsChanges();
}

std::vector<CAutoIndexEngine::Row> CAutoIndexEngine::RunPendingPathsChanges()
{
    std::vector<Row> arrRows;
    if (m_bPathsBusy || m_bReindexInProgress) {
        return arrRows;
    }
    // A call made from within a step returns at once through this flag; the loop below looks at
    // the set again each round and picks up the kind it added.
    m_bPathsBusy = true;
    while (!m_setPathsKinds.empty()) {
        const int nNow = *m_setPathsKinds.begin(); // kind 0 (the rules) first
        // Erased before the step runs, so the same kind arriving during the step is entered anew
        // and leads to another round.
        m_setPathsKinds.erase(m_setPathsKinds.begin());
        m_finder.m_bOneDrive = Env().bIndexDownloadOneDrive;
        // The watches are off while rules and file types are reloaded. MonitorAllPaths(true) at
        // the end of the round works out the roots again, from the new rules if they changed.
        MonitorAllPaths(false);
        int nEvent = kFcReloadedExts;
        if (nNow == 0) {
            ReloadPaths();
            nEvent = kFcReloadedPaths;
        } else if (nNow == 2) {
            nEvent = kFcReloadedOneDrive;
        } else {
            m_finder.GetIndexer().BufferFileTypes(true);
            m_finder.GetIndexer().BufferFullTextExts(true);
        }
        if (m_fnPathsChangeStep) {
            m_fnPathsChangeStep(nNow);
        }
        std::string sText;
        GetChangeActionText(nEvent, sText);
        arrRows.push_back({sText, "", ""});
        MonitorAllPaths(true);
        m_arrPathsKindsDone.push_back(nNow);
    }
    m_bPathsBusy = false;
    return arrRows;
}

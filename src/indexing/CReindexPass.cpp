// Re-index requests and passes: the indexing mutex, hand-over by broadcast, the pass's steps, the index
// bookkeeping rows and the SysSetting fields.
#include "indexing/CReindexPass.h"

#include "base/db/CCacheExtender.h"

#include "base/db/CIndexSchema.h"
#include "base/db/CSysSettings.h"
#include "base/db/MLiteDb.h"
#include "base/index/CFullTextTypes.h"
#include "base/index/CPathMgr.h"
#include "base/index/MFileFind.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "base/util/ZuStrings.h"
#include "platform/CBroadcastBus.h"
#include "platform/CNamedMutex.h"
#include "platform/ZuTime.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// The nice value of a thread priority: -2 lowest, -1 below normal, 0 normal, -15 idle.
int NiceOf(int nPriority)
{
    // The tests run from the lowest priority upwards and each takes a whole range: -20 gives 19,
    // -5 gives 10, -1 gives 5, and 0 or more gives 0. Testing -2 before -15 would turn idle into
    // 10.
    if (nPriority <= -15) {
        return 19;
    }
    if (nPriority <= -2) {
        return 10;
    }
    if (nPriority == -1) {
        return 5;
    }
    return 0;
}

std::string MachineName()
{
    // The buffer starts zeroed and gethostname may fill all but its last byte, so the text is
    // terminated even when a long name is cut. On failure the history row gets an empty machine
    // name.
    char sz[256] = {};
    if (gethostname(sz, sizeof sz - 1) != 0) {
        return "";
    }
    return sz;
}

// The upper bound of the exact path prefix sFolder (which ends with '/'): every path that begins with
// sFolder sorts in [sFolder, bound), and no other path does.
std::string PrefixBound(const std::string& sFolder)
{
    std::string s = sFolder;
    // The byte after '/' is '0', so "/home/a/" gives "/home/a0". "/home/a/x" sorts below that
    // bound, while "/home/ab/" sorts above it and stays out. The folder must not be empty, since
    // back() needs a last character; the caller uses this only for a folder request.
    s.back() = static_cast<char>('/' + 1);
    return s;
}

} // namespace

CReindexPass::CReindexPass(CReindexEnv env) : m_env(std::move(env)) {}

CReindexPass::~CReindexPass()
{
    // ReindexDb lets the mutex go itself at the end of a pass; this covers a mutex taken by a
    // direct call of AcquireIndexingMutex.
    ReleaseIndexingMutex();
}

void CReindexPass::Log(const std::string& s)
{
    if (m_env.pLog != nullptr) {
        m_env.pLog->AlwaysLog(s);
    }
}

void CReindexPass::LogError(const std::string& s)
{
    if (m_env.pLog != nullptr) {
        m_env.pLog->WriteLog(s, false, true, true);
    } else {
        std::fprintf(stderr, "%s\n", s.c_str());
    }
}

void CReindexPass::Box(const std::string& s)
{
    // A hook replaces the default completely: with one set, nothing is written to the log or
    // stderr from here.
    if (m_fnMessageBox) {
        m_fnMessageBox(s);
        return;
    }
    Log(s);
    std::fprintf(stderr, "%s\n", s.c_str());
}

bool CReindexPass::HoldsIndexingMutex() const
{
    return m_env.pIndexingMutex != nullptr && m_env.pIndexingMutex->IsHeld();
}

bool CReindexPass::AcquireIndexingMutex(bool bShowMessage)
{
    // A mutex held already gives true without setting m_bTookMutex, so ReleaseIndexingMutex will
    // not let go of something its owner still counts on.
    if (HoldsIndexingMutex()) {
        return true;
    }
    CNamedMutex* pMutex = m_env.pIndexingMutex;
    if (pMutex == nullptr) {
        Log("AcquireIndexingMutex: no indexing mutex was given; not indexing");
        return false;
    }
    if (pMutex->TryLock()) {
        m_bTookMutex = true;
        return true;
    }
    // TryLock fails both when another holder exists and when the mutex cannot be had at all; an
    // error number of 0 means the first. Only that case may show the box, as only then is somebody
    // else really indexing.
    const int nErr = pMutex->LastError();
    if (nErr != 0) {
        // Not being able to create the mutex must not count as holding it: another indexer may run.
        Log(fmt::format("AcquireIndexingMutex: the indexing mutex [{}] cannot be created (errno {}); not indexing",
                        pMutex->Name(), nErr));
        return false;
    }
    if (bShowMessage) {
        Box("An instance of Zu-Finder is already indexing your computer.\t\t\nZu-Finder only permits one indexing "
            "instance at a time.");
    }
    return false;
}

void CReindexPass::ReleaseIndexingMutex()
{
    // Does nothing unless this pass took the mutex, so a second call, or the destructor after a
    // finished pass, is harmless.
    if (m_bTookMutex && m_env.pIndexingMutex != nullptr) {
        m_env.pIndexingMutex->Release();
    }
    m_bTookMutex = false;
}

bool CReindexPass::HandOn(const std::string& sFolder)
{
    // Checked before anything is written: without a listener no Path row is inserted for a request
    // that will run here anyway.
    if (!CBroadcastBus::IsListening(kAutoIndexerRole)) {
        return false;
    }
    // The broadcast carries a number, not a text: 0 stands for every index path, a positive value
    // is the PathID of the folder, and -1 says that no id could be found or made. The -1 matters
    // because a failed lookup left at 0 would ask for a re-index of everything.
    int64_t nTarget = 0;
    if (sFolder.empty()) {
        Log("::PostMessage(HWND_BROADCAST, wm_Reindex, 1, 0)");
    } else {
        int nPathID = m_env.pDb != nullptr ? m_env.pDb->QueryPathID(sFolder) : -1;
        if (nPathID <= 0 && m_env.pDb != nullptr) {
            nPathID = m_env.pDb->Path_Insert(sFolder) ? static_cast<int>(m_env.pDb->QueryIdentity()) : -1;
            // The receiver is another process and cannot see a row in an open transaction, so the
            // new Path row must be committed before its id is sent.
            m_env.pDb->CommitTrans();
        }
        nTarget = nPathID > 0 ? nPathID : -1;
        Log(fmt::format("::PostMessage(HWND_BROADCAST, wm_Reindex, 1, {})", nTarget));
    }
    const int nReached = CBroadcastBus::Broadcast(kMsgReindex, 1, nTarget);
    // The AutoIndexer is among the receivers only when it still listens after the send.
    return nReached > 0 && CBroadcastBus::IsListening(kAutoIndexerRole);
}

bool CReindexPass::WaitForIndexingMutex(CIndexProgress* pProgress)
{
    // Reached when HandOn found no receiver. It tries the lock in short turns rather than blocking
    // for good, so that a cancel, a time limit or a mutex error can end the wait.
    Log("No AutoIndexer receives the request; waiting for the other indexer to finish, then indexing here");
    if (pProgress != nullptr) {
        pProgress->Display(1, "Waiting for another Zu-Finder indexer to finish...", false);
    }
    CNamedMutex* pMutex = m_env.pIndexingMutex;
    if (pMutex == nullptr) {
        Log("No indexing mutex was given; not indexing");
        return false;
    }
    const int64_t nStart = zu::SteadyNowMs();
    for (;;) {
        // The cancel flag and the limit are looked at only between tries. With a limit of 1200 ms,
        // and tries that each use up their 500 ms, the wait ends after the third, at about 1500
        // ms. A limit of 0 still makes one try.
        if (pMutex->Lock(500)) {
            m_bTookMutex = true;
            return true;
        }
        if (pMutex->LastError() != 0) {
            Log(fmt::format("The indexing mutex [{}] cannot be created (errno {}); not indexing", pMutex->Name(),
                            pMutex->LastError()));
            return false;
        }
        if ((pProgress != nullptr && pProgress->IsCancelled()) ||
            (m_nWaitForMutexMs >= 0 && zu::SteadyNowMs() - nStart >= m_nWaitForMutexMs)) {
            return false;
        }
    }
}

bool CReindexPass::ReindexDb(bool& bDelegated, int nMode, MFileFind& finder, CIndexProgress* pProgress, int nPriority,
                             std::string& sFolder)
{
    // Both outcomes are reset at the start, since the same object can run several requests and a
    // failed step of an earlier pass must not spoil this one.
    bDelegated = false;
    m_bStepFailed = false;
    const int64_t nStart = zu::SteadyNowMs();
    // The trailing slash is what the rest of the pass relies on: PrefixBound replaces it, and
    // without it "/home/a" would also match "/home/ab". An empty folder stays empty, because it
    // means every index path and must not become "/".
    sFolder = zu::Trim(sFolder);
    if (!sFolder.empty() && sFolder.back() != '/') {
        sFolder += '/';
    }
    // A mutex held already (the AutoIndexer holds it for its life) stays as it is; one taken here goes
    // again when the pass ends.
    const bool bHeldBefore = HoldsIndexingMutex();
    std::unique_ptr<CIndexProgress> pOwnProgress;
    // Without the mutex the mode decides. kModeAuto tries to take it and hands on if that fails;
    // kModeHandOn skips the try and goes straight to HandOn; kModeHere takes nothing and goes on.
    // Both handing modes fall back to waiting and then index in this process.
    if (!bHeldBefore) {
        bool bHere = nMode == kModeHere;
        if (nMode == kModeAuto) {
            bHere = AcquireIndexingMutex(false);
        }
        if (!bHere) {
            if (HandOn(sFolder)) {
                bDelegated = true;
                return false;
            }
            // Nobody receives it: run it here, once whoever indexes now has finished.
            if (pProgress == nullptr) {
                pOwnProgress = m_fnMakeProgress ? m_fnMakeProgress() : std::make_unique<CIndexProgress>();
                pProgress = pOwnProgress.get();
            }
            if (!WaitForIndexingMutex(pProgress)) {
                return false;
            }
        }
        if (m_fnHideWindow) {
            m_fnHideWindow();
        }
    }
    if (pProgress == nullptr) {
        pOwnProgress = m_fnMakeProgress ? m_fnMakeProgress() : std::make_unique<CIndexProgress>();
        pProgress = pOwnProgress.get();
        pProgress->SetTopMost(true);
    }
    finder.Attach(pProgress);

    // On Linux a thread id given to setpriority changes that thread alone, and threads it starts
    // later inherit the value. The change therefore has to come before _ReindexFiles creates the
    // crawler's pool. The old value is kept for the end of the pass; the returns above happen
    // before anything was changed.
    const int nSavedNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), NiceOf(nPriority)) != 0 && m_env.pLog != nullptr) {
        m_env.pLog->_LogThreadPriority_Error(nPriority);
    }
    // Reloading replaces rules that another thread may be reading, so a pass that shares them
    // skips it. Otherwise the lent path manager is the source when there is one, and the crawler
    // loads its own when there is none.
    if (m_bKeepRules) {
        // the rules stay as the crawler holds them
    } else if (m_env.pPathMgr != nullptr) {
        finder.ReloadPathMgr(*m_env.pPathMgr);
    } else {
        finder.ReloadPathMgr();
    }
    pProgress->SetTopMost(false);
    Log("Reindex request [" + sFolder + "]");
    if (m_fnPassBegin) {
        m_fnPassBegin();
    }
    const bool bResult = _ReindexFiles2(finder, pProgress, nPriority, sFolder);
    if (m_fnPassEnd) {
        m_fnPassEnd();
    }
    // Only a mutex that was not held on entry is let go, so a caller that holds it for longer
    // keeps it. The planner statistics below run after this point and rely on the write
    // transaction that _RunStep opens.
    if (!bHeldBefore) {
        ReleaseIndexingMutex();
    }
    if (m_env.nShowSearchDiag != 0 && m_env.pLog != nullptr && m_env.pLog->GetDiagLevel() > 0 && m_env.pDb != nullptr) {
        Log("Database Settings:\n" + m_env.pDb->Get_DbSettings());
    }
    // Going back to a lower nice value can need a privilege that the process lacks. A refusal is
    // logged and the pass still counts, but the thread then stays at the slower priority.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nSavedNice) != 0 && m_env.pLog != nullptr) {
        m_env.pLog->_LogThreadPriority_Error(0);
    }
    Log(fmt::sprintf("Fti Written (%s seconds)", fmt::format("{:.2f}", (zu::SteadyNowMs() - nStart) / 1000.0)));
    // The install's pass leaves its window up and its statistics to the post-install pass that follows.
    bool bPassOk = bResult;
    // Statistics are touched only after a good crawl. bResult can be true while m_bStepFailed is
    // set already, by passed-over writes or a failed step in _ReindexFiles2; the display then
    // stops with that error instead of "Completed".
    if (bResult && m_env.pDb != nullptr && m_env.nRunMode != 5) {
        _RunStep("the planner statistics", [&] { return UpdatePlannerStats(finder, pProgress, nPriority == -1); });
        pProgress->Stop(m_bStepFailed ? 0 : 1, m_bStepFailed ? m_sLastError : std::string("Completed"), true);
    }
    // The files are indexed, but a step after them failed: the pass did not complete.
    bPassOk = bPassOk && !m_bStepFailed;
    // The flag is only ever set here and not cleared, so an Exit chosen in one pass is still seen
    // after a later one.
    if (pProgress->ExitNow()) {
        m_bExitNow = true;
    }
    // The crawler must drop its pointer to the display before this function returns, because a
    // display made here is destroyed with pOwnProgress.
    finder.Detach_ProgMgr();
    return bPassOk;
}

bool CReindexPass::_RunStep(const char* pszStep, const std::function<bool()>& fnStep)
{
    MLiteDb* pDb = m_env.pDb;
    // Without a database there is nothing to lock or commit; the step runs bare and its result is
    // passed on.
    if (pDb == nullptr) {
        return fnStep();
    }
    // The error text is cleared first so that a reason reported below belongs to this step and not
    // to some earlier statement.
    pDb->ClearLastError();
    // When the caller already has a transaction open, the step joins it and leaves the commit to
    // that caller.
    const bool bOwnTrans = !pDb->IsInTrans();
    bool bOk = !bOwnTrans || pDb->BeginTrans();
    std::string sWhy = bOk ? std::string() : "the index's write lock could not be had: " + pDb->GetLastErrorText();
    if (bOk) {
        bOk = fnStep();
        if (!bOk) {
            sWhy = pDb->GetLastErrorText();
        }
        // The commit is made even when the step returned false: rows it wrote before failing are
        // kept, and no transaction stays open to block other writers. A failed commit replaces the
        // step's own reason in the message.
        if (bOwnTrans && !pDb->CommitTrans()) {
            bOk = false;
            sWhy = "its commit failed: " + pDb->GetLastErrorText();
        }
    }
    if (!bOk) {
        m_bStepFailed = true;
        const std::string sText = fmt::format("The files were indexed, but {} could not be written{}{}", pszStep,
                                              sWhy.empty() ? "" : ": ", sWhy);
        if (m_sLastError.empty()) {
            m_sLastError = sText; // a failed crawl keeps its own reason first
        }
        LogError(sText);
    }
    return bOk;
}

CReindexPass::StatsAction CReindexPass::ChooseStatsAction(bool bInitial, int64_t nRowsAtAnalysis, int64_t nRowsNow,
                                                          int64_t nChanged)
{
    // A negative row count means that no statistics exist. This test comes before the one for
    // changes, so an index never analysed gets its full run even when the pass changed nothing.
    if (bInitial || nRowsAtAnalysis < 0) {
        return StatsAction::kFull;
    }
    if (nChanged <= 0) {
        return StatsAction::kNone;
    }
    // Far off: the files now and those the statistics describe differ by more than half of the larger.
    const int64_t nLarger = std::max(nRowsAtAnalysis, nRowsNow);
    // Doubling the left side avoids a rounded half. With 1000 files analysed and 1000 now, 500
    // changes give 1000 > 1000, which is false, so a refresh; 501 give 1002 and a full run. With
    // 2100 files now, the difference of 1100 gives 2200 > 2100, so full again.
    if (2 * std::abs(nRowsNow - nRowsAtAnalysis) > nLarger || 2 * nChanged > nLarger) {
        return StatsAction::kFull;
    }
    return StatsAction::kRefresh;
}

bool CReindexPass::UpdatePlannerStats(MFileFind& finder, CIndexProgress* pProgress, bool bInitial)
{
    MLiteDb* pDb = m_env.pDb;
    // The first count is widened so that the sum is made in 64 bits. The database is used below
    // without a null check; ReindexDb calls this only when it has one.
    const int64_t nChanged = int64_t(finder.m_nAddCt) + finder.m_nModifyCt + finder.m_nDeleteCt;
    // DbUpdate_IndexInfo has normally just counted the Uri rows into the cached value, which saves
    // counting a large table again.
    const int64_t nRowsNow = m_nIndexedCountNow > 0 ? m_nIndexedCountNow : pDb->QueryRowCt("Uri");
    const StatsAction action = ChooseStatsAction(bInitial, pDb->StatsRowCount("Uri"), nRowsNow, nChanged);
    if (action == StatsAction::kNone) {
        // An index analysed before the partitions' samples were left out sheds them here, once.
        int nDropped = 0;
        const bool bOk = pDb->DropPartitionSamples(&nDropped);
        Log(nDropped > 0
                ? fmt::format("Statistics: nothing changed; {} samples of the word partitions dropped", nDropped)
                : std::string("Statistics: nothing changed, the planner statistics stay"));
        return bOk;
    }
    pProgress->Display(1, "Analyzing", false);
    pProgress->Display(0, "Gathering Statistics...", false);
    if (action == StatsAction::kFull) {
        if (!pDb->AnalyzeDb(true)) {
            return false;
        }
        // A pass this large wrote the name index in many segments; merged, a name search reads one. A
        // failure costs only speed.
        if (!CIndexSchema::OptimizeNameTrigram(*pDb)) {
            Log("Statistics: the name index could not be merged: " + pDb->GetLastErrorText());
        }
        return true;
    }
    // A small change ends here: only stale statistics are redone, each with a bounded look at its
    // index, so a pass over a few files does not pay for a full analysis.
    return pDb->RefreshStaleStats(kStatsAnalysisLimit, true);
}

bool CReindexPass::_ReindexFiles2(MFileFind& finder, CIndexProgress* pProgress, int nPriority, std::string& sFolder)
{
    if (pProgress == nullptr) {
        Box("Error.Reindex,pProgMgr=NULL");
        return false;
    }
    const std::string sStartDate = CLogMgr::GetDateTime();
    const int64_t nStartTick = zu::SteadyNowMs();
    const bool bAllPaths = sFolder.empty();
    // This stops a folder request too: the list of index paths must not be empty even when only
    // one folder was asked for. No history row is written for a request that ends here.
    if (finder.m_sIndexPathList.empty()) {
        Box("Add path(s) before indexing.");
        pProgress->Stop(0, "", true);
        return false;
    }
    MLiteDb* pDb = m_env.pDb;
    // The full-text object has to be set up before _AddWordText, which writes its words through
    // it.
    finder.GetFullTextIo().Init4(1, pDb, m_env.pLog);
    // The two branches exclude each other: the initial build registers the tag words, and any
    // other pass removes files whose extension is marked NoSearch, provided that setting is on.
    if (nPriority == -1) {
        for (const auto& sTag : CFullTextTypes::TagWords()) {
            _AddWordText(finder, sTag);
        }
    } else if (m_Sys.nNoSearch != 0 && pDb != nullptr) {
        MLiteStmtPtr pStmt;
        if (bAllPaths) {
            pStmt.reset(pDb->StmtGet_SingleUse(
                "SELECT F.FileID FROM Uri AS F,Extension AS E WHERE E.NoSearch=1 AND F.ExtID=E.ExtID"));
        } else {
            // The folder as an exact path prefix, bound: no character of its name acts as a wildcard.
            pStmt.reset(pDb->StmtGet_SingleUse("SELECT F.FileID FROM Uri AS F,Extension AS E,Path AS P WHERE "
                                               "E.NoSearch=1 AND F.ExtID=E.ExtID AND P.PathID=F.PathID AND "
                                               "P.Path>=?1 AND P.Path<?2"));
            if (pStmt != nullptr) {
                pStmt->Bind_TextStatic(1, sFolder);
                pStmt->Bind_TextStatic(2, PrefixBound(sFolder));
            }
        }
        // The ids are all collected before the first delete, so no query is reading the Uri rows
        // while they are being removed.
        std::vector<unsigned> arrIds;
        if (pStmt != nullptr) {
            pDb->SelectRowsA(pStmt.get(), arrIds);
            pStmt.reset(); // finalized before the rows it read are deleted
        }
        // Each turn takes at least one id out of the array whether or not its delete worked, so
        // the loop ends even on a failing database. With 300 ids the batches are 148, 148 and 4.
        while (!arrIds.empty()) {
            _DeleteUriBatch(arrIds, static_cast<int>(std::min<std::size_t>(kDeleteBatch, arrIds.size())), &finder);
        }
    }
    const std::string sPreparing =
        fmt::sprintf("Preparing Index... (%s)", bAllPaths ? finder.m_sIndexPathList : sFolder);
    pProgress->Display(2, std::string(kAppCaption) + " - Preparing...", true);
    pProgress->DisplayCount(0, 0, sPreparing);
    pProgress->Display(4, "Indexed", true);
    Log(sPreparing);

    // The crawl replaces this 1 with its result. A folder that the rules omit returns false before
    // the crawl, and then the 1 stays.
    int nResult = 1;
    bool bRet = _ReindexFiles(finder, pProgress, nPriority, sFolder, nResult);
    m_nLastResult = nResult;
    // Cleared after the crawl, so the error of an earlier pass is gone before this one records its
    // own. Steps further down fill it only when it is still empty, which keeps the first reason.
    m_sLastError.clear();
    if (bRet && finder.m_nPassedOverCt > 0) {
        // The crawl went on past index writes that failed: what they stood for is not in the index.
        m_bStepFailed = true;
        m_sLastError = fmt::format("The pass did not index everything: {} of its writes failed ({})",
                                   finder.m_nPassedOverCt, finder.m_sPassedOver);
        LogError(m_sLastError);
    }

    pProgress->Display(2, std::string(kAppCaption) + " - Cleaning...", false);
    Log("Cleaning Index...");
    if (m_env.nShowSearchDiag != 0) {
        Log(fmt::sprintf("_ReindexFiles2 complete: bRet=%s, RetMode=%s", bRet ? "true" : "false",
                         MFileFind::GetRetMode(nResult)));
    }
    // The crawl is over and the steps that follow do not look at the cancel flag, so the button
    // would promise something it cannot do.
    pProgress->ShowCancelButton(false);
    pProgress->Display(2, std::string(kAppCaption) + " - Checkpoint...", false);
    Log("Checkpoint Index...");
    if (pDb != nullptr) {
        pDb->DoCheckpoint(true, 0);
    }

    // The final status comes first, so that the history row records what the pass really did.
    if (!bRet && nResult == MFileFind::kResultCancelled) {
        finder.m_status = zu::Status::Cancelled("Indexing Canceled");
    } else if (!bRet && nResult == MFileFind::kResultFailed) {
        // The crawler's own reason is saved before the status is overwritten; it comes back in
        // brackets after the general text, as in "Indexing Failed (reason)".
        const std::string sWhy = finder.m_status.sMessage;
        if (pDb != nullptr && pDb->SqliteCorruptionDetected()) {
            finder.m_status = zu::Status::Corrupt(pDb->SqliteCorruptionDetected_GetText());
        } else {
            finder.m_status = zu::Status::Failed("Indexing Failed");
        }
        m_sLastError = finder.m_status.sMessage + (sWhy.empty() ? "" : " (" + sWhy + ")");
        LogError("Indexing of your computer has failed.\r\n\r\n" + m_sLastError);
    }

    if (m_env.nRunMode != 5) {
        // The order matters: DbUpdate_CacheWord measures the changes against the count the crawl
        // left, and DbUpdate_IndexInfo then replaces that count with the real number of Uri rows.
        // It runs for failed and cancelled passes too, so they get their history row.
        _RunStep("the index's statistics and history", [&] {
            DbUpdate_CacheWord(pProgress, &finder, true);
            DbUpdate_IndexInfo(&finder, nStartTick, sStartDate, sFolder);
            // Only a pass over every path outside the install reads the settings again, and then a
            // failed read fails the step. A folder pass and the install count as done without
            // reading.
            return !bAllPaths || nPriority == -1 || LoadSysSettings();
        });
        // Plan tables that older builds kept in the index file: searches now keep their own.
        int nDropped = 0;
        // A transaction of its own, so a failure here cannot undo the history row that the step
        // before has committed.
        _RunStep("the removal of old plan tables",
                 [&] { return pDb == nullptr || CCacheExtender::DropTables(*pDb, "main", true, nDropped); });
        if (nDropped > 0) {
            Log(fmt::format("Removed {} plan tables of an older build from the index", nDropped));
        }
    }
    if (!bRet && (nResult == MFileFind::kResultCancelled || nResult == MFileFind::kResultFailed)) {
        pProgress->Stop(0, finder.m_status.sMessage, !finder.GetIndexer().InitialIndexBuild());
        // An Exit chosen during the crawl leaves the stored setting as it was. A plain cancel
        // writes "1" when the crawler has a restart pending and "0" when not.
        if (nResult == MFileFind::kResultCancelled && !pProgress->ExitNow() && pDb != nullptr) {
            pDb->SysSetting_Update(zu::sys::kInterruptedIndex, finder.m_bPendingRestart ? "1" : "0");
        }
        if (pDb != nullptr) {
            pDb->CommitTrans();
        }
    }
    return bRet;
}

bool CReindexPass::_ReindexFiles(MFileFind& finder, CIndexProgress* pProgress, int nPriority,
                                 const std::string& sFolder, int& nResult)
{
    if (pProgress == nullptr) {
        Box("Error: in _ReindexFiles pProgMgr is NULL.");
        return false;
    }
    pProgress->Display(4, "Indexing...", true);
    // A folder that the path rules omit is refused before the thread pool is created. The status
    // set here is neither cancelled nor failed, so the history row shows that no indexing was
    // done.
    if (!sFolder.empty() && finder.GetPathMgr().DetermineOp(sFolder, false) == CPathMgr::kOpNotIndexed) {
        Box("The requested path (and all children paths) are currently Omitted from the index.\r\nPath: [" + sFolder +
            "]\r\n\r\nNote: Running AutoIndexer enables the path to be added here.");
        finder.m_status = zu::Status::InvalidArgument("No indexing was done.");
        return false;
    }
    finder.m_nStateFlag = 1;
    if (m_nCpuCount < 0) {
        // hardware_concurrency may return 0 when the number is not known, so 1 is the least that
        // is stored. The negative start value makes this run once per object.
        m_nCpuCount = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }
    finder.AttachEnum();
    // -1 stands for an unknown total. It stays that way when no cached count exists, and the
    // caption then says that files are being counted.
    finder.m_nEstimatedCount = -1;
    nResult = 1;
    const bool bInitial = nPriority == -1;
    finder.CreateThreadpool(bInitial, m_env.nThreads);
    finder.PrepareReindex(bInitial);
    if (!finder.GetIndexer().InitialIndexBuild()) {
        finder.m_bModifiedFirst = m_env.bReindexModFirst;
    }
    finder.StartReindex2(m_Sys.nDefaultTextMaxKb, pProgress, m_env.bLogFilenames, m_Sys.nNoSearch == 1,
                         m_env.bIndexDownloadOneDrive);
    // The estimate is the count of the whole index as last known, for a folder pass as well. With
    // 1200 cached, the caption reads "Zu-Finder 26.0 - Indexing 1200 (Estimated)...".
    if (m_nIndexedCountNow > 0) {
        finder.m_nEstimatedCount = m_nIndexedCountNow;
    }
    const std::string sText = finder.m_nEstimatedCount >= 1
                                  ? fmt::sprintf("%s - Indexing %s (Estimated)...  %s", kAppCaption,
                                                 fmt::format("{}", finder.m_nEstimatedCount), "")
                                  : fmt::sprintf("%s - Indexing (Counting Files)...  %s", kAppCaption, "");
    pProgress->Display(2, sText, true);
    Log(sText);
    pProgress->DisplayCount(0, 0, "Calculating Time remaining...");
    nResult = finder.SearchDrives2(kAppCaption, sFolder.empty() ? finder.m_sIndexPathList : sFolder);
    // Called whatever the crawl returned, before the result is judged, so the indexer is also
    // closed off after a cancel or a failure.
    finder.GetIndexer().CompleteReindex();
    if (nResult != MFileFind::kResultCancelled && nResult != MFileFind::kResultFailed) {
        finder.m_status = zu::Status::Success("Indexing Successfully Completed");
        // This count is provisional. DbUpdate_CacheWord uses it for its thresholds, and
        // DbUpdate_IndexInfo then overwrites it with a count of the table.
        m_nIndexedCountNow = static_cast<int>(finder.m_nFileCount);
        return true;
    }
    return false;
}

void CReindexPass::_DeleteUriBatch(std::vector<unsigned>& arrIds, int nCount, MFileFind* pFinder)
{
    if (nCount < 1) {
        return;
    }
    // The count is cut to the ids at hand; a larger one would carry the iterators below past the
    // end of the array.
    if (nCount > static_cast<int>(arrIds.size())) {
        nCount = static_cast<int>(arrIds.size());
    }
    std::vector<unsigned> arrBatch(arrIds.begin(), arrIds.begin() + nCount);
    if (!arrBatch.empty()) {
        CFileFind_Results res;
        // With a crawler, its indexer does the work and the deleted rows are added to the
        // crawler's total. Without one, a local indexer set up on the same database stands in and
        // nothing is counted.
        CFullTextIndexer* pIndexer = pFinder != nullptr ? &pFinder->GetIndexer() : nullptr;
        CFullTextIndexer localIndexer;
        if (pIndexer == nullptr) {
            localIndexer.Init(m_env.pDb, m_env.pLog);
            pIndexer = &localIndexer;
        }
        if (pIndexer->DeleteBatch_Uri(res, arrBatch, false) && pFinder != nullptr) {
            pFinder->m_nDeleteCt += static_cast<int>(res.nRowsDeleted);
        }
    }
    // The ids leave the array even when the delete failed. Callers that loop until it is empty
    // depend on this, and a failed batch is not tried again.
    arrIds.erase(arrIds.begin(), arrIds.begin() + nCount);
}

void CReindexPass::_AddWordText(MFileFind& finder, const std::string& sWord)
{
    // The lower-case form picks the partition, while both forms are handed on. Without a database
    // the partition is -1.
    const std::string sLower = zu::LowerText(sWord);
    const int nPart = m_env.pDb != nullptr ? m_env.pDb->Part_LookupTable5(sLower) : -1;
    finder.GetFullTextIo().Auto_WordText4(sWord, sLower, nPart);
}

void CReindexPass::DbUpdate_CacheWord(CIndexProgress* pProgress, MFileFind* pFinder, bool bOnlyIfChanged)
{
    bool bBig = false;
    bool bCounts = false;
    bool bSize = false;
    const int n = m_nIndexedCountNow;
    // The limits are exclusive: 36 adds do not count as a big change, 37 do. The initial build is
    // big whatever its counts are.
    if (pFinder != nullptr && (pFinder->GetIndexer().InitialIndexBuild() || pFinder->m_nAddCt > 36 ||
                               pFinder->m_nDeleteCt > 480 || pFinder->m_nModifyCt > 480)) {
        bBig = true;
        bCounts = pFinder->m_nAddCt > 36;
        // One file in a thousand, in whole numbers: with 50000 files the limit is 50, so 51 adds
        // pass it; below 1000 files it is 0 and one change is enough. A big pass may still set
        // neither flag: 500 deletes and 10 adds among 600000 files stay under the limit of 600.
        bSize = pFinder->m_nAddCt > n / 1000 || pFinder->m_nDeleteCt > n / 1000 || pFinder->m_nModifyCt > n / 1000;
    }
    // The flag is set even when no hook is given, so the hook runs at most once per object, and it
    // runs even if no statistics are written.
    if (!m_bQueryCacheReady) {
        if (m_fnInitQueryCache) {
            m_fnInitQueryCache();
        }
        m_bQueryCacheReady = true;
    }
    if (bBig || !bOnlyIfChanged) {
        UpdateDbStats(pProgress, bCounts, bSize);
    }
}

void CReindexPass::UpdateDbStats(CIndexProgress* pProgress, bool bCounts, bool bSize)
{
    if (m_env.pDb == nullptr) {
        return;
    }
    // The statistics are written with or without a display; the callback only shows the text of
    // each stage and ignores the two numbers passed with it.
    CSysSettings::WriteStats(*m_env.pDb, bCounts, bSize, m_nIndexedCountNow, [&](const std::string& sText, int, int) {
        if (pProgress != nullptr) {
            pProgress->Display(0, sText, false);
        }
    });
}

void CReindexPass::DbUpdate_IndexInfo(MFileFind* pFinder, int64_t nStartTickMs, const std::string& sStartDate,
                                      const std::string& sFolder)
{
    MLiteDb* pDb = m_env.pDb;
    if (pDb == nullptr) {
        return;
    }
    std::string sCreated;
    {
        // The inner block ends this read before the UPDATE of the same table is prepared. A
        // missing row and an empty date both leave sCreated empty.
        MLiteStmtPtr p = pDb->StmtGetPtr("SELECT CreatedDate FROM IndexInfo");
        if (p && p->Step_Row()) {
            sCreated = p->GetColumn_Text(0);
        }
    }
    // Counted afresh from the table, so the cached value covers the whole index even after a pass
    // over one folder.
    m_nIndexedCountNow = pDb->QueryRowCt("Uri");
    const bool bChanged =
        pFinder != nullptr && (pFinder->m_nAddCt > 0 || pFinder->m_nDeleteCt > 0 || pFinder->m_nModifyCt > 0);
    const std::string sNow = CLogMgr::GetDateTime();
    // The statement grows with what is needed: the creation date is filled only while it is empty,
    // and the change date only when the crawler added, deleted or modified something. Both use ?2,
    // so they get the same moment when set together.
    std::string sSql = "UPDATE IndexInfo SET IndexedCountNow=?1";
    if (sCreated.empty()) {
        sSql += ",CreatedDate=?2";
    }
    if (bChanged) {
        sSql += ",LastIndexChange=?2";
    }
    {
        MLiteStmtPtr p = pDb->StmtGetPtr(sSql);
        if (p) {
            p->Bind_Int(1, m_nIndexedCountNow);
            // Parameter 2 exists only if one of the two dates was added above; SQLite rejects a
            // bind to a parameter that the statement does not have.
            if (sCreated.empty() || bChanged) {
                p->Bind_TextStatic(2, sNow);
            }
            p->Step_Row();
        }
    }
    // Everything from here on describes a crawl. Without a crawler only IndexInfo is brought up to
    // date.
    if (pFinder == nullptr) {
        return;
    }
    const std::string sDiag = fmt::sprintf(
        "Indexing Aspect Durations: CacheWords %0.2f seconds, FileLoad %0.2f seconds, FileTokenize %0.2f seconds, "
        "CleanWords %0.2f seconds, WriteWords %0.2f seconds",
        pFinder->m_dCacheWordsMs / 1000, pFinder->m_dFileLoadMs / 1000, pFinder->m_dFileTokenizeMs / 1000,
        pFinder->m_dCleanWordsMs / 1000, pFinder->m_dWriteWordsMs / 1000);
    Log(sDiag);
    // Measured from the start tick of _ReindexFiles2, so it covers the crawl, the checkpoint and
    // the statistics rows, but not the wait for the mutex.
    const int64_t nDurMs = zu::SteadyNowMs() - nStartTickMs;
    {
        MLiteStmtPtr p = pDb->StmtGetPtr(
            "INSERT INTO IndexHistory(MachineName,RootDirectory,StartDate,Duration_MS,Duration_Minutes,Result,"
            "FilenamesOnly,CtFilesAdded,CtFilesDeleted,CtFilesModified,CtErrors,CtWarnings,DiagText)"
            "VALUES(?1,?2,?3,?4,?5,?6,0,?7,?8,?9,0,0,?10)");
        if (p) {
            p->Bind_TextStatic(1, MachineName());
            p->Bind_TextStatic(2, sFolder);
            p->Bind_TextStatic(3, sStartDate);
            p->Bind_Int64(4, nDurMs);
            // Whole minutes, rounded down: 150000 ms is stored as 2, while the log line below
            // shows 2.50. A pass under a minute is stored as 0.
            p->Bind_Int64(5, nDurMs / 60000);
            // The result column is the status text as it stands now, which is why _ReindexFiles2
            // settles the status before it calls this.
            p->Bind_TextStatic(6, pFinder->m_status.sMessage);
            p->Bind_Int(7, pFinder->m_nAddCt);
            p->Bind_Int(8, pFinder->m_nDeleteCt);
            p->Bind_Int(9, pFinder->m_nModifyCt);
            p->Bind_TextStatic(10, sDiag);
            p->Step_Row();
        }
    }
    // A pass that failed or was cancelled is not reported complete.
    const bool bSucceeded = pFinder->m_status.Ok();
    Log(fmt::sprintf("Indexing %s (%s Minutes, %d Adds, %d Updates, %d Cleans)",
                     bSucceeded ? "Complete" : "Ended [" + pFinder->m_status.sMessage + "]",
                     fmt::format("{:.2f}", nDurMs / 60000.0), pFinder->m_nAddCt, pFinder->m_nModifyCt,
                     pFinder->m_nDeleteCt));
}

bool CReindexPass::LoadSysSettings()
{
    MLiteDb* pDb = m_env.pDb;
    if (pDb == nullptr) {
        return false;
    }
    // The stored count is read only while none is cached, so calling this at the end of a pass
    // does not replace the count that DbUpdate_IndexInfo has just made.
    if (m_nIndexedCountNow < 1) {
        pDb->QueryOneInt("SELECT IndexedCountNow FROM IndexInfo", m_nIndexedCountNow, false);
    }
    return m_Sys.Load(*pDb);
}

// The install transition, the patch pass, the completion of an interrupted install, and the uninstall.
#include "indexing/ui/CInstallRole.h"

#include "app/CAppDbTasks.h"
#include "app/CAppRoles.h"
#include "app/CReg.h"
#include "app/CZubrick2App.h"
#include "app/ZuMessages.h"
#include "app/ui/CDlgDbProgress.h"
#include "base/db/CIndexCarry.h"
#include "base/db/CIndexSchema.h"
#include "base/db/CSysSettings.h"
#include "base/db/MLiteDb.h"
#include "base/index/MFileFind.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "base/util/ZuStrings.h"
#include "indexing/CExitNowListener.h"
#include "indexing/CIndexDefaults.h"
#include "indexing/CMapStrToItem.h"
#include "indexing/CReindexCommand.h"
#include "indexing/CReindexPass.h"
#include "indexing/ui/CIndexProgressDlg.h"
#include "kit/CDlgProgress.h"
#include "kit/MMessageBox.h"
#include "platform/CRegStore.h"
#include "platform/ZuTime.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <vector>

namespace {

// A whole field as a decimal integer (an optional sign, digits, nothing else).
bool ParseInt(const std::string& s, int& nOut)
{
    if (s.empty()) {
        return false;
    }
    const char* pBegin = s.data();
    const char* pEnd = s.data() + s.size();
    if (*pBegin == '+') {
        ++pBegin;
    }
    auto [p, ec] = std::from_chars(pBegin, pEnd, nOut);
    return ec == std::errc() && p == pEnd && pBegin != pEnd;
}

// The install tables, the 998 word partitions and the begun-install mark. The tables keep what an earlier
// run left in them; every statement is "IF NOT EXISTS".
void PreInstall(CZubrick2App& app)
{
    MLiteDb& db = app.m_db;
    CAppSettings& s = app.m_Settings;
    if (s.GetDiagLevel() > 1) {
        s.AlwaysLog("PreInstall Start");
    }
    s.m_Sys.nPostInstallDone = 0;
    db.SysSetting_Update(zu::sys::kPostInstallDone, 0);
    const bool bTrans = db.BeginTrans();
    if (!CIndexSchema::CreateInstallTables(db)) {
        s.AlwaysLog("PreInstall, the install tables could not be made: " + db.GetLastErrorText());
    }
    for (int n = 0; n < CIndexSchema::PartitionCount(); ++n) {
        db.Part_CrTable4(n);
        db.Part_CrTable_FtsWord4(n);
    }
    if (bTrans && !db.CommitTrans()) {
        db.RollbackTrans();
    }
    // The database has begun the install now (SysSetting 14 is there); an interruption from here on is
    // completed by CompleteInitialIndexing.
    db.SetInstallNeeded(false);
    s.AlwaysLog("PreInstall Complete");
}

// The folder of "/Reindex <folder>" as an included index path, unless the index paths cover it already.
void AddCommandLineFolder(CZubrick2App& app)
{
    if (!app.m_bCmdReindex) {
        return;
    }
    std::string sFolder = zu::Trim(app.m_sCmdFolder);
    if (sFolder.empty()) {
        return;
    }
    if (sFolder.back() != '/') {
        sFolder += '/';
    }
    CAppSettings& s = app.m_Settings;
    s.m_PathMgr.Reload(&app.m_db);
    if (s.m_PathMgr.DetermineOp(sFolder, true) == CPathMgr::kOpIndexed) {
        return;
    }
    if (app.m_db.Add_SettingPath(CIndexDefaults::ForSettingPath(sFolder), true)) {
        s.AlwaysLog("Install, index path added from the command line: " + sFolder);
    }
}

// A failed install: the reason on stderr and in a message (a window under a display), the progress window
// stopped with it, and the database closed, so that start-up reports the transition failed and exits
// non-zero. The install stays unfinished; the next start completes it.
void FailInstall(CZubrick2App& app, CDlgProgress& dlg, const std::string& sReason)
{
    const std::string sText =
        "The first index could not be completed: " + sReason + "\n\nThe next start of Zu-Finder completes it.";
    app.m_Settings.AlwaysLog("Install failed: " + sReason);
    dlg.Stop(0, "Failed", true);
    MMessageBox box(sText, app.m_db.GetDarkMode(), MB_OK | MB_ICONHAND);
    box.DoSmall();
    app.m_db.Close(nullptr, false);
    app.m_nExitCode = kExitFailed;
}

void RunAutoIndexRunKey(CZubrick2App& app)
{
    CAppRoles::Services& svc = CAppRoles::Svc();
    if (svc.fnSetAutoIndexRunKey) {
        svc.fnSetAutoIndexRunKey(app);
    } else {
        app.m_Settings.AlwaysLog("SetAutoIndexRunKey: the autostart entry is not in this build; skipped");
    }
    if (svc.fnStartContextServer) {
        svc.fnStartContextServer(app, false);
    } else {
        app.m_Settings.AlwaysLog("StartContextServer: the companion server is not in this build; skipped");
    }
}

} // namespace

bool CInstallRole::Install(CZubrick2App& app, bool bResume, bool bIndexExists)
{
    MLiteDb& db = app.m_db;
    CAppSettings& s = app.m_Settings;
    if (!app.OpenDatabase()) {
        return true;
    }
    if (app.m_nRunMode != rmInstall) {
        bool bNeeded = db.IsInstallNeeded();
        if (!bNeeded) {
            // An install that began (SysSetting 14 = 0) and did not finish, wherever it was stopped: any
            // start completes it (a /Reindex as much as the main window).
            int nDone = 1;
            bNeeded = db.QueryOneInt("SELECT Value FROM SysSetting WHERE SettingID=14", nDone, false) && nDone == 0;
            if (bNeeded) {
                s.AlwaysLog("Install: the first run did not finish; completing it now");
            }
        }
        if (!bNeeded) {
            return false;
        }
        // The theme: this platform has no light-mode switch of its own to follow, so DarkTheme stays as the
        // user set it.
        s.AlwaysLog("Install...");
        db.Close(nullptr, true);
        app.m_nRunMode = rmInstall;
        if (!app.AcquireInstallMutex()) {
            return true;
        }
        if (!db.IsOpen()) {
            db.PreOpen(s.m_sDataPath, true, "zu-finder");
            if (!app.OpenDatabase()) {
                return true;
            }
        }
    }
    if (s.GetDiagLevel() > 1) {
        s.AlwaysLog("Database Settings:\n" + db.Get_DbSettings());
    }

    if (!bResume) {
        PreInstall(app);
        s.Save();
        if (!s.CheckDbVersion(true)) {
            return true;
        }
        CMapStrToItem mapPaths;
        CIndexDefaults::SetDefaultPaths(mapPaths);
        CIndexDefaults::SaveDefaultPaths(db, mapPaths);
        // An index that replaces a damaged or rebuilt one takes over the user's settings rows of the old one.
        if (const CIndexCarry::Result carry = CIndexCarry::ApplyPending(db); carry.status.Ok()) {
            s.AlwaysLog("Install, the settings of the replaced index: " + carry.Summary());
        } else if (!carry.status.IsNotFound()) {
            s.WriteLog("Install, the settings of the replaced index were not carried: " + carry.Summary(), false, true,
                       true);
        }
        AddCommandLineFolder(app);
        if (!app.LoadSysSettings()) {
            return true;
        }
        ImportCustomExtensions(db);
        // A folder given on the command line is the user's choice already; otherwise the wizard asks.
        if (app.m_bCmdReindex) {
            s.AlwaysLog("Install, the index paths come from the command line; the wizard is passed over");
        } else if (CAppRoles::Svc().fnConfigWizard) {
            CAppRoles::Svc().fnConfigWizard(app);
        } else {
            s.AlwaysLog("Install, the options dialog is not in this build; the default index paths stay as set");
        }
    }

    CDlgProgress dlg;
    dlg.Init6(db.GetDarkMode(), 1000, true, CDlgProgress::kStyleElapsed, false, true, false, true);
    dlg.Display(2, "Zu-Finder 26.0 - Detecting Apps");
    dlg.Display("Configuring...");
    CIndexProgressDlg progress(&dlg);
    CDlgDbProgress dbProgress(dlg);

    s.AlwaysLog("Settings.DbLoad_IndexPaths...");
    s.m_PathMgr.Reload(&db);

    MFileFind finder;
    const int64_t nStartMs = zu::SteadyNowMs();
    CReindexPass pass(app.MakeReindexEnv());
    pass.LoadSysSettings();
    finder.GetIndexer().SetAppMode(1);
    finder.Init(&db, &s);
    finder.Attach(&progress);
    if (!bResume) {
        s.AlwaysLog("ShellIntFunc...");
        app.ShellIntFunc(true, true);
        s.m_bAutoIndex = true;
        s.m_bAutoUpdate = true;
        s.Save();
        // "zu-finder /ExitNow" stops the first index between two files, as it stops a command-line pass.
        CExitNowListener listener(&progress, zu::kMsgExitNow);
        s.AlwaysLog("ReindexDb...");
        bool bDelegated = false;
        std::string sAllPaths;
        pass.ReindexDb(bDelegated, CReindexPass::kModeAuto, finder, &listener, -1, sAllPaths);
        if (pass.m_nLastResult == MFileFind::kResultFailed) {
            FailInstall(app, dlg, pass.m_sLastError);
            return true;
        }
        if (pass.m_bExitNow) {
            app.m_bReindexExitNow = true;
        }
        if (listener.Heard()) {
            // What the pass committed stays; the install stays unfinished, and the next start completes it.
            s.WriteLog("Install stopped by /ExitNow; the files indexed so far stay in the index, and the next "
                       "start of Zu-Finder completes the first index",
                       false, true, true);
            dlg.Stop(0, "Stopped", true);
            db.Close(nullptr, false);
            app.m_nExitCode = kReindexExitCancelled;
            return true;
        }
        if (pass.m_nIndexedCountNow > 0) {
            s.m_nIndexedCountNow = pass.m_nIndexedCountNow;
        }
    }
    finder.ReduceRam(true);

    CAppDbTasks tasks(&db, &s);
    if (!tasks.PostInstall(&dbProgress, &finder.GetFullTextIo(), s.m_nIndexedCountNow, s.m_Sys.nPostInstallDone) &&
        !db.SqliteCorruptionDetected()) { // a damaged database goes to the rebuild offer below
        FailInstall(app, dlg, tasks.GetErrorText());
        return true;
    }

    if (app.PromptRebuildIfNeeded()) {
        dlg.Stop(0, "", true);
        return true;
    }
    s.AlwaysLog("DbUpdate_CacheWord...");
    pass.DbUpdate_CacheWord(&progress, &finder, bIndexExists);
    const std::string sDate = CLogMgr::GetDateTime();
    s.AlwaysLog("DbUpdate_IndexInfo...");
    pass.DbUpdate_IndexInfo(&finder, nStartMs, sDate, "");

    if (s.m_nShowSearchDiag != 0) {
        const std::string sTimings = db.Timing_GetAll();
        if (!sTimings.empty()) {
            s.AlwaysLog(sTimings);
        }
        s.WriteDirect("********* CommandLine *******************************\nZu-Finder.exe " +
                      CLogMgr::EscapeText(app.m_sOrigComLine) + "\n");
        db.LogHardwareUtilEx(true, true, "", true);
    }
    RunAutoIndexRunKey(app);
    dlg.Stop(1, "Completed", true);
    return true;
}

bool CInstallRole::ImportCustomExtensions(MLiteDb& db)
{
    const std::string sPath = db.ExpFile_BuildPath(kCustomExtFile);
    if (sPath.empty()) {
        return false;
    }
    std::ifstream in(sPath, std::ios::binary);
    if (!in) {
        return false;
    }
    if (in.peek() == std::ifstream::traits_type::eof()) {
        return false;
    }
    std::string sLine;
    while (std::getline(in, sLine)) {
        if (!sLine.empty() && sLine.back() == '\r') {
            sLine.pop_back();
        }
        std::string arrFields[3];
        std::size_t nPos = 0;
        bool bComplete = true;
        for (std::string& sField : arrFields) {
            const std::size_t nComma = sLine.find(',', nPos);
            if (nComma == std::string::npos) {
                bComplete = false;
                break;
            }
            sField = sLine.substr(nPos, nComma - nPos);
            nPos = nComma + 1;
        }
        if (!bComplete) {
            continue;
        }
        const std::string sExt = zu::LowerText(sLine.substr(nPos));
        if (sExt.empty()) {
            continue;
        }
        db.Extension_Insert(sExt);
        int nIsFts = 0;
        int nAppID = 0;
        int nMaxKb = 0;
        if (!ParseInt(zu::Trim(arrFields[0]), nIsFts) || !ParseInt(zu::Trim(arrFields[1]), nAppID) ||
            !ParseInt(zu::Trim(arrFields[2]), nMaxKb)) {
            continue; // a field that is no number changes nothing
        }
        MLiteStmtPtr pStmt =
            db.StmtGetPtr("UPDATE Extension SET IsFtsExt=?1,FtsAppID=?2,FtsMaxSizeKb=?3 WHERE ExtText=?4");
        if (!pStmt) {
            continue;
        }
        pStmt->Bind_Int(1, nIsFts);
        pStmt->Bind_Int(2, nAppID);
        pStmt->Bind_Int(3, nMaxKb);
        pStmt->Bind_TextStatic(4, sExt);
        pStmt->Step_Row();
    }
    return true;
}

bool CInstallRole::Patch_2(CZubrick2App& app, bool bRefresh)
{
    MLiteDb& db = app.m_db;
    CAppSettings& s = app.m_Settings;
    const int64_t nStartMs = zu::SteadyNowMs();
    s.AlwaysLog("Patch_2 Start");
    {
        CDlgProgress dlg;
        dlg.Init6(db.GetDarkMode(), 250, false, CDlgProgress::kStyleElapsed | CDlgProgress::kStylePercent, false, true,
                  true, false);
        dlg.DisplayByLatency(false);
        dlg.Display(2, "Zu-Finder 26.0 - Patching");
        dlg.Display("Patching...");
        CDlgDbProgress dbProgress(dlg);
        CAppDbTasks tasks(&db, &s);
        tasks.PostInstall(&dbProgress, nullptr, s.m_nIndexedCountNow, s.m_Sys.nPostInstallDone);
        tasks.UpdateDbStats(&dbProgress, true, true, s.m_nIndexedCountNow);
        dlg.Stop(1, "Completed", true);
    }
    if (bRefresh) {
        RunAutoIndexRunKey(app);
    }
    s.AlwaysLog(
        fmt::sprintf("Patch_2 Complete (%s seconds)", fmt::format("{:.2f}", (zu::SteadyNowMs() - nStartMs) / 1000.0)));
    app.m_bSchemaComplete = db.IsOpen() && db.IsSchemaComplete();
    return app.m_bSchemaComplete;
}

bool CInstallRole::CompleteInitialIndexing(CZubrick2App& app, bool bRelease)
{
    MLiteDb& db = app.m_db;
    CAppSettings& s = app.m_Settings;
    app.m_bSchemaComplete = db.IsSchemaComplete();
    if (!app.m_bSchemaComplete) {
        s.AlwaysLog("Initial Indexing not yet complete, Reason=SchemaNotComplete");
    }
    const int nStatus = db.IndexStatus();
    if (nStatus < 1) {
        s.AlwaysLog(fmt::sprintf("Initial Indexing not yet complete, Reason=IndexStatus(%d)", nStatus));
    }
    if (app.m_bSchemaComplete && nStatus > 0) {
        return false;
    }
    if (!app.AcquireInstallMutex()) {
        s.AlwaysLog("CompleteInitialIndexing: install mutex not acquired; aborting transition");
        if (db.IsOpen()) {
            db.Close(nullptr, true);
        }
        return false;
    }
    Install(app, true, nStatus > 0);
    if (!db.IsOpen()) {
        s.AlwaysLog("CompleteInitialIndexing: database closed after install transition; aborting");
        return false;
    }
    if (!app.m_bSchemaComplete && nStatus > 0) {
        s.AlwaysLog("Initial indexing recovery: completing DB schema before auto-index resume");
        if (Patch_2(app, false)) {
            app.ReleaseInstallMutex();
            return false;
        }
    }
    if (!bRelease) {
        return true;
    }
    if (nStatus == -1) {
        db.SysSetting_Update(zu::sys::kFtsExtCount, 0);
    }
    app.ReleaseInstallMutex();
    return true;
}

void CInstallRole::Uninstall(CZubrick2App& app)
{
    CAppSettings& s = app.m_Settings;
    app.ExitNow();
    app.m_bNoSaveSettings = true;
    // With the settings no longer saved, the verbs go and AutoIndex and ZuContext count as off: their
    // autostart entries are removed and the companion is stopped.
    app.ShellIntFunc(false, false);

    CReg reg(HKEY_CURRENT_USER);
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    if (!pStore || !pStore->IsOpen()) {
        s.AlwaysLog("Uninstall: the registry store cannot be opened");
        return;
    }
    const std::string sProduct = reg.StoreKey(kProductKey);
    if (pStore->KeyExists(sProduct)) {
        const CRegStore::Status st = pStore->DeleteKey(sProduct);
        if (!st.Ok()) {
            s.AlwaysLog(fmt::sprintf("Uninstall: [%s] could not be deleted: %s", sProduct, st.sMessage));
        }
    }
    const std::string sMaker = reg.StoreKey(kMakerKey);
    std::vector<std::string> arrKeys;
    std::vector<CRegStore::Value> arrValues;
    if (pStore->EnumSubKeys(sMaker, arrKeys) && pStore->EnumValues(sMaker, arrValues) && arrKeys.empty() &&
        arrValues.empty()) {
        pStore->DeleteKey(sMaker);
    }
    // This platform keeps no temporary folder of the program's own to move to the trash.
    s.AlwaysLog("Uninstall complete; the index database and the data folder are kept");
}

// The application object: start-up, the gates, the run modes' jobs, the rebuild prompt and restart, the
// mutexes and the exit path. The command line itself is in ZuCommandLine.cpp.
#include "app/CZubrick2App.h"

#include "app/CAppRoles.h"
#include "app/CProcessLauncher.h"
#include "app/ZuMessages.h"
#include "base/db/CIndexCarry.h"
#include "base/db/CIndexSchema.h"
#include "base/util/CUserMessage.h"
#include "base/util/MComLineArg.h"
#include "base/util/ZuStrings.h"
#include "base/util/ZuVersion.h"
#include "platform/CNamedMutex.h"
#include "platform/ZuContextServer.h"
#include "platform/ZuPaths.h"
#include "platform/ZuProcess.h"
#include "platform/ZuRuntimeFolder.h"
#include "query/CQueryEngine.h"

#include <QCoreApplication>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <strings.h>
#include <thread>
#include <unistd.h>

CZubrick2App theApp;

namespace {

bool HasWindowSystem()
{
    const CAppRoles::WindowLayer& window = CAppRoles::Window();
    return window.fnHasWindowSystem && window.fnHasWindowSystem();
}

std::string JoinArgs(const std::vector<std::string>& arrArgs)
{
    std::string s;
    for (size_t i = 0; i < arrArgs.size(); ++i) {
        s += (i ? " " : "") + arrArgs[i];
    }
    return s;
}

} // namespace

CZubrick2App::CZubrick2App() : m_pQueryEngine(std::make_unique<CQueryEngine>()) {}

CZubrick2App::~CZubrick2App()
{
    ExitApp();
}

int CZubrick2App::Run(int argc, const char* const* argv)
{
    std::vector<std::string> arrArgs;
    for (int i = 1; i < argc; ++i) {
        arrArgs.emplace_back(argv[i] ? argv[i] : "");
    }
    return Run(arrArgs);
}

int CZubrick2App::Run(const std::vector<std::string>& arrArgs)
{
    m_arrArgs = arrArgs;
    InitInstance();
    ExitApp();
    return m_nExitCode;
}

void CZubrick2App::Log(const std::string& sText)
{
    m_Settings.AlwaysLog(sText);
}

void CZubrick2App::LogNotAvailable(const std::string& sWhat)
{
    // Also on stderr: whoever started the process from a terminal learns why nothing happened.
    m_Settings.WriteLog(fmt::sprintf("Startup, %s is not available in this build (run mode %d)", sWhat, m_nRunMode),
                        false, true, true);
    m_nExitCode = kExitNotAvailable;
}

bool CZubrick2App::InitInstance()
{
    CAppRoles::Services& svc = CAppRoles::Svc();
    // The install-mutex self tests are whole-line switches that end the process at once with their result.
    std::string sLine = JoinArgs(m_arrArgs);
    std::string sValue;
    const std::string sTrimmed = zu::Trim(sLine, " \t");
    if (strcasecmp(sTrimmed.c_str(), "/W11InstallMutexSelfTest") == 0) {
        if (svc.fnInstallMutexSelfTest) {
            m_nExitCode = svc.fnInstallMutexSelfTest();
        } else {
            LogNotAvailable("the install-mutex self test");
        }
        return false;
    }
    if (zu::GetSwitchValue(sLine, "/W11InstallMutexProbe:", sValue)) {
        if (svc.fnInstallMutexProbe) {
            m_nExitCode = svc.fnInstallMutexProbe(sValue);
        } else {
            LogNotAvailable("the install-mutex probe");
        }
        return false;
    }
    if (zu::GetSwitchValue(sLine, "/W11InstallMutexHold:", sValue)) {
        if (svc.fnInstallMutexHold) {
            m_nExitCode = svc.fnInstallMutexHold(sValue);
        } else {
            LogNotAvailable("the install-mutex hold");
        }
        return false;
    }

    m_pQueryEngine->Init(&m_db, &m_Settings);
    for (const auto& fnHook : svc.arrInitHooks) {
        fnHook(*this);
    }
    bool bRet = Startup();
    m_Settings.ReloadFolders();
    m_Settings.LogProcess("Exit", m_sOrigComLine, MLiteDb::Get_WorkSet_PeakGB());
    return bRet;
}

bool CZubrick2App::Startup()
{
    m_nRunMode = rmNormal;
    MComLineArg args(m_arrArgs);
    if (args.Count() >= 1 && !ParseCommandLine(m_nRunMode, args)) {
        return false;
    }
    if (m_nRunMode == rmExitNow) {
        RunExitNow();
        return false;
    }
    if (!CheckCommandLineFolder()) {
        return false;
    }
    bool bCreateMutex = m_nRunMode == rmReindex || m_nRunMode == rmSearch || m_nRunMode == rmNormal ||
                        m_nRunMode == rmSearchFile || m_nRunMode == rmDefaultOneInstance || m_nRunMode == rmCompact ||
                        m_nRunMode == rmAbout;
    // The mutexes and the bus live in the run-time folder: one that another user controls is not used.
    if (std::string sProblem; !zu::CheckRuntimeFolder(sProblem)) {
        const std::string sText = fmt::sprintf("Zu-Finder cannot start: the run-time folder %s cannot be used, %s.",
                                               zu::RuntimeFolder(), sProblem);
        std::fprintf(stderr, "%s\n", sText.c_str());
        m_nExitCode = kExitFailed;
        return false;
    }
    if (!InitApp(zu::kVersionText, zu::kProductName, false, bCreateMutex)) {
        m_nExitCode = kExitFailed;
        return false;
    }
    if (!InstallGate()) {
        return false;
    }

    m_Settings.m_pDb = &m_db;
    m_Settings.Load();
    m_Settings.ShowDiag(m_Settings.m_nShowSearchDiag);
    m_bSettingsLoaded = true;
    m_Settings.m_sDbFileName = MLiteDbCore::kDbFileName;
    // What goes wrong inside a window (a handler that throws, a box answered without a display) goes
    // to the program's log from now on.
    if (CAppRoles::Window().fnSetLogSink) {
        CAppRoles::Window().fnSetLogSink([this](const std::string& sLine) { m_Settings.AlwaysLog(sLine); });
    }
    m_pQueryEngine->Init(&m_db, &m_Settings);
    for (const auto& fnHook : CAppRoles::Svc().arrInitHooks) {
        fnHook(*this);
    }
    // A role that is not in this build is reported before the database is touched.
    if (!CheckRoleAvailable(m_nRunMode)) {
        return false;
    }

    CIndexSchema::Register();
    if (!m_db.IsOpen()) {
        m_db.PreOpen(m_Settings.m_sDataPath, m_nRunMode == rmInstall, "zu-finder");
    }
    m_db.SetLogMgr(&m_Settings);

    CAppRoles::Services& svc = CAppRoles::Svc();
    switch (m_nRunMode) {
    case rmEnableAutoIndex:
        m_Settings.SaveAutoIndex();
        svc.fnSetAutoIndexRunKey(*this);
        break;
    case rmEnableAutoUpdate:
        m_Settings.SaveAutoUpdate();
        break;
    case rmEnableZuContext:
        // Without a companion there is nothing to switch on: the user is told, and nothing is stored.
        if (!zu::IsContextServerInstalled(m_Settings.m_sAppPath)) {
            CUserMessage box("ZuContext is not installed.", m_Settings.m_bDarkTheme, MB_OK | MB_ICONEXCLAMATION);
            box.DoSmall();
            m_Settings.AlwaysLog("EnableZuContext, not installed: " + zu::ContextServerExe(m_Settings.m_sAppPath));
            break;
        }
        m_Settings.SaveZuContext();
        svc.fnStartContextServer(*this, true);
        break;
    case rmUninstall:
        svc.fnUninstall(*this);
        break;
    case rmFindDups:
    case rmFileAnalyzer:
    case rmFileTail:
    case rmFindTypes:
    case rmTextTool:
    case rmFolderSize:
        m_nExitCode = RunRole(m_nRunMode);
        break;
    case rmAutoIndex:
    case rmAutoIndex_Restart:
        AutoIndexer();
        break;
    default:
        DefaultPath();
        break;
    }
    return false;
}

bool CZubrick2App::InstallGate()
{
    if (m_nRunMode == rmDefaultOneInstance) {
        if (!m_hAppMutex) {
            // Another instance holds the single-instance mutex: bring its main window forward and end.
            zu::PostBroadcast(wm_ShowSearchDlg, 0, 0);
            m_nExitCode = kExitOk;
            return false;
        }
        m_nRunMode = rmNormal;
    }
    switch (m_nRunMode) {
    case rmEnableAutoIndex:
    case rmEnableAutoUpdate:
    case rmEnableZuContext:
    case rmFindDups:
    case rmFileAnalyzer:
    case rmFileTail:
    case rmFindTypes:
    case rmAutoIndex:
    case rmAutoIndex_Restart:
    case rmTextTool:
    case rmFolderSize:
    case rmIntegratedTest:
        return true;
    default:
        break;
    }
    std::string sName;
    GetInstallMutexName(sName);
    if (CNamedMutex::Exists(sName)) {
        std::string sShort = m_sVersion.substr(0, static_cast<size_t>(m_nVerDot2));
        CUserMessage box(fmt::sprintf("%s %s is currently building your Search index.  Please wait until initial "
                                      "indexing completes before running %s.  (StartupArg=%d)",
                                      m_sAppName, sShort, m_sAppName, m_nRunMode),
                         m_Settings.m_bDarkTheme, MB_OK);
        box.DoSmall();
        m_nExitCode = kExitFailed;
        return false;
    }
    return true;
}

bool CZubrick2App::CheckRoleAvailable(int nRunMode)
{
    CAppRoles::Services& svc = CAppRoles::Svc();
    switch (nRunMode) {
    case rmExitNow:
    case rmEnableAutoUpdate:
    case rmInstall:
        return true;
    case rmPatchComplete:
        if (!svc.fnPatch2) {
            LogNotAvailable(CAppRoles::RoleName(nRunMode));
        }
        return static_cast<bool>(svc.fnPatch2);
    case rmEnableAutoIndex:
        if (!svc.fnSetAutoIndexRunKey) {
            LogNotAvailable(CAppRoles::RoleName(nRunMode));
        }
        return static_cast<bool>(svc.fnSetAutoIndexRunKey);
    case rmEnableZuContext:
        if (!svc.fnStartContextServer) {
            LogNotAvailable(CAppRoles::RoleName(nRunMode));
        }
        return static_cast<bool>(svc.fnStartContextServer);
    case rmUninstall:
        if (!svc.fnUninstall) {
            LogNotAvailable(CAppRoles::RoleName(nRunMode));
        }
        return static_cast<bool>(svc.fnUninstall);
    default:
        break;
    }
    // Compact opens the plain main window; a restarting AutoIndexer is the AutoIndexer.
    int nRoleMode = nRunMode == rmCompact ? rmNormal : nRunMode == rmAutoIndex_Restart ? rmAutoIndex : nRunMode;
    const CAppRoles::Role* pRole = CAppRoles::Find(nRoleMode);
    if (!pRole) {
        LogNotAvailable(CAppRoles::RoleName(nRoleMode));
        return false;
    }
    if (pRole->bWindow && !HasWindowSystem()) {
        m_Settings.WriteLog(fmt::sprintf("Startup, %s needs a display (run mode %d)", pRole->sName, nRunMode), false,
                            true, true);
        m_nExitCode = kExitFailed;
        return false;
    }
    return true;
}

int CZubrick2App::RunRole(int nRunMode)
{
    const CAppRoles::Role* pRole = CAppRoles::Find(nRunMode);
    if (!pRole) {
        LogNotAvailable(CAppRoles::RoleName(nRunMode));
        return kExitNotAvailable;
    }
    // A window role listens on the broadcast bus, so that EXIT-NOW and the other registered messages
    // reach its windows.
    std::shared_ptr<void> pBus;
    if (pRole->bWindow && QCoreApplication::instance() && CAppRoles::Window().fnOpenBus) {
        pBus = CAppRoles::Window().fnOpenBus(pRole->sBusRole);
    }
    return pRole->fnRun(*this);
}

bool CZubrick2App::CanShowWindows()
{
    const char* pszPlatform = std::getenv("QT_QPA_PLATFORM");
    const std::string sPlatform = pszPlatform != nullptr ? pszPlatform : "";
    for (const char* pszHidden : {"offscreen", "minimal"}) {
        if (sPlatform.rfind(pszHidden, 0) == 0) {
            return false;
        }
    }
    const char* pszX = std::getenv("DISPLAY");
    const char* pszWayland = std::getenv("WAYLAND_DISPLAY");
    return (pszX != nullptr && *pszX != '\0') || (pszWayland != nullptr && *pszWayland != '\0');
}

void CZubrick2App::DefaultPath()
{
    CAppRoles::Services& svc = CAppRoles::Svc();
    if (m_bCmdRebuild) {
        // "/RebuildIndex": the user asked for it, so nothing is asked; the install below builds the new index.
        if (!ReplaceIndex(true)) {
            return;
        }
    } else if (PromptRebuildIfNeeded()) {
        return;
    }
    bool bInstallRan = false;
    if (svc.fnInstall) {
        bInstallRan = svc.fnInstall(*this, m_nRunMode == rmInstall, true);
    } else if (m_db.IsInstallNeeded()) {
        LogNotAvailable("the install");
        return;
    }
    if (bInstallRan) {
        if (!m_db.IsOpen()) {
            Log(m_bReindexExitNow ? "Install stopped by /ExitNow; not launching a replacement instance"
                                  : "Install transition failed; not launching a replacement instance");
            // The install's own exit code (a stop by /ExitNow has its own) stays.
            if (m_nExitCode == kExitOk) {
                m_nExitCode = kExitFailed;
            }
            return;
        }
        ReleaseInstallMutex();
        ReleaseIndexingMutex();
        if (PromptRebuildIfNeeded()) {
            return;
        }
        // The replacement instance is the main window; without it in this build it would only say so. A
        // first run from the command line ends with its pass where no display can show a window (no
        // display, or Qt's offscreen platform): a main window there would stay behind for good.
        if (m_bCmdReindex && !CanShowWindows()) {
            Log("Install complete; no display can show the main window, so none is started after this "
                "command-line run");
        } else if (CAppRoles::Find(rmNormal)) {
            CProcessLauncher launcher("Zu-Finder.exe", {});
        } else {
            Log("Install complete; the main window is not in this build, so no instance is started after it");
        }
        return;
    }
    if (!OpenDatabase()) {
        m_nExitCode = kExitFailed;
        return;
    }
    if (!svc.fnInstall && m_db.IsInstallNeeded()) {
        LogNotAvailable("the install"); // a database that the install never began
        return;
    }
    if (m_nRunMode == rmNormal) {
        if (svc.fnCompleteInitialIndexing) {
            svc.fnCompleteInitialIndexing(*this, true);
            if (!m_db.IsOpen()) {
                Log("Startup: install transition failed; exiting");
                m_nExitCode = kExitFailed;
                return;
            }
        } else if (!m_db.IsInitialIndexComplete()) {
            LogNotAvailable("the install");
            return;
        }
    }
    m_Settings.CheckDbVersion(false);
    bool bPatchComplete = m_nRunMode == rmPatchComplete;
    if (!LoadSysSettings()) {
        m_nExitCode = kExitFailed;
        return;
    }
    if (m_nRunMode == rmReindex || m_nRunMode == rmAnalysis || m_nRunMode == rmExamineFileIndex) {
        m_nExitCode = RunRole(m_nRunMode);
        // Damage that only the pass's reads met (the file's header is sound) is said as the start-up
        // check says it.
        if (m_db.SqliteCorruptionDetected()) {
            const int nExit = m_nExitCode;
            OfferRebuild();
            if (m_nExitCode == kExitOk) {
                m_nExitCode = nExit == kExitOk ? kExitFailed : nExit;
            }
        }
        return;
    }
    if (m_db.IsOpen()) {
        m_bSchemaComplete = m_db.IsSchemaComplete();
    }
    if (m_nRunMode == rmIntegratedTest && !m_bSchemaComplete) {
        Log("IntegratedTest headless aborted: database schema is not complete");
        m_nExitCode = kExitFailed;
        return;
    }
    if (bPatchComplete || !m_bSchemaComplete) {
        if (!svc.fnPatch2) {
            LogNotAvailable("the patch pass");
            return;
        }
        svc.fnPatch2(*this, bPatchComplete);
        if (bPatchComplete) {
            CProcessLauncher launcher("Zu-Finder.exe", {});
            return;
        }
    }
    if (m_nRunMode == rmIntegratedTest) {
        if (strcasecmp(m_sTestSuite.c_str(), "QueryEngine") != 0) {
            Log(fmt::sprintf("IntegratedTest unsupported suite: %s", m_sTestSuite));
            m_nExitCode = kExitFailed;
            return;
        }
        m_nExitCode = RunRole(m_nRunMode);
        return;
    }
    m_nExitCode = RunRole(m_nRunMode);
    if (m_bRestartRebuild) {
        RestartWithRebuiltIndex();
    }
}

void CZubrick2App::AutoIndexer()
{
    CAppRoles::Services& svc = CAppRoles::Svc();
    if (m_nRunMode == rmAutoIndex) {
        if (!AcquireIndexingMutex(false)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!AcquireIndexingMutex(false)) {
                m_nExitCode = kExitFailed;
                return;
            }
        }
    } else {
        // A restarting AutoIndexer waits up to 14 x 500 ms for the one before it to let go.
        bool bHeld = false;
        for (int nTry = 0; nTry < 14 && !bHeld; ++nTry) {
            bHeld = AcquireIndexingMutex(false);
            if (!bHeld) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        }
        if (!bHeld) {
            m_nExitCode = kExitFailed;
            return;
        }
        m_nRunMode = rmAutoIndex;
    }
    if (!OpenDatabase() || !LoadSysSettings()) {
        m_nExitCode = kExitFailed;
        return;
    }
    bool bFirstTick = false;
    if (svc.fnCompleteInitialIndexing) {
        bFirstTick = svc.fnCompleteInitialIndexing(*this, false);
    } else if (!m_db.IsInitialIndexComplete()) {
        LogNotAvailable("the install");
        return;
    }
    if (!m_db.IsOpen()) {
        Log("AutoIndex: install transition failed; not starting index monitor");
        m_nExitCode = kExitFailed;
        return;
    }
    if (m_Settings.m_Sys.nInterruptedIndex != 0) {
        m_db.SysSetting_Update(zu::sys::kInterruptedIndex, "0");
        bFirstTick = true;
    }
    m_bFirstTickReindex = bFirstTick;
    m_nExitCode = RunRole(rmAutoIndex);
}

bool CZubrick2App::OpenDatabase()
{
    bool bRet = true;
    if (!m_db.IsOpen()) {
        bRet = m_db.Open();
        if (m_nRunMode == rmInstall) {
            Log("CommandLine: rmInstall");
        } else if (m_nRunMode == rmAutoIndex) {
            Log("CommandLine: rmAutoIndex");
        } else if (m_nRunMode == rmAutoIndex_Restart) {
            Log("CommandLine: rmAutoIndex_Restart");
        }
    }
    m_sDbPathFile = m_db.ExpFile_BuildPath(MLiteDbCore::kDbFileName);
    if (m_nRunMode == rmCompact || m_nRunMode == 21) {
        m_nRunMode = rmNormal;
    }
    return bRet;
}

bool CZubrick2App::PromptRebuildIfNeeded()
{
    std::string sPath = m_db.GetDbPathFile();
    std::error_code ec;
    // A missing index file is a first run (or a deleted index): the install makes and fills a new one.
    if (!std::filesystem::exists(sPath, ec) || !m_db.SqliteCorruptionDetected()) {
        return false;
    }
    OfferRebuild();
    return true;
}

void CZubrick2App::OfferRebuild()
{
    const std::string sWhat =
        fmt::format("{} The index file is {}.", m_db.SqliteCorruptionDetected_GetText(), m_db.GetDbPathFile());
    Log(sWhat);
    if (!HasWindowSystem()) {
        // Nobody can answer: a rebuild never starts on a default answer. The user is told what to run.
        const std::string sText =
            sWhat + "\n\nNothing was changed.  To rebuild the index, run:\n    zu-finder /RebuildIndex\nThe damaged "
                    "file is then kept beside the new index under a dated name, and your index paths, omitted paths, "
                    "domains and extension choices are carried into the new index where they can still be read.";
        CUserMessage box(sText, m_db.GetDarkMode(), MB_OK | MB_ICONHAND);
        box.DoSmall();
        m_nExitCode = kExitFailed;
        return;
    }
    std::fprintf(stderr, "Zu-Finder: %s\n", sWhat.c_str());
    const std::string sQuestion = "Your search index performance is degraded, a full rebuild is recommended. "
                                  "Rebuild your index now?";
    Log(sQuestion);
    CUserMessage box(sQuestion, m_db.GetDarkMode(), MB_YESNO | MB_ICONQUESTION);
    // A command-line job did not do what it was asked: its exit code says what happened instead.
    if (box.DoSmall() == 1) {
        if (RestartWithRebuiltIndex(true) && m_bCmdReindex) {
            std::fprintf(stderr, "Zu-Finder: the re-index did not run: the damaged index was replaced by an empty "
                                 "one, which a new Zu-Finder process now builds.\n");
            m_nExitCode = kExitRebuildStarted;
        }
    } else if (m_bCmdReindex) {
        std::fprintf(stderr, "Zu-Finder: the re-index did not run: the index is damaged and was not rebuilt.\n");
        m_nExitCode = kExitFailed;
    }
}

bool CZubrick2App::ReplaceIndex(bool bKeepOld)
{
    // The search's range readers hold connections of their own to the index.
    m_pQueryEngine->CloseRangeReader();
    m_db.Close(nullptr, !m_db.SqliteCorruptionDetected());
    ExitNow();
    // Another process must neither index into nor read the file that is about to be replaced: on Linux it
    // would go on with the old, unlinked file (and its -wal) while the new one is made.
    std::string sRefused;
    MLiteDb::RedeployStatus st;
    CIndexCarry::Result carry;
    if (!AcquireIndexingMutex(false) || !IndexingMutex().IsHeld()) {
        sRefused = "Zu-Finder cannot rebuild the search index while another Zu-Finder process is indexing it.  "
                   "Close the other Zu-Finder windows and try again.";
    } else {
        // The user's settings that live in the index go to the new one, as far as they still read.
        const std::string sPath = m_db.GetDbPathFile();
        std::error_code ec;
        if (std::filesystem::exists(sPath, ec)) {
            carry = CIndexCarry::Save(sPath, m_db.GetDataFolder().empty() ? zu::DataFolder() : m_db.GetDataFolder());
        }
        st = m_db.RedeployDb(bKeepOld);
        if (!st) {
            sRefused = st.status.sMessage;
            std::remove(CIndexCarry::FilePath(m_db.GetDataFolder()).c_str());
        }
    }
    if (!sRefused.empty()) {
        Log("RestartWithRebuiltIndex, " + sRefused);
        CUserMessage box(sRefused, m_db.GetDarkMode(), MB_OK | MB_ICONEXCLAMATION);
        box.DoSmall();
        ReleaseIndexingMutex();
        m_nExitCode = kExitFailed;
        return false;
    }
    std::string sDone = "The search index was replaced by an empty one";
    if (!st.sKeptAs.empty()) {
        sDone += "; the old file is kept as " + st.sKeptAs +
                 (st.bKeptDamaged ? " (it is damaged)" : " (it passed an integrity check)");
    }
    if (!st.arrRemoved.empty()) {
        sDone +=
            fmt::format("; older kept copies were removed (the newest {} of each kind stay): ", MLiteDb::kKeptCopies);
        for (size_t i = 0; i < st.arrRemoved.size(); ++i) {
            sDone += (i == 0 ? "" : ", ") + st.arrRemoved[i];
        }
    }
    if (carry.status.Ok()) {
        sDone += ". Settings of the old index: " + carry.Summary() + ".";
    } else if (!carry.status.IsNotFound()) {
        sDone += ". No settings could be read from the old index (" + carry.status.sMessage +
                 "); the new index starts from the default index paths.";
    } else {
        sDone += ".";
    }
    Log(sDone);
    std::fprintf(stderr, "Zu-Finder: %s\n", sDone.c_str());
    if (!st.arrRemoved.empty() && !m_bCmdRebuild && HasWindowSystem()) {
        // Files of the user's went: the window's user is told too, not only the terminal.
        CUserMessage box(sDone, m_db.GetDarkMode(), MB_OK | MB_ICONINFORMATION);
        box.DoSmall();
    }
    // The install that builds the new index takes the indexing mutex itself.
    ReleaseIndexingMutex();
    return true;
}

bool CZubrick2App::RestartWithRebuiltIndex(bool bKeepOld)
{
    if (!ReplaceIndex(bKeepOld)) {
        return false;
    }
    Log("Startup Zu-Finder...");
    CProcessLauncher launcher("Zu-Finder.exe", {});
    return true;
}

void CZubrick2App::GetInstallMutexName(std::string& sName) const
{
    GetMutexName(sName);
    sName += "__Install";
}

bool CZubrick2App::AcquireInstallMutex()
{
    if (m_hInstallMutex && m_hInstallMutex->IsHeld()) {
        return true;
    }
    std::string sName;
    GetInstallMutexName(sName);
    auto pMutex = std::make_unique<CNamedMutex>(sName);
    if (pMutex->TryLock()) {
        m_hInstallMutex = std::move(pMutex);
        return true;
    }
    if (pMutex->LastError() != 0) {
        Log("Install mutex CreateMutex failed");
        return false;
    }
    std::string sShort = m_sVersion.substr(0, static_cast<size_t>(m_nVerDot2));
    // The usual cause is a second first run started at the same time: it waits for nothing and ends.
    CUserMessage box(fmt::sprintf("Another instance of %s %s is installing and building your Search index.  Please "
                                  "wait until it completes.",
                                  m_sAppName, sShort),
                     m_Settings.m_bDarkTheme, MB_OK);
    box.DoSmall();
    return false;
}

void CZubrick2App::ReleaseInstallMutex()
{
    m_hInstallMutex.reset();
}

std::string CZubrick2App::GetIndexingMutexName() const
{
    return fmt::sprintf("%s-Indexing", GetMutexName());
}

CNamedMutex& CZubrick2App::IndexingMutex()
{
    // The name follows the version that InitApp sets; a mutex made before it and not held is made again.
    const std::string sName = GetIndexingMutexName();
    if (!m_hIndexingMutex || (!m_hIndexingMutex->IsHeld() && m_hIndexingMutex->Name() != sName)) {
        m_hIndexingMutex = std::make_unique<CNamedMutex>(sName);
    }
    return *m_hIndexingMutex;
}

CReindexEnv CZubrick2App::MakeReindexEnv()
{
    CReindexEnv env;
    env.pDb = &m_db;
    env.pLog = &m_Settings;
    // The path rules are read by the pass as the database holds them at the request: the settings' copy
    // is loaded only by the windows and the install, and a pass must never run on an empty one.
    env.pPathMgr = nullptr;
    env.pIndexingMutex = &IndexingMutex();
    env.nShowSearchDiag = m_Settings.m_nShowSearchDiag;
    env.bReindexModFirst = m_Settings.m_bReindexModFirst;
    env.bLogFilenames = m_Settings.m_bLogFilenames;
    env.bIndexDownloadOneDrive = m_Settings.m_bIndexDownloadOneDrive;
    env.nRunMode = m_nRunMode;
    env.bSchemaComplete = m_db.IsOpen() && m_db.IsSchemaComplete();
    return env;
}

bool CZubrick2App::AcquireIndexingMutex(bool bShowMsg)
{
    CNamedMutex& mutex = IndexingMutex();
    if (mutex.TryLock()) {
        return true;
    }
    if (mutex.LastError() != 0) {
        // Without a usable lock file this process cannot tell whether another one indexes; indexing anyway
        // could run two indexers on one database, so it counts as busy.
        Log("AcquireIndexingMutex, the indexing mutex cannot be created");
        return false;
    }
    if (bShowMsg) {
        CUserMessage box("An instance of Zu-Finder is already indexing your computer.\t\t\nZu-Finder only permits one "
                         "indexing instance at a time.",
                         m_Settings.m_bDarkTheme, MB_OK);
        box.DoSmall();
    }
    return false;
}

void CZubrick2App::ReleaseIndexingMutex()
{
    if (m_hIndexingMutex) {
        m_hIndexingMutex->Release();
    }
}

int CZubrick2App::ExitNow()
{
    std::vector<pid_t> arrHeard;
    const int nReached = zu::PostBroadcast(wm_ExitNow, 0, 0, &arrHeard);
    // Only the processes that heard it are about to end: wait for them, not for every other copy of the
    // program (of other data folders, or ones without windows), which goes on.
    const pid_t nSelf = getpid();
    arrHeard.erase(std::remove(arrHeard.begin(), arrHeard.end(), nSelf), arrHeard.end());
    if (!zu::WaitForPidsToEnd(arrHeard, m_nExitNowWaitMs)) {
        Log(fmt::format("ExitNow: {} of the processes that heard it still run after {} ms", arrHeard.size(),
                        m_nExitNowWaitMs));
    }
    if (CAppRoles::Svc().fnStopContextServer) {
        CAppRoles::Svc().fnStopContextServer(*this);
    }
    return nReached;
}

void CZubrick2App::RunExitNow()
{
    const int nReached = ExitNow();
    if (nReached <= 0) {
        std::fprintf(stderr, "Zu-Finder: nothing was stopped: no Zu-Finder process is listening for /ExitNow.\n");
        m_nExitCode = kExitNothingStopped;
        return;
    }
    std::fprintf(stderr, "Zu-Finder: /ExitNow reached %d Zu-Finder process%s.\n", nReached, nReached == 1 ? "" : "es");
    m_nExitCode = kExitOk;
}

bool CZubrick2App::LoadSysSettings()
{
    if (!m_db.IsOpen()) {
        return false;
    }
    if (m_Settings.m_nIndexedCountNow < 1) {
        m_db.QueryOneInt("SELECT IndexedCountNow FROM IndexInfo", m_Settings.m_nIndexedCountNow, false);
    }
    return m_Settings.m_Sys.Load(m_db);
}

bool CZubrick2App::CloseFlag() const
{
    if (m_arrArgs.empty()) {
        return true;
    }
    if (m_arrArgs.size() != 1) {
        return false;
    }
    std::string sArg = MComLineArg::Normalise(m_arrArgs[0]);
    return sArg == "Reindex" || sArg == "AutoIndex" || sArg == "Search" || sArg == "DefaultOneInstance";
}

void CZubrick2App::ExitApp()
{
    if (m_bExitDone) {
        return;
    }
    m_bExitDone = true;
    if (m_bSettingsLoaded && !m_bNoSaveSettings) {
        m_Settings.Save();
    }
    // The search's range readers close first, so that this connection is the index's last one.
    m_pQueryEngine->CloseRangeReader();
    m_db.Close(nullptr, CloseFlag());
    ReleaseInstallMutex();
    ReleaseIndexingMutex();
    ReleaseAppMutex();
    if (m_bSettingsLoaded && CAppRoles::Window().fnSetLogSink) {
        CAppRoles::Window().fnSetLogSink({});
    }
}

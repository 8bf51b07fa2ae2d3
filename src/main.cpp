// zu-finder: the one executable of every role (main window, AutoIndexer, command-line re-index, install,
// tools, tester). main creates the Qt application object (a window system when there is a display,
// else a headless one), registers the roles of the libraries built into this executable with the
// application core, and runs the application object, whose start-up runs the one window or job of the
// command line's run mode; the process ends when that ends.
#include "app/CAppRoles.h"
#include "app/CZubrick2App.h"

#ifdef ZU_HAVE_ZU_APP_UI
#include "app/ui/ZuWindowLayer.h"
#endif

#ifdef ZU_HAVE_ZU_INDEXING_UI
#include "indexing/CReindexPass.h"
#include "indexing/ui/CAutoIndexRole.h"
#include "indexing/ui/CDlgIdxMonitor.h"
#include "indexing/ui/CInstallRole.h"
#include "indexing/ui/CReindexRole.h"
#endif
#ifdef ZU_HAVE_ZU_CONFIG_UI
#include "config/ui/CConfigSeams.h"
#include "config/ui/CConfigWizard.h"
#endif
#ifdef ZU_HAVE_ZU_DIAG
#include "diag/ZuInstallMutexTest.h"
#include "diag/ZuIntegratedTest.h"
#endif
#ifdef ZU_HAVE_ZU_MAINWND_UI
#include "mainwnd/ui/CMainCommands.h"
#include "mainwnd/ui/CMainWndRole.h"
#endif
#ifdef ZU_HAVE_ZU_DIAG_UI
#include "diag/ui/CDlgIdxWords.h"
#include "diag/ui/CIntegratedTester.h"
#endif
#ifdef ZU_HAVE_ZU_TOOLS_UI
#include "tools/ui/CDlgAnalysis.h"
#include "tools/ui/ZuToolRoles.h"
#endif

#ifdef ZU_HAVE_ZU_KIT
#include <QApplication>
#endif
#include <QCoreApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

class CQueryEngine;

namespace {

// A window system is there when a display is named, or a Qt platform (such as "offscreen") is chosen.
[[maybe_unused]] bool HasDisplay()
{
    for (const char* pszVar : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* pszValue = std::getenv(pszVar);
        if (pszValue && *pszValue) {
            return true;
        }
    }
    return false;
}

// The roles of the libraries that this executable links; each library that is not built leaves its run
// modes unregistered, and start-up reports them as not available in this build.
// pEngine: the process's query engine (the application object's).
void RegisterRoles([[maybe_unused]] CQueryEngine* pEngine)
{
    // The companion server, which the application object starts, stops and takes over itself.
    CAppRoles::Svc().fnStartContextServer = [](CZubrick2App& app, bool bShowUi) { app.StartContextServer(bShowUi); };
    CAppRoles::Svc().fnStopContextServer = [](CZubrick2App& app) { app.StopContextServer(); };
#ifdef ZU_HAVE_ZU_INDEXING_UI
    CAppRoles::Role reindex;
    reindex.sName = CAppRoles::RoleName(rmReindex);
    reindex.fnRun = RunReindexRole; // a progress window with a display, a bar on stderr without one
    CAppRoles::Register(rmReindex, reindex);
    // The install transition (first run), its completion after an interruption, the patch pass and
    // Uninstall.
    CAppRoles::Services& svc = CAppRoles::Svc();
    svc.fnInstall = CInstallRole::Install;
    svc.fnCompleteInitialIndexing = CInstallRole::CompleteInitialIndexing;
    svc.fnPatch2 = CInstallRole::Patch_2;
    svc.fnUninstall = CInstallRole::Uninstall;
    // The AutoIndexer (run modes 17 and 18, once start-up holds the indexing mutex): a hidden window that
    // listens on the bus, where re-index requests of other processes find it; and its log-on start entry.
    CAppRoles::Role autoIndex;
    autoIndex.sName = CAppRoles::RoleName(rmAutoIndex);
    autoIndex.fnRun = RunAutoIndexerRole;
    autoIndex.bWindow = true;
    autoIndex.sBusRole = CReindexPass::kAutoIndexerRole;
    CAppRoles::Register(rmAutoIndex, autoIndex);
    svc.fnSetAutoIndexRunKey = SetAutoIndexRunKey;
#endif
#ifdef ZU_HAVE_ZU_DIAG_UI
    CAppRoles::Role examine;
    examine.sName = CAppRoles::RoleName(rmExamineFileIndex);
    examine.fnRun = RunExamineFileIndexRole;
    examine.bWindow = true;
    CAppRoles::Register(rmExamineFileIndex, examine);
#ifdef ZU_HAVE_ZU_INDEXING_UI
    // The AutoIndexer's WordsList button opens the same dialog.
    CDlgIdxMonitor::s_fnExamineFile = [](QWidget* pParent, int64_t nFileID, int64_t nPathID, const std::string&,
                                         const std::string&) {
        CDlgIdxWords dlg(&theApp.m_db, &theApp.m_Settings, theApp.m_Settings.m_nShowSearchDiag,
                         theApp.m_Settings.m_bDarkTheme, pParent);
        dlg.m_nFileID = nFileID;
        dlg.m_nPathID = nPathID;
        dlg.DoModal();
    };
#endif
#endif
#ifdef ZU_HAVE_ZU_CONFIG_UI
    // The first run's wizard, which the install shows before the first index.
    CAppRoles::Svc().fnConfigWizard = zu::config::RunConfigWizard;
#endif
#ifdef ZU_HAVE_ZU_DIAG
    CAppRoles::Role test;
    test.sName = CAppRoles::RoleName(rmIntegratedTest);
    test.fnRun = [pEngine](CZubrick2App& app) {
        return RunIntegratedTestHeadless(&app.m_db, &app.m_Settings, pEngine, app.m_sTestProfile,
                                         app.m_bTestOpenReport);
    };
    CAppRoles::Register(rmIntegratedTest, test);
    // The install-mutex self test, probe and hold, whole command lines that end the process at once.
    CAppRoles::Svc().fnInstallMutexSelfTest = [] { return zu::diag::RunInstallMutexSelfTest(); };
    CAppRoles::Svc().fnInstallMutexProbe = [](const std::string& s) { return zu::diag::RunInstallMutexProbe(s); };
    CAppRoles::Svc().fnInstallMutexHold = [](const std::string& s) { return zu::diag::RunInstallMutexHold(s); };
#endif
#ifdef ZU_HAVE_ZU_TOOLS_UI
#ifdef ZU_HAVE_ZU_CONFIG_UI
    zu::config::OpenAnalysis() = CDlgAnalysis::RunForExtensions; // the options' Analysis buttons
#endif
    zu::tools::RegisterToolRoles(); // the tools' windows (File Tail, Folder Size, File Types, File Duplicates,
                                    // Analysis)
#endif
#ifdef ZU_HAVE_ZU_MAINWND_UI
    // The main window: the plain start, Search, SearchFile, DefaultOneInstance, Compact and About.
    zu::mainwnd::RegisterMainWindowRole(pEngine);
#ifdef ZU_HAVE_ZU_DIAG_UI
    CMainCommands::s_fnIntegratedTester = RunIntegratedTester; // its Tools menu entry
#endif
#endif
}

} // namespace

int main(int argc, char** argv)
{
    // Qt takes the options it knows out of the arguments it is given; the program's own command line is
    // read from an untouched copy, so a value such as "-style" stays the program's.
    std::vector<std::string> arrQtArgs(argv, argv + argc);
    std::vector<char*> arrQtArgv;
    for (std::string& sArg : arrQtArgs) {
        arrQtArgv.push_back(sArg.data());
    }
    arrQtArgv.push_back(nullptr);
    int nQtArgc = argc;

    std::unique_ptr<QCoreApplication> pQtApp;
#ifdef ZU_HAVE_ZU_KIT
    if (HasDisplay()) {
        pQtApp = std::make_unique<QApplication>(nQtArgc, arrQtArgv.data());
    }
#endif
    if (!pQtApp) {
        pQtApp = std::make_unique<QCoreApplication>(nQtArgc, arrQtArgv.data());
    }
#ifdef ZU_HAVE_ZU_APP_UI
    zu::app::InstallWindowLayer();
#endif
    RegisterRoles(theApp.m_pQueryEngine.get());
    // Run ends with the exit path (settings saved, database closed, mutexes released), before the Qt
    // application object goes.
    return theApp.Run(argc, argv);
}

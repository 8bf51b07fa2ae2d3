// The main window's helpers over fake hosts: each helper reaches its window only through its host
// interface, so these tests build the helper alone (no main window, no index) and read what it asked of
// the host: timers, addresses, status lines, message boxes.
#include "app/CAppSettings.h"
#include "app/CProcessLauncher.h"
#include "app/CUpdateState.h"
#include "app/CZubrick2App.h"
#include "app/ZuMessages.h"
#include "config/CConfigOutcome.h"
#include "kit/CListBase.h"
#include "kit/CTitleMenu.h"
#include "kit/FooButton.h"
#include "kit/MListCtrlFiles.h"
#include "kit/MMessageBox.h"
#include "kit/MRegComboStack.h"
#include "kit/ZuPrivateMessages.h"
#include "mainwnd/CMainTimers.h"
#include "mainwnd/CSearchHistory.h"
#include "mainwnd/CTitleMenuItems.h"
#include "mainwnd/ui/CAfterOptions.h"
#include "mainwnd/ui/CDlgFilters.h"
#include "mainwnd/ui/CFileViewerStub.h"
#include "mainwnd/ui/CMainCommands.h"
#include "mainwnd/ui/CRowActions.h"
#include "mainwnd/ui/CSearchWithinRun.h"
#include "mainwnd/ui/CUpdateNotice.h"
#include "mainwnd/ui/IAfterOptionsHost.h"
#include "mainwnd/ui/IMainCommandsHost.h"
#include "mainwnd/ui/IRowActionsHost.h"
#include "mainwnd/ui/ISearchWithinHost.h"
#include "mainwnd/ui/IUpdateNoticeHost.h"
#include "query/CQueryEngine.h"
#include "query/CResultRows.h"
#include "support/EventLoopWait.h"
#include "support/TempHome.h"
#include "ui/SearchWithinDialog.h"

#include <QAction>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

using namespace zu::mainwnd;
namespace fs = std::filesystem;

namespace {

// The settings of a fake host: the data and application folders in the test's temporary home.
struct HostSettings
{
    HostSettings()
    {
        const std::string sHome = std::getenv("ZUFINDER_HOME");
        settings.m_sDBPath = sHome + "/data/";
        settings.m_sLogsPath = settings.m_sDBPath + "Logs/";
        settings.m_sAppPath = sHome + "/app/";
        fs::create_directories(settings.m_sLogsPath);
        fs::create_directories(settings.m_sAppPath);
    }
    // Puts an updater program beside the (fake) executable.
    void AddUpdater()
    {
        const std::string sPath = settings.m_sAppPath + "AppUpdater";
        ASSERT_TRUE(zu::test::WriteFile(sPath, "#!/bin/sh\n"));
        fs::permissions(sPath, fs::perms::owner_all);
    }
    void WriteState(const std::string& sText)
    {
        ASSERT_TRUE(zu::test::WriteFile(settings.m_sDBPath + CUpdateState::kFileName, sText));
    }
    CAppSettings settings;
};

class FakeUpdateHost : public IUpdateNoticeHost
{
public:
    FakeUpdateHost() : m_button(&m_window) { m_window.show(); } // a blink tick needs a visible button

    CAppSettings* Settings() const override { return m_pSettings; }
    FooButton* UpdateButton() const override { return m_bNoButton ? nullptr : const_cast<FooButton*>(&m_button); }
    bool IsDark() const override { return m_bDark; }
    bool IsMini() const override { return m_bMini; }
    bool SetTimer(int nIdEvent, unsigned nElapseMs) override
    {
        m_mapTimers[nIdEvent] = nElapseMs;
        return true;
    }
    bool KillTimer(int nIdEvent) override { return m_mapTimers.erase(nIdEvent) != 0; }
    QWidget* HostWidget() override { return &m_window; }
    void OpenUrl(const std::string& sUrl) override { m_arrUrls.push_back(sUrl); }

    bool Running(int nIdEvent) const { return m_mapTimers.count(nIdEvent) != 0; }

    CAppSettings* m_pSettings = nullptr;
    bool m_bNoButton = false;
    bool m_bDark = true;
    bool m_bMini = false;
    std::map<int, unsigned> m_mapTimers; // the running timers: id -> period
    std::vector<std::string> m_arrUrls;
    QWidget m_window;
    FooButton m_button;
};

} // namespace

// The state poll: a started check polls every five seconds, 60 times, then stops for good; a check
// without an updater says so and starts no poll; no settings, no button: nothing at all.
TEST(UpdateNoticeHost, PollRunsSixtyTicksAfterAStartedCheck)
{
    HostSettings hs;
    FakeUpdateHost host;
    host.m_pSettings = &hs.settings;
    CUpdateNotice notice(host);
    std::vector<std::vector<std::string>> arrStarts;
    notice.m_fnLaunch = [&arrStarts](const std::string& sProgram, const std::vector<std::string>& arrArgs) {
        std::vector<std::string> v{sProgram};
        v.insert(v.end(), arrArgs.begin(), arrArgs.end());
        arrStarts.push_back(v);
        return true;
    };

    MMessageBox::ClearScript();
    MMessageBox::SetNextAnswer(IDOK);
    notice.OnCheckForUpdate();
    ASSERT_EQ(MMessageBox::ScriptedTexts().size(), 1u);
    EXPECT_NE(MMessageBox::ScriptedTexts()[0].find("No updater is installed"), std::string::npos);
    MMessageBox::ClearScript();
    EXPECT_TRUE(arrStarts.empty());
    EXPECT_FALSE(host.Running(kTimerUpdatePoll));

    hs.AddUpdater();
    notice.OnCheckForUpdate();
    ASSERT_EQ(arrStarts.size(), 1u);
    EXPECT_EQ(arrStarts[0], (std::vector<std::string>{hs.settings.m_sAppPath + "AppUpdater", "/Silent"}));
    ASSERT_TRUE(host.Running(kTimerUpdatePoll));
    EXPECT_EQ(host.m_mapTimers[kTimerUpdatePoll], kUpdatePollMs);
    EXPECT_EQ(notice.PollsLeft(), kUpdatePolls);
    int nTicks = 0;
    while (host.Running(kTimerUpdatePoll) && nTicks < 2 * kUpdatePolls) {
        notice.OnPollTick();
        ++nTicks;
    }
    EXPECT_EQ(nTicks, kUpdatePolls);
    EXPECT_EQ(notice.PollsLeft(), 0);
    notice.OnPollTick(); // a late tick after the end starts nothing again
    EXPECT_FALSE(host.Running(kTimerUpdatePoll));

    FakeUpdateHost bare;
    CUpdateNotice idle(bare);
    idle.OnStartup();
    idle.OnCheckForUpdate();
    idle.OnUpdateButton();
    idle.UpdateUpdateButton();
    EXPECT_TRUE(bare.m_mapTimers.empty());
    EXPECT_TRUE(bare.m_arrUrls.empty());
}

// The button follows the state file and the host's mini mode; the blink timer runs only while the
// button is shown, and a click on a manual download opens its page through the host.
TEST(UpdateNoticeHost, ButtonAndBlinkFollowStateAndMiniMode)
{
    HostSettings hs;
    FakeUpdateHost host;
    host.m_pSettings = &hs.settings;
    CUpdateNotice notice(host);
    notice.m_fnLaunch = [](const std::string&, const std::vector<std::string>&) { return true; };

    notice.UpdateUpdateButton();
    EXPECT_FALSE(host.m_button.isVisible());
    EXPECT_FALSE(host.Running(kTimerUpdateBlink));

    hs.WriteState("Status=ManualDownload\r\nFallbackUrl=https://example.org/get\r\n");
    notice.UpdateUpdateButton();
    EXPECT_TRUE(host.m_button.isVisible());
    EXPECT_TRUE(host.m_button.isEnabled());
    ASSERT_TRUE(host.Running(kTimerUpdateBlink));
    EXPECT_EQ(host.m_mapTimers[kTimerUpdateBlink], kUpdateBlinkMs);
    int nTicks = 0;
    while (host.Running(kTimerUpdateBlink) && nTicks < 20) {
        notice.OnBlinkTick();
        ++nTicks;
    }
    EXPECT_EQ(nTicks, 5); // five blinks, then steady
    EXPECT_FALSE(notice.State().IsBlinking());

    host.m_bMini = true;
    notice.UpdateUpdateButton();
    EXPECT_FALSE(host.m_button.isVisible());
    EXPECT_FALSE(host.Running(kTimerUpdateBlink));
    host.m_bMini = false;
    notice.UpdateUpdateButton();
    EXPECT_TRUE(host.m_button.isVisible());

    notice.OnUpdateButton();
    EXPECT_EQ(host.m_arrUrls, (std::vector<std::string>{"https://example.org/get"}));

    // Without a button the blink stops at its next tick.
    host.m_bNoButton = true;
    host.SetTimer(kTimerUpdateBlink, kUpdateBlinkMs);
    notice.OnBlinkTick();
    EXPECT_FALSE(host.Running(kTimerUpdateBlink));
    EXPECT_FALSE(notice.State().Look().bVisible);
}

namespace {

// The rows of a list: name, folder and size of each file, and its file id.
class FileRows : public CListBase
{
public:
    struct Row
    {
        std::string sName;
        std::string sFolder;
        int64_t nSize = 0;
        int64_t nId = -1;
    };
    std::vector<Row> m_arrRows;

    int GetItemCount() const override { return static_cast<int>(m_arrRows.size()); }
    std::string GetItemText(int nRow, int nCol) const override
    {
        const Row& r = m_arrRows.at(static_cast<std::size_t>(nRow));
        return nCol == CResultRows::kColName ? r.sName : nCol == CResultRows::kColFolder ? r.sFolder : std::string();
    }
    int64_t GetItemData(int nRow) const override { return m_arrRows.at(static_cast<std::size_t>(nRow)).nId; }
    int64_t GetItemInt64(int nRow, int nCol) const override
    {
        return nCol == CResultRows::kColSize ? m_arrRows.at(static_cast<std::size_t>(nRow)).nSize : 0;
    }
    void SortColumn(int, bool) override {}
    void DeleteItem(int nRow) override { m_arrRows.erase(m_arrRows.begin() + nRow); }
};

// Writes down every call of the row actions, one text each ("open <url>", "remove <path>|<path>", ...),
// and answers the context menu with m_nAnswer after reading its items.
class FakeRowHost : public IRowActionsHost
{
public:
    QWidget* HostWidget() override { return &m_window; }
    bool IsDark() const override { return true; }
    void ShowStatus(const std::string& sText) override { m_arrCalls.push_back("status " + sText); }
    void RemoveMissingFiles(const std::vector<std::string>& arrPaths) override
    {
        std::string s = "remove";
        for (const std::string& p : arrPaths) {
            s += (&p == &arrPaths.front() ? " " : "|") + p;
        }
        m_arrCalls.push_back(s);
    }
    void RefreshExploreListing() override { m_arrCalls.push_back("relist"); }
    bool IndexMayBeStale() const override { return m_bStale; }
    void SetIndexMayBeStale() override { m_bStale = true; }
    bool Launch(const std::string& sProgram, const std::vector<std::string>& arrArgs) override
    {
        std::string s = "launch " + sProgram;
        for (const std::string& a : arrArgs) {
            s += " " + a;
        }
        m_arrCalls.push_back(s);
        return true;
    }
    void OpenUrl(const std::string& sUrl) override { m_arrCalls.push_back("open " + sUrl); }
    int TrackMenu(CTitleMenu& menu, int nKind) override
    {
        EXPECT_EQ(nKind, CRowActions::kRowMenuKind);
        m_arrMenu.clear();
        for (QAction* p : menu.actions()) {
            if (!p->isSeparator()) {
                m_arrMenu.push_back(p->text().toStdString());
            }
        }
        return m_nAnswer;
    }
    void RunCommand(int nId) override { m_arrCalls.push_back("run " + std::to_string(nId)); }

    QWidget m_window;
    bool m_bStale = false;
    int m_nAnswer = 0;
    std::vector<std::string> m_arrMenu; // the last context menu's items
    std::vector<std::string> m_arrCalls;
};

// A list over two files of the temporary home: "here.txt" exists (id 7, 300 bytes), "gone.txt" does
// not (id 8, 100 bytes).
struct RowFixture
{
    RowFixture() : actions(host)
    {
        sDocs = std::string(std::getenv("ZUFINDER_HOME")) + "/docs/";
        EXPECT_TRUE(zu::test::WriteFile(sDocs + "here.txt", "here"));
        rows.m_arrRows = {{"here.txt", sDocs, 300, 7}, {"gone.txt", sDocs, 100, 8}};
        list.SetSource(&rows);
        list.Reload();
    }
    std::string sDocs;
    FakeRowHost host;
    CRowActions actions;
    FileRows rows;
    MListCtrlFiles list;
};

} // namespace

// Each context-menu command on the selected row, and what it asks of the host; a vanished file among
// the selection adds the removal and the re-index to the menu and marks the index as stale.
TEST(RowActionsHost, ContextMenuCommandsReachTheHost)
{
    RowFixture fx;
    const std::string sHere = fx.sDocs + "here.txt";
    const std::string sGone = fx.sDocs + "gone.txt";
    const std::vector<std::string> arrRowItems = {
        "Open", "Open Containing Folder", "Properties", "File Tail", "Examine File Index", "Move to Trash", "Totals"};

    fx.list.SelectRow(0);
    fx.actions.ShowContextMenu(&fx.list);
    EXPECT_EQ(fx.host.m_arrMenu, arrRowItems);
    EXPECT_FALSE(fx.host.m_bStale);

    fx.list.SelectRow(1);
    fx.actions.ShowContextMenu(&fx.list);
    std::vector<std::string> arrStale = arrRowItems;
    arrStale.insert(arrStale.end(), {"Remove Missing Files From Index", "Reindex"});
    EXPECT_EQ(fx.host.m_arrMenu, arrStale);
    EXPECT_TRUE(fx.host.m_bStale);
    // The window's note alone offers the re-index too, on the existing file.
    fx.list.SelectRow(0);
    fx.actions.ShowContextMenu(&fx.list);
    EXPECT_EQ(fx.host.m_arrMenu.back(), "Reindex");
    EXPECT_TRUE(fx.host.m_arrCalls.empty()); // the menus were answered "none"

    struct Case
    {
        int nRow;
        int nCmd;
        std::string sCall; // what the host heard ("" nothing)
    };
    const Case arrCases[] = {
        {0, CRowActions::kCmdOpen, "open " + sHere},
        {0, CRowActions::kCmdShowFolder, "open " + fx.sDocs},
        {0, CRowActions::kCmdExamine, "launch zu-finder " + CProcessLauncher::OptionArg("ExamineFileIndex", "7")},
        {1, CRowActions::kCmdRemoveMissing, "remove " + sGone}, // only the vanished file, whatever is selected
        {0, CRowActions::kCmdRemoveMissing, "remove " + sGone},
        {0, CRowActions::kCmdReindexAll, "run " + std::to_string(kCmdReindex)},
        {1, CRowActions::kCmdTrash, "remove " + sGone}, // gone already: no question, its row goes
    };
    for (const Case& c : arrCases) {
        fx.host.m_arrCalls.clear();
        fx.list.SelectRow(c.nRow);
        fx.host.m_nAnswer = c.nCmd;
        fx.actions.ShowContextMenu(&fx.list);
        ASSERT_FALSE(fx.host.m_arrCalls.empty()) << c.nCmd;
        EXPECT_EQ(fx.host.m_arrCalls[0], c.sCall) << c.nCmd;
    }
    // The Trash of a vanished file lists the explore folder again after its row went.
    EXPECT_EQ(fx.host.m_arrCalls, (std::vector<std::string>{"remove " + sGone, "relist"}));
}

// Opening a row by the keyboard: a file that is gone says so on the status line; declining the Trash
// leaves the file and the rows; the totals count the list and the selection.
TEST(RowActionsHost, OpenTrashAndTotals)
{
    RowFixture fx;
    fx.list.SelectRow(1);
    EXPECT_TRUE(fx.actions.OnListAction(&fx.list, kListActionOpen));
    EXPECT_EQ(fx.host.m_arrCalls, (std::vector<std::string>{"status File not found: " + fx.sDocs + "gone.txt"}));

    fx.host.m_arrCalls.clear();
    fx.list.SelectRow(0);
    MMessageBox::ClearScript();
    MMessageBox::SetNextAnswer(IDNO);
    fx.actions.Trash(&fx.list);
    EXPECT_EQ(MMessageBox::ScriptedTexts(),
              (std::vector<std::string>{"Move \"" + fx.sDocs + "here.txt\" to the Trash?"}));
    MMessageBox::ClearScript();
    EXPECT_TRUE(fx.host.m_arrCalls.empty());
    EXPECT_TRUE(fs::exists(fx.sDocs + "here.txt"));
    EXPECT_TRUE(fx.actions.Recycled().empty());

    const std::string sTotals = CRowActions::TotalsText(&fx.list);
    EXPECT_NE(sTotals.find("Total Files, Count:        2\r\n"), std::string::npos) << sTotals;
    EXPECT_NE(sTotals.find("Selected Files, Count:        1\r\n"), std::string::npos) << sTotals;
}

namespace {

// The real filter panel as a child of window, over settings and history (no index).
CDlgFilters* MakeFilters(QWidget& window, CAppSettings& settings, CSearchHistory& history)
{
    history.SetFolder(settings.m_sDBPath);
    auto* pFilters = new CDlgFilters(&window);
    pFilters->m_pSettings = &settings;
    pFilters->m_pHistory = &history;
    pFilters->CreateChildDlg(&window, &window);
    pFilters->Setup(&window);
    return pFilters;
}

// A host with the real filter panel and the two file lists; it writes down what the steps asked of the
// window ("clear", "broadcast <msg> <wParam>", "reindex <folder>", "busy <0|1>").
class FakeOptionsHost : public IAfterOptionsHost
{
public:
    explicit FakeOptionsHost(CAppSettings& settings) : m_settings(settings)
    {
        m_pFilters = MakeFilters(m_window, settings, m_history);
        m_window.show();
    }

    CMainCore Core() override
    {
        CMainCore core;
        core.pSettings = &m_settings;
        core.pIdleEngine = m_pIdleEngine;
        return core;
    }
    CMainPanels Panels() const override
    {
        CMainPanels panels;
        panels.pFilters = m_pFilters;
        panels.pResults = const_cast<MListCtrlFiles*>(&m_results);
        panels.pExploreList = const_cast<MListCtrlFiles*>(&m_explore);
        panels.pViewer = m_pViewer;
        return panels;
    }
    void ClearPathCaches() override { m_arrCalls.push_back("clear"); }
    bool IsDark() const override { return m_bDark; }
    void SetBusy(bool bBusy, bool, bool) override { m_arrCalls.push_back(bBusy ? "busy 1" : "busy 0"); }
    void Broadcast(unsigned nMsg, int64_t wParam, int64_t) override
    {
        m_arrCalls.push_back((nMsg == wm_PathsChange ? "broadcast PathsChange " : "broadcast ? ") +
                             std::to_string(wParam));
    }
    void Reindex(const std::string& sFolder) override { m_arrCalls.push_back("reindex " + sFolder); }

    CAppSettings& m_settings;
    CSearchHistory m_history;
    QWidget m_window;
    CDlgFilters* m_pFilters = nullptr; // a child of m_window
    MListCtrlFiles m_results;
    MListCtrlFiles m_explore;
    IFileViewerPane* m_pViewer = nullptr;
    CQueryEngine* m_pIdleEngine = nullptr; // none: a search run is out
    bool m_bDark = true;
    std::vector<std::string> m_arrCalls;
};

// A viewer that writes down what the steps asked of it ("settings", "file types").
class FakeViewer : public CFileViewerStub
{
public:
    void ApplySettings() override { m_arrCalls.push_back("settings"); }
    void ReloadFileTypes() override { m_arrCalls.push_back("file types"); }
    std::vector<std::string> m_arrCalls;
};

} // namespace

// After a visit of the options dialog: the path caches go after a change of paths, the AutoIndexer hears
// PATHS-CHANGE before any re-index request (in the order the results give), the re-index the results
// ask for runs, and a light window leaves its busy state; a visit that saved nothing asks for nothing.
TEST(AfterOptionsHost, ResultsBecomeBroadcastsThenTheReindex)
{
    HostSettings hs;
    struct Case
    {
        const char* pszName;
        CConfigOutcome o;
        bool bDark;
        std::vector<std::string> arrCalls;
    };
    CConfigOutcome paths;
    paths.bPathsChanged = true;
    CConfigOutcome oneFolder = paths;
    oneFolder.sReindexPath = "/home/ann/new/";
    CConfigOutcome exts;
    exts.bExtensionsChanged = true;
    CConfigOutcome extsAndFolder = oneFolder; // a new folder and new extensions: everything again
    extsAndFolder.bExtensionsChanged = true;
    CConfigOutcome domains;
    domains.bDomainsChanged = true;
    CConfigOutcome oneDrive;
    oneDrive.bOneDriveChanged = true;
    const Case arrCases[] = {
        {"nothing", {}, true, {}},
        {"nothing, light", {}, false, {"busy 0"}},
        {"paths", paths, true, {"clear", "broadcast PathsChange 0", "reindex "}},
        {"one folder", oneFolder, true, {"clear", "broadcast PathsChange 0", "reindex /home/ann/new/"}},
        {"extensions", exts, true, {"broadcast PathsChange 1", "reindex "}},
        {"both",
         extsAndFolder,
         false,
         {"clear", "broadcast PathsChange 1", "broadcast PathsChange 0", "reindex ", "busy 0"}},
        {"domains", domains, true, {"broadcast PathsChange 0"}},
        {"one drive, off", oneDrive, true, {"broadcast PathsChange 2"}},
    };
    for (const Case& c : arrCases) {
        FakeOptionsHost host(hs.settings);
        host.m_bDark = c.bDark;
        CAfterOptions after(host);
        after.BeforeDialog();
        after.AfterDialog(c.o.Saved(), c.o);
        EXPECT_EQ(host.m_arrCalls, c.arrCalls) << c.pszName;
    }
}

// The diagnostics level of a visit reaches both lists and their diagnostic columns; without settings the
// steps do nothing.
TEST(AfterOptionsHost, DiagnosticsReachBothLists)
{
    HostSettings hs;
    FakeOptionsHost host(hs.settings);
    CAfterOptions after(host);
    for (int nLevel : {2, 0}) {
        hs.settings.m_nShowSearchDiag = nLevel;
        after.AfterDialog(true, CConfigOutcome{});
        EXPECT_EQ(host.m_results.Diagnostics(), nLevel > 0);
        EXPECT_EQ(host.m_explore.Diagnostics(), nLevel > 0);
        for (int nCol = 0; nCol < host.m_results.GetColumnCount(); ++nCol) {
            if (MListCtrlFiles::IsDiagColumn(nCol)) {
                EXPECT_EQ(host.m_results.IsColVisible(nCol), nLevel > 0) << nCol;
            }
        }
    }
    // No settings, no panel: nothing happens.
    struct Bare : FakeOptionsHost
    {
        using FakeOptionsHost::FakeOptionsHost;
        CMainCore Core() override { return {}; }
    } bare(hs.settings);
    hs.settings.m_nShowSearchDiag = 2;
    CConfigOutcome paths;
    paths.bPathsChanged = true;
    CAfterOptions(bare).AfterDialog(true, paths);
    EXPECT_TRUE(bare.m_arrCalls.empty());
    EXPECT_FALSE(bare.m_results.Diagnostics());
}

// The viewer reads its load limits and view options again after every visit, and the file types after a
// change of the extensions, together with the engine, but only while no search run is out (the worker
// owns the engine then, and the next visit or search reads them).
TEST(AfterOptionsHost, ExtensionsReachTheViewerAndTheEngineWhileNoSearchRuns)
{
    HostSettings hs;
    CQueryEngine engine; // without an index: the file types it reads are none
    CConfigOutcome exts;
    exts.bExtensionsChanged = true;
    struct Case
    {
        const char* pszName;
        CConfigOutcome o;
        bool bIdle; // no search run is out
        std::vector<std::string> arrViewer;
    };
    const Case arrCases[] = {
        {"nothing", {}, true, {"settings"}},
        {"extensions", exts, true, {"file types", "settings"}},
        {"extensions, a run out", exts, false, {"settings"}},
    };
    for (const Case& c : arrCases) {
        FakeOptionsHost host(hs.settings);
        FakeViewer viewer;
        host.m_pViewer = &viewer;
        host.m_pIdleEngine = c.bIdle ? &engine : nullptr;
        CAfterOptions(host).AfterDialog(c.o.Saved(), c.o);
        EXPECT_EQ(viewer.m_arrCalls, c.arrViewer) << c.pszName;
    }
}

namespace {

// A window without panels: it writes down the steps the commands ask of it ("close", "configure <page>",
// "opacity <n>", "status bar", "search", "explore", "updates", "status <text>").
class FakeCommandsHost : public IMainCommandsHost, public IMainWindowSteps
{
public:
    CMainCommandsWindow CommandsWindow() override { return {&m_window, true, m_nMode, m_bReindexRunning}; }
    FooButton* MenuButton(int) const override { return nullptr; }
    CMainCore Core() override
    {
        CMainCore core;
        core.pSettings = m_pSettings;
        core.pApp = &theApp;
        core.pHistory = &m_history;
        return core;
    }
    CMainPanels Panels() const override
    {
        CMainPanels panels;
        panels.pFilters = m_pFilters;
        return panels;
    }
    void ShowStatus(const std::string& sText) override { m_arrCalls.push_back("status " + sText); }
    void Log(const std::string&, bool) override {}
    IMainWindowSteps& WindowSteps() override { return *this; }
    void CloseWindow() override { m_arrCalls.push_back("close"); }
    void OnConfigure(int nPage) override { m_arrCalls.push_back("configure " + std::to_string(nPage)); }
    void SetOpacity(int nPercent) override { m_arrCalls.push_back("opacity " + std::to_string(nPercent)); }
    void ApplyStatusBar() override { m_arrCalls.push_back("status bar"); }
    void DoSearch() override { m_arrCalls.push_back("search"); }
    void SetModeExplore(bool) override { m_arrCalls.push_back("explore"); }
    void CheckForUpdates() override { m_arrCalls.push_back("updates"); }

    QWidget m_window;
    CAppSettings* m_pSettings = nullptr;
    CSearchHistory m_history;
    CDlgFilters* m_pFilters = nullptr; // none, or a child of m_window
    int m_nMode = 2;
    bool m_bReindexRunning = false;
    std::vector<std::string> m_arrCalls;
};

// The commands over a fake host, with their program, bus and menu seams written down in the host's
// list too ("launch <program> <args>", "broadcast <msg> <wParam>").
struct CommandsFixture
{
    CommandsFixture() : commands(host)
    {
        host.m_pSettings = &hs.settings;
        hs.settings.m_sWebPage = "https://example.org/zu";
        commands.m_fnLaunch = [this](const std::string& sProgram, const std::vector<std::string>& arrArgs) {
            std::string s = "launch " + sProgram;
            for (const std::string& a : arrArgs) {
                s += " " + a;
            }
            host.m_arrCalls.push_back(s);
            return true;
        };
        commands.m_fnAutoIndexerListening = [this] { return bListening; };
        commands.m_fnBroadcast = [this](unsigned nMsg, int64_t wParam, int64_t) {
            host.m_arrCalls.push_back((nMsg == wm_Reindex ? "broadcast Reindex " : "broadcast ? ") +
                                      std::to_string(wParam));
        };
        commands.m_fnTrack = [](CTitleMenu&, int) { return 0; };
    }
    HostSettings hs;
    FakeCommandsHost host;
    CMainCommands commands;
    bool bListening = false;
};

} // namespace

// Each single command and each range reaches the window's step, a setting or a program it is meant for.
TEST(MainCommandsHost, CommandsReachTheirWindowStep)
{
    const std::string sReindex = CProcessLauncher::OptionArg("Reindex", "");
    struct Case
    {
        int nId;
        bool bListening;      // an AutoIndexer listens on the bus
        bool bReindexRunning; // the window runs a re-index of its own
        std::vector<std::string> arrCalls;
    };
    const Case arrCases[] = {
        {kCmdExit, false, false, {"close"}},
        {kCmdExit, false, true, {}}, // a running re-index keeps the window open
        {kCmdConfigure, false, false, {"configure -1"}},
        {kCmdAbout, false, false, {"configure 6"}},
        {kCmdOpacityFirst, false, false, {"opacity 45"}},
        {kCmdOpacityLast, false, false, {"opacity 100"}},
        {kCmdStatusBar, false, false, {"status bar"}},
        {kCmdCheckUpdates, false, false, {"updates"}},
        {kCmdReindex, true, false, {"broadcast Reindex 1", "status Reindex request sent to the AutoIndexer"}},
        {kCmdReindex, false, false, {"launch zu-finder " + sReindex, "status Reindexing all index paths..."}},
        {kCmdWebsite, false, false, {"launch xdg-open https://example.org/zu"}},
        {kCmdReleaseHistory, false, false, {"launch xdg-open https://example.org/zu/Releases_ZuFinder.html"}},
        {kCmdShowAutoIndexer, false, false, {"launch zu-finder " + CProcessLauncher::OptionArg("AutoIndex")}},
        {kCmdFavoriteFirst + 50, false, false, {}}, // no such favourite
        {999, false, false, {}},                    // no such command
    };
    for (const Case& c : arrCases) {
        CommandsFixture fx;
        fx.bListening = c.bListening;
        fx.host.m_bReindexRunning = c.bReindexRunning;
        fx.commands.Dispatch(c.nId);
        EXPECT_EQ(fx.host.m_arrCalls, c.arrCalls) << c.nId;
    }
    // The switches flip the settings.
    CommandsFixture fx;
    const bool bAutoSearch = fx.hs.settings.m_bAutoSearch;
    const bool bStatusBar = fx.hs.settings.m_bFVShowStatusBar;
    fx.commands.Dispatch(kCmdAutoSearch);
    fx.commands.Dispatch(kCmdStatusBar);
    EXPECT_EQ(fx.hs.settings.m_bAutoSearch, !bAutoSearch);
    EXPECT_EQ(fx.hs.settings.m_bFVShowStatusBar, !bStatusBar);
}

// A favourite's button: Simple mode searches again, an existing favourite in Explore mode navigates (no
// explore view here: nothing), Advanced mode sets the path filter, a favourite whose folder is gone is
// offered for removal.
TEST(MainCommandsHost, FavoriteButtonsFollowTheWindowMode)
{
    CommandsFixture fx;
    const std::string sHome = std::getenv("ZUFINDER_HOME");
    fs::create_directories(sHome + "/fav");
    fx.commands.Favorites().RemoveAll();
    fx.commands.Favorites().AddElement(sHome + "/fav/");
    fx.commands.Favorites().AddElement(sHome + "/gone/");
    const int nGone = fx.commands.Favorites().GetCount() - 1;
    ASSERT_EQ(fx.commands.Favorites().GetAt(nGone), sHome + "/gone/");

    fx.host.m_nMode = 1;
    fx.commands.OnFavoriteNav(0, true);
    EXPECT_EQ(fx.host.m_arrCalls, (std::vector<std::string>{"search"}));
    fx.host.m_arrCalls.clear();
    fx.host.m_nMode = 0;
    fx.commands.OnFavoriteNav(0, true);
    fx.commands.OnFavoriteNav(7, true); // out of range
    EXPECT_TRUE(fx.host.m_arrCalls.empty());
    // Advanced mode puts the favourite into the panel's path filter; its release empties the filter.
    fx.host.m_pFilters = MakeFilters(fx.host.m_window, fx.hs.settings, fx.host.m_history);
    fx.host.m_nMode = 2;
    fx.commands.OnFavoriteNav(0, true);
    EXPECT_EQ(fx.host.m_pFilters->PathCombo()->GetText(), sHome + "/fav/");
    fx.commands.OnFavoriteNav(0, false);
    EXPECT_EQ(fx.host.m_pFilters->PathCombo()->GetText(), "");
    EXPECT_TRUE(fx.host.m_arrCalls.empty());

    MMessageBox::ClearScript();
    MMessageBox::SetNextAnswer(IDYES);
    fx.commands.OnFavoriteNav(nGone, true);
    ASSERT_EQ(MMessageBox::ScriptedTexts().size(), 1u);
    EXPECT_NE(MMessageBox::ScriptedTexts()[0].find("This Favorite folder does not exist"), std::string::npos);
    MMessageBox::ClearScript();
    fx.commands.Favorites().Load();
    EXPECT_EQ(fx.commands.Favorites().Items(), (std::vector<std::string>{sHome + "/fav/"}));
    EXPECT_TRUE(fx.host.m_arrCalls.empty());
}

namespace {

// The list of a fake window for the search within it: two files of the temporary home, and what the run
// asked of the window ("busy <0|1>", "reveal", "filtered").
class FakeWithinHost : public ISearchWithinHost
{
public:
    FakeWithinHost()
    {
        m_sDocs = std::string(std::getenv("ZUFINDER_HOME")) + "/docs/";
        EXPECT_TRUE(zu::test::WriteFile(m_sDocs + "one.txt", "alpha beta\n"));
        EXPECT_TRUE(zu::test::WriteFile(m_sDocs + "two.txt", "alpha gamma\n"));
        m_rows.m_arrRows = {{"one.txt", m_sDocs, 11, 1}, {"two.txt", m_sDocs, 12, 2}};
        m_list.SetSource(&m_rows);
        m_list.Reload();
        m_window.show();
    }
    QWidget* HostWidget() override { return &m_window; }
    bool IsDark() const override { return true; }
    void SetBusy(bool bBusy, bool, bool) override { m_arrCalls.push_back(bBusy ? "busy 1" : "busy 0"); }
    MListCtrlFiles* CurrentList() const override { return const_cast<MListCtrlFiles*>(&m_list); }
    IFileViewerPane* Viewer() const override { return nullptr; }
    void RevealViewer() override { m_arrCalls.push_back("reveal"); }
    void ShowFilteredStatus(const std::string&) override { m_arrCalls.push_back("filtered"); }

    std::string m_sDocs;
    QWidget m_window;
    FileRows m_rows;
    MListCtrlFiles m_list;
    std::vector<std::string> m_arrCalls;
};

} // namespace

// Search within a fake window's list: removing the rows whose files hold a word leaves the others and
// the filtered status; a report asks for the viewer (here none: no tab); a cancelled dialog only gives
// the window back.
TEST(SearchWithinHost, RowsLeaveTheHostsListAndTheWindowIsGivenBack)
{
    using zu::test::AnswerDialog;
    FakeWithinHost host;
    CSearchWithinRun run(host);

    AnswerDialog([](CDlgSearchWithin&) {}, true);
    run.Run();
    EXPECT_EQ(host.m_arrCalls, (std::vector<std::string>{"busy 1", "busy 0"}));

    host.m_arrCalls.clear();
    AnswerDialog([](CDlgSearchWithin& d) { zu::test::Content(d, "gamma", 1); });
    run.Run();
    ASSERT_TRUE(zu::test::WaitFor([&] { return !run.IsRunning(); }));
    ASSERT_EQ(host.m_list.GetItemCount(), 1);
    EXPECT_EQ(host.m_list.GetItemText(0, CResultRows::kColName), "one.txt");
    EXPECT_EQ(host.m_arrCalls, (std::vector<std::string>{"busy 1", "filtered", "busy 0"}));

    host.m_arrCalls.clear();
    AnswerDialog([](CDlgSearchWithin& d) { zu::test::Content(d, "alpha", 0); });
    run.Run();
    ASSERT_TRUE(zu::test::WaitFor([&] { return !run.IsRunning(); }));
    EXPECT_EQ(host.m_arrCalls, (std::vector<std::string>{"busy 1", "reveal", "busy 0"}));
    EXPECT_EQ(run.ReportCount(), 0);
    EXPECT_EQ(run.m_response.m_mapBuckets.at("alpha beta"), 1);
}

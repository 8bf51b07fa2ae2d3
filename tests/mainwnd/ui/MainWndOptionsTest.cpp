// The main window around a visit of the options dialog, offscreen over an application object with an
// installed index: the real dialog is driven as a user drives it, and what the window does after it
// closed is read from its widgets, its logger and engine, and the launch and broadcast seams (no process
// starts, nothing goes on the bus).
#include "ui/AppWndFixture.h"

#include "app/CAppRoles.h"
#include "app/ZuMessages.h"
#include "base/index/CPathMgr.h"
#include "config/ui/CConfigSeams.h"
#include "config/ui/CDlgConfig.h"
#include "config/ui/CDlgConfigDomains.h"
#include "config/ui/CDlgConfigFTI.h"
#include "config/ui/CDlgConfigOptions.h"
#include "config/ui/CDlgConfigPaths.h"
#include "config/ui/CDlgConfigSys.h"
#include "config/ui/ConfigUiSupport.h"
#include "kit/KitTestUtil.h"
#include "kit/MListCtrlFiles.h"
#include "kit/MMessageBox.h"
#include "kit/MRegComboStack.h"
#include "mainwnd/CTitleMenuItems.h"
#include "mainwnd/ui/CDlgFilters.h"
#include "mainwnd/ui/CMainCommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using zu::test::AppWndFixture;
using zu::test::Click;
using zu::test::WaitFor;
using zu::test::WhenShown;
using namespace zu::mainwnd;

namespace {

// What the window's commands started and broadcast, in order: "run <program> <args...>", "PATHS-CHANGE <n>".
void AttachSeams(CDlgMain& dlg, std::vector<std::string>& arrEvents)
{
    CMainCommands& c = dlg.Commands();
    c.m_fnLaunch = [&arrEvents](const std::string& sProgram, const std::vector<std::string>& arrArgs) {
        std::string s = "run " + sProgram;
        for (const std::string& a : arrArgs) {
            s += " " + a;
        }
        arrEvents.push_back(s);
        return true;
    };
    c.m_fnBroadcast = [&arrEvents](unsigned nMsg, int64_t wParam, int64_t) {
        arrEvents.push_back(nMsg == wm_PathsChange ? "PATHS-CHANGE " + std::to_string(wParam) : "other");
    };
    c.m_fnAutoIndexerListening = [] { return false; };
}

// Runs the options dialog from the window's Configure command; fnVisit edits it and ends it.
void Visit(CDlgMain& dlg, const std::function<void(CDlgConfig&)>& fnVisit)
{
    bool bVisited = false;
    WhenShown("DlgConfig", [&](QWidget* pWnd) {
        auto* pConfig = qobject_cast<CDlgConfig*>(pWnd);
        ASSERT_NE(pConfig, nullptr);
        ASSERT_TRUE(WaitFor([&] { return pConfig->IsLoaded(); }));
        fnVisit(*pConfig);
        bVisited = true;
    });
    dlg.Commands().Dispatch(kCmdConfigure);
    EXPECT_TRUE(bVisited);
}

class MainWndOptions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zu::config::ClearScript();
        MMessageBox::ClearScript();
    }
    void TearDown() override
    {
        zu::config::ClearScript();
        MMessageBox::ClearScript();
    }
};

} // namespace

TEST_F(MainWndOptions, SettingsOfAVisitReachTheListsTheFieldsTheLogAndTheViewer)
{
    AppWndFixture fx;
    ASSERT_TRUE(fx.Install({{"a.txt", "alpha beta\n"}, {"b.txt", "alpha gamma\n"}}));
    CAppSettings& s = fx.m_app.m_Settings;
    s.m_nShowSearchDiag = 0;
    s.m_bFVShowViewerSel = false;
    CDlgMain& dlg = fx.Open(2);
    std::vector<std::string> arrEvents;
    AttachSeams(dlg, arrEvents);
    CDlgFilters* pFilters = dlg.Filters();
    MRegComboStack* pText = pFilters->TextCombo();
    pText->AddNewItem("alpha");
    // Suggestions shown in the text field when auto-complete is switched off (the menu toggle), and a new
    // number of suggestions.
    pText->setFocus();
    pText->ClearAndLoad2("al", {"alpha", "alps"}, "al", 0, 0);
    ASSERT_FALSE(pText->Suggestions().empty());
    dlg.Commands().Dispatch(kCmdAutoWords);
    ASSERT_FALSE(s.m_bAutoWords);
    s.m_nAutoWordsNum = 7;
    for (int nCol = MListCtrlFiles::kColWords; nCol <= MListCtrlFiles::kColDistinct; ++nCol) {
        ASSERT_FALSE(dlg.ResultsList()->IsColVisible(nCol));
    }
    ASSERT_FALSE(pFilters->EngineCombo()->isVisible());

    Visit(dlg, [](CDlgConfig& config) {
        auto* pDiag = config.PageSystem()->findChild<QComboBox*>("Diagnostics");
        auto* pMaxSize = config.PageGeneral()->findChild<QComboBox*>("InitMaxSize");
        auto* pViewerSel = config.PageGeneral()->findChild<QCheckBox*>("ViewerSel");
        ASSERT_TRUE(pDiag && pMaxSize && pViewerSel);
        pDiag->setCurrentIndex(1);
        pMaxSize->setCurrentIndex(3); // 64 MB (the default is 32)
        pViewerSel->setChecked(true);
        Click(&config, 0, "OK");
    });
    EXPECT_EQ(s.m_nShowSearchDiag, 1);
    // Diagnostics: the log, both lists' statistics columns and the engine selector of Advanced mode.
    EXPECT_EQ(fx.m_app.m_Settings.GetDiagLevel(), 1);
    for (MListCtrlFiles* pList : {dlg.ResultsList(), dlg.ExploreList()}) {
        for (int nCol = MListCtrlFiles::kColWords; nCol <= MListCtrlFiles::kColDistinct; ++nCol) {
            EXPECT_TRUE(pList->IsColVisible(nCol)) << pList->GetColName(nCol);
        }
        EXPECT_FALSE(pList->IsColVisible(2)); // a column that is no diagnostic one keeps its state
    }
    EXPECT_TRUE(pFilters->EngineCombo()->isVisible());
    // Auto-complete off: the suggestions are gone, the history stays; the drop-downs follow AutoWordsNum.
    EXPECT_FALSE(pText->IsSuggestionShown());
    EXPECT_TRUE(pText->Suggestions().empty());
    EXPECT_EQ(pText->History(), (std::vector<std::string>{"alpha"}));
    for (MRegComboStack* p : {pText, pFilters->FileNameCombo(), pFilters->PathCombo(), pFilters->SizeCombo(),
                              pFilters->DurationCombo(), pFilters->CountCombo()}) {
        EXPECT_EQ(p->maxVisibleItems(), 7);
    }
    // The viewer: the first load's limit and the viewer selection.
    // (the viewer reads the limit at each load; it no longer writes it into the query engine's indexer)
    EXPECT_EQ(s.m_nFVInitMaxFileSize, 64 * 1048576);
    auto* pLoader = dlg.findChild<QComboBox*>("LoaderCombo");
    if (pLoader) { // a build without the viewer folder has a stand-in without one
        EXPECT_FALSE(pLoader->isHidden());
    }
    // Nothing about the index changed: no broadcast, no re-index.
    EXPECT_TRUE(arrEvents.empty()) << ::testing::PrintToString(arrEvents);

    // The steps run after Cancel too, for settings changed meanwhile elsewhere.
    s.m_nShowSearchDiag = 0;
    Visit(dlg, [](CDlgConfig& config) { Click(&config, 0, "Cancel"); });
    EXPECT_EQ(fx.m_app.m_Settings.GetDiagLevel(), 0);
    EXPECT_FALSE(dlg.ResultsList()->IsColVisible(MListCtrlFiles::kColWords));
    EXPECT_FALSE(pFilters->EngineCombo()->isVisible());
    EXPECT_TRUE(arrEvents.empty());
}

TEST_F(MainWndOptions, IndexChangesReloadTheDomainFieldBroadcastAndReindexInOrder)
{
    AppWndFixture fx;
    ASSERT_TRUE(fx.Install({{"a.txt", "alpha\n"}}));
    MLiteDb& db = fx.m_app.m_db;
    db.Exec_NoRowCt("UPDATE Extension SET IsFtsExt=0 WHERE ExtText='.pdf'");
    const std::string sHome = std::getenv("ZUFINDER_HOME");
    std::filesystem::create_directories(sHome + "/more");
    std::filesystem::create_directories(sHome + "/other");
    CDlgMain& dlg = fx.Open(2);
    std::vector<std::string> arrEvents;
    AttachSeams(dlg, arrEvents);
    auto fnAddFolder = [](CDlgConfig& config, const std::string& sFolder) {
        config.ActivatePage(CDlgConfig::kTabPaths);
        zu::config::SetNextFolder(sFolder);
        ASSERT_TRUE(Click(config.PagePaths(), 1412));
    };
    struct Case
    {
        const char* pszWhat;
        std::function<void(CDlgConfig&)> fnEdit;
        std::vector<std::string> arrExpected;
    };
    const std::vector<Case> arrCases = {
        {"one folder added: that folder alone is re-indexed",
         [&](CDlgConfig& config) { fnAddFolder(config, sHome + "/more"); },
         {"PATHS-CHANGE 0", "run zu-finder /Reindex:" + sHome + "/more/"}},
        {"a domain added: the AutoIndexer reloads, nothing is re-indexed",
         [](CDlgConfig& config) {
             config.ActivatePage(CDlgConfig::kTabDomains);
             zu::config::SetNextInput("Mine");
             WhenShown("DlgConfigDomain", [](QWidget* pEdit) {
                 zu::config::SetNextInput("XYZ");
                 Click(pEdit, 1041);
                 Click(pEdit, 0, "OK");
             });
             ASSERT_TRUE(Click(config.PageDomains(), 1041));
         },
         {"PATHS-CHANGE 0"}},
        {"the text of PDF files indexed and a folder added: everything is re-indexed",
         [&](CDlgConfig& config) {
             config.ActivatePage(CDlgConfig::kTabFiles);
             ASSERT_TRUE(WaitFor([&] { return config.PageFiles()->IsLoaded(); }));
             auto* pPdf = config.PageFiles()->findChild<QCheckBox*>("IDC_1067");
             ASSERT_TRUE(pPdf && !pPdf->isChecked());
             pPdf->click();
             fnAddFolder(config, sHome + "/other");
         },
         {"PATHS-CHANGE 1", "PATHS-CHANGE 0", "run zu-finder /Reindex"}},
    };
    for (const Case& c : arrCases) {
        arrEvents.clear();
        Visit(dlg, [&](CDlgConfig& config) {
            c.fnEdit(config);
            Click(&config, 0, "OK");
        });
        EXPECT_EQ(arrEvents, c.arrExpected) << c.pszWhat;
    }
    // The domain field lists the new domain without a restart.
    EXPECT_GE(dlg.Filters()->DomainCombo()->findText("Mine"), 0);
    // The path rules were read again: the added folders are indexed paths now.
    EXPECT_NE(fx.m_app.m_Settings.m_PathMgr.DetermineOp(sHome + "/more/x.txt", false), CPathMgr::kOpNotIndexed);
}

// "/About" (run mode 22): the options dialog opens at its About page once the window is on screen, and
// only the first time it shows.
TEST_F(MainWndOptions, TheAboutOptionOpensTheAboutPageOnce)
{
    AppWndFixture fx;
    ASSERT_TRUE(fx.Install({{"a.txt", "alpha\n"}}));
    CDlgMain& dlg = fx.Open(3);
    dlg.hide();
    dlg.m_bShowAbout = true;
    int nShownTab = -2;
    int nShown = 0;
    dlg.show(); // the About page is asked for first, then looked for inside its modal run
    auto fnCancel = [&](QWidget* pWnd) {
        auto* pConfig = qobject_cast<CDlgConfig*>(pWnd);
        ASSERT_NE(pConfig, nullptr);
        ASSERT_TRUE(WaitFor([&] { return pConfig->IsLoaded(); }));
        nShownTab = pConfig->Tabs()->currentIndex();
        ++nShown;
        Click(pWnd, 0, "Cancel");
    };
    WhenShown("DlgConfig", fnCancel);
    ASSERT_TRUE(WaitFor([&] { return nShown == 1; }));
    EXPECT_EQ(nShownTab, CDlgConfig::kTabAbout);
    EXPECT_FALSE(dlg.m_bShowAbout);
    // Shown again, the window opens nothing.
    dlg.hide();
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(zu::test::VisibleTopLevel("DlgConfig"), nullptr);
    EXPECT_EQ(nShown, 1);
}

TEST_F(MainWndOptions, MenuResourceIdsReachTheirTwinCommands)
{
    AppWndFixture fx;
    ASSERT_TRUE(fx.Install({{"a.txt", "alpha\n"}}));
    CAppSettings& s = fx.m_app.m_Settings;
    CDlgMain& dlg = fx.Open(2);
    std::vector<std::string> arrEvents;
    AttachSeams(dlg, arrEvents);
    s.m_sWebPage = "https://example.org/zu";
    const bool bAutoWords = s.m_bAutoWords, bAutoSearch = s.m_bAutoSearch, bStatusBar = s.m_bFVShowStatusBar;
    struct Case
    {
        int nId;
        std::vector<std::string> arrExpected;
    };
    const std::vector<Case> arrCases = {
        {32778, {"run zu-finder /Reindex"}},
        {32791, {"run xdg-open https://example.org/zu"}},
        {32793, {"run xdg-open https://example.org/zu/Releases_ZuFinder.html"}},
        {32794, {"run xdg-open mailto:support@velbrosoft.com?subject=Zu-Finder%20Feedback&body=Feedback%20Team,"}},
        {32825, {}}, // the three toggles, below
        {32826, {}},
        {32804, {}},
        {32800, {}}, // no command of its own
    };
    for (const Case& c : arrCases) {
        arrEvents.clear();
        dlg.SendMessage(WM_COMMAND, static_cast<WPARAM>(c.nId), 0);
        EXPECT_EQ(arrEvents, c.arrExpected) << c.nId;
    }
    EXPECT_NE(s.m_bAutoWords, bAutoWords);
    EXPECT_NE(s.m_bAutoSearch, bAutoSearch);
    EXPECT_NE(s.m_bFVShowStatusBar, bStatusBar);
    // The tools: each id starts its own tool's process.
    CAppRoles::Role tool;
    tool.fnRun = [](CZubrick2App&) { return 0; };
    for (const CToolCommand& t : ToolCommands()) {
        CAppRoles::Register(t.nRunMode, tool);
    }
    for (const auto& [nId, sOption] : std::vector<std::pair<int, std::string>>{{32784, "/FindDups"},
                                                                               {32790, "/FindTypes"},
                                                                               {32792, "/Analysis"},
                                                                               {32820, "/FileAnalyzer"},
                                                                               {32827, "/FileTail"},
                                                                               {32828, "/TextTool"},
                                                                               {32829, "/FolderSize"}}) {
        arrEvents.clear();
        dlg.SendMessage(WM_COMMAND, static_cast<WPARAM>(nId), 0);
        EXPECT_EQ(arrEvents, (std::vector<std::string>{"run zu-finder " + sOption})) << nId;
    }
    CAppRoles::Clear();
    // Clear Search History asks first.
    MMessageBox::ClearScript();
    MMessageBox::SetNextAnswer(IDNO);
    dlg.SendMessage(WM_COMMAND, 32830, 0);
    EXPECT_EQ(MMessageBox::ScriptedTexts(), (std::vector<std::string>{"Confirm clearing of search filters?"}));
    // More and About open the options dialog, About at its last page.
    for (const auto& [nId, nTab] : std::vector<std::pair<int, int>>{{32773, -1}, {32776, CDlgConfig::kTabAbout}}) {
        int nShownTab = -2;
        WhenShown("DlgConfig", [&](QWidget* pWnd) {
            auto* pConfig = qobject_cast<CDlgConfig*>(pWnd);
            ASSERT_NE(pConfig, nullptr);
            ASSERT_TRUE(WaitFor([&] { return pConfig->IsLoaded(); })); // Cancel waits for the load
            nShownTab = pConfig->Tabs()->currentIndex();
            Click(pWnd, 0, "Cancel");
        });
        dlg.SendMessage(WM_COMMAND, static_cast<WPARAM>(nId), 0);
        if (nTab >= 0) {
            EXPECT_EQ(nShownTab, nTab) << nId;
        } else {
            EXPECT_GE(nShownTab, 0) << nId;
        }
    }
}

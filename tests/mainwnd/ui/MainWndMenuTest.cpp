// The title menus, their commands, the lists' row actions and the Update button, driven through the
// real window offscreen: popups are read and answered through the tracker seam, programs the commands
// start are caught by the launch seam (no process starts), message boxes are answered by script.
#include "ui/MainWndFixture.h"

#include "app/CAppRoles.h"
#include "app/CUpdateState.h"
#include "app/CZubrick2App.h"
#include "app/ZuMessages.h"
#include "base/index/CPathMgr.h"
#include "base/util/ZuStrings.h"
#include "kit/CFileTreeCtrl.h"
#include "kit/CTitleMenu.h"
#include "kit/FooButton.h"
#include "kit/KitTestUtil.h"
#include "kit/MListCtrlFiles.h"
#include "kit/MMessageBox.h"
#include "kit/MRegComboStack.h"
#include "kit/ZuPrivateMessages.h"
#include "mainwnd/CFolderStats.h"
#include "mainwnd/MRegStringArray.h"
#include "mainwnd/ui/CDlgFileProperties.h"
#include "mainwnd/ui/CDlgFilters.h"
#include "mainwnd/ui/CDlgHeaderExp.h"
#include "mainwnd/ui/CDlgHeaderFavs.h"
#include "mainwnd/ui/CExploreView.h"
#include "mainwnd/ui/CMainCommands.h"
#include "mainwnd/ui/CRowActions.h"
#include "mainwnd/ui/CUpdateNotice.h"
#include "platform/CSpawn.h"
#include "platform/ZuPaths.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using zu::test::MainWndFixture;
using namespace zu::mainwnd;
namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

// Catches what the window's commands would start and what its menus show.
struct Seams
{
    std::vector<Args> arrStarts;
    std::vector<std::string> arrShown; // the last popup's items: "text" or "text*" (checked), "-"
    int nKindShown = -1;
    int nAnswer = 0; // the id the next popup returns
    int nTracks = 0;
    std::vector<std::pair<unsigned, int64_t>> arrBroadcasts;
    bool bListening = false;

    void Attach(CDlgMain& dlg)
    {
        CMainCommands& c = dlg.Commands();
        c.m_fnLaunch = [this](const std::string& sProgram, const Args& arrArgs) {
            Args v{sProgram};
            v.insert(v.end(), arrArgs.begin(), arrArgs.end());
            arrStarts.push_back(v);
            return true;
        };
        c.m_fnTrack = [this](CTitleMenu& menu, int nKind) {
            ++nTracks;
            nKindShown = nKind;
            arrShown.clear();
            for (QAction* p : menu.actions()) {
                if (p->isSeparator()) {
                    arrShown.push_back(p->text().isEmpty() ? "-" : p->text().toStdString()); // a title is a section
                } else if (p->isEnabled()) {
                    arrShown.push_back(p->text().toStdString() + (p->isChecked() ? "*" : ""));
                }
            }
            const int n = nAnswer;
            nAnswer = 0;
            return n;
        };
        c.m_fnAutoIndexerListening = [this] { return bListening; };
        c.m_fnBroadcast = [this](unsigned nMsg, int64_t wParam, int64_t) { arrBroadcasts.emplace_back(nMsg, wParam); };
        c.m_fnHasTray = [] { return true; };
        dlg.UpdateNotice().m_fnLaunch = c.m_fnLaunch;
    }
};

// The window in Advanced mode with the seams attached and the indexing lock always granted, so that rows
// of vanished files leave the index too.
CDlgMain& OpenWithIndexLock(MainWndFixture& fx, Seams& seams)
{
    CDlgMain& dlg = fx.Open(2);
    seams.Attach(dlg);
    dlg.m_fnAcquireIndexLock = [] { return true; };
    dlg.m_fnReleaseIndexLock = [] {};
    return dlg;
}

// XDG_DATA_HOME inside the test's home while the object lives.
struct ScopedDataHome
{
    std::string sOld;
    bool bHad;
    explicit ScopedDataHome(const std::string& s)
    {
        const char* p = std::getenv("XDG_DATA_HOME");
        bHad = p != nullptr;
        sOld = p ? p : "";
        ::setenv("XDG_DATA_HOME", s.c_str(), 1);
    }
    ~ScopedDataHome() { bHad ? (void)::setenv("XDG_DATA_HOME", sOld.c_str(), 1) : (void)::unsetenv("XDG_DATA_HOME"); }
};

} // namespace

TEST(MainWndMenu, TitleButtonsShowTheirMenuAndChoicesTakeEffect)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"a.txt", "alpha\n"}}));
    CDlgMain& dlg = fx.Open(2);
    Seams seams;
    seams.Attach(dlg);
    fx.m_settings.m_bAutoWords = true;
    fx.m_settings.m_bAutoSearch = false;
    // The Options button: the items with their marks; choosing 24 switches AutoWords off.
    seams.nAnswer = kCmdAutoWords;
    QTest::mouseClick(dlg.findChild<FooButton*>("MenuOptions"), Qt::LeftButton);
    EXPECT_EQ(seams.nKindShown, kMenuOptions);
    EXPECT_EQ(seams.arrShown,
              (std::vector<std::string>{"Auto Complete (Advanced Search)*", "Auto Search   (Simple Search)",
                                        "Status Bar", "-", "Clear Search History", "Configure"}));
    EXPECT_FALSE(fx.m_settings.m_bAutoWords);
    // The next click shows the new value.
    QTest::mouseClick(dlg.findChild<FooButton*>("MenuOptions"), Qt::LeftButton);
    EXPECT_EQ(seams.arrShown[0], "Auto Complete (Advanced Search)");
    // Opacity: twelve steps, 55% chosen.
    seams.nAnswer = 14;
    QTest::mouseClick(dlg.findChild<FooButton*>("BtnOpacity"), Qt::LeftButton);
    EXPECT_EQ(seams.nKindShown, kMenuOpacity);
    EXPECT_EQ(seams.arrShown.size(), 13u); // the title, then 45% .. 100%
    EXPECT_EQ(fx.m_settings.m_nOpacity, 55);
    // Status Bar switches the setting, and the next menu shows its mark.
    dlg.Commands().Dispatch(kCmdStatusBar);
    EXPECT_TRUE(fx.m_settings.m_bFVShowStatusBar);
    QTest::mouseClick(dlg.findChild<FooButton*>("MenuOptions"), Qt::LeftButton);
    EXPECT_EQ(seams.arrShown[2], "Status Bar*");
    // An attribute colouring chosen twice is off again; a data colouring replaces it.
    dlg.Commands().Dispatch(kCmdColorAttributes);
    EXPECT_EQ(fx.m_settings.m_nExpColorize, 1);
    dlg.Commands().Dispatch(kCmdColorIndexSize);
    EXPECT_EQ(fx.m_settings.m_nExpColorize, 3);
    dlg.Commands().Dispatch(kCmdColorAttributes);
    dlg.Commands().Dispatch(kCmdColorAttributes);
    EXPECT_EQ(fx.m_settings.m_nExpColorize, 0);
    // Hidden folders in the tree follow their switch.
    CFileTreeCtrl* pTree = dlg.findChild<CFileTreeCtrl*>();
    EXPECT_FALSE(pTree->IsShowingHidden());
    dlg.Commands().Dispatch(kCmdExpShowHidden);
    EXPECT_TRUE(fx.m_settings.m_bExpShowHid);
    EXPECT_TRUE(pTree->IsShowingHidden());
    dlg.Commands().Dispatch(kCmdExpShowHidden);
    EXPECT_FALSE(pTree->IsShowingHidden());
    // Exit while a re-index of this window runs keeps the window.
    dlg.m_bReindexRunning = true;
    dlg.Commands().Dispatch(kCmdExit);
    EXPECT_TRUE(dlg.isVisible());
    dlg.m_bReindexRunning = false;
    seams.nAnswer = kCmdExit;
    QTest::mouseClick(dlg.findChild<FooButton*>("MenuFile"), Qt::LeftButton);
    EXPECT_EQ(seams.arrShown, (std::vector<std::string>{"Exit"}));
    EXPECT_FALSE(dlg.isVisible());
}

TEST(MainWndMenu, CommandsStartTheRightArgumentVectors)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"a.txt", "alpha\n"}}));
    CDlgMain& dlg = fx.Open(2);
    Seams seams;
    seams.Attach(dlg);
    fx.m_settings.m_sWebPage = "https://example.org/zu";
    CAppRoles::Role dups;
    dups.fnRun = [](CZubrick2App&) { return 0; };
    CAppRoles::Register(rmFindDups, dups);
    MMessageBox::ClearScript();
    MMessageBox::SetNextAnswer(IDOK); // the "not available" box of a tool without its role
    struct Case
    {
        int nId;
        bool bListening;
        std::string sFolder; // what the folder picker answers
        std::vector<Args> arrExpected;
    };
    const std::vector<Case> arrCases = {
        {kCmdFindDups, false, "", {{"zu-finder", "/FindDups"}}},
        {kCmdFileAnalyzer, false, "", {}}, // not in this build: a message, no process
        {kCmdReindex, false, "", {{"zu-finder", "/Reindex"}}},
        {kCmdReindex, true, "", {}},      // a listening AutoIndexer gets the request over the bus
        {kCmdReindexPath, false, "", {}}, // picker cancelled
        {kCmdReindexPath, false, "/home/ann/My Docs/", {{"zu-finder", "/Reindex:/home/ann/My Docs/"}}},
        {kCmdShowAutoIndexer, false, "", {{"zu-finder", "/AutoIndex"}}},
        {kCmdShowAutoIndexer, true, "", {}},
        {kCmdWebsite, false, "", {{"xdg-open", "https://example.org/zu"}}},
        {kCmdReleaseHistory, false, "", {{"xdg-open", "https://example.org/zu/Releases_ZuFinder.html"}}},
        {kCmdContact,
         false,
         "",
         {{"xdg-open", "mailto:support@velbrosoft.com?subject=Zu-Finder%20Feedback&body=Feedback%20Team,"}}},
    };
    for (const Case& c : arrCases) {
        seams.arrStarts.clear();
        seams.arrBroadcasts.clear();
        seams.bListening = c.bListening;
        dlg.Commands().m_fnBrowseFolder = [&c](const std::string& sTitle) {
            EXPECT_EQ(sTitle, "Select path to reindex");
            return c.sFolder;
        };
        dlg.Commands().Dispatch(c.nId);
        EXPECT_EQ(seams.arrStarts, c.arrExpected) << "command " << c.nId << (c.bListening ? " listening" : "");
        if (c.bListening) {
            ASSERT_EQ(seams.arrBroadcasts.size(), 1u) << c.nId;
            EXPECT_EQ(seams.arrBroadcasts[0].first, c.nId == kCmdReindex ? wm_Reindex : wm_ShowAutoIndexer);
        }
    }
    const std::vector<std::string> arrTexts = MMessageBox::ScriptedTexts();
    ASSERT_EQ(arrTexts.size(), 1u);
    EXPECT_EQ(arrTexts[0], "the File Analyzer tool is not available in this build.");
    // An empty web-site address opens nothing.
    fx.m_settings.m_sWebPage.clear();
    seams.arrStarts.clear();
    dlg.Commands().Dispatch(kCmdWebsite);
    dlg.Commands().Dispatch(kCmdReleaseHistory);
    EXPECT_TRUE(seams.arrStarts.empty());
    // The rebuild asks first; no leaves everything as it was.
    MMessageBox::ClearScript();
    MMessageBox::SetNextAnswer(IDNO);
    dlg.Commands().Dispatch(kCmdResetIndex);
    EXPECT_FALSE(theApp.m_bRestartRebuild);
    EXPECT_TRUE(dlg.isVisible());
    MMessageBox::ClearScript();
    CAppRoles::Clear();
}

TEST(MainWndMenu, DataColouringSumsEachSubtreeOnce)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"a.txt", "alpha\n"}, {"sub/b.txt", "beta beta\n"}, {"sub/deeper/c.txt", "gamma\n"}}));
    CDlgMain& dlg = fx.Open(0);
    const CFolderStats* pStats = dlg.Commands().FolderStats(CFolderStats::kFileSize);
    ASSERT_NE(pStats, nullptr);
    EXPECT_TRUE(pStats->Empty());
    dlg.Commands().Dispatch(kCmdColorFileSize);
    EXPECT_EQ(fx.m_settings.m_nExpColorize, CFolderStats::kFileSize);
    // Every folder holds the sum of its subtree: 6 + 10 + 6 bytes.
    EXPECT_EQ(pStats->Get(fx.m_sDocs + "sub/deeper/"), 6);
    EXPECT_EQ(pStats->Get(fx.m_sDocs + "sub/"), 16);
    EXPECT_EQ(pStats->Get(fx.m_sDocs), 22);
    EXPECT_EQ(pStats->Get("/"), 22);
    EXPECT_EQ(pStats->Largest(), 22);
    EXPECT_EQ(pStats->Get(fx.m_sDocs + "su"), 0);
    // Chosen again: off, the sums kept for the next time.
    dlg.Commands().Dispatch(kCmdColorFileSize);
    EXPECT_EQ(fx.m_settings.m_nExpColorize, 0);
    EXPECT_FALSE(pStats->Empty());
    EXPECT_EQ(CFolderStats::ParentFolder("/a/b/"), "/a/");
    EXPECT_EQ(CFolderStats::ParentFolder("/"), "");
}

TEST(MainWndMenu, FavoritesAddAndRemove)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"a.txt", "alpha\n"}, {"sub/b.txt", "beta\n"}}));
    fx.m_settings.m_PathMgr.Reload(&fx.m_db);
    CDlgMain& dlg = fx.Open(0);
    Seams seams;
    seams.Attach(dlg);
    CFileTreeCtrl* pTree = dlg.findChild<CFileTreeCtrl*>();
    ASSERT_NE(pTree, nullptr);
    ASSERT_TRUE(pTree->SelectLocalFolderFile(fx.m_sDocs));
    ASSERT_TRUE(zu::test::WaitFor([&] { return pTree->GetSelectedPath() == fx.m_sDocs; }));
    // A folder of the index that is no favourite yet: added at once, no menu.
    dlg.SendMessage(WMU_HEADER_MENU, kMenuFavorites, 0);
    EXPECT_EQ(seams.nTracks, 0);
    MRegStringArray stored("Zu-Finder", "Explore", "Favorites");
    ASSERT_TRUE(stored.Load());
    EXPECT_EQ(stored.Items(), (std::vector<std::string>{fx.m_sDocs}));
    // A folder outside the index asks whether to include it; no still makes it a favourite.
    const std::string sOut = zu::test::TempHome().Path(); // a fresh folder, not indexed
    fs::create_directories(sOut);
    ASSERT_TRUE(pTree->SelectLocalFolderFile(sOut));
    ASSERT_TRUE(
        zu::test::WaitFor([&] { return !pTree->GetSelectedPath().empty() && pTree->GetSelectedPath() != fx.m_sDocs; }));
    const std::string sOutSel = pTree->GetSelectedPath();
    MMessageBox::ClearScript();
    MMessageBox::SetNextAnswer(IDNO);
    dlg.SendMessage(WMU_HEADER_MENU, kMenuFavorites, 0);
    ASSERT_EQ(MMessageBox::ScriptedTexts().size(), 1u);
    EXPECT_NE(MMessageBox::ScriptedTexts()[0].find("is not included in your search index"), std::string::npos);
    EXPECT_TRUE(seams.arrStarts.empty()); // nothing re-indexed
    MMessageBox::ClearScript();
    stored.Load();
    ASSERT_EQ(stored.GetCount(), 2);
    // A favourite selected: the menu lists the favourites and offers to remove it.
    seams.nAnswer = kCmdUnfavorite;
    dlg.SendMessage(WMU_HEADER_MENU, kMenuFavorites, 0);
    EXPECT_EQ(seams.nKindShown, kMenuFavorites);
    EXPECT_EQ(seams.arrShown, (std::vector<std::string>{"Favorites", fx.m_sDocs, sOutSel, "==> Unfavorite " + sOutSel,
                                                        "==> Unfavorite All"}));
    stored.Load();
    EXPECT_EQ(stored.Items(), (std::vector<std::string>{fx.m_sDocs}));
    // A favourite chosen from the menu is navigated to; Unfavorite All empties the list.
    dlg.Commands().Dispatch(kCmdFavoriteFirst);
    ASSERT_TRUE(zu::test::WaitFor([&] { return pTree->GetSelectedPath() == fx.m_sDocs; }));
    dlg.Commands().Dispatch(kCmdFavoriteFirst + 5); // beyond the list: nothing
    dlg.Commands().Dispatch(kCmdUnfavoriteAll);
    stored.Load();
    EXPECT_EQ(stored.GetCount(), 0);

    // Yes to the question adds the folder to the index paths with its trailing '/', writes the paths'
    // export file, tells the other processes and re-indexes the folder.
    const std::string sMusic = zu::test::TempHome().Path() + "/Music Box";
    fs::create_directories(sMusic);
    ASSERT_TRUE(pTree->SelectLocalFolderFile(sMusic));
    ASSERT_TRUE(zu::test::WaitFor([&] { return pTree->GetSelectedPath().find("Music Box") != std::string::npos; }));
    const std::string sFolder = zu::WithSlash(pTree->GetSelectedPath());
    MMessageBox::ClearScript();
    MMessageBox::SetNextAnswer(IDYES);
    dlg.SendMessage(WMU_HEADER_MENU, kMenuFavorites, 0);
    MMessageBox::ClearScript();
    int nInclude = -1;
    EXPECT_TRUE(fx.m_db.QueryOneInt_s("SELECT IncludeFiles FROM SettingPath WHERE IdxPath=?1", sFolder, nInclude));
    EXPECT_EQ(nInclude, 1);
    EXPECT_NE(fx.m_settings.m_PathMgr.DetermineOp(sFolder), CPathMgr::kOpNotIndexed);
    std::ifstream in(fx.m_db.ExpFile_BuildPath("SettingPath2.cus"));
    const std::string sExport((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(sExport.find(sFolder), std::string::npos) << sExport;
    ASSERT_FALSE(seams.arrBroadcasts.empty());
    EXPECT_EQ(seams.arrBroadcasts.back().first, wm_PathsChange);
    ASSERT_FALSE(seams.arrStarts.empty());
    EXPECT_NE(seams.arrStarts.back().back().find(sFolder), std::string::npos) << seams.arrStarts.back().back();
    ASSERT_TRUE(stored.Load());
    EXPECT_EQ(stored.Items(), (std::vector<std::string>{sFolder}));
}

TEST(MainWndMenu, FavoritesMapMarksResultsAndItsButtonsChooseTheFolder)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"a.txt", "alpha\n"}, {"sub/b.txt", "alpha\n"}, {"subway/c.txt", "alpha\n"}}));
    const std::string sGone = std::string(std::getenv("ZUFINDER_HOME")) + "/gone/"; // never made
    MRegStringArray stored("Zu-Finder", "Explore", "Favorites");
    ASSERT_TRUE(stored.AddElement(fx.m_sDocs + "sub/"));
    ASSERT_TRUE(stored.AddElement(sGone));
    CDlgMain& dlg = fx.Open(2);
    auto* pHeader = dlg.findChild<CDlgHeaderFavs*>();
    ASSERT_NE(pHeader, nullptr);
    ASSERT_NE(pHeader->FavoriteButton(1), nullptr);
    EXPECT_EQ(pHeader->FavoriteButton(0)->text().toStdString(), "sub");
    EXPECT_EQ(pHeader->FavoriteButton(1)->toolTip().toStdString(), sGone);
    // The rows inside a favourite carry the star in their folder cell; "subway" is another folder.
    auto starred = [&](MListCtrlFiles* pList) {
        std::vector<std::string> arr;
        for (int i = 0; i < pList->GetItemCount(); ++i) {
            EXPECT_TRUE(pList->model()->data(pList->model()->index(i, 0), Qt::DecorationRole).isNull());
            if (!pList->model()->data(pList->model()->index(i, 4), Qt::DecorationRole).isNull()) {
                arr.push_back(pList->GetItemText(i, 4));
            }
        }
        return arr;
    };
    ASSERT_TRUE(fx.Search("alpha"));
    MListCtrlFiles* pList = dlg.ResultsList();
    ASSERT_EQ(pList->GetItemCount(), 3);
    EXPECT_EQ(starred(pList), (std::vector<std::string>{fx.m_sDocs + "sub/"}));
    // Advanced mode: pressing a favourite makes it the path filter, releasing it empties the filter.
    MRegComboStack* pPath = dlg.Filters()->PathCombo();
    pHeader->FavoriteButton(0)->click();
    ASSERT_TRUE(zu::test::WaitFor([&] { return pPath->GetText() == fx.m_sDocs + "sub/"; }));
    EXPECT_TRUE(pHeader->FavoriteButton(0)->IsPressed());
    EXPECT_EQ(pHeader->GetSelectedFolder(), fx.m_sDocs + "sub/");
    pHeader->FavoriteButton(0)->click();
    ASSERT_TRUE(zu::test::WaitFor([&] { return pPath->GetText().empty(); }));
    EXPECT_EQ(pHeader->GetSelectedFolder(), "");
    // Simple mode: pressing it searches again, in that folder only.
    dlg.SetModeByNumber(1);
    pHeader->FavoriteButton(0)->click();
    ASSERT_TRUE(zu::test::WaitFor([&] { return pList->GetItemCount() == 1 && !dlg.IsSearchRunning(); }));
    EXPECT_EQ(pList->GetItemText(0, 4), fx.m_sDocs + "sub/");
    pHeader->FavoriteButton(0)->click();
    ASSERT_TRUE(zu::test::WaitFor([&] { return pList->GetItemCount() == 3 && !dlg.IsSearchRunning(); }));
    // A favourite whose folder is gone: the question; no keeps it, yes removes it, its button and its marks.
    MMessageBox::ClearScript();
    MMessageBox::SetNextAnswer(IDNO);
    pHeader->FavoriteButton(1)->click();
    ASSERT_TRUE(zu::test::WaitFor([&] { return MMessageBox::ScriptedTexts().size() == 1u; }));
    EXPECT_EQ(MMessageBox::ScriptedTexts()[0],
              "This Favorite folder does not exist:\r\n" + sGone + "\r\n\r\nWould you like to Unfavorite?");
    EXPECT_EQ(pHeader->Map().Count(), 2);
    EXPECT_EQ(pHeader->GetSelectedFolder(), "");
    MMessageBox::ClearScript();
    MMessageBox::SetNextAnswer(IDYES);
    pHeader->FavoriteButton(1)->click();
    ASSERT_TRUE(zu::test::WaitFor([&] { return pHeader->Map().Count() == 1; }));
    MMessageBox::ClearScript();
    stored.Load();
    EXPECT_EQ(stored.Items(), (std::vector<std::string>{fx.m_sDocs + "sub/"}));
    EXPECT_EQ(pHeader->FavoriteButton(1), nullptr);
    // Unfavorite All from the menu: no favourite, no star.
    dlg.Commands().Dispatch(kCmdUnfavoriteAll);
    EXPECT_EQ(pHeader->Map().Count(), 0);
    EXPECT_TRUE(starred(pList).empty());
}

TEST(MainWndMenu, ClearingTheHistoryAsksAndClears)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"a.txt", "alpha\n"}}));
    CDlgMain& dlg = fx.Open(2);
    ASSERT_TRUE(fx.Search("alpha"));
    ASSERT_FALSE(dlg.m_SearchHistory.Items().empty());
    MRegComboStack* pText = dlg.Filters()->TextCombo();
    ASSERT_FALSE(pText->History().empty());
    // A folder typed into the explore address field: its history shares the path field's store.
    MRegComboStack* pAddress = dlg.Explore()->Header()->m_pAddress;
    pAddress->AddNewItem(fx.m_sDocs, false);
    pAddress->SaveToReg();
    ASSERT_FALSE(pAddress->History().empty());
    for (int nAnswer : {IDNO, IDYES}) {
        MMessageBox::ClearScript();
        MMessageBox::SetNextAnswer(nAnswer);
        dlg.Commands().Dispatch(kCmdClearHistory);
        ASSERT_EQ(MMessageBox::ScriptedTexts(), (std::vector<std::string>{"Confirm clearing of search filters?"}));
        EXPECT_EQ(dlg.m_SearchHistory.Items().empty(), nAnswer == IDYES);
        EXPECT_EQ(pText->History().empty(), nAnswer == IDYES);
        EXPECT_EQ(pAddress->History().empty(), nAnswer == IDYES);
    }
    MMessageBox::ClearScript();
    // The address field saved again writes back no old folders.
    pAddress->SaveToReg();
    // Cleared on disk too: a new window finds no history.
    fx.Close();
    CDlgMain& again = fx.Open(2);
    EXPECT_TRUE(again.m_SearchHistory.Items().empty());
    EXPECT_TRUE(again.Filters()->TextCombo()->History().empty());
    EXPECT_TRUE(again.Filters()->PathCombo()->History().empty());
    EXPECT_TRUE(again.Explore()->Header()->m_pAddress->History().empty());
}

TEST(MainWndMenu, RowActionsTrashTotalsAndProperties)
{
    zu::test::TempHome home;
    ScopedDataHome data(home.Sub("xdg"));
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"one.txt", "alpha\n"}, {"two.txt", "alpha alpha\n"}}));
    Seams seams;
    CDlgMain& dlg = OpenWithIndexLock(fx, seams);
    ASSERT_TRUE(fx.Search("alpha"));
    MListCtrlFiles* pList = dlg.ResultsList();
    ASSERT_EQ(pList->GetItemCount(), 2);
    const int nOne = fx.RowNames()[0] == "one.txt" ? 0 : 1;
    pList->SelectRow(nOne);
    // Totals: one selected row is both the selected size and the selected average.
    const std::string sTotals = CRowActions::TotalsText(pList);
    EXPECT_NE(sTotals.find("Total Files, Count:        2\r\nTotal Files, Size:         18 B\r\n"), std::string::npos)
        << sTotals;
    EXPECT_NE(sTotals.find("Selected Files, Count:        1\r\nSelected Files, Size:         6 B\r\n"
                           "Selected Files, Average Size: 6 B\r\n"),
              std::string::npos)
        << sTotals;
    // The context menu of a row; Open starts xdg-open on the file.
    seams.nAnswer = CRowActions::kCmdOpen;
    dlg.SendMessage(WMU_LIST_NOTIFY, kListActionContextMenu, 0);
    EXPECT_EQ(seams.arrShown,
              (std::vector<std::string>{"Open", "Open Containing Folder", "Properties", "-", "File Tail",
                                        "Examine File Index", "-", "Move to Trash", "-", "Totals"}));
    EXPECT_EQ(seams.arrStarts, (std::vector<Args>{{"xdg-open", fx.m_sDocs + "one.txt"}}));
    // Properties of the file, read from the file system.
    const auto arrProps = CDlgFileProperties::ReadProperties(fx.m_sDocs + "one.txt");
    ASSERT_GE(arrProps.size(), 4u);
    EXPECT_EQ(arrProps[0], (std::pair<std::string, std::string>{"Name", "one.txt"}));
    EXPECT_EQ(arrProps[3], (std::pair<std::string, std::string>{"Size", "6 bytes"}));
    EXPECT_EQ(CDlgFileProperties::ReadProperties(fx.m_sDocs + "none.txt")[0].first, "Error");
    // Delete: declined, nothing moves; accepted, the file is in the Trash and its row has gone.
    MMessageBox::ClearScript();
    MMessageBox::SetNextAnswer(IDNO);
    QTest::keyClick(pList, Qt::Key_Delete); // the list posts its notification
    ASSERT_TRUE(zu::test::WaitFor([] { return MMessageBox::ScriptedTexts().size() == 1; }));
    EXPECT_TRUE(fs::exists(fx.m_sDocs + "one.txt"));
    EXPECT_EQ(pList->GetItemCount(), 2);
    MMessageBox::SetNextAnswer(IDYES);
    QTest::keyClick(pList, Qt::Key_Delete);
    ASSERT_TRUE(zu::test::WaitFor([] { return MMessageBox::ScriptedTexts().size() == 2; }));
    const std::vector<std::string> arrTexts = MMessageBox::ScriptedTexts();
    ASSERT_EQ(arrTexts.size(), 2u);
    EXPECT_EQ(arrTexts[1], "Move \"" + fx.m_sDocs + "one.txt\" to the Trash?");
    MMessageBox::ClearScript();
    EXPECT_FALSE(fs::exists(fx.m_sDocs + "one.txt"));
    EXPECT_EQ(zu::test::ReadFile(home.Sub("xdg") + "/Trash/files/one.txt"), "alpha\n");
    EXPECT_TRUE(fs::exists(home.Sub("xdg") + "/Trash/info/one.txt.trashinfo"));
    EXPECT_EQ(fx.RowNames(), (std::vector<std::string>{"two.txt"}));
    EXPECT_EQ(dlg.RowActions().Recycled(), (std::vector<std::string>{fx.m_sDocs + "one.txt"}));
}

TEST(MainWndMenu, UpdateButtonFollowsTheStateFile)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"a.txt", "alpha\n"}}));
    CDlgMain& dlg = fx.Open(2);
    Seams seams;
    seams.Attach(dlg);
    CUpdateNotice& notice = dlg.UpdateNotice();
    FooButton* pButton = dlg.UpdateButton();
    const std::string sData = fx.m_settings.m_sDBPath;
    const std::string sInstaller = sData + "PendingUpdates/setup.run";
    struct Case
    {
        const char* pszState; // the state file ("" none)
        bool bInstaller;      // the installer file exists
        bool bShown;
    };
    const Case arrCases[] = {
        {"", false, false},
        {"Status=ready\r\nInstallerName=setup.run\r\n", false, false}, // ready, but no installer
        {"Status=ready\r\nInstallerName=setup.run\r\n", true, true},   // lower case, installer in PendingUpdates
        {"Status=Checking\r\n", true, false},                          // the updater's own state
        {"Status=ManualDownload\r\n", false, true},
    };
    for (const Case& c : arrCases) {
        std::error_code ec;
        fs::remove(sData + CUpdateState::kFileName, ec);
        fs::remove(sInstaller, ec);
        if (*c.pszState) {
            ASSERT_TRUE(zu::test::WriteFile(sData + CUpdateState::kFileName, c.pszState));
        }
        if (c.bInstaller) {
            ASSERT_TRUE(zu::test::WriteFile(sInstaller, "#!"));
        }
        notice.UpdateUpdateButton();
        EXPECT_EQ(pButton->isVisible(), c.bShown) << c.pszState << c.bInstaller;
        EXPECT_EQ(pButton->isEnabled(), c.bShown);
    }
    // Shown: five blink ticks, then steady.
    EXPECT_TRUE(notice.State().IsBlinking());
    for (int i = 0; i < 5; ++i) {
        notice.OnBlinkTick();
    }
    EXPECT_FALSE(notice.State().IsBlinking());
    EXPECT_EQ(notice.State().Look().crFace, CUpdateButtonState::kSteadyDark);
    // ManualDownload: a click opens the address of the state file.
    ASSERT_TRUE(zu::test::WriteFile(sData + CUpdateState::kFileName,
                                    "Status=ManualDownload\r\nFallbackUrl=https://example.org/get\r\n"));
    QTest::mouseClick(pButton, Qt::LeftButton);
    EXPECT_EQ(seams.arrStarts, (std::vector<Args>{{"xdg-open", "https://example.org/get"}}));
    // Ready with the installer gone by the click: the state becomes ManualDownload and the page opens.
    seams.arrStarts.clear();
    ASSERT_TRUE(zu::test::WriteFile(sData + CUpdateState::kFileName,
                                    "Status=Ready\r\nInstallerPath=" + sData + "gone.run\r\n"));
    notice.OnUpdateButton();
    CUpdateState st;
    ASSERT_TRUE(st.Read(sData));
    EXPECT_TRUE(st.IsManualDownload());
    EXPECT_EQ(st.m_sLastError, "Downloaded installer was not found when applying update");
    EXPECT_EQ(seams.arrStarts, (std::vector<Args>{{"xdg-open", CUpdateState::kDefaultFallbackUrl}}));
    // Ready with its installer: declining the question changes nothing and starts no poll.
    seams.arrStarts.clear();
    ASSERT_TRUE(zu::test::WriteFile(sInstaller, "#!"));
    ASSERT_TRUE(zu::test::WriteFile(sData + CUpdateState::kFileName,
                                    "Status=Ready\r\nRemoteVersion=26.5\r\nInstallerName=setup.run\r\n"));
    notice.UpdateUpdateButton();
    const int nPolls = notice.PollsLeft();
    MMessageBox::ClearScript();
    MMessageBox::SetNextAnswer(IDNO);
    notice.OnUpdateButton();
    EXPECT_EQ(MMessageBox::ScriptedTexts(), (std::vector<std::string>{"Apply Zu-Finder 26.5 and restart?"}));
    MMessageBox::ClearScript();
    EXPECT_TRUE(pButton->isVisible());
    EXPECT_EQ(notice.PollsLeft(), nPolls);
    EXPECT_TRUE(seams.arrStarts.empty());
    // Mini mode hides the button whatever the state.
    dlg.ToggleMiniMode();
    EXPECT_FALSE(pButton->isVisible());
    dlg.ToggleMiniMode();
    EXPECT_TRUE(pButton->isVisible());
    // No updater beside the program: Check For Updates says so and starts nothing.
    MMessageBox::SetNextAnswer(IDOK);
    dlg.Commands().Dispatch(kCmdCheckUpdates);
    ASSERT_EQ(MMessageBox::ScriptedTexts().size(), 1u);
    EXPECT_NE(MMessageBox::ScriptedTexts()[0].find("No updater is installed"), std::string::npos);
    EXPECT_TRUE(seams.arrStarts.empty());
    MMessageBox::ClearScript();
}

TEST(MainWndMenu, BusyLeavesDarkTitleButtonsAndTreeUsable)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"a.txt", "alpha\n"}}));
    for (bool bDark : {true, false}) {
        fx.m_settings.m_bDarkTheme = bDark;
        for (int nMode : {2, 0}) {
            CDlgMain& dlg = fx.Open(nMode);
            FooButton* pConfigure = dlg.findChild<FooButton*>("BtnConfigure");
            CFileTreeCtrl* pTree = dlg.findChild<CFileTreeCtrl*>();
            dlg.SetBusy(true, true, true);
            EXPECT_TRUE(dlg.IsBusy());
            // Light mode disables the title buttons and (in Explore) the tree; dark mode leaves them.
            EXPECT_EQ(pConfigure->isEnabled(), bDark) << bDark << nMode;
            if (nMode == 0) {
                EXPECT_EQ(pTree->isEnabled(), bDark) << bDark;
            }
            dlg.SetBusy(false, false, true);
            EXPECT_FALSE(dlg.IsBusy());
            EXPECT_TRUE(pConfigure->isEnabled());
            EXPECT_TRUE(pTree->isEnabled());
        }
    }
}

// A result whose file has gone: the context menu offers to remove the vanished files (every row of the
// list whose file is gone leaves the list and the index) and to re-index; a list of live files offers
// neither.
TEST(MainWndMenu, VanishedFilesAreOfferedForRemovalAndReindexFromTheResultsMenu)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"one.txt", "alpha\n"}, {"two.txt", "alpha\n"}, {"three.txt", "alpha\n"}}));
    Seams seams;
    CDlgMain& dlg = OpenWithIndexLock(fx, seams);
    ASSERT_TRUE(fx.Search("alpha"));
    MListCtrlFiles* pList = dlg.ResultsList();
    ASSERT_EQ(pList->GetItemCount(), 3);
    pList->SelectRow(0);
    dlg.SendMessage(WMU_LIST_NOTIFY, kListActionContextMenu, 0);
    EXPECT_EQ(seams.arrShown.back(), "Totals"); // nothing has vanished
    fs::remove(fx.m_sDocs + "one.txt");
    fs::remove(fx.m_sDocs + "two.txt");
    const auto arrNames = fx.RowNames();
    const int nOne = static_cast<int>(std::find(arrNames.begin(), arrNames.end(), "one.txt") - arrNames.begin());
    pList->SelectRow(nOne);
    seams.nAnswer = CRowActions::kCmdRemoveMissing;
    dlg.SendMessage(WMU_LIST_NOTIFY, kListActionContextMenu, 0);
    ASSERT_GE(seams.arrShown.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(seams.arrShown.end() - 3, seams.arrShown.end()),
              (std::vector<std::string>{"-", "Remove Missing Files From Index", "Reindex"}));
    EXPECT_EQ(fx.RowNames(), std::vector<std::string>{"three.txt"});
    EXPECT_EQ(fx.m_db.Query_FileID(fx.m_sDocs + "one.txt"), -1);
    EXPECT_EQ(fx.m_db.Query_FileID(fx.m_sDocs + "two.txt"), -1);
    EXPECT_GE(fx.m_db.Query_FileID(fx.m_sDocs + "three.txt"), 0);
    // Reindex starts the program's re-index of every index path.
    fs::remove(fx.m_sDocs + "three.txt");
    pList->SelectRow(0);
    seams.nAnswer = CRowActions::kCmdReindexAll;
    dlg.SendMessage(WMU_LIST_NOTIFY, kListActionContextMenu, 0);
    ASSERT_FALSE(seams.arrStarts.empty());
    EXPECT_EQ(seams.arrStarts.back()[0], "zu-finder");
    EXPECT_NE(seams.arrStarts.back()[1].find("Reindex"), std::string::npos) << seams.arrStarts.back()[1];
}

TEST(MainWndMenu, TrashFromTheExploreListRelistsTheFolder)
{
    zu::test::TempHome home;
    ScopedDataHome data(home.Sub("xdg"));
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"one.txt", "alpha\n"}, {"two.txt", "beta\n"}}));
    CDlgMain& dlg = fx.Open(0);
    dlg.m_fnAcquireIndexLock = [] { return true; };
    dlg.m_fnReleaseIndexLock = [] {};
    CExploreView* pExplore = dlg.Explore();
    pExplore->NavigateTo(fx.m_sDocs);
    MListCtrlFiles* pList = dlg.ExploreList();
    const auto RowOf = [pList](const std::string& sName) {
        for (int i = 0; i < pList->GetItemCount(); ++i) {
            if (pList->GetItemText(i, 0) == sName) {
                return i;
            }
        }
        return -1;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pExplore->IsLoading() && RowOf("one.txt") >= 0; }, 10000));
    pList->SelectRow(RowOf("one.txt"));
    MMessageBox::ClearScript();
    MMessageBox::SetNextAnswer(IDYES);
    QTest::keyClick(pList, Qt::Key_Delete);
    ASSERT_TRUE(zu::test::WaitFor([] { return MMessageBox::ScriptedTexts().size() == 1; }));
    MMessageBox::ClearScript();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pExplore->IsLoading() && RowOf("one.txt") < 0; }, 10000));
    EXPECT_GE(RowOf("two.txt"), 0);
    EXPECT_TRUE(fs::exists(home.Sub("xdg") + "/Trash/files/one.txt"));
    // The index no longer holds it either.
    EXPECT_LT(zu::test::IndexedFileID(fx.m_db, fx.m_sDocs, "one.txt"), 0);
}

TEST(MainWndMenu, HelpOpensThePageOfTheModeAndTheVersionLabelTheWebSite)
{
    std::vector<std::string> arrOpened;
    CZubrick2App::HelpOpener() = [&](const std::string& sPath, std::string&) {
        arrOpened.push_back(sPath.substr(sPath.rfind('/') + 1));
        return true;
    };
    struct Case
    {
        int nMode;
        const char* pszPage;
    };
    for (const Case& c : {Case{0, "zufinder-explore.html"}, Case{1, "zufinder-simple.html"},
                          Case{2, "zufinder-advanced.html"}, Case{3, "zufinder-home.html"}}) {
        MainWndFixture fx;
        ASSERT_TRUE(fx.BuildIndex({{"a.txt", "alpha\n"}}));
        CDlgMain& dlg = fx.Open(c.nMode);
        arrOpened.clear();
        QTest::mouseClick(dlg.findChild<FooButton*>("BtnHelp"), Qt::LeftButton);
        EXPECT_EQ(arrOpened, std::vector<std::string>{c.pszPage}) << "mode " << c.nMode;
        if (c.nMode != 3) {
            continue;
        }
        // How it works: the help without a topic.
        arrOpened.clear();
        dlg.Commands().Dispatch(kCmdHowItWorks);
        EXPECT_EQ(arrOpened, std::vector<std::string>{"index.html"});
        // The version label: the web site.
        Seams seams;
        seams.Attach(dlg);
        fx.m_settings.m_sWebPage = "https://example.org/zu";
        QWidget* pVersion = dlg.findChild<QWidget*>("VersionLabel");
        ASSERT_NE(pVersion, nullptr);
        QTest::mouseClick(pVersion, Qt::LeftButton);
        EXPECT_EQ(seams.arrStarts, (std::vector<Args>{{"xdg-open", "https://example.org/zu"}}));
    }
    CZubrick2App::HelpOpener() = [](const std::string& sPath, std::string& sError) {
        return CSpawn::StartDetached({sPath}, "xdg-open", &sError);
    };
}

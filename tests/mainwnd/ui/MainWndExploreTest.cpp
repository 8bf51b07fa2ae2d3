// Explore mode offscreen: a temporary tree listed through the window, the name filter after the typing
// pause and the clear button, the extension choice, drill-down into subfolders past a symbolic-link loop,
// a new folder clearing the filters and ending drill mode, the folder watch that reloads the listed
// folder once its debounce has passed on the window's clock and stops with the mode, the address field's
// path suggestions and its plain form, auto-expand, and the progress window of a listing past 1000
// entries with its Cancel.
#include "ui/MainWndFixture.h"

#include "kit/CDlgProgress.h"
#include "kit/CFileTreeCtrl.h"
#include "kit/FooButton.h"
#include "kit/KitTestUtil.h"
#include "kit/MComboBox.h"
#include "kit/MListCtrlFiles.h"
#include "kit/MMessageBox.h"
#include "kit/MRegComboStack.h"
#include "kit/MStatic.h"
#include "mainwnd/CMainTimers.h"
#include "mainwnd/CTitleMenuItems.h"
#include "mainwnd/ui/CAutoCompleter.h"
#include "mainwnd/ui/CDlgFooterExp.h"
#include "mainwnd/ui/CDlgHeaderExp.h"
#include "mainwnd/ui/CExploreView.h"
#include "mainwnd/ui/CMainCommands.h"
#include "support/CorpusFixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

using zu::test::MainWndFixture;
namespace fs = std::filesystem;

namespace {

struct ExploreFixture : MainWndFixture
{
    std::string m_sRoot;
    int64_t m_nNow = 1000000; // the window's clock
    int m_nListings = 0;
    std::string m_sOldHome = std::getenv("HOME") ? std::getenv("HOME") : "";

    // The tree's default folder is the home folder: the temporary one here, so that nothing else is read.
    ExploreFixture() { setenv("HOME", std::getenv("ZUFINDER_HOME"), 1); }
    ~ExploreFixture()
    {
        Close();
        setenv("HOME", m_sOldHome.c_str(), 1);
    }

    CExploreView& Open0(const std::map<std::string, std::string>& mapIndexed = {{"one.txt", "one"}})
    {
        m_sRoot = std::string(std::getenv("ZUFINDER_HOME")) + "/tree/";
        for (const char* psz : {"alpha.txt", "beta.md", "Report.PDF", "sub/inner.txt", "sub/deeper/deep.pdf"}) {
            fs::create_directories(fs::path(m_sRoot + psz).parent_path());
            std::ofstream(m_sRoot + psz) << psz;
        }
        // A loop back to sub/ (made once: a test that opens the window twice finds it there).
        std::error_code ec;
        if (!fs::is_symlink(m_sRoot + "sub/deeper/up", ec)) {
            fs::create_directory_symlink("..", m_sRoot + "sub/deeper/up");
        }
        EXPECT_TRUE(BuildIndex(mapIndexed));
        m_settings.m_bExpAutoRefresh = true;
        CDlgMain& dlg = Open(0);
        dlg.m_fnTick = [this] { return m_nNow; };
        QObject::connect(dlg.Explore(), &CExploreView::listingDone, [this] { ++m_nListings; });
        return *dlg.Explore();
    }
    // Waits (bounded) until a listing after the nAfter-th has ended.
    bool WaitListing(int nAfter, int nMaxMs = 10000)
    {
        return QTest::qWaitFor([&] { return m_nListings > nAfter && !m_pDlg->Explore()->IsLoading(); }, nMaxMs);
    }
    std::set<std::string> Rows() const
    {
        std::set<std::string> set;
        const MListCtrlFiles* pList = m_pDlg->ExploreList();
        for (int i = 0; i < pList->GetItemCount(); ++i) {
            const std::string sFolder = pList->GetItemText(i, 4);
            set.insert(sFolder.substr(m_sRoot.size()) + pList->GetItemText(i, 0));
        }
        return set;
    }
    // Lists a folder (or a file's folder) and waits (bounded) until that listing has ended; a listing
    // of the start folder that ends meanwhile does not count.
    bool ListFolder(const std::string& sPath, int nMaxMs = 10000)
    {
        const std::string sFolder = fs::is_directory(sPath) ? sPath : sPath.substr(0, sPath.rfind('/') + 1);
        const int n = m_nListings;
        m_pDlg->Explore()->NavigateTo(sPath);
        return QTest::qWaitFor(
            [&] {
                return m_nListings > n && !m_pDlg->Explore()->IsLoading() &&
                       m_pDlg->Explore()->ExploreFolder() == sFolder;
            },
            nMaxMs);
    }
};

} // namespace

TEST(MainWndExplore, ListsFiltersAndDrillsDown)
{
    ExploreFixture f;
    CExploreView& ex = f.Open0();
    ASSERT_TRUE(f.ListFolder(f.m_sRoot));
    EXPECT_EQ(ex.ExploreFolder(), f.m_sRoot);
    EXPECT_EQ(f.Rows(), (std::set<std::string>{"alpha.txt", "beta.md", "Report.PDF"}));
    EXPECT_EQ(f.Status(), "3 Files");
    EXPECT_EQ(ex.Header()->AddressText(), f.m_sRoot);
    EXPECT_EQ(ex.Footer()->LabelText(1), "3 files");

    // Typing reloads only once the typing has paused, by the window's clock.
    int n = f.m_nListings;
    QTest::keyClicks(ex.NameFilter(), "pdf");
    QApplication::processEvents();
    EXPECT_TRUE(f.m_pDlg->IsTimerSet(zu::mainwnd::kTimerExploreFilter));
    EXPECT_EQ(f.m_nListings, n);
    f.m_nNow += 10000;
    ASSERT_TRUE(f.WaitListing(n));
    EXPECT_EQ(f.Rows(), (std::set<std::string>{"Report.PDF"}));
    EXPECT_TRUE(ex.FiltersActive());

    n = f.m_nListings;
    QTest::mouseClick(ex.ClearButton(), Qt::LeftButton);
    ASSERT_TRUE(f.WaitListing(n));
    EXPECT_EQ(ex.NameFilter()->text(), "");
    EXPECT_EQ(f.Rows().size(), 3u);
    EXPECT_FALSE(ex.FiltersActive());

    // The extension choice offers what the folder holds.
    MComboBox* pExt = ex.ExtCombo();
    const int nPdf = pExt->findText(".pdf <1>");
    ASSERT_GT(nPdf, 0) << pExt->itemText(1).toStdString();
    n = f.m_nListings;
    pExt->setCurrentIndex(nPdf);
    ex.OnExtChosen();
    ASSERT_TRUE(f.WaitListing(n));
    EXPECT_EQ(f.Rows(), (std::set<std::string>{"Report.PDF"}));
    pExt->setCurrentIndex(0);

    // Drill Down lists the subtree; the link back up the tree ends.
    FooButton* pDrill = f.m_pDlg->findChild<FooButton*>("DrillDown");
    ASSERT_NE(pDrill, nullptr);
    n = f.m_nListings;
    pDrill->click();
    ASSERT_TRUE(f.WaitListing(n));
    EXPECT_EQ(f.Rows(),
              (std::set<std::string>{"alpha.txt", "beta.md", "Report.PDF", "sub/inner.txt", "sub/deeper/deep.pdf"}));
    EXPECT_TRUE(f.m_pDlg->ExploreList()->IsColVisible(4));

    // Another folder starts without filters and leaves drill mode.
    ex.PathFilter()->setText("deeper");
    ASSERT_TRUE(f.ListFolder(f.m_sRoot + "sub/"));
    EXPECT_EQ(ex.PathFilter()->text(), "");
    EXPECT_FALSE(pDrill->IsPressed());
    EXPECT_EQ(f.Rows(), (std::set<std::string>{"sub/inner.txt"}));

    // A file path lists its folder and selects the file.
    ASSERT_TRUE(f.ListFolder(f.m_sRoot + "beta.md"));
    const int nSel = f.m_pDlg->ExploreList()->GetFirstSelected();
    ASSERT_GE(nSel, 0);
    EXPECT_EQ(f.m_pDlg->ExploreList()->GetItemText(nSel, 0), "beta.md");
}

TEST(MainWndExplore, AChangeInTheListedFolderReloadsAfterTheDebounceAndTheWatchStopsWithTheMode)
{
    ExploreFixture f;
    CExploreView& ex = f.Open0();
    ASSERT_TRUE(f.ListFolder(f.m_sRoot));
    ASSERT_TRUE(ex.IsMonitoring());

    std::ofstream(f.m_sRoot + "new.txt") << "new";
    // The watch's message arms the debounce; nothing reloads before its deadline on the window's clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.m_pDlg->IsTimerSet(zu::mainwnd::kTimerFolderChange); }, 10000));
    const int n = f.m_nListings;
    f.m_nNow += zu::mainwnd::kFolderChangeMs - 1;
    ex.OnTimer(zu::mainwnd::kTimerFolderChange);
    QApplication::processEvents();
    EXPECT_EQ(f.m_nListings, n);
    EXPECT_FALSE(ex.IsLoading());
    EXPECT_TRUE(f.m_pDlg->IsTimerSet(zu::mainwnd::kTimerFolderChange));
    f.m_nNow += 1;
    ASSERT_TRUE(f.WaitListing(n)); // the timer's next tick is due
    EXPECT_TRUE(f.Rows().count("new.txt"));
    EXPECT_FALSE(f.m_pDlg->IsTimerSet(zu::mainwnd::kTimerFolderChange));

    // Another mode ends the watch.
    f.m_pDlg->SetModeAdvanced(true);
    EXPECT_FALSE(ex.IsMonitoring());
}

TEST(MainWndExplore, HeaderNavigatesTheTree)
{
    // Up: a folder loses its last component, a file its name; the root stays.
    struct Case
    {
        const char* pszPath;
        bool bFolder;
        const char* pszUp;
    };
    const Case arr[] = {
        {"/home/ann/docs/", true, "/home/ann/"},
        {"/home/ann/docs", true, "/home/ann/"},
        {"/home/ann/docs/a.txt", false, "/home/ann/docs/"},
        {"/home/", true, "/"},
        {"/", true, "/"},
    };
    for (const Case& c : arr) {
        EXPECT_EQ(CDlgHeaderExp::UpPath(c.pszPath, c.bFolder), c.pszUp) << c.pszPath;
    }

    ExploreFixture f;
    CExploreView& ex = f.Open0();
    ASSERT_TRUE(f.ListFolder(f.m_sRoot + "sub/deeper/"));
    CDlgHeaderExp* pHeader = ex.Header();
    int n = f.m_nListings;
    QTest::mouseClick(pHeader->m_pUp, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.m_nListings > n && !ex.IsLoading(); }, 10000));
    EXPECT_EQ(ex.ExploreFolder(), f.m_sRoot + "sub/");
    EXPECT_EQ(pHeader->AddressText(), f.m_sRoot + "sub/");

    n = f.m_nListings;
    QTest::mouseClick(pHeader->m_pBack, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.m_nListings > n && !ex.IsLoading(); }, 10000));
    EXPECT_EQ(ex.ExploreFolder(), f.m_sRoot + "sub/deeper/");

    // A path typed into the address field and Enter.
    n = f.m_nListings;
    pHeader->SetAddress(f.m_sRoot + "beta.md");
    QTest::keyClick(pHeader->m_pAddress->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.m_nListings > n && !ex.IsLoading() && ex.ExploreFolder() == f.m_sRoot; },
                                10000));
    const int nSel = f.m_pDlg->ExploreList()->GetFirstSelected();
    ASSERT_GE(nSel, 0);
    EXPECT_EQ(f.m_pDlg->ExploreList()->GetItemText(nSel, 0), "beta.md");

    // Escape inside the header closes nothing.
    QTest::keyClick(pHeader, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(f.m_pDlg->isVisible());
}

TEST(MainWndExplore, GoExploreSelectsTheSearchResultsFile)
{
    MainWndFixture f;
    std::string sOldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", std::getenv("ZUFINDER_HOME"), 1);
    ASSERT_TRUE(f.BuildIndex({{"one/first.txt", "zebra words"}, {"one/second.txt", "other words"}}));
    CDlgMain& dlg = f.Open(2);
    ASSERT_TRUE(f.Search("zebra"));
    ASSERT_EQ(f.RowNames(), (std::vector<std::string>{"first.txt"}));
    dlg.ResultsList()->SelectRow(0);
    FooButton* pGo = dlg.findChild<FooButton*>("GoExplore");
    ASSERT_NE(pGo, nullptr);
    pGo->click();
    CExploreView* pEx = dlg.Explore();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dlg.m_nWindowMode == 0 && !pEx->IsLoading() && pEx->ExploreFolder() == f.m_sDocs + "one/"; },
        10000));
    const int nSel = dlg.ExploreList()->GetFirstSelected();
    ASSERT_GE(nSel, 0);
    EXPECT_EQ(dlg.ExploreList()->GetItemText(nSel, 0), "first.txt");
    f.Close();
    setenv("HOME", sOldHome.c_str(), 1);
}

TEST(MainWndExplore, AHiddenFolderIsListedOnceHiddenFoldersAreShown)
{
    ExploreFixture f;
    CExploreView& ex = f.Open0();
    const std::string sHidden = f.m_sRoot + ".hidden/";
    fs::create_directories(sHidden);
    std::ofstream(sHidden + "secret.txt") << "x";
    ASSERT_TRUE(f.ListFolder(f.m_sRoot));

    MMessageBox::ClearScript();
    MMessageBox::SetNextAnswer(IDNO);
    ex.NavigateTo(sHidden);
    QApplication::processEvents();
    ASSERT_EQ(MMessageBox::ScriptedTexts().size(), 1u);
    EXPECT_NE(MMessageBox::ScriptedTexts()[0].find("would you like to show Hidden folders?"), std::string::npos);
    EXPECT_FALSE(f.m_settings.m_bExpShowHid);
    EXPECT_EQ(ex.ExploreFolder(), f.m_sRoot);

    MMessageBox::SetNextAnswer(1); // yes
    ASSERT_TRUE(f.ListFolder(sHidden));
    EXPECT_TRUE(f.m_settings.m_bExpShowHid);
    EXPECT_EQ(f.Rows(), (std::set<std::string>{".hidden/secret.txt"}));
    MMessageBox::ClearScript();
}

TEST(MainWndExplore, TheAddressFieldSuggestsPathsOnlyWhileItIsTheCombo)
{
    // With ExpUseCombo on, typing into the address combo suggests indexed folders once the typing pauses;
    // off, the address is a plain edit that suggests nothing. Enter navigates from either field.
    std::function<int64_t()> fnOldTick = MRegComboStack::TickSource();
    int64_t nKeyNow = 1000000;
    MRegComboStack::TickSource() = [&nKeyNow] { return nKeyNow; };
    for (const bool bCombo : {true, false}) {
        SCOPED_TRACE(bCombo ? "combo" : "plain edit");
        ExploreFixture f;
        f.m_settings.m_bExpUseCombo = bCombo;
        f.m_settings.m_nAutoSpeed = 2;
        CExploreView& ex = f.Open0({{"Projects/plan.txt", "plan"}, {"Projects Old/plan.txt", "plan"}});
        ASSERT_TRUE(f.ListFolder(f.m_sRoot));
        CDlgHeaderExp* pHeader = ex.Header();
        MRegComboStack* pCombo = pHeader->m_pAddress;
        EXPECT_EQ(pCombo->isVisible(), bCombo);
        EXPECT_EQ(pHeader->m_pAddressEdit->isVisible(), !bCombo);
        EXPECT_EQ(pHeader->AddressText(), f.m_sRoot);

        QLineEdit* pField = bCombo ? pCombo->lineEdit() : pHeader->m_pAddressEdit;
        pField->setFocus();
        pField->selectAll();
        QTest::keyClicks(pField, QString::fromStdString(f.m_sDocs + "proj"));
        QApplication::processEvents();
        nKeyNow += 1000; // idle past the typing-speed threshold
        f.m_pDlg->HandleTimer(zu::mainwnd::kTimerKeyPoll);
        ASSERT_TRUE(zu::test::WaitFor([&] { return f.m_pDlg->AutoCompleter()->Pending() == 0; }, 20000));
        if (bCombo) {
            ASSERT_TRUE(zu::test::WaitFor([&] { return pCombo->IsSuggestionShown(); }));
            EXPECT_EQ(pCombo->Suggestions(),
                      (std::vector<std::string>{f.m_sDocs + "Projects Old/", f.m_sDocs + "Projects/"}));
            pCombo->ChooseSuggestion(1);
            EXPECT_EQ(pHeader->AddressText(), f.m_sDocs + "Projects/");
        } else {
            EXPECT_FALSE(pCombo->IsSuggestionShown());
            EXPECT_EQ(f.m_pDlg->AutoCompleter()->m_sLastPathText, "");
            pHeader->m_pAddressEdit->setText(QString::fromStdString(f.m_sDocs + "Projects/"));
        }
        const int n = f.m_nListings;
        QTest::keyClick(pField, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return f.m_nListings > n && !ex.IsLoading() && ex.ExploreFolder() == f.m_sDocs + "Projects/"; },
            10000));
        EXPECT_EQ(f.Rows().size(), 1u);
        EXPECT_FALSE(pCombo->IsSuggestionShown());

        // The explore options switch the field; the address moves across.
        f.m_pDlg->Commands().Dispatch(zu::mainwnd::kCmdExpUseCombo);
        EXPECT_EQ(f.m_settings.m_bExpUseCombo, !bCombo);
        EXPECT_EQ(pCombo->isVisible(), !bCombo);
        EXPECT_EQ(pHeader->m_pAddressEdit->isVisible(), bCombo);
        EXPECT_EQ(pHeader->AddressText(), f.m_sDocs + "Projects/");
    }
    MRegComboStack::TickSource() = fnOldTick;
}

TEST(MainWndExplore, AutoExpandShowsTheSelectedFoldersSubfolders)
{
    // On (the default) a folder chosen in the tree opens to show its subfolders; off, only the way to
    // it opens. The explore options switch it.
    ExploreFixture f;
    CExploreView& ex = f.Open0();
    CFileTreeCtrl* pTree = ex.Tree();
    EXPECT_TRUE(pTree->AutoExpand());
    ASSERT_TRUE(f.ListFolder(f.m_sRoot + "sub/"));
    EXPECT_TRUE(pTree->IsExpanded(f.m_sRoot + "sub/"));
    EXPECT_TRUE(pTree->IsExpanded(f.m_sRoot));

    f.m_pDlg->Commands().Dispatch(zu::mainwnd::kCmdExpAutoExpand);
    EXPECT_FALSE(f.m_settings.m_bExpAutoExpand);
    EXPECT_FALSE(pTree->AutoExpand());
    pTree->collapseAll();
    ASSERT_TRUE(f.ListFolder(f.m_sRoot + "sub/deeper/"));
    EXPECT_FALSE(pTree->IsExpanded(f.m_sRoot + "sub/deeper/"));
    EXPECT_TRUE(pTree->IsExpanded(f.m_sRoot + "sub/"));

    f.m_pDlg->Commands().Dispatch(zu::mainwnd::kCmdExpAutoExpand);
    EXPECT_TRUE(pTree->AutoExpand());
}

TEST(MainWndExplore, AListingPastAThousandEntriesShowsItsProgressAndCancelKeepsTheRowsRead)
{
    // The listing is held at its last entry (on its worker) while the progress check runs. "." and ".."
    // count as entries: 998 files make 1000 entries and list without a window; 999 files make 1001.
    struct Case
    {
        int nFiles;
        bool bWindow;
    };
    constexpr int kMaxMs = 30000; // a thousand files under the sanitizers on a busy machine
    for (const Case c : {Case{998, false}, Case{999, true}}) {
        SCOPED_TRACE(c.nFiles);
        std::mutex mx;
        std::condition_variable cv;
        bool bHeld = false, bRelease = false;
        auto release = [&] {
            const std::lock_guard<std::mutex> lock(mx);
            bRelease = true;
            cv.notify_all();
        };
        ExploreFixture f; // after the hold's state: its end waits for the listing's worker
        // The files are there before the window opens: made later, the auto refresh could list the root
        // again after the navigation below (on a loaded machine), and the big folder's listing would
        // never be held.
        const std::string sBig = std::string(std::getenv("ZUFINDER_HOME")) + "/tree/big/";
        fs::create_directories(sBig);
        for (int i = 0; i < c.nFiles; ++i) {
            std::ofstream(sBig + "f" + std::to_string(i) + ".txt") << i;
        }
        CExploreView& ex = f.Open0();
        ASSERT_TRUE(f.ListFolder(f.m_sRoot, kMaxMs));
        const int64_t nLast = c.nFiles + 2;
        ex.fnListEntry = [&](int64_t nEntries) {
            if (nEntries != nLast) {
                return;
            }
            std::unique_lock<std::mutex> lock(mx);
            bHeld = true;
            cv.notify_all();
            cv.wait_for(lock, std::chrono::seconds(60), [&] { return bRelease; });
        };
        const int n = f.m_nListings;
        ex.NavigateTo(sBig);
        const bool bHeldInTime = QTest::qWaitFor(
            [&] {
                const std::lock_guard<std::mutex> lock(mx);
                return bHeld;
            },
            kMaxMs);
        if (!bHeldInTime) {
            release();
            FAIL() << "the listing never reached its last entry";
        }
        ex.UpdateProgress();
        EXPECT_EQ(ex.Progress() != nullptr, c.bWindow);
        if (c.bWindow && ex.Progress()) {
            EXPECT_EQ(ex.Progress()->LineText(2), "Zu-Finder 26.0 - List " + sBig + "...");
            ASSERT_NE(ex.Progress()->Window(), nullptr);
            auto* pCancel = ex.Progress()->Window()->findChild<QAbstractButton*>("btnCancel");
            ASSERT_NE(pCancel, nullptr);
            pCancel->click();
            ex.UpdateProgress();
            // Cancelled while the worker still holds its last entry: the rows read so far stay.
            EXPECT_FALSE(ex.IsLoading());
            EXPECT_EQ(ex.Progress(), nullptr);
            EXPECT_TRUE(ex.LastSummary().bCancelled);
            const std::size_t nRows = f.Rows().size();
            EXPECT_GE(nRows, static_cast<std::size_t>(c.nFiles - 1));
            EXPECT_EQ(f.Status(), std::to_string(nRows) + " Files");
            release();
        } else {
            release();
            ASSERT_TRUE(f.WaitListing(n, kMaxMs));
            EXPECT_EQ(ex.Progress(), nullptr);
            EXPECT_EQ(f.Rows().size(), static_cast<std::size_t>(c.nFiles));
            EXPECT_FALSE(ex.LastSummary().bCancelled);
        }
        ex.fnListEntry = {};
    }
}

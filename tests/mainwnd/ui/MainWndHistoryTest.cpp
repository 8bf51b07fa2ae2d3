// The history screens offscreen over a history file that the test writes: the Home list (rows, welcome
// texts, the "x" that follows the mouse and removes a search from the file, a click that runs a search,
// the list modes with the diagnostics on) and the Recent Searches dialog (filter, favourite, delete,
// clear, OK), also reached through the Load button.
#include "ui/MainWndFixture.h"

#include "base/text/ZuText.h"
#include "kit/CListCtrlEx.h"
#include "kit/FooButton.h"
#include "kit/MRegComboStack.h"
#include "kit/MStatic.h"
#include "mainwnd/CSearchHistory.h"
#include "mainwnd/ui/CDlgFilters.h"
#include "mainwnd/ui/CDlgSearchHistory.h"
#include "mainwnd/ui/CHistoryHome.h"
#include "platform/ZuPaths.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

using zu::test::MainWndFixture;

namespace {

// Writes SearchHistory.dat with these search texts, the first the oldest (one minute apart).
void WriteHistory(const std::vector<std::string>& arrTexts)
{
    CSearchHistory store;
    std::filesystem::create_directories(zu::DataFolder());
    store.SetFolder(zu::DataFolder());
    std::time_t t = std::time(nullptr) - static_cast<std::time_t>(arrTexts.size()) * 60;
    store.fnNow = [&t] { return t; };
    for (const std::string& s : arrTexts) {
        CSearchHistoryItem item;
        item.sText = s;
        item.nResultCount = 3;
        store.AddOrUpdate(item);
        t += 60;
    }
}

int StoredCount()
{
    CSearchHistory store;
    store.SetFolder(zu::DataFolder());
    store.Load();
    return static_cast<int>(store.Items().size());
}

} // namespace

TEST(MainWndHistory, HomeListShowsRemovesAndRunsSavedSearches)
{
    MainWndFixture f;
    ASSERT_TRUE(f.BuildIndex({{"alpha.txt", "alpha budget"}, {"beta.txt", "beta budget"}}));
    WriteHistory({"alpha", "beta budget", "gamma"});
    CDlgMain& dlg = f.Open(3);
    CHistoryHome* pHome = dlg.Filters()->Home();
    ASSERT_NE(pHome, nullptr);
    dlg.Filters()->RefreshHistoryHome("");
    EXPECT_EQ(pHome->VisibleRows(), 3);
    EXPECT_TRUE(pHome->HeadingShown());
    EXPECT_FALSE(pHome->WelcomeShown());
    EXPECT_FALSE(pHome->ModeButton(1)->isVisibleTo(pHome)); // diagnostics off: no list modes
    std::set<std::string> setTexts;
    for (int i = 0; i < 3; ++i) {
        setTexts.insert(pHome->RowText(i));
        EXPECT_EQ(pHome->RowRight(i), ""); // the adaptive list has no right-hand text
    }
    EXPECT_EQ(setTexts.size(), 3u);

    // The "x" follows the row under the mouse and stays while the mouse moves onto it.
    pHome->OnButtonEnter(1);
    EXPECT_EQ(pHome->HoveredRow(), 1);
    ASSERT_TRUE(pHome->RemoveButton()->isVisibleTo(pHome));
    EXPECT_EQ(pHome->RemoveButton()->geometry().left(), pHome->RowButton(1)->geometry().right() + 1);
    pHome->OnButtonLeave(pHome->RemoveButton()->geometry().center());
    EXPECT_TRUE(pHome->RemoveButton()->isVisibleTo(pHome));
    pHome->OnButtonLeave(QPoint(-50, -50));
    EXPECT_FALSE(pHome->RemoveButton()->isVisibleTo(pHome));
    EXPECT_EQ(pHome->HoveredRow(), -1);

    // Removing writes the file (on the history's writer thread).
    pHome->OnButtonEnter(1);
    const std::string sRemoved = pHome->RowText(1);
    pHome->OnRemoveClicked();
    EXPECT_EQ(pHome->VisibleRows(), 2);
    ASSERT_TRUE(dlg.m_SearchHistory.WaitForSaves(std::chrono::seconds(10)));
    EXPECT_EQ(StoredCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(pHome->RowText(i), sRemoved);
    }

    // Typed text that matches nothing.
    dlg.Filters()->RefreshHistoryHome("zebra");
    EXPECT_EQ(pHome->VisibleRows(), 0);
    EXPECT_TRUE(pHome->WelcomeShown());
    EXPECT_EQ(pHome->WelcomeText(), "No matching searches. Press Enter to search.");
    EXPECT_TRUE(pHome->HeadingShown());

    // With the diagnostics on, Recent lists by last use with its right-hand text.
    f.m_settings.m_nShowSearchDiag = 1;
    pHome->SetMode(1);
    dlg.Filters()->RefreshHistoryHome("");
    EXPECT_TRUE(pHome->ModeButton(1)->isVisibleTo(pHome));
    ASSERT_EQ(pHome->VisibleRows(), 2);
    EXPECT_EQ(pHome->RowRight(0).rfind("(LastUse: ", 0), 0u) << pHome->RowRight(0);

    // A click runs the search in the main window.
    // (Both texts left are plain word searches that find files: "gamma" finds none, and one was removed.)
    int nRun = -1;
    for (int i = 0; i < 2; ++i) {
        if (pHome->RowText(i).find("gamma") == std::string::npos) {
            nRun = i;
        }
    }
    ASSERT_GE(nRun, 0);
    const std::string sRun = pHome->RowText(nRun);
    QTest::mouseClick(pHome->RowButton(nRun), Qt::LeftButton);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(dlg.m_nWindowMode, 1);
    EXPECT_NE(sRun.find(dlg.Filters()->TextCombo()->GetText()), std::string::npos);
    EXPECT_FALSE(f.RowNames().empty());
}

TEST(MainWndHistory, EmptyHistoryWelcomes)
{
    MainWndFixture f;
    ASSERT_TRUE(f.BuildIndex({{"a.txt", "a"}}));
    CDlgMain& dlg = f.Open(3);
    dlg.Filters()->RefreshHistoryHome("");
    CHistoryHome* pHome = dlg.Filters()->Home();
    EXPECT_EQ(pHome->VisibleRows(), 0);
    EXPECT_EQ(pHome->WelcomeText(), "Welcome to ZuFinder :-)");
    EXPECT_FALSE(pHome->HeadingShown());
}

TEST(MainWndHistory, HomeTitleStandsCentredAboveThePillInHomeModeOnly)
{
    MainWndFixture f;
    ASSERT_TRUE(f.BuildIndex({{"a.txt", "a"}}));
    CDlgMain& dlg = f.Open(3);
    MStatic* pTitle = dlg.Filters()->HomeTitle();
    MRegComboStack* pPill = dlg.Filters()->TextCombo();
    ASSERT_NE(pTitle, nullptr);
    for (int nMode : {3, 1, 2, 3}) {
        dlg.SetModeByNumber(nMode);
        QApplication::processEvents();
        ASSERT_EQ(pTitle->isVisible(), nMode == 3) << nMode;
        if (nMode != 3) {
            continue;
        }
        EXPECT_EQ(pTitle->GetText(), "Zu-Finder");
        EXPECT_GT(pTitle->font().pointSizeF(), pPill->font().pointSizeF() * 2);
        const QRect rcTitle(pTitle->mapTo(&dlg, QPoint(0, 0)), pTitle->size());
        const QRect rcPill(pPill->mapTo(&dlg, QPoint(0, 0)), pPill->size());
        EXPECT_GE(rcPill.top() - rcTitle.bottom(), 18);
        // The text is centred over the pill (the label may be wider than its text).
        EXPECT_LE(std::abs(rcTitle.center().x() - rcPill.center().x()), 2);
    }
}

TEST(MainWndHistory, RecentSearchesDialog)
{
    WriteHistory({"pdf logs", "kernel logs", "PDF manuals LOGS", "recipes"});
    CSearchHistory store;
    store.SetFolder(zu::DataFolder());
    ASSERT_TRUE(store.Load());
    CDlgSearchHistory dlg(&store, true);
    dlg.Create();
    dlg.show();
    CListCtrlEx* pList = dlg.List();
    ASSERT_EQ(pList->GetItemCount(), 4);
    EXPECT_EQ(pList->GetItemText(0, 2), store.Items()[3]->Describe()); // the newest use first
    EXPECT_EQ(pList->GetItemText(0, 3), "3");
    EXPECT_EQ(pList->GetFirstSelected(), 0);

    // The filter follows the typing: both words, any letter case.
    QTest::keyClicks(dlg.FilterEdit(), "pdf LOGS");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pList->GetItemCount() == 2; }, 5000));
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(zu::LowerText(pList->GetItemText(i, 2)).find("pdf"), std::string::npos);
    }

    // Favourite: marked in the list and in the file.
    dlg.SelectRow(1);
    const int nFavId = dlg.GetSelectedId();
    dlg.OnFavorite();
    EXPECT_EQ(dlg.GetSelectedId(), nFavId);
    EXPECT_EQ(pList->GetItemText(pList->GetFirstSelected(), 1), "Favorite");
    {
        CSearchHistory reread;
        reread.SetFolder(zu::DataFolder());
        ASSERT_TRUE(reread.Load());
        ASSERT_NE(reread.Find(nFavId), nullptr);
        EXPECT_TRUE(reread.Find(nFavId)->bFavorite);
    }

    // Deleting the last row selects the new last row; the file follows.
    dlg.FilterEdit()->clear();
    dlg.FillList();
    dlg.SelectRow(3);
    dlg.OnDelete();
    EXPECT_EQ(pList->GetItemCount(), 3);
    EXPECT_EQ(pList->GetFirstSelected(), 2);
    EXPECT_EQ(StoredCount(), 3);

    // OK without a selection in a non-empty list does nothing.
    pList->clearSelection();
    dlg.OnOK();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.ChosenId(), -1);

    // Clear empties the store and the file; OK on the empty list closes with nothing chosen.
    dlg.OnClear();
    EXPECT_EQ(pList->GetItemCount(), 0);
    EXPECT_EQ(pList->EmptyMessage(), "No search history yet");
    EXPECT_EQ(StoredCount(), 0);
    dlg.OnOK();
    EXPECT_EQ(dlg.ChosenId(), -1);
}

TEST(MainWndHistory, LoadRunsTheSearchChosenInTheDialog)
{
    MainWndFixture f;
    ASSERT_TRUE(f.BuildIndex({{"alpha.txt", "alpha budget"}, {"beta.txt", "beta"}}));
    WriteHistory({"beta", "alpha"});
    CDlgMain& dlg = f.Open(2);
    FooButton* pLoad = dlg.findChild<FooButton*>("Load");
    ASSERT_NE(pLoad, nullptr);
    ASSERT_TRUE(pLoad->isEnabled());
    bool bSeen = false;
    QTimer::singleShot(0, [&] {
        auto* pDlg = qobject_cast<CDlgSearchHistory*>(QApplication::activeModalWidget());
        if (!pDlg) {
            return;
        }
        bSeen = true;
        // Row 0 is the newest use: "alpha".
        pDlg->SelectRow(0);
        pDlg->OnOK();
    });
    dlg.Filters()->OnLoadHistory();
    EXPECT_TRUE(bSeen);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(dlg.Filters()->TextCombo()->GetText(), "alpha");
    EXPECT_EQ(f.RowNameSet(), (std::set<std::string>{"alpha.txt"}));
    EXPECT_TRUE(pLoad->isEnabled());
}

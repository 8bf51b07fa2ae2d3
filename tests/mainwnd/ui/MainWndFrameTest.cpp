// The main window's frame offscreen: the start-up check, the registered messages, the keystroke poll's
// guard, the theme, the layout kept across a restart, and the removal of vanished files.
#include "ui/MainWndFixture.h"

#include "app/ZuMessages.h"
#include "kit/CTheme.h"
#include "kit/FooButton.h"
#include "kit/KitTestUtil.h"
#include "kit/MListCtrlFiles.h"
#include "kit/MMessageBox.h"
#include "kit/MRegComboStack.h"
#include "kit/MStatic.h"
#include "mainwnd/ui/CDlgFilters.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <QLineEdit>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

using zu::test::MainWndFixture;

TEST(MainWndFrame, MissingSettingsEndTheWindowWithAnError)
{
    MMessageBox::ClearScript();
    MMessageBox::SetNextAnswer(IDOK);
    CDlgMain dlg; // no settings, database or engine
    EXPECT_EQ(dlg.DoModal(), IDABORT);
    EXPECT_FALSE(dlg.isVisible());
    const std::vector<std::string> arrTexts = MMessageBox::ScriptedTexts();
    ASSERT_FALSE(arrTexts.empty());
    EXPECT_NE(arrTexts.back().find("Fatal Error: Settings unavailable. Please reinstall"), std::string::npos);
    MMessageBox::ClearScript();
}

TEST(MainWndFrame, RegisteredMessagesCloseAndRaise)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"a.txt", "alpha\n"}}));
    CDlgMain& dlg = fx.Open(2);
    dlg.showMinimized();
    dlg.SendMessage(wm_ShowSearchDlg, 0, 0);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.isMinimized());
    // A re-index started from the window keeps it open; otherwise EXIT-NOW closes it.
    dlg.m_bReindexRunning = true;
    dlg.SendMessage(wm_ExitNow, 0, 0);
    EXPECT_TRUE(dlg.isVisible());
    dlg.m_bReindexRunning = false;
    dlg.SendMessage(wm_ExitNow, 0, 0);
    EXPECT_FALSE(dlg.isVisible());
    // The close kept the mode and gave up the domain choice.
    EXPECT_EQ(fx.m_settings.m_nMode, 2);
    EXPECT_EQ(fx.m_settings.m_nSrchPgDomSel, -1);
}

TEST(MainWndFrame, AThrowingPollTickLeavesThePollRestartable)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"a.txt", "alpha\n"}}));
    CDlgMain& dlg = fx.Open(1);
    dlg.m_fnKeyPollProbe = [] { throw std::runtime_error("poll failed"); };
    dlg.HandleTimer(0); // an unknown id does nothing
    // The guard of OnTimer catches the throw; the poll is stopped, not left running.
    QTimer::singleShot(0, &dlg, [&dlg] { dlg.SetTimer(zu::mainwnd::kTimerKeyPoll, 1); });
    ASSERT_TRUE(zu::test::WaitFor([&] { return dlg.KeyPollState() == zu::mainwnd::CKeyPollState::kStopped; }, 5000));
    EXPECT_FALSE(dlg.IsBusy());
    // The next keystroke arms it again.
    dlg.m_fnKeyPollProbe = nullptr;
    QTest::keyClicks(dlg.Filters()->TextCombo()->lineEdit(), "x");
    ASSERT_TRUE(zu::test::WaitFor([&] { return dlg.KeyPollState() == zu::mainwnd::kTimerKeyPoll; }, 5000));
}

TEST(MainWndFrame, ThemeAndLayoutSurviveARestart)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"a.txt", "alpha\n"}}));
    fx.m_settings.m_bDarkTheme = true;
    CDlgMain& dlg = fx.Open(2);
    EXPECT_EQ(dlg.palette().color(QPalette::Window), CTheme::Color(CTheme::kBk, true));
    dlg.findChild<FooButton*>("BtnDarkMode")->click();
    EXPECT_FALSE(fx.m_settings.m_bDarkTheme);
    EXPECT_EQ(dlg.palette().color(QPalette::Window), CTheme::Color(CTheme::kBk, false));
    dlg.resize(1111, 777);
    auto* pSplit = dlg.findChild<QSplitter*>("LeftSplitter");
    ASSERT_NE(pSplit, nullptr);
    pSplit->setSizes({360, 700});
    dlg.ResultsList()->setColumnWidth(0, 333);
    QApplication::processEvents();
    const int nLeft = std::max(302, pSplit->sizes()[0]);
    dlg.findChild<FooButton*>("BtnSearch")->click();
    fx.Close();
    EXPECT_EQ(fx.m_settings.m_nMode, 1);

    CDlgMain& again = fx.Open(fx.m_settings.m_nMode);
    EXPECT_EQ(again.m_nWindowMode, 1);
    EXPECT_EQ(again.size(), QSize(1111, 777));
    EXPECT_EQ(fx.m_settings.m_nSliderPos, nLeft); // kept when the left pane went away
    EXPECT_EQ(again.ResultsList()->columnWidth(0), 333);
    EXPECT_EQ(again.palette().color(QPalette::Window), CTheme::Color(CTheme::kBk, false));
}

TEST(MainWndFrame, VanishedFilesLoseTheirRowsAndIndexRowsUnderTheLock)
{
    for (bool bLockFree : {true, false}) {
        zu::test::TempHome home;
        MainWndFixture fx;
        ASSERT_TRUE(fx.BuildIndex({{"keep.txt", "alpha\n"}, {"gone.txt", "alpha\n"}}));
        CDlgMain& dlg = fx.Open(2);
        ASSERT_TRUE(fx.Search("alpha"));
        ASSERT_EQ(fx.RowNames().size(), 2u);
        const std::string sGone = fx.m_sDocs + "gone.txt";
        const int64_t nId = zu::test::IndexedFileID(fx.m_db, fx.m_sDocs, "gone.txt");
        ASSERT_GE(nId, 0);
        std::filesystem::remove(sGone);
        int nTaken = 0, nReleased = 0;
        dlg.m_fnAcquireIndexLock = [&] {
            ++nTaken;
            return bLockFree;
        };
        dlg.m_fnReleaseIndexLock = [&] { ++nReleased; };
        // A path whose file exists again stays.
        dlg.RemoveMissingFiles({sGone, fx.m_sDocs + "keep.txt"});
        EXPECT_EQ(fx.RowNames(), (std::vector<std::string>{"keep.txt"})) << bLockFree;
        EXPECT_EQ(nTaken, 1);
        EXPECT_EQ(nReleased, bLockFree ? 1 : 0);
        // The index row goes only when the lock was had.
        EXPECT_EQ(zu::test::IndexedFileID(fx.m_db, fx.m_sDocs, "gone.txt") < 0, bLockFree) << bLockFree;
    }
}

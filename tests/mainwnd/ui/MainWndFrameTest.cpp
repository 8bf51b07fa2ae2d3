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
#include "mainwnd/ui/IFileViewerPane.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

using zu::test::MainWndFixture;

namespace {

// Drags the divider at the right of column nCol by nDx pixels, as a user does; returns the new width.
int DragDivider(MListCtrlFiles* pList, int nCol, int nDx)
{
    QHeaderView* pHeader = pList->header();
    const QPoint pt(pHeader->sectionViewportPosition(nCol) + pHeader->sectionSize(nCol) - 1, pHeader->height() / 2);
    QTest::mousePress(pHeader->viewport(), Qt::LeftButton, Qt::NoModifier, pt);
    QTest::mouseMove(pHeader->viewport(), pt + QPoint(nDx, 0));
    QTest::mouseRelease(pHeader->viewport(), Qt::LeftButton, Qt::NoModifier, pt + QPoint(nDx, 0));
    return pList->columnWidth(nCol);
}

} // namespace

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

TEST(MainWndFrame, PinTogglesTheMiniBarAndTheWindowRunsOn)
{
    // The Pin button turns the window into the always-on-top, frameless mini search bar and back, while the
    // window's modal run (the program's main loop) goes on; it used to end it, and so the program.
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"a.txt", "alpha\n"}}));
    CDlgMain& dlg = fx.Open(1);
    auto* pPin = dlg.findChild<FooButton*>("BtnPin");
    ASSERT_NE(pPin, nullptr);
    const Qt::WindowFlags mini = Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint;
    bool bMini = false;
    bool bNormal = false;
    int nFieldFoot = 0;
    int nMiniHeight = 0;
    QTimer::singleShot(0, &dlg, [&] {
        pPin->click();
        QTimer::singleShot(20, &dlg, [&] {
            bMini = dlg.isVisible() && (dlg.windowFlags() & mini) == mini;
            QWidget* pField = dlg.Filters()->findChild<QWidget*>("SearchText");
            nFieldFoot = pField ? pField->mapTo(&dlg, QPoint(0, pField->height())).y() : 1 << 20;
            nMiniHeight = dlg.height();
            pPin->click();
            QTimer::singleShot(20, &dlg, [&] {
                bNormal = dlg.isVisible() && (dlg.windowFlags() & mini) == 0;
                dlg.EndDialog(IDOK);
            });
        });
    });
    EXPECT_EQ(dlg.DoModal(), IDOK) << "the window's run ended early";
    EXPECT_TRUE(bMini) << "not the mini bar after the first Pin";
    EXPECT_LE(nFieldFoot, nMiniHeight) << "the mini bar cuts its search field at its foot";
    EXPECT_TRUE(bNormal) << "not the full window after the second Pin";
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
    QApplication::processEvents();
    const int nNameWidth = DragDivider(dlg.ResultsList(), 0, 33); // the user's width, kept
    QApplication::processEvents();
    const int nLeft = std::max(302, pSplit->sizes()[0]);
    dlg.findChild<FooButton*>("BtnSearch")->click();
    fx.Close();
    EXPECT_EQ(fx.m_settings.m_nMode, 1);

    CDlgMain& again = fx.Open(fx.m_settings.m_nMode);
    EXPECT_EQ(again.m_nWindowMode, 1);
    EXPECT_EQ(again.size(), QSize(1111, 777));
    EXPECT_EQ(fx.m_settings.m_nSliderPos, nLeft); // kept when the left pane went away
    EXPECT_EQ(again.ResultsList()->columnWidth(0), nNameWidth);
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

// At the start size every title-row name and button shows its whole text (the labels at the right make
// room or go), the result columns keep their titles whole and the folder readable, they fill a wide
// window, a column the user sized stays so, and the list never reaches under the viewer.
TEST(MainWndFrame, TheLayoutFitsTheStartSizeAndAWideWindow)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"alpha.txt", "alpha\n"}, {"sub/alpha2.txt", "alpha\n"}}));
    CDlgMain& dlg = fx.Open(2);
    dlg.resize(906, 560);
    ASSERT_TRUE(fx.Search("alpha"));
    QApplication::processEvents();
    ASSERT_EQ(dlg.width(), 906);
    for (const char* pszName : {"AppName", "MenuFile", "MenuOptions", "MenuTools", "MenuHelp", "BtnHome", "BtnSearch",
                                "BtnAdvanced", "BtnExplore", "VersionLabel", "LogLabel", "Explore", "SearchWithin",
                                "GoExplore", "Sort", "Show", "FileViewer"}) {
        auto* p = dlg.findChild<QWidget*>(pszName);
        ASSERT_NE(p, nullptr) << pszName;
        if (p->isVisible()) {
            EXPECT_GE(p->width(), p->sizeHint().width()) << pszName;
        }
    }
    // The header row's buttons stand right of the extension filter, none over another.
    auto* pExt = dlg.findChild<QWidget*>("ExtFilter");
    ASSERT_NE(pExt, nullptr);
    EXPECT_LE(pExt->mapTo(&dlg, QPoint(pExt->width(), 0)).x(),
              dlg.findChild<QWidget*>("Explore")->mapTo(&dlg, QPoint(0, 0)).x());
    MListCtrlFiles* pList = dlg.ResultsList();
    EXPECT_GE(pList->columnWidth(3), pList->TitleWidth(3)); // "Relevance"
    EXPECT_GE(pList->columnWidth(4), MListCtrlFiles::kMinFolder);
    auto* pUnit = dlg.Filters()->findChild<QComboBox*>("SizeUnit");
    ASSERT_NE(pUnit, nullptr);
    EXPECT_GE(pUnit->width(), pUnit->fontMetrics().horizontalAdvance("Bytes") + 16); // "MB", never "ME"
    QWidget* pViewer = dlg.Viewer()->Widget();
    ASSERT_NE(pViewer, nullptr);
    EXPECT_LE(pList->mapTo(&dlg, QPoint(pList->width(), 0)).x(), pViewer->mapTo(&dlg, QPoint(0, 0)).x());
    EXPECT_LE(pViewer->mapTo(&dlg, QPoint(pViewer->width(), 0)).x(), dlg.width());

    dlg.resize(1600, 1000);
    QApplication::processEvents();
    int nColumns = 0;
    for (int i = 0; i < pList->GetColumnCount(); ++i) {
        nColumns += pList->isColumnHidden(i) ? 0 : pList->columnWidth(i);
    }
    EXPECT_GE(nColumns, pList->viewport()->width() - 8); // the columns fill the wide list
    // With room, the extension filter shows "Extension filter" whole, not "Extensior".
    EXPECT_GE(pExt->width(), pExt->fontMetrics().horizontalAdvance("Extension filter") + 16);

    const int nName = DragDivider(pList, 0, -20);
    dlg.resize(1300, 900);
    QApplication::processEvents();
    EXPECT_EQ(pList->columnWidth(0), nName);
}

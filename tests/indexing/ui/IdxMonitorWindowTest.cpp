// The AutoIndexer's window offscreen, with the engine's clock in the test's hand: a settled change becomes
// a list row and moves the counters, AutoScroll follows the selection, Escape only hides, a requested pass
// lists its start and stop and ends the AutoIndexer with a restart, REINDEX (0) ends it without one, and
// the main window's broadcast shows the hidden window.
#include "app/ZuMessages.h"
#include "base/db/MLiteDb.h"
#include "base/index/ZuIndexProgress.h"
#include "indexing/ui/CDlgIdxMonitor.h"
#include "kit/CBusPump.h"
#include "kit/CListMenu.h"
#include "kit/MMessageBox.h"
#include "platform/CNamedMutex.h"
#include "support/CorpusFixture.h"
#include "support/EventLoopWait.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using zu::test::WaitFor;

bool HasRow(QTreeWidget* pList, const std::string& sActionPart, const std::string& sFile = "")
{
    for (int i = 0; i < pList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* p = pList->topLevelItem(i);
        if (p->text(1).toStdString().find(sActionPart) != std::string::npos &&
            (sFile.empty() || p->text(3).toStdString() == sFile)) {
            return true;
        }
    }
    return false;
}

class IdxMonitorWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sRoot = std::string(std::getenv("ZUFINDER_HOME")) + "/watched/";
        ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "first.txt", "walrus"));
        ASSERT_TRUE(zu::test::OpenNewIndex(m_db));
        ASSERT_EQ(zu::test::IndexFolder(m_db, m_sRoot), 1);
        CDlgIdxMonitor::s_fnLaunch = [this](const std::vector<std::string>& arrArgs) {
            m_arrLaunched.push_back(arrArgs);
        };
        // The AutoIndexer holds the indexing mutex for its life and lends it to every pass.
        ASSERT_TRUE(m_indexingMutex.TryLock());
        CReindexEnv env;
        env.pDb = &m_db;
        env.pIndexingMutex = &m_indexingMutex;
        env.nThreads = 2;
        m_pDlg = std::make_unique<CDlgIdxMonitor>(env, 8192, true, true);
        m_pDlg->Engine().SetClock([this] { return m_nNow; });
        m_pDlg->Create();
        m_pDlg->ShowWindow(SW_HIDE);
    }

    void TearDown() override
    {
        m_pDlg.reset();
        CDlgIdxMonitor::s_fnLaunch = {};
        CDlgIdxMonitor::s_fnExamineFile = {};
        MMessageBox::ClearScript();
    }

    std::string m_sRoot;
    CNamedMutex m_indexingMutex{"IdxMonitorWindowTest-Indexing"};
    MLiteDb m_db;
    int64_t m_nNow = 1000000;
    std::unique_ptr<CDlgIdxMonitor> m_pDlg;
    std::vector<std::vector<std::string>> m_arrLaunched;
};

TEST_F(IdxMonitorWindowTest, SettledChangeBecomesARowAndMovesTheCounters)
{
    QTreeWidget* pList = m_pDlg->List();
    ASSERT_NE(pList, nullptr);
    EXPECT_FALSE(m_pDlg->isVisible());
    ASSERT_TRUE(WaitFor([&] { return HasRow(pList, "AutoIndex Started"); }));
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "second.txt", "otter"));
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->Engine().Queue().GetCount() > 0; }));
    // Not before it has settled.
    WaitFor([] { return false; }, 100);
    EXPECT_FALSE(HasRow(pList, "Add:1", "second.txt"));
    m_nNow += 3001;
    ASSERT_TRUE(WaitFor([&] { return HasRow(pList, "Add:1", "second.txt"); }));
    EXPECT_GT(zu::test::IndexedFileID(m_db, m_sRoot, "second.txt"), 0);
    // The newest row is selected while AutoScroll is on.
    EXPECT_EQ(pList->indexOfTopLevelItem(pList->currentItem()), pList->topLevelItemCount() - 1);
    auto* pIndexed = m_pDlg->findChild<QLabel*>("indexed");
    auto* pQueued = m_pDlg->findChild<QLabel*>("queued");
    ASSERT_NE(pIndexed, nullptr);
    EXPECT_TRUE(WaitFor([&] { return pQueued->text() == "Queued   0"; }, 2000)) << pQueued->text().toStdString();
    EXPECT_NE(pIndexed->text().toStdString(), "Indexed  0");

    // Selecting an earlier row turns AutoScroll off; the last row turns it on again.
    ASSERT_GE(pList->topLevelItemCount(), 2);
    pList->setCurrentItem(pList->topLevelItem(0));
    EXPECT_FALSE(m_pDlg->IsAutoScroll());
    pList->setCurrentItem(pList->topLevelItem(pList->topLevelItemCount() - 1));
    EXPECT_TRUE(m_pDlg->IsAutoScroll());
}

TEST_F(IdxMonitorWindowTest, EscapeHidesAndOnlyExitOrMessagesEndIt)
{
    m_pDlg->ShowWindow(SW_SHOW);
    m_pDlg->reject(); // Escape, the close box
    EXPECT_FALSE(m_pDlg->isVisible());
    EXPECT_FALSE(m_pDlg->Engine().Watcher().GetWatchedDirectories().empty());
    // The Exit button asks first; No keeps it running.
    MMessageBox::SetNextAnswer(IDNO);
    m_pDlg->NotifyCommand(CDlgIdxMonitor::IDC_EXIT, BN_CLICKED);
    EXPECT_FALSE(m_pDlg->Engine().Watcher().GetWatchedDirectories().empty());
    // REINDEX with wParam 0 (AutoIndex switched off) ends it, without a restart.
    m_pDlg->SendMessage(wm_Reindex, 0, 0);
    EXPECT_TRUE(m_pDlg->Engine().Watcher().GetWatchedDirectories().empty());
    EXPECT_TRUE(m_arrLaunched.empty());
}

TEST_F(IdxMonitorWindowTest, MainWindowsRequestShowsTheHiddenWindow)
{
    // Where the desktop has no tray, the main window's menu broadcasts SHOW-AUTOINDEXER.
    CBusPump pump;
    ASSERT_TRUE(pump.Open("AutoIndexer"));
    ASSERT_FALSE(m_pDlg->isVisible());
    zu::PostBroadcast(wm_ShowAutoIndexer, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return m_pDlg->isVisible(); }));
    m_pDlg->reject();
    EXPECT_FALSE(m_pDlg->isVisible());
}

TEST_F(IdxMonitorWindowTest, RequestedPassIsListedAndEndsWithARestart)
{
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "unseen.txt", "ibis"));
    m_pDlg->Engine().MonitorAllPaths(false); // the pass must find it by itself
    m_pDlg->SendMessage(wm_Reindex, 1, 0);
    QTreeWidget* pList = m_pDlg->List();
    ASSERT_TRUE(WaitFor([&] { return HasRow(pList, "Reindex.Stop "); }, 30000));
    EXPECT_TRUE(HasRow(pList, "Reindex.Start "));
    EXPECT_GT(zu::test::IndexedFileID(m_db, m_sRoot, "unseen.txt"), 0);
    ASSERT_TRUE(WaitFor([&] { return !m_arrLaunched.empty(); }));
    EXPECT_EQ(m_arrLaunched[0], (std::vector<std::string>{"/AutoIndexRestart"}));
    EXPECT_TRUE(m_pDlg->m_bRequestIndexerRestart);
}

} // namespace

// The change list's context menu: the file list's default items with Examine File Index, and About, which
// is offered without a row too and starts the program's About page; Properties describes the row's file,
// Remove takes the row off the list.
TEST_F(IdxMonitorWindowTest, TheChangeListsMenuActsOnTheRowAndOffersAbout)
{
    QTreeWidget* pList = m_pDlg->List();
    pList->clear();
    m_pDlg->AddListRow(m_sRoot, "first.txt", "Add:1");
    std::vector<std::string> arrShown;
    auto rightClick = [&](int nChoice) {
        CListMenu::s_fnChoose = [&](const std::vector<CListMenu::Item>& arr) {
            arrShown.clear();
            for (const CListMenu::Item& item : arr) {
                arrShown.push_back(item.nCode == 0 ? "-" : item.sText);
            }
            return nChoice;
        };
        emit pList->customContextMenuRequested(QPoint(-100, -100)); // on no row: the current row counts
        CListMenu::s_fnChoose = nullptr;
    };
    pList->setCurrentItem(pList->topLevelItem(0));
    rightClick(CDlgIdxMonitor::kMenuAbout);
    EXPECT_EQ(arrShown, (std::vector<std::string>{"Open", "Open Containing Folder", "Properties", "Examine File Index",
                                                  "Copy Path", "-", "Remove From List", "-", "&About ZuFinder..."}));
    ASSERT_FALSE(m_arrLaunched.empty());
    EXPECT_EQ(m_arrLaunched.back(), std::vector<std::string>{"/About"});
    MMessageBox::ClearScript();
    MMessageBox::SetNextAnswer(IDOK);
    rightClick(CListMenu::kProperties);
    ASSERT_EQ(MMessageBox::ScriptedTexts().size(), 1u);
    EXPECT_NE(MMessageBox::ScriptedTexts()[0].find("Path: " + m_sRoot + "first.txt"), std::string::npos);
    rightClick(CListMenu::kRemove);
    EXPECT_EQ(pList->topLevelItemCount(), 0);
    // Without a row only About is offered.
    rightClick(0);
    EXPECT_EQ(arrShown, std::vector<std::string>{"&About ZuFinder..."});
}

// Examine File Index reads the index through the pass's connection, which the pass's writer uses from its
// own thread: from the pass's message loop the menu offers it disabled and choosing it does nothing; after
// the pass it examines the row's file.
TEST_F(IdxMonitorWindowTest, ExamineFileIndexWaitsForThePassToEnd)
{
    QTreeWidget* pList = m_pDlg->List();
    pList->clear();
    m_pDlg->AddListRow(m_sRoot, "first.txt", "Add:1");
    pList->setCurrentItem(pList->topLevelItem(0));
    int nExamined = 0;
    CDlgIdxMonitor::s_fnExamineFile = [&](QWidget*, int64_t nFileID, int64_t, const std::string& sName,
                                          const std::string&) {
        EXPECT_GT(nFileID, 0);
        EXPECT_EQ(sName, "first.txt");
        ++nExamined;
    };
    // Chooses Examine File Index from the row's menu; true when the menu offered it enabled.
    auto examine = [&] {
        bool bEnabled = false;
        CListMenu::s_fnChoose = [&](const std::vector<CListMenu::Item>& arr) {
            for (const CListMenu::Item& item : arr) {
                if (item.nCode == CDlgIdxMonitor::kMenuWordsList) {
                    bEnabled = item.bEnabled;
                }
            }
            return CDlgIdxMonitor::kMenuWordsList;
        };
        emit pList->customContextMenuRequested(QPoint(-100, -100));
        CListMenu::s_fnChoose = nullptr;
        return bEnabled;
    };
    // The pass's progress display is where its message loop runs: the first call of it examines.
    struct Probe : CIndexProgress
    {
        std::function<void()> fn;
        bool bRan = false;
        void Once()
        {
            if (!bRan) {
                bRan = true;
                fn();
            }
        }
        void Display(int, const std::string&, bool) override { Once(); }
        void DisplayCount(int64_t, int64_t, const std::string&) override { Once(); }
        bool IsCancelled() override
        {
            Once();
            return false;
        }
    } probe;
    bool bEnabledDuring = true;
    probe.fn = [&] { bEnabledDuring = examine(); };
    ASSERT_TRUE(m_pDlg->Engine().RunReindex(m_sRoot, &probe));
    ASSERT_TRUE(probe.bRan);
    EXPECT_FALSE(bEnabledDuring);
    EXPECT_EQ(nExamined, 0);
    EXPECT_TRUE(examine());
    EXPECT_EQ(nExamined, 1);
}

// The integrated tester's window offscreen: its check boxes and their buttons, a run of nothing, a run of
// the two unit tests on its hidden list, the matrix without an index, EXIT-NOW during a run, the list test
// on lists that must fail a check, and pictures of both themes.
#include "app/ZuMessages.h"
#include "base/log/CLogMgr.h"
#include "diag/ui/CIntegratedTester.h"
#include "diag/ui/ZuListCtrlTester.h"
#include "kit/CListCtrlEx.h"
#include "kit/MListCtrlFiles.h"
#include "platform/ZuPaths.h"
#include "support/EventLoopWait.h"

#include <QApplication>
#include <QCheckBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using zu::test::WaitFor;

// Runs the integrated tester's dialog as a user would: set the checks, start, let the event loop
// turn until the run count reaches 1, then read the report and the output text. Runs finish
// through the event loop, so results may be read only after the wait. The stub replaces the static
// function that opens a report, recording the path instead, and puts the old one back at the end.
// The list checks at the end need no dialog and call the test function directly on lists built to
// pass or to fail.
struct OpenStub
{
    OpenStub()
    {
        m_fnOld = CIntegratedTester::s_fnOpenReport;
        // The function captures this stub, so the stub must outlive each dialog that may call it.
        // The tests declare it before the dialog; locals are destroyed in reverse order, so the
        // dialog goes first.
        CIntegratedTester::s_fnOpenReport = [this](const std::string& s) {
            arrOpened.push_back(s);
            return true;
        };
    }
    ~OpenStub() { CIntegratedTester::s_fnOpenReport = m_fnOld; }
    std::vector<std::string> arrOpened;
    std::function<bool(const std::string&)> m_fnOld;
};

class IntegratedTesterWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { m_log.Init(zu::LogsFolder(), zu::DataFolder(), zu::ExecutableFolder(), "Zu-Finder"); }
    // A fixture member, and so alive longer than the dialogs in the test bodies that are given its
    // address.
    CLogMgr m_log;
};

TEST_F(IntegratedTesterWindowTest, ButtonsSetTheChecksAndNoneRunsTenSkips)
{
    OpenStub open;
    CIntegratedTester dlg(true, "", &m_log);
    dlg.show();
    EXPECT_EQ(dlg.GetChecks(), CIntegratedTesterRun::Checks::Typical());
    EXPECT_FALSE(dlg.Check(CIntegratedTester::IDC_FULLTEST)->isChecked());
    dlg.OnBnClickedNone();
    EXPECT_EQ(dlg.GetChecks(), CIntegratedTesterRun::Checks::None());
    // click() acts like the user's click and so runs the dialog's own handling: ticking the full
    // test ticks the query engine too, which None had just cleared.
    dlg.Check(CIntegratedTester::IDC_FULLTEST)->click();
    EXPECT_TRUE(dlg.Check(CIntegratedTester::IDC_QUERYENGINE)->isChecked());
    dlg.OnBnClickedTypical();
    EXPECT_FALSE(dlg.Check(CIntegratedTester::IDC_FULLTEST)->isChecked());

    dlg.OnBnClickedNone();
    dlg.OnBnClickedDoTests();
    // Checked before the event loop has turned: the boxes are locked as soon as the start returns
    // and are released when the run ends.
    EXPECT_FALSE(dlg.Check(CIntegratedTester::IDC_MAGICTEXT)->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return dlg.RunCount() == 1; }));
    EXPECT_TRUE(dlg.Check(CIntegratedTester::IDC_MAGICTEXT)->isEnabled());
    // Skipped tests do not count against the result, so a run of nothing is still a PASS.
    EXPECT_NE(dlg.LastReport().find("  Overall: PASS | Passed: 0 | Failed: 0 | Skipped: 10\n"), std::string::npos);
    ASSERT_EQ(open.arrOpened.size(), 1u);
    EXPECT_EQ(open.arrOpened[0], dlg.LastReportPath());
    EXPECT_TRUE(std::filesystem::exists(dlg.LastReportPath()));
    EXPECT_EQ(std::filesystem::path(dlg.LastReportPath()).filename().string().rfind("IntegratedTest_", 0), 0u);
    // Waits separately, because the closing line can reach the output after the run count has gone
    // up.
    ASSERT_TRUE(WaitFor([&] { return dlg.OutputText().find("IntegratedTester finished") != std::string::npos; }));
    EXPECT_NE(dlg.OutputText().find("  IntegratedTester started\n"), std::string::npos);
}

TEST_F(IntegratedTesterWindowTest, UnitTestsPassOnTheHiddenListAndTheMatrixNeedsAnIndex)
{
    OpenStub open;
    CIntegratedTester dlg(false, "", &m_log);
    dlg.show();
    CIntegratedTesterRun::Checks checks = CIntegratedTesterRun::Checks::None();
    checks.bListCtrlFiles = true;
    checks.bRegStringArray = true;
    // Three checks are ticked but two pass: without Init() the query engine is skipped and joins
    // the seven unticked ones, which gives the 8 below.
    checks.bQueryEngine = true;
    dlg.SetChecks(checks);
    dlg.OnBnClickedDoTests();
    ASSERT_TRUE(WaitFor([&] { return dlg.RunCount() == 1; }));
    const std::string& s = dlg.LastReport();
    EXPECT_NE(s.find("  Overall: PASS | Passed: 2 | Failed: 0 | Skipped: 8\n"), std::string::npos) << s;
    EXPECT_NE(s.find("  MListCtrlFiles Tester\n"), std::string::npos);
    EXPECT_NE(s.find("  SortFile: asc "), std::string::npos);
    EXPECT_NE(s.find("\n  Result: ALL PASSED\n"), std::string::npos) << s;
    EXPECT_NE(s.find("SKIPPED (Init() not called)"), std::string::npos);
}

// The library suites run over this program's own pieces (the paste clean-up, the viewer's match tree, the
// path rules): none is reported as missing from the build, and each passes.
TEST_F(IntegratedTesterWindowTest, TheLibrarySuitesRunOverTheProgramsOwnPieces)
{
    OpenStub open;
    CIntegratedTester dlg(false, "", &m_log);
    dlg.show();
    CIntegratedTesterRun::Checks checks = CIntegratedTesterRun::Checks::None();
    checks.bMagicText = checks.bAvlCorrectness = checks.bAvlPerf = checks.bPathMgr = true;
    dlg.SetChecks(checks);
    dlg.OnBnClickedDoTests();
    // The limit is raised because the performance suites insert 50000 items and put 200000 paths
    // through the rules.
    ASSERT_TRUE(WaitFor([&] { return dlg.RunCount() == 1; }, 60000));
    const std::string& s = dlg.LastReport();
    EXPECT_EQ(s.find("not in this build"), std::string::npos) << s;
    // The search is case-sensitive, so the "Failed: 0" of the summary does not match.
    EXPECT_EQ(s.find("FAIL"), std::string::npos) << s;
    for (const char* psz :
         {"  MagicText                PASS (", "  AVL correctness          PASS (", "  AVL perf                 PASS (",
          "  PathMgr                  PASS (", "  MagicText Regression Tests\n", "  PASS 50000 inserts in ",
          "  PASS 200000 paths through the rules in "}) {
        EXPECT_NE(s.find(psz), std::string::npos) << psz << "\n" << s;
    }
    EXPECT_NE(s.find("  Overall: PASS | Passed: 4 | Failed: 0 | Skipped: 6\n"), std::string::npos) << s;
}

TEST_F(IntegratedTesterWindowTest, ExitNowDuringARunClosesWhenTheRunEnds)
{
    OpenStub open;
    CIntegratedTester dlg(true, "", &m_log);
    // DoModal blocks, so the start is queued beforehand and runs once the dialog's own event loop
    // turns. The exit message is posted right behind it and therefore arrives while the run is
    // under way.
    QTimer::singleShot(0, &dlg, [&] {
        dlg.OnBnClickedDoTests();
        dlg.PostMessage(wm_ExitNow, 0, 0);
    });
    // Returning at all shows that the exit request was kept, and the run count of 1 shows that the
    // run was finished first and not dropped.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.RunCount(), 1);
}

TEST(ListCtrlTesterTest, RowsChecksAndListsThatMustFail)
{
    // The rows arrive with the names in descending order.
    EXPECT_EQ(zu::diag::ListTestCellText(0, 0), "File_01999.txt");
    EXPECT_EQ(zu::diag::ListTestCellText(0, 1999), "File_00000.txt");
    EXPECT_EQ(zu::diag::ListTestCellText(5, 1), "74");
    EXPECT_EQ(zu::diag::ListTestCellText(13, 27), "7.2.27");

    MListCtrlFiles list;
    bool bPass = false;
    std::string s = zu::diag::TestMListCtrlFiles(list, bPass);
    EXPECT_TRUE(bPass) << s;
    // The test function removes its own rows, so the list is left empty.
    EXPECT_EQ(list.GetItemCount(), 0);

    // The file-name column hidden: SortFile fails without sorting, the other checks still run.
    MListCtrlFiles hidden;
    hidden.HideCol(0);
    s = zu::diag::TestMListCtrlFiles(hidden, bPass);
    // The flag still holds true from the first list, so the call itself must have written false.
    EXPECT_FALSE(bPass);
    EXPECT_NE(s.find("  SortFile: asc 0.00 ms  desc 0.00 ms  FAIL\n"), std::string::npos) << s;
    EXPECT_NE(s.find("  SortSizeKB: "), std::string::npos);
    EXPECT_NE(s.find("  DeleteAll: "), std::string::npos);
    EXPECT_NE(s.find("*** FAILURES DETECTED ***"), std::string::npos);

    // One column: nothing to reorder. No column at all: nothing runs.
    CListCtrlEx one;
    one.SetColumns({{"Name", 100, false}});
    s = zu::diag::TestMListCtrlFiles(one, bPass);
    EXPECT_FALSE(bPass);
    EXPECT_NE(s.find("  ReorderCols: 0.00 ms  FAIL\n"), std::string::npos) << s;
    CListCtrlEx none;
    s = zu::diag::TestMListCtrlFiles(none, bPass);
    EXPECT_FALSE(bPass);
    EXPECT_NE(s.find("  Result: *** FAIL (no columns) ***\n"), std::string::npos);
}

TEST_F(IntegratedTesterWindowTest, ScreenshotInBothThemes)
{
    const char* pszDir = std::getenv("ZU_SCREENSHOT_DIR");
    // Pictures are made on request: with the variable unset or empty the test is skipped and
    // writes nothing.
    if (pszDir == nullptr || *pszDir == '\0') {
        GTEST_SKIP() << "ZU_SCREENSHOT_DIR is not set";
    }
    OpenStub open;
    for (bool bDark : {true, false}) {
        // The theme is a constructor argument, so each picture needs a new dialog.
        CIntegratedTester dlg(bDark, "", &m_log);
        dlg.show();
        dlg.OnBnClickedDoTests();
        ASSERT_TRUE(WaitFor([&] { return dlg.RunCount() == 1; }));
        ASSERT_TRUE(WaitFor([&] { return dlg.OutputText().find("finished") != std::string::npos; }));
        // Lets pending updates reach the widgets before the picture is taken.
        QApplication::processEvents();
        const std::string sFile = std::string(pszDir) + "/tester-" + (bDark ? "dark" : "light") + ".png";
        // QPixmap does not create folders, so the directory named by the variable must already
        // exist or the save fails.
        EXPECT_TRUE(dlg.grab().save(QString::fromStdString(sFile)));
    }
}

} // namespace

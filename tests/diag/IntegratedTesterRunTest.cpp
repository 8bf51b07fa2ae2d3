// The tester dialog's run of its checked tests: the order, the summary and overall lines, the skipped
// reasons, the profile the Full Test box chooses, a failing test that does not stop the run, the progress
// lines, the report file; and the string-list unit test's nine checks.
#include "diag/CIntegratedTesterRun.h"
#include "diag/ZuQueryTestProfile.h"
#include "diag/ZuUnitTesters.h"
#include "platform/ZuPaths.h"

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Checks what a tester run reports by plugging lambdas into its callbacks and choosing which tests
// are checked. The callbacks stand in for the real tests, so a test can force a pass, a failure or
// a missing engine and then look at the report text, the progress lines and the counts.
// SummaryLines cuts the result lines out of the report so that they can be compared by position: a
// two-space indent, the name, and the result from column 27. The last test calls the string-list
// tester directly and reads its text.
std::vector<std::string> SummaryLines(const std::string& sReport)
{
    // Without this title nStart is npos and the substr below throws, so a report of the wrong
    // shape cannot pass as an empty list.
    const size_t nStart = sReport.find("INTEGRATED SECTION 1");
    // The search starts at the title, and the match includes the line's indent, so the cut ends
    // right after the last result line's newline and getline yields no extra empty entry.
    const size_t nEnd = sReport.find("  Overall:", nStart);
    std::vector<std::string> arr;
    std::istringstream in(sReport.substr(nStart, nEnd - nStart));
    std::string sLine;
    std::getline(in, sLine); // the title
    std::getline(in, sLine); // SEP
    while (std::getline(in, sLine)) {
        arr.push_back(sLine);
    }
    return arr;
}

TEST(IntegratedTesterRunTest, NoneGivesTenSkippedLinesAndAnOverallPass)
{
    CIntegratedTesterRun run;
    std::vector<std::string> arrProgress;
    // The first 21 characters of a progress line are dropped so that the comparisons start at the
    // test's name. A shorter line would make substr throw.
    run.fnProgress = [&](const std::string& s) { arrProgress.push_back(s.substr(21)); };
    run.fnQueryEngine = [](int, const std::string&) -> std::string {
        // ADD_FAILURE records the failure without leaving the lambda, which still has to return a
        // string.
        ADD_FAILURE() << "an unchecked matrix ran";
        return "";
    };
    const std::string sReport = run.Run(CIntegratedTesterRun::Checks::None());
    const std::vector<std::string> arrLines = SummaryLines(sReport);
    ASSERT_EQ(arrLines.size(), 10u) << sReport;
    for (const std::string& s : arrLines) {
        // The name is padded to 25 characters after the indent: "  MRegStringArray" takes 17
        // columns, so ten spaces follow before column 27.
        EXPECT_EQ(s.find("SKIPPED"), 27u) << s;
        EXPECT_EQ(s.find('('), std::string::npos) << s; // unchecked: no reason
    }
    EXPECT_NE(sReport.find("  Overall: PASS | Passed: 0 | Failed: 0 | Skipped: 10\n"), std::string::npos);
    EXPECT_EQ(arrProgress.front(), "IntegratedTester started");
    EXPECT_EQ(arrProgress[1], "QueryEngine SKIPPED");
    EXPECT_EQ(arrProgress.back(), "IntegratedTester finished");
    // The start line, one line for each of the ten skipped tests, and the finish line. A skipped
    // test has no separate "started" line.
    EXPECT_EQ(arrProgress.size(), 12u);
}

TEST(IntegratedTesterRunTest, TypicalRunsTheCheckedTestsInOrderAndAFailureDoesNotStopIt)
{
    CIntegratedTesterRun run;
    // A fixed stamp makes both the value handed to the engine and the report's file name
    // predictable.
    run.sRunStamp = "20261217_120000";
    std::vector<std::string> arrProgress;
    run.fnProgress = [&](const std::string& s) { arrProgress.push_back(s.substr(21)); };
    int nProfile = -1;
    std::string sStamp;
    // The engine returns text and no pass flag, so the run judges it by that text: this one counts
    // as a pass, while the mismatch banner in the Full Test case below counts as a failure.
    run.fnQueryEngine = [&](int n, const std::string& s) {
        nProfile = n;
        sStamp = s;
        return std::string("matrix said fine\n");
    };
    run.fnListCtrlFiles = [](std::string& sText) {
        sText = "list text\n";
        // A failure in the middle of the order, so that the tests listed after it show whether the
        // run went on.
        return false;
    };
    run.fnRegStringArray = [](std::string& sText) {
        bool bPass = false;
        // The real tester runs here. The lambda turns its returned text and bool out-parameter
        // into the callback's text out-parameter and returned bool.
        sText = zu::diag::TestMRegStringArray(bPass);
        return bPass;
    };
    const std::string sReport = run.Run(CIntegratedTesterRun::Checks::Typical());
    EXPECT_EQ(nProfile, qtpOptimizeLoop);
    EXPECT_EQ(sStamp, "20261217_120000");
    const std::vector<std::string> arrLines = SummaryLines(sReport);
    // The results are prefixes: what follows "PASS (" or "FAIL (" is left out of the comparison.
    const std::vector<std::pair<std::string, std::string>> arrWant = {
        {"QueryEngine", "PASS ("},
        {"CStrAlloc", "SKIPPED (Debug-only)"},
        {"FileMgr", "SKIPPED (Debug-only)"},
        {"AutoIndexer", "SKIPPED (Debug-only)"},
        {"MagicText", "SKIPPED (not in this build)"},
        {"MListCtrlFiles", "FAIL ("},
        {"AVL correctness", "SKIPPED (not in this build)"},
        {"AVL perf", "SKIPPED (not in this build)"},
        {"PathMgr", "SKIPPED (not in this build)"},
        {"MRegStringArray", "PASS ("},
    };
    ASSERT_EQ(arrLines.size(), arrWant.size()) << sReport;
    for (size_t i = 0; i < arrWant.size(); ++i) {
        EXPECT_EQ(arrLines[i].substr(0, 2 + arrWant[i].first.size()), "  " + arrWant[i].first) << arrLines[i];
        EXPECT_EQ(arrLines[i].substr(27, arrWant[i].second.size()), arrWant[i].second) << arrLines[i];
    }
    // QueryEngine and MRegStringArray pass, MListCtrlFiles fails and seven are skipped, which adds
    // up to the ten lines.
    EXPECT_NE(sReport.find("  Overall: FAIL | Passed: 2 | Failed: 1 | Skipped: 7\n"), std::string::npos);
    EXPECT_EQ(run.Failed(), 1);
    // The unit texts in run order, then the matrix under its title.
    const size_t nList = sReport.find("list text\n");
    const size_t nReg = sReport.find("  MRegStringArray Tester\n");
    const size_t nMatrix = sReport.find("  QueryEngine (v1/v2)\n");
    // The report's order differs from the run's: the matrix runs first, as the progress lines
    // show, but its text comes after the unit texts.
    EXPECT_LT(sReport.find("INTEGRATED SECTION 2"), nList);
    EXPECT_LT(nList, nReg);
    EXPECT_LT(nReg, nMatrix);
    // If the matrix title were missing, nMatrix would be npos and still satisfy the comparison
    // above; this search would then start at npos, find nothing and fail.
    EXPECT_NE(sReport.find("matrix said fine\n", nMatrix), std::string::npos);
    const std::vector<std::string> arrWantProgress = {"IntegratedTester started",
                                                      "QueryEngine started",
                                                      "QueryEngine PASS",
                                                      "CStrAlloc SKIPPED (Debug-only)",
                                                      "FileMgr SKIPPED (Debug-only)",
                                                      "AutoIndexer SKIPPED (Debug-only)",
                                                      "MagicText SKIPPED (not in this build)",
                                                      "MListCtrlFiles started",
                                                      "MListCtrlFiles FAIL",
                                                      "AVL correctness SKIPPED (not in this build)",
                                                      "AVL perf SKIPPED (not in this build)",
                                                      "PathMgr SKIPPED (not in this build)",
                                                      "MRegStringArray started",
                                                      "MRegStringArray PASS",
                                                      "IntegratedTester finished"};
    EXPECT_EQ(arrProgress, arrWantProgress);

    // The report file carries the stamp.
    const std::string sPath = run.WriteReport(zu::DataFolder() + "Logs/Diag/", sReport);
    EXPECT_EQ(std::filesystem::path(sPath).filename(), "IntegratedTest_20261217_120000.txt");
    std::ifstream in(sPath);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), sReport);
}

TEST(IntegratedTesterRunTest, FullTestChoosesTheFullMatrixAndAMissingEngineIsNotInitialised)
{
    // Starting from None() leaves the engine as the one checked test. bFullTest changes its
    // profile and is not a test of its own, so the totals still add up to ten.
    CIntegratedTesterRun::Checks checks = CIntegratedTesterRun::Checks::None();
    checks.bQueryEngine = true;
    checks.bFullTest = true;
    {
        CIntegratedTesterRun run;
        int nProfile = -1;
        run.fnQueryEngine = [&](int n, const std::string&) {
            nProfile = n;
            return std::string("*** ROW COUNT MISMATCHES DETECTED ***\n");
        };
        const std::string sReport = run.Run(checks);
        EXPECT_EQ(nProfile, qtpFullMatrix);
        EXPECT_NE(sReport.find("  Overall: FAIL | Passed: 0 | Failed: 1 | Skipped: 9\n"), std::string::npos);
    }
    // A fresh run with no fnQueryEngine set: a checked test without its callback is skipped with a
    // reason and does not count as failed.
    CIntegratedTesterRun run;
    const std::string sReport = run.Run(checks);
    EXPECT_NE(sReport.find("SKIPPED (Init() not called)\n"), std::string::npos);
    EXPECT_NE(sReport.find("[QueryEngine] SKIPPED (Init() not called)\n"), std::string::npos);
    EXPECT_EQ(run.Skipped(), 10);
}

TEST(UnitTestersTest, StringListKeepsOneEntryPerFolderInPathModeOnly)
{
    bool bPass = false;
    const std::string s = zu::diag::TestMRegStringArray(bPass);
    EXPECT_TRUE(bPass) << s;
    EXPECT_NE(s.find("  MRegStringArray Tester\n"), std::string::npos);
    EXPECT_NE(s.find("  Result: ALL PASSED | Checks: 9 | Failed: 0\n"), std::string::npos) << s;
    // The search is case-sensitive, so "Failed: 0" in the closing line does not match.
    EXPECT_EQ(s.find("FAIL"), std::string::npos) << s;
    // The 29-character check name is padded to 48, which puts PASS at column 51 after the indent
    // and one space.
    EXPECT_NE(s.find(fmt::sprintf("  %-48s PASS\n", "non-path mode remains literal")), std::string::npos);
}

} // namespace

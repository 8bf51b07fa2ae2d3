// The integrated tester's library suites over the program's own pieces: each passes on this build and
// says what it checked, so that a report shows the suite ran rather than skipped.
#include "diag/CLibrarySuites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

TEST(LibrarySuitesTest, EverySuitePassesAndReportsItsChecks)
{
    struct Case
    {
        const char* pszName;
        std::function<bool(std::string&)> fnRun;
        const char* pszClosing;
    };
    const Case arrCases[] = {
        {"MagicText", CMagicTextTester::RunAllTests, "  MagicText (paste clean-up): all checks passed\n"},
        {"AVL correctness", CAvlTree_Test::RunCorrectness, "  AVL correctness (CMatchTree): all checks passed\n"},
        {"AVL perf", [](std::string& s) { return CAvlTree_Test::RunPerf(s, 5000); },
         "  AVL perf (CMatchTree): all checks passed\n"},
        {"PathMgr correctness", CPathMgr_Test::RunCorrectness, "  PathMgr correctness (CPathMgr): all checks passed\n"},
        {"PathMgr perf", [](std::string& s) { return CPathMgr_Test::RunPerf(s, 20000); },
         "  PathMgr perf (CPathMgr): all checks passed\n"},
    };
    for (const Case& c : arrCases) {
        std::string sOut;
        EXPECT_TRUE(c.fnRun(sOut)) << c.pszName << "\n" << sOut;
        EXPECT_EQ(sOut.find("FAIL"), std::string::npos) << c.pszName << "\n" << sOut;
        EXPECT_NE(sOut.find(c.pszClosing), std::string::npos) << c.pszName << "\n" << sOut;
        EXPECT_GE(std::count(sOut.begin(), sOut.end(), '\n'), 2) << c.pszName; // a check and the closing line
    }
}

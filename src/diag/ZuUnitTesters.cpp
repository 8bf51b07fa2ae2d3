// The string-list unit test of the integrated tester.
#include "diag/ZuUnitTesters.h"

#include "diag/ZuMatrixText.h"
#include "mainwnd/MRegStringArray.h"

#include <fmt/printf.h>

#include <functional>

namespace zu::diag {

// Exercises the string list in three blocks, each with a fresh list so that nothing carries over
// from one to the next. Each expectation passes through one lambda that counts it and appends its
// line; the verdict and the totals are derived from those counters at the end, so a failed check
// does not stop the later ones.
std::string TestMRegStringArray(bool& bPass)
{
    std::string s = "\n" + zu::matrix::Sep() + "  MRegStringArray Tester\n" + zu::matrix::Sep();
    int nChecks = 0;
    int nFailed = 0;
    auto fnCheck = [&](const char* pszLabel, bool bOk) {
        ++nChecks;
        nFailed += bOk ? 0 : 1;
        s += fmt::sprintf("  %-48s %s\n", pszLabel, bOk ? "PASS" : "FAIL");
    };
    const std::string sA = "/tmp/ZuFinder/FavCaseA";
    const std::string sB = "/tmp/ZuFinder/FavCaseB/";
    {
        MRegStringArray list;
        list.m_bPathMode = true;
        list.AddToFront(sA);
        fnCheck("contains exact no-slash", list.ContainsElement(sA));
        fnCheck("contains caller slash, stored no-slash", list.ContainsElement(sA + "/"));
        // The same path in its other spelling: a count still at 1 shows that it was recognised as
        // the entry already there.
        list.AddToFront(sA + "/");
        fnCheck("add caller slash does not duplicate stored no-slash", list.GetCount() == 1);
        list.RemoveElement(sA);
        fnCheck("remove caller no-slash from stored slash", list.GetCount() == 0);
    }
    {
        MRegStringArray list;
        list.m_bPathMode = true;
        list.AddToFront(sB);
        fnCheck("contains exact slash", list.ContainsElement(sB));
        // Cutting the last character turns ".../FavCaseB/" into ".../FavCaseB", the mirror image
        // of the first block.
        fnCheck("contains caller no-slash, stored slash", list.ContainsElement(sB.substr(0, sB.size() - 1)));
        list.AddToFront(sB.substr(0, sB.size() - 1));
        fnCheck("add caller no-slash does not duplicate stored slash", list.GetCount() == 1);
        list.RemoveElement(sB);
        fnCheck("remove caller slash from stored no-slash", list.GetCount() == 0);
    }
    {
        // m_bPathMode keeps its default here; a trailing slash is then expected to make a
        // different string.
        MRegStringArray list;
        list.AddToFront("/tmp/ZuFinder/Literal");
        fnCheck("non-path mode remains literal", !list.ContainsElement("/tmp/ZuFinder/Literal/"));
    }
    bPass = nFailed == 0;
    s += fmt::sprintf("  Result: %s | Checks: %d | Failed: %d\n", bPass ? "ALL PASSED" : "*** FAILURES DETECTED ***",
                      nChecks, nFailed);
    s += zu::matrix::Sep();
    return s;
}

} // namespace zu::diag

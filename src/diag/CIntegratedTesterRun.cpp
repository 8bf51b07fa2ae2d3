// The integrated tester's run of the checked tests.
#include "diag/CIntegratedTesterRun.h"

#include "diag/CQueryEngineTester.h"
#include "diag/ZuQueryTestProfile.h"
#include "platform/ZuTime.h"

#include <fmt/printf.h>

#include <filesystem>
#include <fstream>

using zu::matrix::EUnitResult;

CIntegratedTesterRun::Checks CIntegratedTesterRun::Checks::None()
{
    // Boxes are cleared by name because nearly all defaults in Checks are true; a box added to the
    // struct but not here would stay checked in None.
    Checks c;
    c.bStrAlloc = c.bMagicText = c.bQueryEngine = c.bFullTest = c.bListCtrlFiles = c.bFileMgr = false;
    c.bAvlCorrectness = c.bAvlPerf = c.bAutoIndexer = c.bPathMgr = c.bRegStringArray = false;
    return c;
}

void CIntegratedTesterRun::Progress(const std::string& sText)
{
    // Calling an empty std::function throws, so a run without a listener has to skip the call.
    if (fnProgress) {
        fnProgress(zu::LocalTimeText("%Y-%m-%d %H:%M:%S") + "  " + sText);
    }
}

// Whichever branch is taken adds one result, so a skipped test still shows in the report. The box
// is tested before the function, so an unchecked test that also lacks its function is a plain skip
// without a reason.
void CIntegratedTesterRun::RunUnit(CIntegratedReport& report, const char* pszName, bool bChecked, const UnitTest& fn)
{
    if (!bChecked) {
        report.AddResult(pszName, EUnitResult::Skipped, 0);
        Progress(fmt::sprintf("%s SKIPPED", pszName));
        return;
    }
    if (!fn) {
        report.AddResult(pszName, EUnitResult::Skipped, 0, "not in this build");
        Progress(fmt::sprintf("%s SKIPPED (not in this build)", pszName));
        return;
    }
    Progress(fmt::sprintf("%s started", pszName));
    std::string sText;
    const double dStart = zu::SteadyNowMsFrac();
    const bool bPass = fn(sText);
    // The time is read before the text is handed over, so it covers little beyond the test itself.
    // The text is added for a pass and a failure alike.
    report.AddResult(pszName, bPass ? EUnitResult::Pass : EUnitResult::Fail, zu::SteadyNowMsFrac() - dStart);
    report.AddUnitText(sText);
    Progress(fmt::sprintf("%s %s", pszName, bPass ? "PASS" : "FAIL"));
}

// The matrix, the three debug-only names and the six unit tests add one result each, ten per run.
// They gather in a local report, whose counts are copied to the members before its text is built.
std::string CIntegratedTesterRun::Run(const Checks& checks)
{
    Progress("IntegratedTester started");
    // The stamp has to be fixed before the matrix runs: fnQueryEngine receives it, and WriteReport
    // later names its file with it.
    if (sRunStamp.empty()) {
        sRunStamp = zu::LocalTimeText("%Y%m%d_%H%M%S");
    }
    if (sStartTime.empty()) {
        sStartTime = zu::LocalTimeText("%Y-%m-%d %H:%M:%S");
    }
    CIntegratedReport report(sStartTime);

    // 1. The query-engine matrix.
    if (!checks.bQueryEngine) {
        report.AddResult("QueryEngine", EUnitResult::Skipped, 0);
        Progress("QueryEngine SKIPPED");
    } else if (!fnQueryEngine) {
        report.AddResult("QueryEngine", EUnitResult::Skipped, 0, "Init() not called");
        report.SetQueryEngineText("[QueryEngine] SKIPPED (Init() not called)\n");
        Progress("QueryEngine SKIPPED");
    } else {
        Progress("QueryEngine started");
        const double dStart = zu::SteadyNowMsFrac();
        // bFullTest only picks the profile here; with bQueryEngine off it has no effect.
        const std::string sMatrix = fnQueryEngine(checks.bFullTest ? qtpFullMatrix : qtpOptimizeLoop, sRunStamp);
        const bool bPass = CQueryEngineTester::ReportPasses(sMatrix);
        report.AddResult("QueryEngine", bPass ? EUnitResult::Pass : EUnitResult::Fail, zu::SteadyNowMsFrac() - dStart);
        report.SetQueryEngineReport(sMatrix);
        Progress(bPass ? "QueryEngine PASS" : "QueryEngine FAIL");
    }

    // 2 to 4: the tests that only a debugging build of the library has.
    for (const auto& [pszName, bChecked] : {std::pair{"CStrAlloc", checks.bStrAlloc},
                                            {"FileMgr", checks.bFileMgr},
                                            {"AutoIndexer", checks.bAutoIndexer}}) {
        report.AddResult(pszName, EUnitResult::Skipped, 0, bChecked ? "Debug-only" : "");
        Progress(fmt::sprintf(bChecked ? "%s SKIPPED (Debug-only)" : "%s SKIPPED", pszName));
    }

    // 5 to 10: the unit tests, their texts in this order.
    RunUnit(report, "MagicText", checks.bMagicText, fnMagicText);
    RunUnit(report, "MListCtrlFiles", checks.bListCtrlFiles, fnListCtrlFiles);
    RunUnit(report, "AVL correctness", checks.bAvlCorrectness, fnAvlCorrectness);
    RunUnit(report, "AVL perf", checks.bAvlPerf, fnAvlPerf);
    RunUnit(report, "PathMgr", checks.bPathMgr, fnPathMgr);
    RunUnit(report, "MRegStringArray", checks.bRegStringArray, fnRegStringArray);

    m_nPassed = report.Passed();
    m_nFailed = report.Failed();
    m_nSkipped = report.Skipped();
    Progress("IntegratedTester finished");
    return report.Build();
}

std::string CIntegratedTesterRun::WriteReport(const std::string& sFolder, const std::string& sReport) const
{
    // This overload reports through ec instead of throwing. A folder that cannot be made shows up
    // below as a stream that fails to open.
    std::error_code ec;
    std::filesystem::create_directories(sFolder, ec);
    // Folder and name are joined as they stand, so sFolder must end in a slash.
    const std::string sPath = sFolder + fmt::sprintf("IntegratedTest_%s.txt", sRunStamp);
    std::ofstream out(sPath, std::ios::binary | std::ios::trunc);
    out << sReport;
    return out.flush() ? sPath : std::string();
}

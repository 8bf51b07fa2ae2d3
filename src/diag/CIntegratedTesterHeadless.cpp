// The headless integrated test: file checks, the query-engine matrix, the report and the exit code.
#include "diag/CIntegratedTesterHeadless.h"

#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "base/util/CFileHelper.h"
#include "base/util/ZuStrings.h"
#include "diag/CIntegratedReport.h"
#include "diag/CQueryEngineTester.h"
#include "diag/ZuQueryTestProfile.h"
#include "platform/CSpawn.h"
#include "platform/ZuPaths.h"
#include "platform/ZuTime.h"
#include "query/CQueryEngine.h"

#include <fmt/printf.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

using zu::matrix::EUnitResult;

namespace {

// Runs one file check: PASS or FAIL with its time and output, or SKIPPED with the reason when this build
// has no such check.
void RunFileCheck(CIntegratedReport& report, const char* pszName, const CIntegratedTesterHeadless::FileCheck& fnCheck,
                  const char* pszSkipReason, bool& bAllPassed)
{
    // An empty function means there is no check to run. The skip leaves bAllPassed alone, so it
    // cannot fail the run.
    if (!fnCheck) {
        report.AddResult(pszName, EUnitResult::Skipped, 0, pszSkipReason);
        return;
    }
    std::string sOutput;
    // The steady clock keeps the measured time right even if the system time is changed during the
    // check.
    const double dStart = zu::SteadyNowMsFrac();
    const bool bPass = fnCheck(sOutput);
    report.AddResult(pszName, bPass ? EUnitResult::Pass : EUnitResult::Fail, zu::SteadyNowMsFrac() - dStart);
    report.AddUnitText(sOutput);
    // Combines with the earlier value, so a later pass cannot hide a failure.
    bAllPassed = bAllPassed && bPass;
}

} // namespace

// Leaves the choice of viewer to the desktop through xdg-open. RunQueryEngine uses it when
// fnOpenReport is empty.
bool CIntegratedTesterHeadless::OpenWithDesktop(const std::string& sPath)
{
    return CSpawn::StartDetached({sPath}, "xdg-open");
}

// Runs the file checks and the matrix, writes the report and sets nExitCode, status and
// sReportPath. These are reset first, so an early return leaves kExitNotRun with a status that
// says why. True means that the matrix and every file check that ran have passed.
bool CIntegratedTesterHeadless::RunQueryEngine(std::string& sReportPath)
{
    sReportPath.clear();
    nExitCode = kExitNotRun;
    status = zu::Status::Success();
    if (!pDb || !pLog || !pEngine || !pReportFolderSource) {
        status = zu::Status::InvalidArgument("Integrated-test runner was not initialized");
        return false;
    }
    int nProfile = qtpOptimizeLoop;
    if (!zu::ParseProfileName(sProfile, nProfile)) {
        status = zu::Status::InvalidArgument(
            fmt::sprintf("Unknown QueryEngine integrated-test profile: %s", zu::Trim(sProfile)));
        return false;
    }
    pLog->AlwaysLog("IntegratedTest headless QueryEngine started");

    // The tester gets the same stamp as the report file name, so the output of one run can be
    // matched. A stamp set by the caller is kept.
    if (sRunStamp.empty()) {
        sRunStamp = zu::LocalTimeText("%Y%m%d_%H%M%S");
    }
    CIntegratedReport report(zu::LocalTimeText("%Y-%m-%d %H:%M:%S"));
    bool bAllPassed = true;
    // Without a function from the caller, the check built into CFileHelper runs instead. The
    // OneDrive check below has no such fallback and is skipped when unset.
    RunFileCheck(report, "PathFilterExpand",
                 fnPathFilterExpand ? fnPathFilterExpand : FileCheck(CFileHelper::TestExpandUnrootedPathFilter),
                 "not in this build", bAllPassed);
    RunFileCheck(report, "OnlineOnlyOneDrive", fnOnlineOnlyOneDrive, "not applicable on Linux", bAllPassed);

    // The matrix, with the folders (and expected rows) that this machine's configuration names.
    CQueryTestConfig config;
    const std::string sConfig =
        !sConfigPath.empty() ? sConfigPath : zu::WithSlash(pDb->GetDataFolder()) + CQueryTestConfig::kFileName;
    std::string sConfigWarnings;
    const bool bConfigRead = config.Load(sConfig, &sConfigWarnings);
    // Only a file that the caller named is reported as unreadable; the one in the data folder is
    // optional. Warnings are logged in both cases.
    if (!sConfigPath.empty() && !bConfigRead) {
        pLog->AlwaysLog("IntegratedTest: cannot read " + sConfig + "; default folders used");
    }
    if (!sConfigWarnings.empty()) {
        pLog->AlwaysLog("IntegratedTest: " + sConfigWarnings);
    }
    bool bMatrixPassed = false;
    bool bOnlyV1Missing = false;
    {
        const double dStart = zu::SteadyNowMsFrac();
        CQueryEngineTester tester;
        tester.Bind(pEngine, pDb, pLog, pReportFolderSource);
        tester.sRunStamp = sRunStamp;
        tester.nProfile = nProfile;
        tester.SetConfig(config);
        // Runs after the tester is fully set up and just before the matrix, so the hook can still
        // change any of these settings.
        if (fnPrepareTester) {
            fnPrepareTester(tester);
        }
        const std::string sMatrix = tester.RunMatrix();
        // The verdict is read from the report text, so the markers searched for here must match
        // what the tester writes.
        bMatrixPassed = CQueryEngineTester::ReportPasses(sMatrix);
        // Tells a run that merely lacks v1 from a real failure. The flag holds only if the v1
        // marker is the sole failure marker in the text; one more marker beside it clears the
        // flag.
        if (!bMatrixPassed && sMatrix.find(CQueryEngineTester::kMarkerV1Missing) != std::string::npos) {
            bOnlyV1Missing = true;
            for (const std::string& sMarker : CQueryEngineTester::FailureMarkers()) {
                if (sMarker != CQueryEngineTester::kMarkerV1Missing && sMatrix.find(sMarker) != std::string::npos) {
                    bOnlyV1Missing = false;
                }
            }
        }
        report.AddResult("QueryEngine", bMatrixPassed ? EUnitResult::Pass : EUnitResult::Fail,
                         zu::SteadyNowMsFrac() - dStart);
        report.SetQueryEngineReport(sMatrix);
    }
    // These tests are not run here, but are listed so that the summary names them. Skipped results
    // do not affect the exit code.
    for (const char* pszName :
         {"CStrAlloc", "FileMgr", "AutoIndexer", "MListCtrlFiles", "AVL correctness", "AVL perf", "PathMgr"}) {
        report.AddResult(pszName, EUnitResult::Skipped, 0);
    }
    if (bOnlyV1Missing) {
        report.AddNote("  Note: QueryEngine ran the v2 generation only; the v1 query engine is not in this build,\n"
                       "        so the two generations were not compared.\n");
    }

    // The folder and the file name are joined as they are, so the folder text must already end in
    // a slash.
    sReportPath =
        CQueryEngineTester::OutputFolderOf(pReportFolderSource) + fmt::sprintf("IntegratedTest_%s.txt", sRunStamp);
    {
        // Binary mode writes the line feeds unchanged. The inner scope closes the file before a
        // viewer is started on it.
        std::ofstream out(sReportPath, std::ios::binary | std::ios::trunc);
        out << report.Build();
        // Flushing brings out a write error, such as a full disk, while it can still be reported;
        // a file that did not open fails here too. The exit code then stays kExitNotRun, whatever
        // the tests gave.
        if (!out.flush()) {
            status = zu::Status::IoError(fmt::sprintf("Unable to write integrated-test report: %s", sReportPath));
            return false;
        }
    }
    const bool bPass = bAllPassed && bMatrixPassed;
    if (bOpenReport) {
        const auto& fnOpen = fnOpenReport ? fnOpenReport : OpenWithDesktop;
        // A viewer that does not start is only logged, since the report is already written and the
        // verdict stands.
        if (!fnOpen(sReportPath)) {
            pLog->AlwaysLog("IntegratedTest: the report could not be opened: " + sReportPath);
        }
    }
    pLog->AlwaysLog(fmt::sprintf("IntegratedTest headless QueryEngine %s: %s", bPass ? "PASS" : "FAIL", sReportPath));
    if (bPass) {
        nExitCode = kExitPass;
    } else {
        // With the file checks passed and only v1 missing, the code is kExitIncomplete; if
        // PathFilterExpand had failed as well, it would be kExitFail. The function returns false
        // for both, so callers need nExitCode to tell them apart.
        nExitCode = bAllPassed && bOnlyV1Missing ? kExitIncomplete : kExitFail;
        status = zu::Status::Failed(bAllPassed && bOnlyV1Missing
                                        ? "the v1 query engine is not in this build; v1/v2 rows were not compared"
                                        : "a test failed; see " + sReportPath);
    }
    return bPass;
}

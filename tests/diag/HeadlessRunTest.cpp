// The headless integrated test (run mode 26): refusals, the report, the exit codes and opening the report,
// with fake generations over an empty index; and the integrated report's layout.
#include "diag/CIntegratedReport.h"
#include "diag/CIntegratedTesterHeadless.h"
#include "diag/CQueryEngineTester.h"
#include "diag/FakeGenerator.h"
#include "diag/MatrixDb.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace zu::test;
using zu::matrix::EUnitResult;

namespace {

// Runs CIntegratedTesterHeadless against fake v1 and v2 generations and checks its return value,
// exit code, status, report text and opened files together. The fixture's Record builds a runner
// with a fixed stamp, a test adds its hooks, and RunQueryEngine calls the prepare hook, which
// swaps in the fakes. This function is the answer both fakes share: a row count from 0 to 4 that
// depends on the search alone, so the generations agree unless a test alters one. For terms
// "cstring void" (12 characters) and filter "*.cpp" (5) it is 17 % 5 = 2 rows. The last test needs
// no database and compares a whole report built by hand.
FakeAnswer Agree(const std::string& sTerms, const CSearchRequest& request)
{
    FakeAnswer a;
    a.nRows = static_cast<int>(sTerms.size() + request.sFileName.size()) % 5;
    a.sDiag = "Plan=FwcDriven\r\n";
    return a;
}

// Adds the runner's setup to MatrixDbTest, whose database, engine and log the runner points at.
// Those are borrowed pointers, so a runner from Record must not outlive the test.
class HeadlessRunTest : public MatrixDbTest
{
protected:
    // Gives a runner that is complete but for fnPrepareTester, which a test must set if its run is
    // to reach the matrix with fakes. The fixed stamp makes the report's name predictable; change
    // it together with ReportPath.
    CIntegratedTesterHeadless Record()
    {
        CIntegratedTesterHeadless run;
        run.pDb = &m_db;
        run.pReportFolderSource = &m_log;
        run.pEngine = &m_engine;
        run.pLog = &m_log;
        run.sProfile = "Smoke";
        run.sRunStamp = "20260203_040506";
        // Records the path instead of starting a viewer, and returns true so that the opening
        // counts as done.
        run.fnOpenReport = [this](const std::string& sPath) {
            m_arrOpened.push_back(sPath);
            return true;
        };
        return run;
    }
    // Fake generations: v1 available or not, and v1 answering one more row for one filter.
    static std::function<void(CQueryEngineTester&)> Fakes(bool bV1, const std::string& sMismatchFilter = "")
    {
        // Captures by value because the returned function runs later, inside RunQueryEngine, when
        // the arguments of Fakes no longer exist.
        return [=](CQueryEngineTester& tester) {
            tester.SetGenerators(std::make_unique<FakeGenerator>("v1", bV1,
                                                                 [=](const std::string& s, const CSearchRequest& r) {
                                                                     FakeAnswer a = Agree(s, r);
                                                                     // The comparison adds 0 or 1, so a search that v2
                                                                     // answers with 2 rows gets 3 from v1. Without the
                                                                     // test for empty, the default argument would match
                                                                     // searches that have no file name filter and make
                                                                     // them differ too.
                                                                     a.nRows += !sMismatchFilter.empty() &&
                                                                                r.sFileName == sMismatchFilter;
                                                                     return a;
                                                                 }),
                                 std::make_unique<FakeGenerator>("v2", true, Agree));
        };
    }
    // Spells out the stamp set in Record; a test that changes sRunStamp gets a report under
    // another name.
    std::string ReportPath() const { return zu::LogsFolder() + "IntegratedTest_20260203_040506.txt"; }

    // Paths passed to fnOpenReport, in call order; empty means that the runner opened nothing.
    std::vector<std::string> m_arrOpened;
};

} // namespace

TEST_F(HeadlessRunTest, PassingRunExitsZeroAndWritesTheReport)
{
    CIntegratedTesterHeadless run = Record();
    run.fnPrepareTester = Fakes(true);
    std::string sPath;
    EXPECT_TRUE(run.RunQueryEngine(sPath));
    EXPECT_EQ(run.nExitCode, CIntegratedTesterHeadless::kExitPass);
    EXPECT_TRUE(run.status.Ok()) << run.status.sMessage;
    EXPECT_EQ(sPath, ReportPath());
    const std::string sReport = ReadFile(sPath);
    // rfind with position 0 can match only at the start, so this checks that the report begins
    // with the heading.
    EXPECT_EQ(sReport.rfind(std::string(80, '=') + "\n  Integrated Tester\n", 0), 0u);
    // The path-filter check runs the expansion of unrooted filters; the OneDrive check does not apply; the
    // matrix passes; the seven suites of the dialog are reported skipped, as the headless run has them.
    EXPECT_NE(sReport.find("  PathFilterExpand         PASS ("), std::string::npos) << sReport;
    EXPECT_NE(sReport.find("    PASS \"git\" -> \"*/git/\"\n"), std::string::npos) << sReport;
    EXPECT_NE(sReport.find("  OnlineOnlyOneDrive       SKIPPED (not applicable on Linux)\n"), std::string::npos);
    EXPECT_NE(sReport.find("  QueryEngine              PASS ("), std::string::npos);
    EXPECT_NE(sReport.find("  AVL perf                 SKIPPED\n"), std::string::npos);
    // The report has ten units: the matrix, the two file checks and seven dialog suites. Here the
    // matrix and the path filter check pass, and the OneDrive check joins the seven suites as
    // skipped, which gives 2 + 0 + 8.
    EXPECT_NE(sReport.find("  Overall: PASS | Passed: 2 | Failed: 0 | Skipped: 8\n"), std::string::npos) << sReport;
    EXPECT_NE(sReport.find("  INTEGRATED SECTION 3: QueryEngine (verbose)\n"), std::string::npos);
    EXPECT_NE(sReport.find("  QueryEngine (v1/v2)\n"), std::string::npos);
    EXPECT_NE(sReport.find("  SECTION 0: Overview\n"), std::string::npos);
    // The side files share the report's stamp.
    EXPECT_TRUE(std::filesystem::exists(zu::LogsFolder() + "IntegratedTest_20260203_040506.ai.jsonl"));
    EXPECT_TRUE(std::filesystem::exists(zu::LogsFolder() + "IntegratedTest_20260203_040506.details.txt"));
    EXPECT_TRUE(m_arrOpened.empty()); // not asked to open it
}

TEST_F(HeadlessRunTest, FileChecksThatExistCount)
{
    CIntegratedTesterHeadless run = Record();
    run.fnPrepareTester = Fakes(true);
    run.fnPathFilterExpand = [](std::string& sOut) {
        sOut = "expand Logs: ok\n";
        return true;
    };
    // Setting this hook turns the OneDrive check from skipped into a real result. Its false is the
    // run's only failure, since the matrix and the other hook pass.
    run.fnOnlineOnlyOneDrive = [](std::string& sOut) {
        sOut = "online-only: wrong\n";
        return false;
    };
    std::string sPath;
    EXPECT_FALSE(run.RunQueryEngine(sPath));
    EXPECT_EQ(run.nExitCode, CIntegratedTesterHeadless::kExitFail);
    EXPECT_EQ(run.status.sMessage, "a test failed; see " + sPath);
    const std::string sReport = ReadFile(sPath);
    // One unit moves from skipped to failed compared with the passing run: 2 + 1 + 7 is still ten.
    EXPECT_NE(sReport.find("  Overall: FAIL | Passed: 2 | Failed: 1 | Skipped: 7\n"), std::string::npos) << sReport;
    EXPECT_NE(sReport.find("expand Logs: ok\nonline-only: wrong\n"), std::string::npos);
}

TEST_F(HeadlessRunTest, FailingMatrixExitsNonZero)
{
    CIntegratedTesterHeadless run = Record();
    // v1 returns one row too many for searches filtered by "*.cpp" and agrees on the rest, so one
    // differing filter is enough to fail the whole matrix.
    run.fnPrepareTester = Fakes(true, "*.cpp");
    run.bOpenReport = true;
    std::string sPath;
    EXPECT_FALSE(run.RunQueryEngine(sPath));
    EXPECT_EQ(run.nExitCode, CIntegratedTesterHeadless::kExitFail);
    const std::string sReport = ReadFile(sPath);
    EXPECT_NE(sReport.find("  QueryEngine              FAIL ("), std::string::npos);
    EXPECT_NE(sReport.find("  Overall: FAIL | Passed: 1 | Failed: 1 | Skipped: 8\n"), std::string::npos);
    EXPECT_NE(sReport.find(CQueryEngineTester::kMarkerRowMismatch), std::string::npos);
    // Opened on request whatever the outcome.
    EXPECT_EQ(m_arrOpened, std::vector<std::string>{sPath});
    EXPECT_NE(ReadFile(m_log.GetLogFile()).find("IntegratedTest headless QueryEngine FAIL: " + sPath),
              std::string::npos);
}

TEST_F(HeadlessRunTest, MissingV1IsIncompleteNotAPass)
{
    CIntegratedTesterHeadless run = Record();
    run.fnPrepareTester = Fakes(false);
    std::string sPath;
    EXPECT_FALSE(run.RunQueryEngine(sPath));
    // An absent v1 has an exit code of its own, so a caller can tell "nothing to compare with"
    // from a mismatch. The status is still a failure, and the report is still written, with a note
    // that only v2 ran.
    EXPECT_EQ(run.nExitCode, CIntegratedTesterHeadless::kExitIncomplete);
    EXPECT_EQ(run.status.nCode, zu::Status::kFailed);
    EXPECT_NE(run.status.sMessage.find("v1 query engine is not in this build"), std::string::npos);
    const std::string sReport = ReadFile(sPath);
    EXPECT_NE(sReport.find("  QueryEngine              FAIL ("), std::string::npos);
    EXPECT_NE(sReport.find("  Note: QueryEngine ran the v2 generation only"), std::string::npos);

    // Missing v1 and a real failure besides: a plain failure.
    CIntegratedTesterHeadless other = Record();
    // A second stamp keeps this run's report apart from the one just read.
    other.sRunStamp = "20260203_040507";
    other.fnPrepareTester = [](CQueryEngineTester& tester) {
        tester.SetGenerators(
            std::make_unique<FakeGenerator>("v1", false, Agree),
            std::make_unique<FakeGenerator>("v2", true, [](const std::string& s, const CSearchRequest& r) {
                FakeAnswer a = Agree(s, r);
                // Only v2 runs here, and it fails for the "*.cpp" filter. The real failure
                // outranks the missing v1, so the exit code below is kExitFail and not
                // kExitIncomplete.
                a.nResult = r.sFileName == "*.cpp" ? CQueryGenerator::kFailed : a.nResult;
                return a;
            }));
    };
    EXPECT_FALSE(other.RunQueryEngine(sPath));
    EXPECT_EQ(other.nExitCode, CIntegratedTesterHeadless::kExitFail);
}

TEST_F(HeadlessRunTest, RefusalsWriteNoReport)
{
    {
        CIntegratedTesterHeadless run = Record();
        // The name is unknown even after trimming; the blanks are there to show that the message
        // quotes it without them.
        run.sProfile = " Quick ";
        std::string sPath;
        EXPECT_FALSE(run.RunQueryEngine(sPath));
        EXPECT_EQ(run.status.nCode, zu::Status::kInvalidArgument);
        EXPECT_EQ(run.status.sMessage, "Unknown QueryEngine integrated-test profile: Quick");
        EXPECT_EQ(run.nExitCode, CIntegratedTesterHeadless::kExitNotRun);
        EXPECT_TRUE(sPath.empty());
    }
    {
        CIntegratedTesterHeadless run = Record();
        run.pEngine = nullptr;
        std::string sPath;
        EXPECT_FALSE(run.RunQueryEngine(sPath));
        EXPECT_EQ(run.status.nCode, zu::Status::kInvalidArgument);
        EXPECT_EQ(run.status.sMessage, "Integrated-test runner was not initialized");
        EXPECT_EQ(run.nExitCode, CIntegratedTesterHeadless::kExitNotRun);
    }
    // Both runs above carry the same stamp, so this one path covers them both.
    EXPECT_FALSE(std::filesystem::exists(ReportPath()));
    EXPECT_TRUE(m_arrOpened.empty());
}

TEST_F(HeadlessRunTest, ProfileNamesAreAccepted)
{
    for (const char* psz : {"smoke", "SMOKE", " SmokeCorrectness "}) {
        CIntegratedTesterHeadless run = Record();
        run.sProfile = psz;
        // Shows that the prepare hook was called. It is compared with null and not followed,
        // because the tester need not live on after the run.
        CQueryEngineTester* pSeen = nullptr;
        int nProfile = -1;
        run.fnPrepareTester = [&](CQueryEngineTester& tester) {
            Fakes(true)(tester);
            pSeen = &tester;
            // Read inside the hook, so the test also requires the profile to be resolved before
            // the tester is prepared. The initial -1 would remain if the hook did not run.
            nProfile = tester.nProfile;
        };
        std::string sPath;
        EXPECT_TRUE(run.RunQueryEngine(sPath)) << psz;
        EXPECT_NE(pSeen, nullptr);
        EXPECT_EQ(nProfile, qtpSmokeCorrectness) << psz;
    }
}

TEST_F(HeadlessRunTest, UnwritableReportIsAnError)
{
    // A folder where the report file should be makes the write fail.
    ASSERT_TRUE(std::filesystem::create_directories(ReportPath()));
    CIntegratedTesterHeadless run = Record();
    run.fnPrepareTester = Fakes(true);
    // Opening is requested on purpose: with no report written, the request must be dropped, as the
    // empty list at the end shows.
    run.bOpenReport = true;
    std::string sPath;
    EXPECT_FALSE(run.RunQueryEngine(sPath));
    EXPECT_EQ(run.status.nCode, zu::Status::kIoError);
    EXPECT_EQ(run.status.sMessage, "Unable to write integrated-test report: " + ReportPath());
    EXPECT_EQ(run.nExitCode, CIntegratedTesterHeadless::kExitNotRun);
    EXPECT_TRUE(m_arrOpened.empty());
}

TEST(IntegratedReport, AllSkippedIsAnOverallPass)
{
    CIntegratedReport report("2026-01-02 03:04:05");
    // The ten units in the order they are added, which is also the order the summary must list
    // them in.
    for (const char* psz : {"QueryEngine", "CStrAlloc", "FileMgr", "AutoIndexer", "MagicText", "MListCtrlFiles",
                            "AVL correctness", "AVL perf", "PathMgr", "MRegStringArray"}) {
        report.AddResult(psz, EUnitResult::Skipped, 0);
    }
    report.SetQueryEngineText("[QueryEngine] SKIPPED (Init() not called)\n");
    const std::string sSep(80, '=');
    // Compares the whole text, so a change of spacing, order or blank lines fails here. Names are
    // padded so that results start 25 characters after the name does: "QueryEngine" has 11
    // characters and is followed by 14 blanks. Skipped units show no time, and with no failed unit
    // the overall result is PASS although nothing passed.
    EXPECT_EQ(report.Build(), sSep + "\n  Integrated Tester\n" + sSep + "\n  Start: 2026-01-02 03:04:05\n\n" + sSep +
                                  "\n  INTEGRATED SECTION 1: Summary\n" + sSep +
                                  "\n  QueryEngine              SKIPPED\n"
                                  "  CStrAlloc                SKIPPED\n"
                                  "  FileMgr                  SKIPPED\n"
                                  "  AutoIndexer              SKIPPED\n"
                                  "  MagicText                SKIPPED\n"
                                  "  MListCtrlFiles           SKIPPED\n"
                                  "  AVL correctness          SKIPPED\n"
                                  "  AVL perf                 SKIPPED\n"
                                  "  PathMgr                  SKIPPED\n"
                                  "  MRegStringArray          SKIPPED\n"
                                  "  Overall: PASS | Passed: 0 | Failed: 0 | Skipped: 10\n" +
                                  sSep + "\n\n" + sSep + "\n  INTEGRATED SECTION 2: Unit Tests\n" + sSep + "\n\n" +
                                  sSep + "\n  INTEGRATED SECTION 3: QueryEngine (verbose)\n" + sSep +
                                  "\n[QueryEngine] SKIPPED (Init() not called)\n");
}

// The matrix end to end: the fixture tree built in the temporary home, indexed by the real crawler and
// indexer, and the headless run of the smoke profile (and of the full matrix) over it, checked against the
// row counts checked in for the fixture.
#include "diag/MatrixFixture.h"
#include "base/db/CSysSettings.h"
#include "base/index/MFileFind.h"
#include "base/text/ZuText.h"
#include "diag/CIntegratedTesterHeadless.h"
#include "diag/CQueryEngineTester.h"
#include "diag/CQueryGeneratorV1.h"
#include "diag/FakeGenerator.h"
#include "diag/JsonCheck.h"
#include "diag/MatrixDb.h"
#include "diag/ZuIntegratedTest.h"
#include "platform/CSpawn.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

using namespace zu::test;

namespace {

const std::string kExpectedFile = std::string(ZU_DIAG_DATA_DIR) + "/MatrixFixtureRows.conf";

// The fixture's files all carry the words of its root's path, so the root is a home of this test's own
// whose name holds no letters beyond fixed ones: "<temporary folder>/zu-matrix-<pid>-<n>" (a random
// name could spell a test word, such as one beginning with "fan"). It replaces the temporary home that
// every test gets for the test's length.
class DigitsHome
{
public:
    DigitsHome()
    {
        const char* pszOld = std::getenv("ZUFINDER_HOME");
        m_sOld = pszOld ? pszOld : "";
        const std::string sBase =
            std::filesystem::temp_directory_path().string() + "/zu-matrix-" + std::to_string(getpid()) + "-";
        for (int n = 0; m_sPath.empty() && n < 1000; ++n) {
            std::error_code ec;
            if (std::filesystem::create_directory(sBase + std::to_string(n), ec)) {
                m_sPath = sBase + std::to_string(n);
            }
        }
        if (!m_sPath.empty()) {
            setenv("ZUFINDER_HOME", m_sPath.c_str(), 1);
        }
    }
    ~DigitsHome()
    {
        std::error_code ec;
        if (!m_sPath.empty()) {
            std::filesystem::remove_all(m_sPath, ec);
        }
        setenv("ZUFINDER_HOME", m_sOld.c_str(), 1);
    }
    bool IsMade() const { return !m_sPath.empty(); }

private:
    std::string m_sPath;
    std::string m_sOld;
};

class MatrixFixtureTest : public MatrixDbTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.IsMade());
        MatrixDbTest::SetUp();
        // Beside the data folder, not in it: the program never indexes its own folders.
        MatrixFixture fixture(std::string(std::getenv("ZUFINDER_HOME")) + "/fixture");
        m_sRoot = fixture.Root();
        ASSERT_EQ(fixture.RootWordClash(), "") << "the temporary folder's name holds a test word: " << m_sRoot;
        ASSERT_TRUE(fixture.Build());
        std::string sStatus;
        ASSERT_EQ(IndexFolder(m_db, m_sRoot, 2, &sStatus), MFileFind::kResultOk) << sStatus;
        m_sConf = zu::DataFolder() + CQueryTestConfig::kFileName;
        ASSERT_TRUE(fixture.WriteConfig(m_sConf, kExpectedFile));
        ASSERT_TRUE(m_expected.Load(kExpectedFile));
        ASSERT_EQ(m_expected.ExpectedRows().size(), 91u);
    }

    // Every record of the JSON Lines file, each checked to be valid JSON.
    std::vector<std::map<std::string, std::string>> Records(const std::string& sPath)
    {
        std::vector<std::map<std::string, std::string>> arr;
        std::istringstream in(ReadFile(sPath));
        std::string sLine;
        int nLine = 0;
        while (std::getline(in, sLine)) {
            ++nLine;
            std::map<std::string, std::string> m;
            std::string sError;
            EXPECT_TRUE(ParseJson(sLine, &sError, &m)) << sPath << ":" << nLine << ": " << sError;
            arr.push_back(m);
        }
        return arr;
    }

    // Checks every test_result against the checked-in count; returns the number of results.
    int CheckRows(const std::string& sJsonl, bool bV1Ran)
    {
        int nResults = 0;
        for (auto& m : Records(sJsonl)) {
            if (m["type"] != "test_result") {
                continue;
            }
            ++nResults;
            const int nExpected = m_expected.ExpectedRowsOf(m["name"]);
            EXPECT_EQ(m["rows_v2"], std::to_string(nExpected)) << m["name"];
            EXPECT_EQ(m["v2_ok"], "true") << m["name"];
            EXPECT_EQ(m["expected_rows"], std::to_string(nExpected)) << m["name"];
            if (bV1Ran) {
                EXPECT_EQ(m["rows_v1"], std::to_string(nExpected)) << m["name"];
            }
        }
        return nResults;
    }

    DigitsHome m_home; // before the database, which lives in it
    std::string m_sRoot;
    std::string m_sConf;
    CQueryTestConfig m_expected;
};

// Without the v1 builder in the build, the v2 planner stands in for it, so that the full-pass path of the
// matrix is checked on the real index all the same; with it, both real generations run.
void StandInForMissingV1(CQueryEngineTester& tester)
{
    if (!CQueryGeneratorV1::IsInBuild()) {
        tester.SetGenerators(std::make_unique<V2AsV1Generator>(), std::make_unique<CQueryGeneratorV2>());
    }
}

std::string SidePath(const std::string& sReportPath, const char* pszSuffix)
{
    return sReportPath.substr(0, sReportPath.size() - 4) + pszSuffix;
}

} // namespace

// What CI runs: the smoke profile headless on the fixture index, as run mode 26 does it.
TEST_F(MatrixFixtureTest, SmokeProfileHeadless)
{
    std::string sReportPath;
    const int nExit = RunIntegratedTestHeadless(&m_db, &m_log, &m_engine, "Smoke", false, &sReportPath);
    ASSERT_FALSE(sReportPath.empty());
    const std::string sReport = ReadFile(sReportPath);
    ASSERT_FALSE(sReport.empty());
    const std::string sJsonl = SidePath(sReportPath, ".ai.jsonl");
    EXPECT_TRUE(std::filesystem::exists(sJsonl));
    EXPECT_TRUE(std::filesystem::exists(SidePath(sReportPath, ".details.txt")));

    EXPECT_EQ(CheckRows(sJsonl, CQueryGeneratorV1::IsInBuild()), 33);
    for (const char* pszMarker : {CQueryEngineTester::kMarkerRowMismatch, CQueryEngineTester::kMarkerExecErrors,
                                  CQueryEngineTester::kMarkerOperator, CQueryEngineTester::kMarkerExpected}) {
        EXPECT_EQ(sReport.find(pszMarker), std::string::npos) << pszMarker << "\n" << sReport;
    }
    EXPECT_NE(sReport.find("  Operator checks:    10 pass, 0 fail, 0 skip\n"), std::string::npos);
    EXPECT_NE(sReport.find("  Expected Rows Met:  33/33\n"), std::string::npos);
    if (CQueryGeneratorV1::IsInBuild()) {
        EXPECT_EQ(nExit, CIntegratedTesterHeadless::kExitPass) << sReport;
        EXPECT_NE(sReport.find("  Overall: PASS"), std::string::npos);
    } else {
        // Without the v1 builder the matrix cannot compare the generations: never a pass.
        EXPECT_EQ(nExit, CIntegratedTesterHeadless::kExitIncomplete) << sReport;
        EXPECT_NE(sReport.find(CQueryEngineTester::kMarkerV1Missing), std::string::npos);
        EXPECT_NE(sReport.find("  Overall: FAIL"), std::string::npos);
    }
}

// The whole list passes on the fixture: every one of the 91 counts is met by both generations and every
// text-operator and syntax check holds.
TEST_F(MatrixFixtureTest, FullMatrixMeetsEveryExpectedCount)
{
    CIntegratedTesterHeadless run;
    run.pDb = &m_db;
    run.pReportFolderSource = &m_log;
    run.pEngine = &m_engine;
    run.pLog = &m_log;
    run.sProfile = "Full";
    run.fnPrepareTester = StandInForMissingV1;
    std::string sReportPath;
    const bool bPass = run.RunQueryEngine(sReportPath);
    const std::string sReport = ReadFile(sReportPath);
    EXPECT_TRUE(bPass) << sReport;
    EXPECT_EQ(run.nExitCode, CIntegratedTesterHeadless::kExitPass);
    EXPECT_EQ(CheckRows(SidePath(sReportPath, ".ai.jsonl"), true), 91);
    EXPECT_NE(sReport.find("  Syntax Checks: 2 | Passed: 2 | Warnings: 0\n"), std::string::npos) << sReport;
    EXPECT_NE(sReport.find("  Indexed Files:      36\n"), std::string::npos);
}

// A change that both generations see alike (one more file with "cstring") is not a v1/v2 mismatch, but the
// checked-in counts catch it, and the run fails.
TEST_F(MatrixFixtureTest, BothGenerationsWrongTheSameWayFails)
{
    ASSERT_TRUE(WriteFile(m_sRoot + "D/Work/VelbroSource/core/extra.cpp", "cstring\n"));
    ASSERT_EQ(IndexFolder(m_db, m_sRoot, 2), MFileFind::kResultOk);
    CIntegratedTesterHeadless run;
    run.pDb = &m_db;
    run.pReportFolderSource = &m_log;
    run.pEngine = &m_engine;
    run.pLog = &m_log;
    run.sProfile = "Smoke";
    run.fnPrepareTester = StandInForMissingV1;
    std::string sReportPath;
    EXPECT_FALSE(run.RunQueryEngine(sReportPath));
    EXPECT_EQ(run.nExitCode, CIntegratedTesterHeadless::kExitFail);
    const std::string sReport = ReadFile(sReportPath);
    EXPECT_NE(sReport.find(CQueryEngineTester::kMarkerExpected), std::string::npos);
    EXPECT_EQ(sReport.find(CQueryEngineTester::kMarkerRowMismatch), std::string::npos);
    EXPECT_NE(sReport.find("    EXP      Op-cstring             rows v1/v2 9/9"), std::string::npos) << sReport;
}

// The same through the executable: "zu-finder /IntegratedTest:QueryEngine /IntegratedTestProfile:Smoke
// /NoOpenReport" in the temporary home, its exit code the matrix's verdict. ZU_DIAG_FINDER_EXE names
// another executable to run instead of this build's.
TEST_F(MatrixFixtureTest, SmokeProfileThroughTheExecutable)
{
    // What the install leaves behind for start-up: every partition's keys, and the install marked done.
    for (int n = 0; n < zu::kPartitionCount; ++n) {
        ASSERT_TRUE(m_db.Part_CrKeys5(n));
    }
    ASSERT_TRUE(m_db.Install_CreateIndexes());
    ASSERT_TRUE(m_db.SysSetting_Insert(zu::sys::kPostInstallDone, 1));
    ASSERT_TRUE(m_db.IsSchemaComplete());
    m_db.Close();

    const char* pszExe = std::getenv("ZU_DIAG_FINDER_EXE");
    const std::string sExe = pszExe && *pszExe ? pszExe : ZU_FINDER_EXE;
    CSpawn child;
    child.SetOutput(zu::DataFolder() + "child-output.txt");
    ASSERT_TRUE(child.Start({"/IntegratedTest:QueryEngine", "/IntegratedTestProfile:Smoke", "/NoOpenReport"}, sExe))
        << child.Error();
    int nExit = -1;
    ASSERT_TRUE(child.Wait(240000, &nExit)) << "the headless run did not end";
    const std::string sOutput = ReadFile(zu::DataFolder() + "child-output.txt");
    if (nExit == 3 && sOutput.find("not available in this build (run mode 26)") != std::string::npos) {
        GTEST_SKIP() << "this build's executable does not register run mode 26: " << sOutput;
    }
    const std::size_t nAt = sOutput.find("IntegratedTest QueryEngine ");
    ASSERT_NE(nAt, std::string::npos) << "exit " << nExit << ": " << sOutput;
    const std::size_t nPath = sOutput.find(": ", nAt);
    const std::size_t nEnd = sOutput.find('\n', nPath);
    const std::string sReportPath = sOutput.substr(nPath + 2, nEnd - nPath - 2);
    EXPECT_EQ(sReportPath.rfind(zu::LogsFolder() + "IntegratedTest_", 0), 0u) << sReportPath;
    EXPECT_TRUE(std::filesystem::exists(sReportPath));
    EXPECT_EQ(CheckRows(SidePath(sReportPath, ".ai.jsonl"), CQueryGeneratorV1::IsInBuild()), 33);
    EXPECT_TRUE(std::filesystem::exists(SidePath(sReportPath, ".details.txt")));
    EXPECT_EQ(nExit, CQueryGeneratorV1::IsInBuild() ? CIntegratedTesterHeadless::kExitPass
                                                    : CIntegratedTesterHeadless::kExitIncomplete)
        << sOutput << ReadFile(sReportPath);
}

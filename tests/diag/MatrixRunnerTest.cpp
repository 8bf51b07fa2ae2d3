// The matrix runner and its report, JSON Lines and details outputs, driven by fake generations over an
// empty index (so that every row count, result code and diagnostics text is the test's choice).
#include "diag/CQueryEngineTester.h"
#include "diag/CQueryTestList.h"
#include "diag/FakeGenerator.h"
#include "diag/JsonCheck.h"
#include "diag/MatrixDb.h"
#include "diag/ZuMatrixText.h"
#include "query/CQueryEngineV2.h"
#include "support/TempHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace zu::test;

namespace {

// Splits a text at each line feed. A final line feed adds no empty entry, so the number of entries
// equals the number of records in a JSON Lines file; an empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& sText)
{
    std::vector<std::string> arr;
    std::istringstream in(sText);
    std::string s;
    while (std::getline(in, s)) {
        arr.push_back(s);
    }
    return arr;
}

// A diagnostics text such as the v2 planner writes, with a quote, a tab and a byte that is not UTF-8 in
// it, and a statement-steps label whose value is not a number.
const std::string kNastyDiag = "Plan=FwcDriven\r\nSQL Meta: len=57, hash=0x0BADF00D, limit=5001\r\n"
                               "SELECT \"x\"\tFROM Uri WHERE name='caf\xe9'\r\n"
                               "Statement Virtual Machine Steps: unknown\r\n";

// The same answer for every search: rows from the length of the term texts and the filter, which differs
// between tests, so v1 and v2 agree.
FakeAnswer Agree(const std::string& sTerms, const CSearchRequest& request)
{
    FakeAnswer a;
    // The result lies between 0 and 6. No terms with the filter "*log.txt" (8 characters) give 8 %
    // 7 = 1. Tests rely on this range when they need a count that no search can return, such as
    // 99.
    a.nRows = static_cast<int>(sTerms.size() + request.sFileName.size()) % 7;
    // Every answer carries the awkward text, so each result record that quotes from the
    // diagnostics also has to cope with it.
    a.sDiag = kNastyDiag;
    return a;
}

// Connects a tester to the database, engine and log that come with MatrixDbTest. Each test calls
// Bind, hands over its fakes with SetGenerators, and then calls RunMatrix or one of the single
// steps.
class MatrixRunnerTest : public MatrixDbTest
{
protected:
    void Bind(CQueryEngineTester& tester, int nProfile)
    {
        tester.Bind(&m_engine, &m_db, &m_log, &m_log);
        tester.nProfile = nProfile;
        // A fixed stamp makes the output names predictable: the run writes
        // IntegratedTest_20260102_030405 with the endings .ai.jsonl and .details.txt, which the
        // smoke test compares literally.
        tester.sRunStamp = "20260102_030405";
    }
    // The caller owns the fake until it moves it into SetGenerators. With bAvailable false the
    // fake plays a generation that is not in the build, and its fn is then not expected to be
    // called.
    static std::unique_ptr<FakeGenerator> Fake(const char* pszName, bool bAvailable, FakeFn fn)
    {
        return std::make_unique<FakeGenerator>(pszName, bAvailable, std::move(fn));
    }
};

} // namespace

// Follows one passing smoke run through all its outputs: the returned report, the results kept in
// the tester, and the two files beside the report. Both fakes answer with Agree, so the pass
// depends only on how the runner compares and writes.
TEST_F(MatrixRunnerTest, SmokeRunWritesThreeFilesWithValidJsonOnEveryLine)
{
    CQueryEngineTester tester;
    Bind(tester, qtpSmokeCorrectness);
    tester.SetGenerators(Fake("v1", true, Agree), Fake("v2", true, Agree));
    const std::string sReport = tester.RunMatrix();

    EXPECT_TRUE(CQueryEngineTester::ReportPasses(sReport)) << sReport;
    EXPECT_NE(sReport.find("  Result:             PASS\n"), std::string::npos);
    EXPECT_EQ(tester.arrResults.size(), 33u);

    const std::string sFolder = zu::LogsFolder();
    EXPECT_EQ(tester.sJsonlPath, sFolder + "IntegratedTest_20260102_030405.ai.jsonl");
    EXPECT_EQ(tester.sDetailsPath, sFolder + "IntegratedTest_20260102_030405.details.txt");
    ASSERT_TRUE(std::filesystem::exists(tester.sDetailsPath));

    // run_start, then test_start and test_result for each test, then run_summary; every line is JSON.
    const std::vector<std::string> arrLines = Lines(ReadFile(tester.sJsonlPath));
    // One run_start, one run_summary and two records for each of the 33 tests make 2 + 66 = 68
    // lines. This must hold before the loop, which uses the line position to decide which record
    // to expect.
    ASSERT_EQ(arrLines.size(), 2u + 2u * 33u);
    for (std::size_t i = 0; i < arrLines.size(); ++i) {
        std::map<std::string, std::string> m;
        std::string sError;
        // Parsing stops the test at the first bad line. The quote, the tab, the line ends and the
        // lone 0xE9 byte of kNastyDiag must not break a record or split it over two lines.
        ASSERT_TRUE(ParseJson(arrLines[i], &sError, &m)) << "line " << i + 1 << ": " << sError << "\n" << arrLines[i];
        if (i == 0) {
            EXPECT_EQ(m["type"], "run_start");
            EXPECT_EQ(m["mode"], "SmokeCorrectness");
            EXPECT_EQ(m["test_count"], "33");
            EXPECT_EQ(m["iterations"], "1");
        } else if (i + 1 == arrLines.size()) {
            EXPECT_EQ(m["type"], "run_summary");
            EXPECT_EQ(m["tests"], "33");
            EXPECT_EQ(m["row_matches"], "33");
            EXPECT_EQ(m["complete"], "true");
        } else {
            const int nIndex = static_cast<int>((i + 1) / 2);
            EXPECT_EQ(m["type"], i % 2 == 1 ? "test_start" : "test_result");
            EXPECT_EQ(m["index"], std::to_string(nIndex));
            EXPECT_EQ(m["count"], "33");
            EXPECT_EQ(m["name"], tester.arrResults[nIndex - 1].name);
            if (m["type"] == "test_result") {
                // The plan, length, hash and limit are read back out of the text in kNastyDiag, so
                // these literals must change together with that constant.
                EXPECT_EQ(m["plan_v2"], "FwcDriven");
                EXPECT_EQ(m["sql_len_v2"], "57");
                EXPECT_EQ(m["sql_hash_v2"], "0x0BADF00D");
                EXPECT_EQ(m["sql_limit_v2"], "5001");
                // kNastyDiag has no line for full-scan steps at all, and an absent value is
                // written as null, not as 0.
                EXPECT_EQ(m["fullscan_steps_v2"], "null");
                EXPECT_EQ(m["vm_steps_v2"], "null"); // "unknown" is not a number
                EXPECT_EQ(m["has_v2b"], "false");
                EXPECT_EQ(m["v1_available"], "true");
            }
        }
    }
    // A test that the profile does not select leaves no trace anywhere.
    EXPECT_EQ(sReport.find("Med-1word-medium"), std::string::npos);
    EXPECT_EQ(ReadFile(tester.sJsonlPath).find("Med-1word-medium"), std::string::npos);
}

TEST_F(MatrixRunnerTest, ReportSectionsInOrder)
{
    CQueryEngineTester tester;
    Bind(tester, qtpSmokeCorrectness);
    tester.SetGenerators(Fake("v1", true, Agree), Fake("v2", true, Agree));
    const std::string sReport = tester.RunMatrix();
    // Each search starts where the previous heading was found, so a heading that exists but stands
    // too early in the report is not found and fails the test. Reordering the list therefore
    // changes what is checked.
    std::size_t nAt = 0;
    for (const char* psz : {"  SECTION 0: Overview\n", "  FWC Table Row Counts (queried once at end of test run)\n",
                            "  SECTION 1: Summary\n", "  SECTION 1b: Text operator ground truth\n",
                            "  Plan Regression Guard (lightweight)\n", "  SECTION 2: Compact Test Results\n",
                            "  SECTION 3: SQL Details Index\n"}) {
        const std::size_t n = sReport.find(psz, nAt);
        ASSERT_NE(n, std::string::npos) << psz;
        nAt = n;
    }
    EXPECT_NE(sReport.find("  Zu-Finder Version:  26.0.0\n"), std::string::npos);
    EXPECT_NE(sReport.find("  Test Profile:       SmokeCorrectness\n"), std::string::npos);
    EXPECT_NE(sReport.find("  AI JSONL Sidecar:   " + tester.sJsonlPath + "\n"), std::string::npos);
    EXPECT_NE(sReport.find("  Details File:       " + tester.sDetailsPath + "\n"), std::string::npos);
    // The fakes report table fwc1 for every search; it is counted once, at the end.
    EXPECT_NE(sReport.find("  SELECT COUNT(*) FROM fwc1            |"), std::string::npos);
    // The rows' plan token is none of the guarded ones: every guarded test that ran warns.
    EXPECT_NE(sReport.find("  WARN P4-err+config    expected=Plan=P4Temp got=Plan=FwcDriven\n"), std::string::npos);
}

TEST_F(MatrixRunnerTest, RowMismatchFailsAndIsDetailed)
{
    CQueryEngineTester tester;
    Bind(tester, qtpSmokeCorrectness);
    // v1 gives one row more than v2 for the filter "*log.txt" and agrees everywhere else. One
    // smoke test uses that filter, so exactly one comparison fails and the report counts 32/33.
    auto fnV1 = [](const std::string& sTerms, const CSearchRequest& r) {
        FakeAnswer a = Agree(sTerms, r);
        if (r.sFileName == "*log.txt") {
            a.nRows += 1;
        }
        return a;
    };
    tester.SetGenerators(Fake("v1", true, fnV1), Fake("v2", true, Agree));
    const std::string sReport = tester.RunMatrix();
    EXPECT_FALSE(CQueryEngineTester::ReportPasses(sReport));
    EXPECT_NE(sReport.find("  *** ROW COUNT MISMATCHES DETECTED ***\n"), std::string::npos);
    EXPECT_NE(sReport.find("  Result:             FAIL\n"), std::string::npos);
    EXPECT_NE(sReport.find("  Row Count Match:    32/33\n"), std::string::npos);
    EXPECT_NE(sReport.find("    ROW      Glob-log.txt           rows v1/v2"), std::string::npos) << sReport;
    const std::string sDetails = ReadFile(tester.sDetailsPath);
    // The details entry starts with the test's name, its terms (none here), its file filter and
    // its row cap, followed by the reason it was recorded. The expected text spans the line end so
    // that the reason is tied to this very test.
    EXPECT_NE(sDetails.find("--- Glob-log.txt: \"\" file:\"*log.txt\" (max 5000 rows) ---\n  Reason: row mismatch"),
              std::string::npos)
        << sDetails;
}

TEST_F(MatrixRunnerTest, FailedGenerationIsAnExecutionError)
{
    CQueryEngineTester tester;
    Bind(tester, qtpSmokeCorrectness);
    // v2 fails on one test; both report no rows there, so the rows agree.
    auto fnFailsOnLogTxt = [](bool bFail) {
        // The outer lambda fixes whether the generation fails, and the inner one is the answer
        // function. It captures bFail by value because it outlives the call that makes it.
        return [bFail](const std::string& sTerms, const CSearchRequest& r) {
            FakeAnswer a = Agree(sTerms, r);
            if (r.sFileName == "*log.txt") {
                // Both generations must return the same count here. If only the failing side
                // returned 0, the run would also report a row mismatch, and the test could not
                // show that the execution error alone is detected.
                a.nRows = 0;
                a.nResult = bFail ? CQueryGenerator::kFailed : CQueryGenerator::kRan;
            }
            return a;
        };
    };
    tester.SetGenerators(Fake("v1", true, fnFailsOnLogTxt(false)), Fake("v2", true, fnFailsOnLogTxt(true)));
    const std::string sReport = tester.RunMatrix();
    EXPECT_NE(sReport.find("  *** ENGINE EXECUTION ERRORS DETECTED ***\n"), std::string::npos);
    EXPECT_EQ(sReport.find(CQueryEngineTester::kMarkerRowMismatch), std::string::npos);
    EXPECT_NE(sReport.find("  Engine Exec OK:     32/33\n"), std::string::npos);
    EXPECT_NE(sReport.find("    ERR      Glob-log.txt"), std::string::npos) << sReport;
    EXPECT_NE(ReadFile(tester.sDetailsPath).find("  Reason: engine execution error"), std::string::npos);
}

TEST_F(MatrixRunnerTest, MissingV1IsReportedAndNeverPasses)
{
    CQueryEngineTester tester;
    Bind(tester, qtpSmokeCorrectness);
    auto pV1 = Fake("v1", false, Agree);
    // SetGenerators takes the fake over, so the plain pointer is taken before the move. It stays
    // usable only while the tester lives, which is to the end of this test.
    FakeGenerator* pV1Raw = pV1.get();
    tester.SetGenerators(std::move(pV1), Fake("v2", true, Agree));
    const std::string sReport = tester.RunMatrix();
    // An unavailable generation must not be asked at all, even though this fake has an answer
    // function that would have agreed with v2.
    EXPECT_EQ(pV1Raw->m_nCalls, 0);
    EXPECT_FALSE(CQueryEngineTester::ReportPasses(sReport));
    EXPECT_NE(sReport.find(std::string("  ") + CQueryEngineTester::kMarkerV1Missing + "\n"), std::string::npos);
    EXPECT_NE(sReport.find("  Result:             FAIL\n"), std::string::npos);
    // Not compared is not a mismatch, and not an execution error.
    EXPECT_EQ(sReport.find(CQueryEngineTester::kMarkerRowMismatch), std::string::npos);
    EXPECT_EQ(sReport.find(CQueryEngineTester::kMarkerExecErrors), std::string::npos);
    EXPECT_NE(sReport.find("| NOV1\n"), std::string::npos);
    EXPECT_NE(sReport.find("    none (the v1 query engine is not in this build)\n"), std::string::npos);
    EXPECT_NE(ReadFile(tester.sJsonlPath).find("\"v1_available\":false"), std::string::npos);
}

TEST_F(MatrixRunnerTest, ExpectedRowsCatchBothGenerationsWrongTheSameWay)
{
    CQueryEngineTester tester;
    Bind(tester, qtpSmokeCorrectness);
    tester.SetGenerators(Fake("v1", true, Agree), Fake("v2", true, Agree));
    CQueryTestConfig config;
    // Agree never returns more than 6 rows, so 99 is out of reach for both fakes. They still agree
    // with each other, which leaves the expected count as the only thing that can reveal the
    // error.
    config.SetExpectedRows("Ext-cpp", 99); // neither fake gives 99
    // The count that can be met is computed with Agree itself, from the same empty terms and
    // filter as the test Glob-log.txt: 8 % 7 = 1. A change to the formula in Agree thus needs no
    // change here.
    const FakeAnswer a = Agree("", [] {
        CSearchRequest r;
        r.sFileName = "*log.txt";
        return r;
    }());
    config.SetExpectedRows("Glob-log.txt", a.nRows); // met
    tester.SetConfig(config);
    const std::string sReport = tester.RunMatrix();
    EXPECT_NE(sReport.find(std::string("  ") + CQueryEngineTester::kMarkerExpected + "\n"), std::string::npos);
    EXPECT_EQ(sReport.find(CQueryEngineTester::kMarkerRowMismatch), std::string::npos);
    // Only tests with an expected count enter this figure: two were set and one is met, hence 1/2
    // although 33 tests ran.
    EXPECT_NE(sReport.find("  Expected Rows Met:  1/2\n"), std::string::npos) << sReport;
    EXPECT_NE(sReport.find("| EXP\n"), std::string::npos);
    EXPECT_NE(ReadFile(tester.sDetailsPath).find("  Reason: expected rows 99"), std::string::npos);
}

TEST_F(MatrixRunnerTest, ProfilesSelectAndTimeAsTheirTableSays)
{
    struct Row
    {
        int nProfile;
        std::size_t nTests;
        // For example, the optimize loop asks v1 for 1 + 1 = 2 searches per test and v2 for 1 + 3
        // = 4. Over its 54 tests that makes 108 and 216 calls, which are the totals compared
        // below.
        int nV1Calls; // per test: one diagnostic run plus the timed runs
        int nV2Calls;
    };
    const Row rows[] = {
        {qtpSmokeCorrectness, 33, 2, 2},
        {qtpOptimizeLoop, 54, 2, 4},
        {qtpDeepBenchmark, 91, 4, 4}, // DeepBenchmark selects and times as FullMatrix does
    };
    for (const Row& r : rows) {
        // Each profile gets a new tester and new fakes, so the call counters start at zero. The
        // tester must stay in scope until the last check of the loop body, because it owns the
        // fakes behind p1 and p2.
        CQueryEngineTester tester;
        Bind(tester, r.nProfile);
        auto pV1 = Fake("v1", true, Agree);
        auto pV2 = Fake("v2", true, Agree);
        FakeGenerator* p1 = pV1.get();
        FakeGenerator* p2 = pV2.get();
        tester.SetGenerators(std::move(pV1), std::move(pV2));
        tester.RunMatrix();
        EXPECT_EQ(tester.arrResults.size(), r.nTests) << r.nProfile;
        EXPECT_EQ(p1->m_nCalls, r.nV1Calls * static_cast<int>(r.nTests)) << r.nProfile;
        EXPECT_EQ(p2->m_nCalls, r.nV2Calls * static_cast<int>(r.nTests)) << r.nProfile;
        EXPECT_FALSE(p1->m_bRowCounts); // row counting is off for the whole run
        EXPECT_EQ(p1->m_nResets, 1);
    }
}

TEST_F(MatrixRunnerTest, WithoutSourceExtensionsTheExtListTestsAreNeitherCountedNorRun)
{
    // The extensions have to be gone before the run, since the selection of tests depends on what
    // the Extension table holds. Two of the 91 tests drop out, which leaves 89.
    ASSERT_TRUE(m_db.Exec_NoRowCt("DELETE FROM Extension WHERE ExtText IN('.asm','.c','.cc','.cpp','.cs','.cxx','.h',"
                                  "'.hh','.hpp','.hxx','.inc','.inl','.mak','.mk','.nsi')"));
    CQueryEngineTester tester;
    Bind(tester, qtpFullMatrix);
    tester.SetGenerators(Fake("v1", true, Agree), Fake("v2", true, Agree));
    tester.RunMatrix();
    EXPECT_EQ(tester.arrResults.size(), 89u);
    std::map<std::string, std::string> m;
    ASSERT_TRUE(ParseJson(Lines(ReadFile(tester.sJsonlPath)).front(), nullptr, &m));
    // The run_start record is written with the reduced count, so a reader of the file who waits
    // for test_count results is not left two short.
    EXPECT_EQ(m["test_count"], "89");
    for (const CQueryTestCase& t : tester.arrResults) {
        // With the position 0, rfind can match only at the very start of the name, so this checks
        // for a prefix.
        EXPECT_NE(t.name.rfind("ExtList+", 0), 0u) << t.name;
    }
}

TEST_F(MatrixRunnerTest, FileClauseMatchesTheV2SearchPath)
{
    CQueryEngineTester tester;
    Bind(tester, qtpSmokeCorrectness);
    // The expected clauses are built from the ids of this database, so the first three extensions
    // must be known and .wsdl must be unknown. Otherwise a row would test a different case than
    // the one it was written for.
    const int nCpp = m_db.Get_ExtID(".cpp");
    const int nTxt = m_db.Get_ExtID(".txt");
    const int nH = m_db.Get_ExtID(".h");
    ASSERT_GT(nCpp, 0);
    ASSERT_GT(nTxt, 0);
    ASSERT_LE(m_db.Get_ExtID(".wsdl"), 0);
    CUIntArray arrList = {static_cast<unsigned>(nCpp), static_cast<unsigned>(nH)};
    CUIntArray arrOne = {static_cast<unsigned>(nTxt)};
    // The ids stand in the order of the array, without sorting and without spaces. A list with a
    // single id, as in arrOne, is expected as a plain equality instead of IN.
    const std::string sList = fmt::format("U.ExtID IN({},{})", nCpp, nH);
    struct Row
    {
        std::string sFilter;
        CUIntArray* pIds;
        std::string sExpected;
    };
    // The filter's shape picks the clause. "*.cpp" needs only the extension id; "main.cpp" becomes
    // an equality plus the id; a leading star with a fixed ending is turned round, so "*main.cpp"
    // becomes 'ppc.niam*' on the reversed column, with the star at the end. A star at both ends
    // stays as it is. An opening bracket is written as [[] because GLOB would otherwise read it as
    // a character class. The spaces after the patterns are part of the expected text.
    const Row rows[] = {
        {"*.cpp", nullptr, fmt::format("U.ExtID={}", nCpp)},
        {".cpp", nullptr, fmt::format("U.ExtID={}", nCpp)},
        {"*e.txt", nullptr, "U.UriExtTextLowerReverse GLOB'txt.e*' "}, // no extension conjunct
        {"read*", nullptr, "U.UriExtTextLower GLOB'read*' "},
        {"it's*", nullptr, "U.UriExtTextLower GLOB'it''s*' "},         // the apostrophe doubled
        {"*.wsdl", nullptr, "U.UriExtTextLowerReverse GLOB'ldsw.*' "}, // an unknown extension keeps the glob
        {"*config*", nullptr, "U.UriExtTextLower GLOB'*config*' "},
        {"*main.cpp", nullptr, "U.UriExtTextLowerReverse GLOB'ppc.niam*' "},
        {"main.cpp", nullptr, fmt::format("U.UriExtTextLower ='main.cpp'  AND U.ExtID={}", nCpp)},
        {"m?in.cpp", nullptr, fmt::format("U.UriExtTextLower GLOB'm?in.cpp'  AND U.ExtID={}", nCpp)},
        {"*er.h", &arrList, "U.UriExtTextLowerReverse GLOB'h.re*' "}, // the list holds .h: dropped
        {"*e.txt", &arrList, "U.UriExtTextLowerReverse GLOB'txt.e*'  AND " + sList},
        {"", &arrList, sList},
        {"", &arrOne, fmt::format("U.ExtID={}", nTxt)},
        {"*.cpp", &arrList, fmt::format("U.ExtID={} AND ", nCpp) + sList},
        {"[ab]*.txt", nullptr, fmt::format("U.UriExtTextLower GLOB'[[]ab]*.txt'  AND U.ExtID={}", nTxt)},
        {"", nullptr, ""},
    };
    for (const Row& r : rows) {
        const std::string sClause = tester.BuildFileFilterClause(r.sFilter, r.pIds);
        EXPECT_EQ(sClause, r.sExpected) << r.sFilter;
        CSearchRequest request;
        request.pDomainExtIds = r.pIds;
        // The same filter and extension list go through the v2 engine's own builder, which takes
        // the list from the request. The two texts must be identical, down to the spaces, so a
        // change to one builder has to be made in the other too.
        EXPECT_EQ(CQueryEngineV2::BuildFileClause(r.sFilter, request, &m_db), sClause)
            << "the matrix and the v2 search path differ for " << r.sFilter;
    }
}

TEST_F(MatrixRunnerTest, FwcWordsPerTable)
{
    CQueryEngineTester tester;
    Bind(tester, qtpSmokeCorrectness);
    const std::string sCstring = fmt::format("fwc{}", m_db.Part_LookupTable5("cstring"));
    const std::string sFormat = fmt::format("fwc{}", m_db.Part_LookupTable5("format"));
    // The two words must live in different tables, or the checks below could not show that a word
    // is listed only under its own table.
    ASSERT_NE(sCstring, sFormat);
    // The weight ^5, the repeated word behind the minus sign and #NoData add nothing to the entry:
    // the table is left with the single word "cstring".
    tester.RecordFwcWords({sCstring}, "cstring^5 -cstring #NoData");
    EXPECT_EQ(tester.mapFwcWords[sCstring], "cstring");
    // A second call adds to the earlier words instead of replacing them. "cstrings" belongs to the
    // same table as "cstring" and is appended after a comma, while "format" goes to the other
    // table.
    tester.RecordFwcWords({sCstring, sFormat, "zPlan_7"}, "  cstrings format ");
    EXPECT_EQ(tester.mapFwcWords[sCstring], "cstring, cstrings");
    EXPECT_EQ(tester.mapFwcWords[sFormat], "format");
    EXPECT_EQ(tester.mapFwcWords.count("zPlan_7"), 1u); // a table without a search word of its own
    EXPECT_EQ(tester.mapFwcWords["zPlan_7"], "");
    tester.RecordFwcWords({}, "format"); // nothing without tables
    // Tables without any search text leave the words recorded earlier untouched.
    tester.RecordFwcWords({sFormat}, "");
    EXPECT_EQ(tester.mapFwcWords[sFormat], "format");

    // The block sorts the tables by plain text comparison: fwc10 before fwc2.
    CQueryEngineTester other;
    Bind(other, qtpSmokeCorrectness);
    // The map is filled by hand, so the block can be checked without a matrix run. The character
    // '1' sorts before '2', which puts fwc10 first although 10 is the larger number. The index
    // holds no files, so both counts and their average are 0.
    other.mapFwcWords = {{"fwc2", "ab"}, {"fwc10", "cd"}};
    const std::string sBlock = other.AppendFwcRowCounts();
    EXPECT_LT(sBlock.find("fwc10"), sBlock.find("fwc2 ")) << sBlock;
    EXPECT_NE(sBlock.find("  SELECT COUNT(*) FROM fwc10           |             0 rows |"), std::string::npos)
        << sBlock;
    EXPECT_NE(sBlock.find("                        Overall average:             0 rows |"), std::string::npos);
    other.mapFwcWords.clear();
    EXPECT_EQ(other.AppendFwcRowCounts(), ""); // no block at all, not even its header
}

// A baseline word the index does not hold leaves its search without terms, so it lists every file (700
// here) and a variant that does match words (9) finds fewer: the check is skipped, not failed. A baseline
// the index holds is still checked.
TEST_F(MatrixRunnerTest, OperatorCheckSkipsABaselineWordNotInTheIndex)
{
    CQueryEngineTester tester;
    Bind(tester, qtpSmokeCorrectness);
    tester.SetGenerators(Fake("v1", true, Agree), Fake("v2", true, Agree));
    // Over the empty index every word is missing, and the compile says so.
    EXPECT_TRUE(tester.RunTest("Op-fantastic", "fantastic", "", "", 5000, nullptr).nothing_searchable);

    // Builds a finished result without running a search. Both generations get the same count, so
    // only the relation between two tests can fail, not the comparison of v1 with v2.
    auto result = [](const char* pszName, int nRows, bool bNothingSearchable) {
        CQueryTestCase t;
        t.name = pszName;
        t.rows_v1 = t.rows_v2 = nRows;
        t.nothing_searchable = bNothingSearchable;
        return t;
    };
    // Starts as false and is handed to both calls in turn: the skipped check must leave it false,
    // and the failed one must then set it.
    bool bFailure = false;
    // "fan*" should find at least as many files as "fantastic", and 9 >= 700 would fail. The 700
    // is only the listing of every file, which the flag on the baseline result reveals.
    const std::string sMissing =
        tester.AppendOperatorTruth({result("Op-fantastic", 700, true), result("Op-fan-star", 9, false)}, bFailure);
    EXPECT_FALSE(bFailure) << sMissing;
    EXPECT_NE(sMissing.find("  SKIP   fan* >= fantastic      baseline word not in this index\n"), std::string::npos)
        << sMissing;
    // Just the two results of one check are passed in. The checks whose tests are not among them
    // are not counted, not even as skipped.
    EXPECT_NE(sMissing.find("  Operator checks:    0 pass, 0 fail, 1 skip\n"), std::string::npos) << sMissing;

    // The same numbers with the flag cleared: 700 now counts as real matches of the baseline word,
    // so 9 rows are too few and the check fails.
    const std::string sHeld =
        tester.AppendOperatorTruth({result("Op-fantastic", 700, false), result("Op-fan-star", 9, false)}, bFailure);
    EXPECT_TRUE(bFailure);
    EXPECT_NE(sHeld.find("  FAIL   fan* >= fantastic      need >= 700/700, got 9/9\n"), std::string::npos) << sHeld;
}

// The shared search oracle (OracleTest.h) through the first generation: every search of OracleSearches,
// run through QueryIndex with the v1 generation chosen (the SearchEngine setting off), lists exactly the
// oracle's files in the oracle's order, in both rank modes, and the same files in the same order as the
// v2 run. Searches whose words begin with a wildcard, which v2 hands over to v1, list the oracle's files
// whichever generation is chosen.
#include "OracleTest.h"

#include <gtest/gtest.h>

namespace zu::test {
namespace {

// A search through QueryIndex on an engine of its own, with the generation chosen as the main window's
// SearchEngine setting chooses it.
EngineRun RunQueryIndex(OracleIndex& index, const OracleSearch& search, int nRankMode, bool bUseV2, int nDiag = 0,
                        int nReaders = 0)
{
    EngineRun run;
    CQueryEngine engine;
    engine.Init(&index.Db(), &index.Log());
    engine.phraseVerifier.nThreads = nReaders;
    CResultRows rows;
    CQuery query;
    engine.CompileQuery(search.sText, query, nDiag, run.bNothingSearchable);
    CSearchRequest request;
    CUIntArray arrDomain;
    CMapIntToInt mapRows;
    CMapStrToInt mapExtRows;
    index.FillRequest(search, request, arrDomain);
    request.nRankMode = nRankMode;
    request.bUseV2 = bUseV2;
    request.pRows = &rows;
    request.pRowMap = &mapRows;
    request.pExtRowCounts = &mapExtRows;
    CMapStrToInt mapAlias;
    bool bLoader = true;
    run.nResult = engine.QueryIndex(mapAlias, request, query, run.sDiag, bLoader);
    for (int i = 0; i < rows.GetItemCount(); ++i) {
        run.arrIds.push_back(rows.Row(i).nFileID);
    }
    run.sPlan = engine.pV2 ? engine.pV2->sPlanName : "";
    return run;
}

class V1SharedMatrixTest : public ::testing::TestWithParam<int>
{
};

TEST_P(V1SharedMatrixTest, V1EqualsV2EqualsTheOracle)
{
    OracleIndex& index = OracleIndex::Get();
    ASSERT_TRUE(index.Ok()) << index.Error();
    const int nRankMode = GetParam();
    for (const OracleCase& c : OracleSearches()) {
        SCOPED_TRACE(c.search.Describe() + " rank=" + std::to_string(nRankMode));
        const std::vector<int64_t> arrExpected = index.Expect(c.search, nRankMode);
        const EngineRun v1 = RunQueryIndex(index, c.search, nRankMode, false);
        ASSERT_FALSE(v1.bNothingSearchable);
        EXPECT_EQ(v1.nResult, ESearchResult::Ran) << v1.sDiag;
        EXPECT_EQ(v1.sPlan, "") << "the v2 planner was not asked";
        EXPECT_EQ(v1.arrIds, arrExpected)
            << "v1:       " << index.Names(v1.arrIds) << "\nexpected: " << index.Names(arrExpected);
        const EngineRun v2 = RunQueryIndex(index, c.search, nRankMode, true);
        EXPECT_EQ(v1.arrIds, v2.arrIds) << "v1: " << index.Names(v1.arrIds) << "\nv2: " << index.Names(v2.arrIds);
    }
}

// Words that begin with a wildcard, alone and with the other query forms and filters (reversed name
// patterns, counts, omits, phrases, a path); the shared matrix leaves them out because v2 does not plan
// them.
TEST_P(V1SharedMatrixTest, LeadingWildcardsEqualTheOracle)
{
    OracleIndex& index = OracleIndex::Get();
    ASSERT_TRUE(index.Ok()) << index.Error();
    const int nRankMode = GetParam();
    auto fnSearch = [](const char* pszText, const char* pszName = "", int nMode = 0, int nMin = 1) {
        OracleSearch s;
        s.sText = pszText;
        s.sFileName = pszName;
        s.nCountMode = nMode;
        s.nCountMin = nMin;
        return s;
    };
    std::vector<OracleSearch> arr = {
        fnSearch("*lpha"),
        fnSearch("?ravo"),
        fnSearch("*ta"),
        fnSearch("*ha*"),
        fnSearch("*lpha bravo"),
        fnSearch("bravo -*lpha"),
        fnSearch("*lpha^3 ch*"),
        fnSearch("*ravo", "*.md"),
        fnSearch("*lie", "*1.txt"),
        fnSearch("*ravo", "", 0, 3),
        fnSearch("*ravo -*lpha", "", 1, 2),
        fnSearch("\"bravo charlie\" *ta"),
    };
    OracleSearch withPath = fnSearch("*lpha -bravo");
    withPath.sPath = index.Root() + "sub1/";
    arr.push_back(withPath);
    int nNonEmpty = 0;
    for (const OracleSearch& search : arr) {
        SCOPED_TRACE(search.Describe() + " rank=" + std::to_string(nRankMode));
        const std::vector<int64_t> arrExpected = index.Expect(search, nRankMode);
        nNonEmpty += arrExpected.empty() ? 0 : 1;
        for (bool bUseV2 : {true, false}) {
            SCOPED_TRACE(bUseV2 ? "SearchEngine v2, handed over to v1" : "SearchEngine v1");
            const EngineRun run = RunQueryIndex(index, search, nRankMode, bUseV2, 1);
            ASSERT_FALSE(run.bNothingSearchable);
            EXPECT_EQ(run.nResult, ESearchResult::Ran) << run.sDiag;
            EXPECT_EQ(run.arrIds, arrExpected)
                << "got:      " << index.Names(run.arrIds) << "\nexpected: " << index.Names(arrExpected);
            EXPECT_EQ(run.sDiag.find("v2: slow wildcard detected, falling back to v1\r\n") != std::string::npos, bUseV2)
                << run.sDiag;
            EXPECT_NE(run.sDiag.find("********* Search Query ******************************"), std::string::npos)
                << "the v1 builder's report: " << run.sDiag;
            EXPECT_EQ(run.sPlan, "") << "the v2 planner planned nothing";
        }
    }
    EXPECT_EQ(nNonEmpty, static_cast<int>(arr.size()));
}

// Phrase verification with one reader and with several lists the same rows in the same order.
TEST_P(V1SharedMatrixTest, PhraseVerificationInParallelListsWhatOneReaderLists)
{
    OracleIndex& index = OracleIndex::Get();
    ASSERT_TRUE(index.Ok()) << index.Error();
    const int nRankMode = GetParam();
    int nPhraseSearches = 0;
    for (const OracleCase& c : OracleSearches()) {
        if (c.search.sText.find('"') == std::string::npos) {
            continue;
        }
        ++nPhraseSearches;
        SCOPED_TRACE(c.search.Describe() + " rank=" + std::to_string(nRankMode));
        const EngineRun serial = RunQueryIndex(index, c.search, nRankMode, true, 0, 1);
        const EngineRun parallel = RunQueryIndex(index, c.search, nRankMode, true, 0, 4);
        EXPECT_EQ(parallel.arrIds, serial.arrIds);
        EXPECT_EQ(parallel.arrIds, index.Expect(c.search, nRankMode));
    }
    EXPECT_GT(nPhraseSearches, 5);
}

INSTANTIATE_TEST_SUITE_P(RankModes, V1SharedMatrixTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("Relevance") : std::string("Count");
                         });

} // namespace
} // namespace zu::test

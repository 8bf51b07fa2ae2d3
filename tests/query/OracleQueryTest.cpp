// The oracle: every search form and filter of OracleSearches, through QueryIndex, lists exactly the files
// the oracle expects, in the oracle's order, ranked by count and by relevance.
#include "OracleTest.h"

#include <gtest/gtest.h>

namespace zu::test {
namespace {

// Runs each search of OracleSearches through the engine's own choice of plan and compares the
// listed IDs, order included, with OracleIndex::Expect. The parameter is the rank mode, so the
// whole list runs once by relevance and once by count. Two further tests read the diagnostic text
// of a single run. All of them use the shared index and stop at once if it was not built.
class OracleQueryTest : public ::testing::TestWithParam<int>
{
};

TEST_P(OracleQueryTest, EverySearchListsTheExpectedFilesInOrder)
{
    OracleIndex& index = OracleIndex::Get();
    ASSERT_TRUE(index.Ok()) << index.Error();
    const int nRankMode = GetParam();
    int nNonEmpty = 0;
    for (const OracleCase& c : OracleSearches()) {
        const std::vector<int64_t> arrExpected = index.Expect(c.search, nRankMode);
        const EngineRun run = index.Run(c.search, nRankMode);
        SCOPED_TRACE(c.search.Describe() + " rank=" + std::to_string(nRankMode) + " plan=" + run.sPlan);
        ASSERT_FALSE(run.bNothingSearchable) << "the compiler found nothing searchable";
        EXPECT_EQ(run.nResult, ESearchResult::Ran) << run.sDiag;
        EXPECT_EQ(run.arrIds, arrExpected)
            << "got:      " << index.Names(run.arrIds) << "\nexpected: " << index.Names(arrExpected);
        // Engine and oracle could agree on an empty list for the wrong reason, so the expected
        // list itself is checked.
        if (!c.bMayBeEmpty) {
            EXPECT_FALSE(arrExpected.empty()) << "a search whose answer should not be empty";
        }
        nNonEmpty += arrExpected.empty() ? 0 : 1;
    }
    // Guards against a corpus or parser change that empties many answers at once.
    EXPECT_GT(nNonEmpty, 40);
}

INSTANTIATE_TEST_SUITE_P(RankModes, OracleQueryTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("Relevance") : std::string("Count");
                         });

TEST(OracleQueryDiagTest, DiagnosticsNameThePlanAndTheStatement)
{
    OracleIndex& index = OracleIndex::Get();
    ASSERT_TRUE(index.Ok()) << index.Error();
    OracleSearch search;
    search.sText = "alpha bravo -delta";
    search.sPath = index.Root() + "sub1/";
    const EngineRun run = index.Run(search, 1, CQueryEngineV2::EPlanForce::None, 1);
    EXPECT_EQ(run.nResult, ESearchResult::Ran);
    EXPECT_EQ(run.arrIds, index.Expect(search, 1));
    EXPECT_NE(run.sDiag.find("********* Planner Stats (v2) "), std::string::npos) << run.sDiag;
    // The plan name comes from the run itself, so the check holds whichever plan is chosen.
    EXPECT_NE(run.sDiag.find("Plan=" + run.sPlan), std::string::npos) << run.sDiag;
    EXPECT_NE(run.sDiag.find("SQL Meta: len="), std::string::npos) << run.sDiag;
    EXPECT_NE(run.sDiag.find("********* Row Counts "), std::string::npos) << run.sDiag;
    EXPECT_NE(run.sDiag.find("Duration CacheStats    ="), std::string::npos) << run.sDiag;
}

// Only the notice of the fallback is checked here, not the rows.
TEST(OracleQueryDiagTest, LeadingWildcardIsHandedToTheFirstGeneration)
{
    OracleIndex& index = OracleIndex::Get();
    ASSERT_TRUE(index.Ok()) << index.Error();
    OracleSearch search;
    search.sText = "*lpha";
    const EngineRun run = index.Run(search, 1, CQueryEngineV2::EPlanForce::None, 1);
    EXPECT_NE(run.sDiag.find("v2: slow wildcard detected, falling back to v1\r\n"), std::string::npos) << run.sDiag;
}

} // namespace
} // namespace zu::test

// Every plan form of the v2 planner prepares and lists the oracle's files: each plan is forced on the
// searches its statement form fits (and each search is run under every forced plan: where a plan does not
// fit, the planner's own choice stands, and the rows must still be the oracle's).
#include "OracleTest.h"

#include <gtest/gtest.h>

namespace zu::test {
namespace {

using EPlanForce = CQueryEngineV2::EPlanForce;

struct Forced
{
    EPlanForce eForce;
    const char* pszName; // the plan token the planner must report when the plan fits
};

const Forced s_aForced[] = {
    {EPlanForce::FwcDriven, "FwcDriven"},   {EPlanForce::WordFirst, "FwcDriven"},
    {EPlanForce::PathDriven, "PathDriven"}, {EPlanForce::PathPrefilter, "PathPrefilter"},
    {EPlanForce::ExtDriven, "ExtDriven"},   {EPlanForce::ExtPrefilter, "ExtPrefilter"},
    {EPlanForce::P4Temp, "P4Temp"},         {EPlanForce::PayloadLate, "ReverseGlob"},
};

class OraclePlanTest : public ::testing::TestWithParam<Forced>
{
};

TEST_P(OraclePlanTest, ForcedPlanListsTheOraclesFiles)
{
    OracleIndex& index = OracleIndex::Get();
    ASSERT_TRUE(index.Ok()) << index.Error();
    const Forced forced = GetParam();
    int nTaken = 0;
    int nP4Names = 0;
    for (const OracleCase& c : OracleSearches()) {
        for (int nRankMode : {0, 1}) {
            const std::vector<int64_t> arrExpected = index.Expect(c.search, nRankMode);
            const EngineRun run = index.Run(c.search, nRankMode, forced.eForce);
            SCOPED_TRACE(c.search.Describe() + " rank=" + std::to_string(nRankMode) + " plan=" + run.sPlan +
                         (run.bWordFirst ? "+WordFirst" : "") + (run.bPayloadLate ? "+PayloadLate" : ""));
            EXPECT_EQ(run.nResult, ESearchResult::Ran) << run.sDiag;
            EXPECT_EQ(run.arrIds, arrExpected)
                << "got:      " << index.Names(run.arrIds) << "\nexpected: " << index.Names(arrExpected);
            const bool bTaken = run.sPlan == forced.pszName &&
                                (forced.eForce != EPlanForce::WordFirst || run.bWordFirst) &&
                                (forced.eForce != EPlanForce::PayloadLate || run.bPayloadLate);
            nTaken += bTaken ? 1 : 0;
            nP4Names += run.bP4Names ? 1 : 0;
        }
    }
    if (forced.eForce == EPlanForce::P4Temp) {
        EXPECT_GE(nP4Names, 1) << "the names form of the pre-selection never ran";
    }
    // The plan was really used on a good share of the searches.
    EXPECT_GE(nTaken, 6) << "plan " << forced.pszName << " taken " << nTaken << " times";
}

INSTANTIATE_TEST_SUITE_P(
    Plans, OraclePlanTest, ::testing::ValuesIn(s_aForced), [](const ::testing::TestParamInfo<Forced>& info) {
        return std::string(info.index == 1 ? "WordFirst" : info.index == 7 ? "PayloadLate" : info.param.pszName);
    });

} // namespace
} // namespace zu::test

// QueryIndex on the oracle's index: its result codes (1 ran, 2 nothing to run, 4 failed), what it leaves
// in the engine (timing, tables, maps), the folder cache's late folders and its clearing, and a search
// whose phrases empty the list.
#include "OracleTest.h"

#include "base/db/MLiteDb.h"
#include "query/CQuery.h"
#include "query/CQueryEngine.h"
#include "query/CResultRows.h"
#include "query/CSearchRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace zu::test {
namespace {

class EngineQueryIndexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pIndex = &OracleIndex::Get();
        ASSERT_TRUE(m_pIndex->Ok()) << m_pIndex->Error();
        m_engine.Init(&m_pIndex->Db(), &m_pIndex->Log());
        m_request.pRows = &m_rows;
        m_request.pRowMap = &m_mapRows;
        m_request.pExtRowCounts = &m_mapExt;
    }

    ESearchResult Search(const std::string& sText, int nDiag = 0)
    {
        bool bNothing = false;
        m_engine.CompileQuery(sText, m_query, nDiag, bNothing);
        m_sDiag.clear();
        m_bLoader = true;
        return m_engine.QueryIndex(m_mapAlias, m_request, m_query, m_sDiag, m_bLoader);
    }

    OracleIndex* m_pIndex = nullptr;
    CQueryEngine m_engine;
    CResultRows m_rows;
    CQuery m_query;
    CSearchRequest m_request;
    CMapIntToInt m_mapRows;
    CMapStrToInt m_mapExt;
    CMapStrToInt m_mapAlias;
    std::string m_sDiag;
    bool m_bLoader = true;
};

TEST_F(EngineQueryIndexTest, RanLeavesRowsTimingStatementAndTables)
{
    m_request.nIndexedFiles = 1000;
    ASSERT_EQ(Search("alpha bravo -delta"), ESearchResult::Ran);
    // The listed files are the oracle's, and the extension counts are those of the listed files.
    OracleSearch search;
    search.sText = "alpha bravo -delta";
    std::vector<int64_t> arrExpected = m_pIndex->Expect(search, 0);
    ASSERT_FALSE(arrExpected.empty());
    std::vector<int64_t> arrListed = m_rows.FileIDs();
    std::sort(arrExpected.begin(), arrExpected.end());
    std::sort(arrListed.begin(), arrListed.end());
    EXPECT_EQ(arrListed, arrExpected) << m_pIndex->Names(arrListed);
    CMapStrToInt mapExpectedExt;
    for (const OracleDoc& doc : m_pIndex->Docs()) {
        if (std::binary_search(arrExpected.begin(), arrExpected.end(), doc.nFileID)) {
            ++mapExpectedExt[doc.sExt];
        }
    }
    CMapStrToInt mapListedExt;
    for (const auto& [sExt, n] : m_mapExt) {
        if (n != 0) {
            mapListedExt[sExt] = n;
        }
    }
    EXPECT_EQ(mapListedExt, mapExpectedExt);
    EXPECT_FALSE(m_bLoader); // the rows have a score
    EXPECT_EQ(m_engine.Timing().nRowsListed, static_cast<int>(arrExpected.size()));
    EXPECT_GT(m_engine.Timing().dTotalMsec, 0.0);
    EXPECT_EQ(m_engine.Timing().nIndexedFiles, 1000);
    EXPECT_FALSE(m_engine.Timing().sFilesPerSec.empty());
    EXPECT_EQ(m_engine.saTables.size(), 3u); // two include joins and one omit join
    EXPECT_EQ(m_mapAlias.count("C2"), 1u);
    EXPECT_NE(m_engine.sLastPlannerStats.find("Plan="), std::string::npos);
    // (The main window's extension filter lists the run's rows again: tests/mainwnd/core/SearchRunTest.cpp.)
}

TEST_F(EngineQueryIndexTest, TheAliasMapTakesTheJoinedTables)
{
    // (The phrases and the terms to mark go to the viewer through the main window's run:
    // tests/mainwnd/core/SearchRunTest.cpp.)
    CMapStrToInt mapAlias;
    bool bNothing = false;
    m_engine.CompileQuery("\"alpha bravo\" al*", m_query, 0, bNothing);
    bool bLoader = true;
    ASSERT_EQ(m_engine.QueryIndex(mapAlias, m_request, m_query, m_sDiag, bLoader), ESearchResult::Ran);
    EXPECT_EQ(mapAlias.count("C0"), 1u);
    bool bPlan = false;
    for (const auto& [sName, n] : mapAlias) {
        bPlan = bPlan || sName.rfind("zPlan_", 0) == 0;
    }
    EXPECT_TRUE(bPlan);
}

TEST_F(EngineQueryIndexTest, FilterOnlySearchHasNoScoreAndSetsTheLoaderFlag)
{
    m_request.sFileName = "*.md";
    ASSERT_EQ(Search(""), ESearchResult::Ran);
    EXPECT_TRUE(m_bLoader);
    ASSERT_GT(m_rows.GetItemCount(), 0);
    EXPECT_EQ(m_rows.GetItemText(0, CResultRows::kColScore), "");
}

TEST_F(EngineQueryIndexTest, FailsWithoutDatabaseLogOrListAndLeavesTheListAlone)
{
    ASSERT_EQ(Search("alpha"), ESearchResult::Ran);
    const int nRows = m_rows.GetItemCount();
    ASSERT_GT(nRows, 0);
    m_engine.pLog = nullptr;
    EXPECT_EQ(Search("alpha"), ESearchResult::Failed);
    EXPECT_EQ(m_rows.GetItemCount(), nRows);
    m_engine.pLog = &m_pIndex->Log();
    m_request.pRows = nullptr;
    EXPECT_EQ(Search("alpha"), ESearchResult::Failed);
}

TEST_F(EngineQueryIndexTest, AStatementThatDoesNotPrepareIsAFailureNotNoMatches)
{
    bool bNothing = false;
    m_engine.CompileQuery("alpha", m_query, 0, bNothing);
    ASSERT_EQ(m_query.TermCount(), 1u);
    m_query.Term(0)->nTablePartition = 5000; // names a posting table that does not exist
    bool bLoader = true;
    EXPECT_EQ(m_engine.QueryIndex(m_mapAlias, m_request, m_query, m_sDiag, bLoader), ESearchResult::Failed);
    EXPECT_EQ(m_rows.GetItemCount(), 0);
    EXPECT_NE(m_sDiag.find("Search Error"), std::string::npos) << m_sDiag;
    EXPECT_NE(m_sDiag.find("no such table: fwc5000"), std::string::npos) << m_sDiag;
}

TEST_F(EngineQueryIndexTest, PhrasesThatEmptyTheListStillRan)
{
    // Every file with both words, none with the phrase.
    ASSERT_EQ(Search("\"charlie alpha\""), ESearchResult::Ran);
    EXPECT_EQ(m_rows.GetItemCount(), 0);
    EXPECT_TRUE(m_mapExt.empty());    // counted again after the rows went
    EXPECT_GT(m_mapRows.size(), 10u); // the files left out, for a reload
    EXPECT_EQ(m_engine.Timing().nRowsListed, 0);
}

TEST_F(EngineQueryIndexTest, LeadingWildcardGoesToTheFirstGeneration)
{
    ASSERT_TRUE(m_request.bUseV2);
    const ESearchResult nResult = Search("*lpha", 1);
    EXPECT_NE(m_sDiag.find("v2: slow wildcard detected, falling back to v1\r\n"), std::string::npos) << m_sDiag;
    if (nResult == ESearchResult::Ran) {
        OracleSearch search;
        search.sText = "alpha";
        EXPECT_EQ(m_rows.FileIDs().size(), m_pIndex->Expect(search, 0).size());
    } else {
        EXPECT_EQ(nResult, ESearchResult::Nothing);
    }
}

TEST_F(EngineQueryIndexTest, AFolderIndexedAfterThePathMapKeepsItsPath)
{
    ASSERT_EQ(Search("alpha"), ESearchResult::Ran);
    ASSERT_FALSE(m_engine.FolderCache().empty());
    // As if the folder had been indexed after the map was loaded.
    const int nPathID = m_rows.Row(0).nPathID;
    ASSERT_EQ(m_engine.FolderCache().count(nPathID), 1u);
    const std::string sFolder = m_engine.FolderCache().at(nPathID);
    m_engine.ForgetFolder(nPathID);
    ASSERT_EQ(m_engine.FolderCache().count(nPathID), 0u);
    ASSERT_EQ(Search("alpha"), ESearchResult::Ran);
    bool bSeen = false;
    for (int i = 0; i < m_rows.GetItemCount(); ++i) {
        if (m_rows.Row(i).nPathID == nPathID) {
            EXPECT_EQ(m_rows.Row(i).Folder(), sFolder);
            bSeen = true;
        }
    }
    EXPECT_TRUE(bSeen);
    ASSERT_EQ(m_engine.FolderCache().count(nPathID), 1u);
    EXPECT_EQ(m_engine.FolderCache().at(nPathID), sFolder);

    // Cleared (PATHS-CLEARCACHE), the cache is read again by the next search.
    m_engine.ClearFolderCache();
    EXPECT_TRUE(m_engine.FolderCache().empty());
    ASSERT_EQ(Search("alpha"), ESearchResult::Ran);
    EXPECT_EQ(m_engine.FolderCache().count(nPathID), 1u);
}

} // namespace
} // namespace zu::test

// Tests of the wildcard plan cache on a real index: the life cycle of a plan and its zPlan table (a search,
// a new matching file indexed, the same search finds it), reuse without refilling, the failed fill, the
// normalised patterns, a too-many-matches plan, the clearing of all plans, and the index file's schema,
// which searches never change.
#include "QueryIndexFixture.h"

#include "base/db/CCacheExtender.h"
#include "base/db/CResetCache.h"
#include "base/index/CFullTextIo.h"
#include "base/text/ZuText.h"
#include "query/CQuery.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <set>

namespace {

class WildcardPlanTest : public zu::test::QueryIndexFixture
{
protected:
    void SetUp() override { BuildIndex({{"r1.txt", "robot"}, {"r2.txt", "robotics robotics"}, {"x.txt", "apple"}}); }

    // The files of a wildcard search: the rows of the zPlan table of the query's first term, as the SQL
    // builders join it.
    std::set<int64_t> WildcardFiles(const std::string& sText)
    {
        EXPECT_TRUE(Compile(sText));
        const CQueryTerm* pTerm = m_query.Term(0);
        if (pTerm == nullptr || pTerm->nPlanID < 0) {
            ADD_FAILURE() << "no plan for " << sText;
            return {};
        }
        std::set<int64_t> set;
        MLiteStmtPtr p = m_db.StmtGetPtr("SELECT U.FileID FROM Uri AS U INNER JOIN zPlan_" +
                                         std::to_string(pTerm->nPlanID) + " C0 ON C0.FileID=U.FileID");
        while (p && p->Step_Row()) {
            set.insert(p->GetColumn_Int64(0));
        }
        return set;
    }

    int PlanRows(const std::string& sWildcard)
    {
        int n = -1;
        m_db.QueryOneInt_s("SELECT COUNT(*) FROM FtsQueryPlan WHERE Wildcard=?1", sWildcard, n);
        return n;
    }

    void PassTime() { m_nNow += CQueryEngine::kMaxFileIDLifetimeMs + 1; }
};

TEST_F(WildcardPlanTest, NewMatchingFilesAreFoundByTheSameSearch)
{
    // A first search compiles the plan, stores it and fills its table.
    EXPECT_EQ(WildcardFiles("robo*"), (std::set<int64_t>{FileId("r1.txt"), FileId("r2.txt")}));
    const CQueryTerm first = *m_query.Term(0);
    EXPECT_EQ(first.nPlanComplexity, 2);
    EXPECT_EQ(PlanRows("robo*"), 1);
    int nUseCt = 0;
    m_db.QueryOneInt("SELECT UseCt FROM zPlan_" + std::to_string(first.nPlanID) +
                         " WHERE FileID=" + std::to_string(FileId("r2.txt")),
                     nUseCt);
    EXPECT_EQ(nUseCt, 2);

    // A file with a new matching word and one with an old matching word are indexed.
    AddFileAndReindex("r3.txt", "robotic");
    AddFileAndReindex("r4.txt", "robot");
    PassTime();
    EXPECT_EQ(WildcardFiles("robo*"),
              (std::set<int64_t>{FileId("r1.txt"), FileId("r2.txt"), FileId("r3.txt"), FileId("r4.txt")}));
    const CQueryTerm& second = *m_query.Term(0);
    EXPECT_EQ(second.nPlanID, first.nPlanID); // the plan was extended, not made anew
    EXPECT_EQ(second.nPlanComplexity, 3);
    EXPECT_GT(second.nPlanChecksum, first.nPlanChecksum);
    EXPECT_EQ(m_query.Describe(), Expand("+robo*(wild,words=3,ids={ids:robot,robotics,robotic}) | wild=1"));
    EXPECT_EQ(std::set<unsigned>(second.aWordIds.begin(), second.aWordIds.end()).size(), second.aWordIds.size());
    EXPECT_EQ(PlanRows("robo*"), 1);

    // A fresh engine reads the stored plan and its table as they are.
    CQueryEngine other;
    other.Init(&m_db, nullptr);
    CQuery query;
    bool bNothing = false;
    ASSERT_TRUE(other.CompileQuery("robo*", query, 0, bNothing));
    EXPECT_EQ(query.Describe(), m_query.Describe());
    EXPECT_EQ(query.Term(0)->nPlanID, first.nPlanID);
}

TEST_F(WildcardPlanTest, AnExtendedPlanHoldsEveryWordOnce)
{
    // A word whose id is above every FileID (registered after the last file, as tag words are): the first
    // compile finds it, and so does every incremental compile ("WordID > CompileChecksum").
    {
        CFullTextIo io;
        ASSERT_TRUE(io.Init4(CFullTextIo::kAllocWriter, &m_db, nullptr));
        const int64_t nId = io.Auto_WordText4("robotron", "robotron", zu::WordPartition("robotron"));
        int nMaxFileID = 0;
        ASSERT_TRUE(m_db.QueryOneInt("SELECT MAX(FileID) FROM Uri", nMaxFileID));
        ASSERT_GT(nId, nMaxFileID);
        ASSERT_TRUE(m_db.Exec_NoRowCt("INSERT INTO fwc" + std::to_string(zu::WordPartition("robotron")) +
                                      "(WordID,Fid,UseCt) VALUES(" + std::to_string(nId) + "," +
                                      std::to_string(FileId("r1.txt")) + ",5)"));
    }
    auto useCtOfR1 = [&] {
        int n = -1;
        m_db.QueryOneInt("SELECT UseCt FROM zPlan_" + std::to_string(m_query.Term(0)->nPlanID) +
                             " WHERE FileID=" + std::to_string(FileId("r1.txt")),
                         n);
        return n;
    };
    WildcardFiles("robo*");
    EXPECT_EQ(m_query.Term(0)->nPlanComplexity, 3);
    EXPECT_EQ(useCtOfR1(), 6); // robot once, robotron five times

    AddFileAndReindex("r3.txt", "robot");
    PassTime();
    WildcardFiles("robo*");
    const CQueryTerm& term = *m_query.Term(0);
    EXPECT_EQ(term.nPlanComplexity, 3);
    EXPECT_EQ(m_query.Describe(), Expand("+robo*(wild,words=3,ids={ids:robot,robotics,robotron}) | wild=1"));
    EXPECT_EQ(useCtOfR1(), 6); // not counted twice
}

TEST_F(WildcardPlanTest, AFilledTableIsUsedAsItStandsWhileTheIndexIsUnchanged)
{
    WildcardFiles("robo*");
    const std::string sTable = "zPlan_" + std::to_string(m_query.Term(0)->nPlanID);
    // A marker row that a refill would remove.
    ASSERT_TRUE(m_db.Exec_NoRowCt("INSERT INTO " + sTable + "(FileID,UseCt) VALUES(999999,1)"));
    PassTime();
    WildcardFiles("robo*");
    EXPECT_EQ(TableFileIds(sTable).count(999999), 1u);

    // The index changes: the table is refilled.
    AddFileAndReindex("r3.txt", "robot");
    PassTime();
    WildcardFiles("robo*");
    EXPECT_EQ(TableFileIds(sTable).count(999999), 0u);
    EXPECT_EQ(TableFileIds(sTable).count(FileId("r3.txt")), 1u);
}

TEST_F(WildcardPlanTest, ATableWithoutItsFillRecordIsRefilledAndAFailedFillDropsIt)
{
    WildcardFiles("robo*");
    const int nPlanID = m_query.Term(0)->nPlanID;
    const std::string sTable = "zPlan_" + std::to_string(nPlanID);

    // A half-written table of an earlier fill: rows, but no record of a completed fill.
    ASSERT_TRUE(m_db.Exec_NoRowCt("DELETE FROM FtsQueryPlanFill; INSERT INTO " + sTable + " VALUES(999999,1)"));
    WildcardFiles("robo*");
    EXPECT_EQ(TableFileIds(sTable), (std::set<int64_t>{FileId("r1.txt"), FileId("r2.txt")}));

    // A fill that fails half-way leaves no table behind.
    AddFileAndReindex("r3.txt", "robot");
    PassTime();
    ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE TRIGGER zfail BEFORE INSERT ON " + sTable +
                                  " WHEN NEW.FileID > 0 BEGIN SELECT RAISE(ABORT,'disk full'); END"));
    EXPECT_TRUE(Compile("robo*"));
    int nTables = -1;
    m_db.QueryOneInt_s("SELECT COUNT(*) FROM sqlite_temp_master WHERE name=?1", sTable, nTables);
    EXPECT_EQ(nTables, 0);
    int nRecords = -1;
    m_db.QueryOneInt("SELECT COUNT(*) FROM FtsQueryPlanFill", nRecords);
    EXPECT_EQ(nRecords, 0);

    // The next search fills it again.
    EXPECT_EQ(WildcardFiles("robo*"), (std::set<int64_t>{FileId("r1.txt"), FileId("r2.txt"), FileId("r3.txt")}));
}

TEST_F(WildcardPlanTest, PatternsAreNormalisedAndPlansWithoutWordsStayCurrent)
{
    EXPECT_EQ(CQueryEngine::NormalizePattern("ab%c"), "ab*c");
    EXPECT_EQ(CQueryEngine::NormalizePattern("ab**c"), "ab*c");
    EXPECT_EQ(CQueryEngine::NormalizePattern("ab***c"), "ab**c");

    CQuery query;
    CQueryTerm term;
    term.sText = "ro**ics";
    term.nWildcard = CQueryTerm::kWildcard;
    ASSERT_TRUE(m_engine.GetWildcardPlan(query, term));
    EXPECT_EQ(PlanRows("ro*ics"), 1);
    EXPECT_EQ(term.nPlanComplexity, 1);

    // No word matches: tables "-", no words; the plan is current until the index grows.
    ASSERT_TRUE(Compile("zzq*"));
    const CQueryPlan& plan = m_engine.mapPlans.at("zzq*");
    EXPECT_EQ(plan.sPlanTables, "-");
    EXPECT_EQ(plan.nPlanComplexity, 0);
    EXPECT_EQ(plan.sPlanIds, "");
    int nDur = -1;
    m_db.QueryOneInt("SELECT CompileDurIncremental FROM FtsQueryPlan WHERE Wildcard='zzq*'", nDur);
    EXPECT_EQ(nDur, 0);
}

TEST_F(WildcardPlanTest, APlanStopsAtItsWordLimitWithANote)
{
    {
        CFullTextIo io;
        ASSERT_TRUE(io.Init4(CFullTextIo::kAllocWriter, &m_db, nullptr));
        ASSERT_TRUE(m_db.BeginTrans());
        for (int i = 0; i < CQueryEngine::kPlanWordLimit + 99; ++i) {
            const std::string sWord = "zq" + std::to_string(10000 + i);
            ASSERT_GE(io.Auto_WordText4(sWord, sWord, zu::WordPartition(sWord)), 0);
        }
        ASSERT_TRUE(io.SaveIdSequence());
        ASSERT_TRUE(m_db.CommitTrans());
    }
    // The note stands at the compile of the plan and at every later search that uses it.
    for (int nSearch = 0; nSearch < 2; ++nSearch) {
        ASSERT_TRUE(Compile("zq*"));
        EXPECT_EQ(m_query.Term(0)->nPlanComplexity, CQueryEngine::kPlanWordLimit);
        EXPECT_EQ(m_query.sExplanation,
                  "Note: Because the search term [zq*] returned so many word, your results have been filtered. (You "
                  "may get more/better results by using a more selective wildcard, such as Rob* instead of R*)\r\n"
                  "Include [zq*]\r\n");
    }
}

TEST_F(WildcardPlanTest, ATooManyMatchesPlanDropsTheTermButCountsIt)
{
    ASSERT_TRUE(
        m_db.Exec_NoRowCt("INSERT INTO FtsQueryPlan(Wildcard,CompileChecksum,PlanTables,PlanComplexity,PlanIds) "
                          "VALUES('*ing',999999999,'',-1,'')"));
    ASSERT_TRUE(Compile("*ing apple"));
    EXPECT_EQ(m_query.Describe(), Expand("+apple(word,id={apple}) | wild=1 lead=1"));
    EXPECT_EQ(m_query.sExplanation, "Include [apple]\r\nNoise Words [*ing(Too Many Matches)]\r\n");

    // Stale: only the tables text and the checksum are renewed; it is never expanded.
    ASSERT_TRUE(m_db.Exec_NoRowCt("UPDATE FtsQueryPlan SET CompileChecksum=0 WHERE Wildcard='*ing'"));
    CQueryEngine fresh;
    fresh.Init(&m_db, nullptr);
    CQuery query;
    bool bNothing = false;
    ASSERT_TRUE(fresh.CompileQuery("*ing", query, 0, bNothing));
    EXPECT_TRUE(bNothing);
    int nComplexity = 0;
    int nChecksum = 0;
    m_db.QueryOneInt("SELECT PlanComplexity FROM FtsQueryPlan WHERE Wildcard='*ing'", nComplexity);
    m_db.QueryOneInt("SELECT CompileChecksum FROM FtsQueryPlan WHERE Wildcard='*ing'", nChecksum);
    EXPECT_EQ(nComplexity, -1);
    EXPECT_GT(nChecksum, 0);
}

TEST_F(WildcardPlanTest, ClearingThePlansRemovesRowsAndTablesAndSearchesStillWork)
{
    WildcardFiles("robo*");
    const int nOldPlanID = m_query.Term(0)->nPlanID;
    WildcardFiles("appl*");
    ASSERT_TRUE(CResetCache::GlobalCache_QueryPlans(&m_db, false));
    int n = -1;
    m_db.QueryOneInt("SELECT COUNT(*) FROM FtsQueryPlan", n);
    EXPECT_EQ(n, 0);
    m_db.QueryOneInt("SELECT COUNT(*) FROM sqlite_temp_master WHERE name GLOB 'zPlan_*'", n);
    EXPECT_EQ(n, 0);

    // The engine still holds the plan in memory: its table is made again.
    EXPECT_EQ(WildcardFiles("robo*"), (std::set<int64_t>{FileId("r1.txt"), FileId("r2.txt")}));
    // A new engine compiles the pattern again, under a PlanID never used before.
    CQueryEngine fresh;
    fresh.Init(&m_db, nullptr);
    CQuery query;
    bool bNothing = false;
    ASSERT_TRUE(fresh.CompileQuery("robo*", query, 0, bNothing));
    EXPECT_GT(query.Term(0)->nPlanID, nOldPlanID + 1);
    EXPECT_EQ(query.Term(0)->nPlanComplexity, 2);
}

TEST_F(WildcardPlanTest, TheOldestStoredPlansGoBeyondTheBound)
{
    m_engine.nMaxStoredPlans = 2;
    const std::set<int64_t> setRobots = {FileId("r1.txt"), FileId("r2.txt")};
    EXPECT_EQ(WildcardFiles("robo*"), setRobots);
    const int nFirst = m_query.Term(0)->nPlanID;
    EXPECT_EQ(WildcardFiles("app*"), (std::set<int64_t>{FileId("x.txt")}));
    EXPECT_EQ(WildcardFiles("rob*"), setRobots);

    // Three plans against a bound of two: the first pattern's row and table are gone.
    int nPlans = 0;
    m_db.QueryOneInt("SELECT COUNT(*) FROM FtsQueryPlan", nPlans);
    EXPECT_EQ(nPlans, 2);
    EXPECT_EQ(PlanRows("robo*"), 0);
    int nTables = -1;
    m_db.QueryOneInt("SELECT COUNT(*) FROM sqlite_temp_master WHERE name='zPlan_" + std::to_string(nFirst) + "'",
                     nTables);
    EXPECT_EQ(nTables, 0);

    // Searched again, the pattern is compiled anew and lists the same files.
    EXPECT_EQ(WildcardFiles("robo*"), setRobots);
    EXPECT_GT(m_query.Term(0)->nPlanID, nFirst);
    EXPECT_EQ(PlanRows("app*"), 0);
}

// The plan tables are the searching connection's own: another connection (a pass in another process)
// never sees the index's schema change for them, which made it re-read ~9,000 objects before each of its
// statements and fail some with "database schema has changed". Plan tables that an older build kept in
// the index file are not what a search joins, and a writer drops them.
TEST_F(WildcardPlanTest, SearchesNeverChangeTheIndexFilesSchemaAndTablesKeptThereGo)
{
    sqlite3* pOther = nullptr;
    ASSERT_EQ(sqlite3_open_v2(m_db.GetDbPathFile().c_str(), &pOther, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    auto fnSchemaVersion = [&] {
        sqlite3_stmt* p = nullptr;
        int nVersion = -1;
        if (sqlite3_prepare_v2(pOther, "PRAGMA main.schema_version", -1, &p, nullptr) == SQLITE_OK &&
            sqlite3_step(p) == SQLITE_ROW) {
            nVersion = sqlite3_column_int(p, 0);
        }
        sqlite3_finalize(p);
        return nVersion;
    };
    const int nBefore = fnSchemaVersion();
    ASSERT_GT(nBefore, 0);
    m_engine.nMaxStoredPlans = 2; // the oldest plans and their tables are dropped too
    for (const char* psz : {"robo*", "app*", "rob*", "ro*", "a*"}) {
        WildcardFiles(psz);
    }
    EXPECT_EQ(fnSchemaVersion(), nBefore) << "a search changed the index's schema";
    AddFileAndReindex("r3.txt", "robot"); // then a refill after the index changed
    const int nAfterPass = fnSchemaVersion();
    PassTime();
    EXPECT_EQ(WildcardFiles("robo*"), (std::set<int64_t>{FileId("r1.txt"), FileId("r2.txt"), FileId("r3.txt")}));
    EXPECT_EQ(fnSchemaVersion(), nAfterPass) << "a refill changed the index's schema";
    sqlite3_close_v2(pOther);

    // An older build's table of the same plan, in the index file, with a file the plan does not match.
    const std::string sTable = "zPlan_" + std::to_string(m_query.Term(0)->nPlanID);
    ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE TABLE main." + sTable +
                                  "(FileID INTEGER PRIMARY KEY, UseCt INTEGER NOT NULL);"
                                  "INSERT INTO main." +
                                  sTable + " VALUES(" + std::to_string(FileId("x.txt")) +
                                  ",1); CREATE TABLE main.FtsQueryPlanFill(PlanID INTEGER PRIMARY KEY);"));
    EXPECT_EQ(WildcardFiles("robo*").count(FileId("x.txt")), 0u);
    int nDropped = -1;
    ASSERT_TRUE(CCacheExtender::DropTables(m_db, "main", true, nDropped));
    EXPECT_EQ(nDropped, 2);
    int nLeft = -1;
    m_db.QueryOneInt("SELECT COUNT(*) FROM main.sqlite_master WHERE name GLOB 'zPlan_*' OR name='FtsQueryPlanFill'",
                     nLeft);
    EXPECT_EQ(nLeft, 0);
    EXPECT_EQ(WildcardFiles("robo*"), (std::set<int64_t>{FileId("r1.txt"), FileId("r2.txt"), FileId("r3.txt")}));
}

} // namespace

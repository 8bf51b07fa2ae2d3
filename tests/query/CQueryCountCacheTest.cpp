// Tests of the v2 planner's count cache: an entry is used for ten minutes of the database clock and
// counted again after that, also when the clock goes backwards; a failed count is 0; a word's rows are
// counted only up to a cap.
#include "query/CQueryCountCache.h"
#include "base/db/MLiteDb.h"
#include "platform/ZuPaths.h"

#include <gtest/gtest.h>

namespace {

TEST(QueryCountCache, EntriesAgeOutAfterTenMinutes)
{
    MLiteDb db;
    db.PreOpen(zu::DataFolder(), false, "zu-finder");
    ASSERT_TRUE(db.Open(false));
    int64_t nNow = 5000000;
    db.SetTickSource([&] { return nNow; });
    ASSERT_TRUE(db.Exec_NoRowCt("CREATE TABLE fwc5(WordID INTEGER, Fid INTEGER, UseCt INTEGER);"
                                "INSERT INTO fwc5 VALUES(1,1,1),(1,2,1)"));

    CQueryCountCache cache;
    EXPECT_EQ(cache.GetFwcRowCount(db, 5), 2);
    ASSERT_TRUE(db.Exec_NoRowCt("INSERT INTO fwc5 VALUES(2,1,1)"));
    nNow += CQueryCountCache::kLifetimeMs - 1;
    EXPECT_EQ(cache.GetFwcRowCount(db, 5), 2); // still fresh
    nNow += 1;
    EXPECT_EQ(cache.GetFwcRowCount(db, 5), 3); // 600000 ms old: counted again
    ASSERT_TRUE(db.Exec_NoRowCt("INSERT INTO fwc5 VALUES(3,1,1)"));
    nNow -= 10; // a clock that went back never makes an entry look fresh for ever
    EXPECT_EQ(cache.GetFwcRowCount(db, 5), 4);

    EXPECT_EQ(cache.GetFwcRowCount(db, 6), 0);  // no such table: 0, cached
    EXPECT_EQ(cache.GetFwcRowCount(db, -1), 0); // no partition
    EXPECT_EQ(cache.GetFwcRowCount(db, 998), 0);

    const std::string sSql = "SELECT COUNT(*) FROM fwc5 WHERE WordID=1";
    EXPECT_EQ(cache.GetCount(db, sSql), 2);
    ASSERT_TRUE(db.Exec_NoRowCt("INSERT INTO fwc5 VALUES(1,3,1)"));
    EXPECT_EQ(cache.GetCount(db, sSql), 2);
    nNow += CQueryCountCache::kLifetimeMs;
    EXPECT_EQ(cache.GetCount(db, sSql), 3);

    cache.BeginPlanning(db);
    cache.sPlannerNotes = "x";
    nNow += 7;
    EXPECT_EQ(cache.PlanningMs(db), 7);
    cache.BeginPlanning(db);
    EXPECT_EQ(cache.sPlannerNotes, "");
}

TEST(QueryCountCache, WordRowsAreCountedUpToTheCap)
{
    MLiteDb db;
    db.PreOpen(zu::DataFolder(), false, "zu-finder");
    ASSERT_TRUE(db.Open(false));
    int64_t nNow = 5000000;
    db.SetTickSource([&] { return nNow; });
    ASSERT_TRUE(db.Exec_NoRowCt("CREATE TABLE fwc7(WordID INTEGER, Fid INTEGER, UseCt INTEGER);"
                                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<50) "
                                "INSERT INTO fwc7 SELECT 1,x,1 FROM c;"
                                "INSERT INTO fwc7 VALUES(2,1,1),(2,2,1),(2,3,1)"));
    CQueryCountCache cache;
    EXPECT_EQ(cache.GetWordRowCount(db, 7, 1, 10), 10); // capped
    EXPECT_EQ(cache.GetWordRowCount(db, 7, 2, 10), 3);  // exact
    EXPECT_EQ(cache.GetWordRowCount(db, 7, 9, 10), 0);  // no such word

    // New rows are not seen while the entries are fresh: an exact count serves any cap, a capped one
    // every cap up to its own; a higher cap counts again.
    ASSERT_TRUE(db.Exec_NoRowCt("INSERT INTO fwc7 VALUES(2,4,1),(1,51,1)"));
    EXPECT_EQ(cache.GetWordRowCount(db, 7, 2, 1000), 3);
    EXPECT_EQ(cache.GetWordRowCount(db, 7, 2, 2), 2);
    EXPECT_EQ(cache.GetWordRowCount(db, 7, 1, 5), 5);
    EXPECT_EQ(cache.GetWordRowCount(db, 7, 1, 1000), 51);
    nNow += CQueryCountCache::kLifetimeMs;
    EXPECT_EQ(cache.GetWordRowCount(db, 7, 2, 1000), 4); // aged out

    EXPECT_EQ(cache.GetWordRowCount(db, 8, 1, 10), 0);   // no such table
    EXPECT_EQ(cache.GetWordRowCount(db, 998, 1, 10), 0); // no partition
    EXPECT_EQ(cache.GetWordRowCount(db, 7, 1, 0), 0);
}

} // namespace

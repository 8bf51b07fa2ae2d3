// The result rows without a search: rows given as a literal SELECT in the shape of a search statement,
// loaded and ranked by count and by relevance, filtered by extension and by the rows to leave out, with
// their column texts and sorting.
#include "base/db/MLiteDb.h"
#include "platform/ZuPaths.h"
#include "query/CResultRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// (FileID, ModGen, name, PathID, size, ModN, words indexed, score)
struct Lit
{
    int nId;
    int nModGen;
    const char* pszName;
    int nPathID;
    int nModN;
    int nSumCt;
    int nScore;
};

class EngineResultRowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_db.PreOpen(zu::DataFolder(), false, "zu-finder"));
        ASSERT_TRUE(m_db.Open(false));
        ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE TABLE Path(PathID INTEGER PRIMARY KEY, PathLower TEXT, Path TEXT);"
                                      "INSERT INTO Path VALUES(1,'/a/','/a/'),(2,'/b/','/B/');"));
        m_mapPaths[1] = "/a/";
    }
    void TearDown() override { m_db.Close(); }

    // A statement of the rows; with bScore a twelfth (score) column.
    MLiteStmt* Stmt(const std::vector<Lit>& arr, bool bScore)
    {
        std::string sSql;
        for (const Lit& r : arr) {
            if (!sSql.empty()) {
                sSql += " UNION ALL ";
            }
            sSql += "SELECT " + std::to_string(r.nId) + "," + std::to_string(r.nModGen) + ",'" + r.pszName + "'," +
                    std::to_string(r.nPathID) + ",100," + std::to_string(r.nModN) + ",1,2," + std::to_string(r.nSumCt) +
                    ",3,4";
            if (bScore) {
                sSql += "," + std::to_string(r.nScore);
            }
        }
        return m_db.StmtGet(sSql);
    }
    std::vector<int64_t> Load(const std::vector<Lit>& arr, bool bScore, int nRankMode, bool* pbLoader = nullptr,
                              const std::string* psExt = nullptr, const CMapIntToInt* pSkip = nullptr,
                              CMapStrToInt* pExtCounts = nullptr)
    {
        MLiteStmt* p = Stmt(arr, bScore);
        bool bLoader = false;
        EXPECT_TRUE(m_rows.LoadAdoRecord_ZuFinderResults2(nRankMode, false, pExtCounts, pSkip, psExt, m_mapPaths, &m_db,
                                                          p, bLoader, false));
        m_db.StmtAutoDone(p);
        if (pbLoader) {
            *pbLoader = bLoader;
        }
        return m_rows.FileIDs();
    }

    MLiteDb m_db;
    CMapIntToStr m_mapPaths;
    CResultRows m_rows;
};

TEST_F(EngineResultRowsTest, CountRanksByScoreThenNewestThenName)
{
    const std::vector<Lit> arr = {
        {1, 0, "b.txt", 1, 100, 10, 5}, {2, 0, "a.txt", 1, 100, 10, 5}, {3, 0, "c.txt", 1, 300, 10, 5},
        {4, 0, "d.txt", 1, 900, 10, 9}, {5, 0, "e.txt", 1, 900, 10, 1},
    };
    bool bLoader = true;
    EXPECT_EQ(Load(arr, true, CResultRows::kRankCount, &bLoader), (std::vector<int64_t>{4, 3, 2, 1, 5}));
    EXPECT_FALSE(bLoader);
    EXPECT_EQ(m_rows.GetItemText(0, CResultRows::kColScore), "9");
    EXPECT_EQ(m_rows.GetItemText(0, CResultRows::kColRankPos), "0000000");
    EXPECT_EQ(m_rows.GetSortColumn(), CResultRows::kColScore);
    EXPECT_FALSE(m_rows.IsSortAscending());
}

TEST_F(EngineResultRowsTest, EqualScoreAndTimeOrderedByNameBytesThenId)
{
    // Names that differ only past their eighth byte, a name that is another's start, bytes above 0x7F
    // (after every ASCII letter), letter case (upper before lower) and two equal names (the lower id
    // first); given in an order that none of these keys has.
    const std::vector<Lit> arr = {
        {1, 0, "\xC3\xA9t\xC3\xA9.txt", 1, 100, 10, 5},
        {2, 0, "abcdefgh2", 1, 100, 10, 5},
        {3, 0, "abcdefgh", 1, 100, 10, 5},
        {4, 0, "abcdefgh10", 1, 100, 10, 5},
        {5, 0, "Zeta", 1, 100, 10, 5},
        {6, 0, "ab", 1, 100, 10, 5},
        {7, 0, "zeta", 1, 100, 10, 5},
        {8, 0, "abcdefgh10", 1, 100, 10, 5},
        {9, 0, "abc", 1, 100, 10, 5},
    };
    const std::vector<int64_t> arrExpected = {5, 6, 9, 3, 4, 8, 2, 7, 1};
    EXPECT_EQ(Load(arr, true, CResultRows::kRankCount), arrExpected);
    EXPECT_EQ(Load(arr, true, CResultRows::kRankRelevance), arrExpected);
}

TEST_F(EngineResultRowsTest, RelevanceWeighsDensityDateAndChanges)
{
    // A: many hits in a long, old file. B: half the hits in a short, new file.
    //   A = 100 x (0.5 x 1 + 0.25 x 0.02 + 0.15 x 0 + 0.10 x 0) = 50.5
    //   B = 100 x (0.5 x 0.5 + 0.25 x 1 + 0.15 x 1 + 0) = 65.0
    const std::vector<Lit> arr = {{1, 0, "a.txt", 1, 100, 1000, 10}, {2, 0, "b.txt", 1, 200, 10, 5}};
    EXPECT_EQ(Load(arr, true, CResultRows::kRankRelevance), (std::vector<int64_t>{2, 1}));
    EXPECT_EQ(m_rows.GetItemText(0, CResultRows::kColScore), "65.0");
    EXPECT_EQ(m_rows.GetItemText(1, CResultRows::kColScore), "50.5");
    EXPECT_EQ(Load(arr, true, CResultRows::kRankCount), (std::vector<int64_t>{1, 2}));

    // Equal in all else, the file changed more often ranks first.
    const std::vector<Lit> arrGen = {{1, 0, "a.txt", 1, 100, 10, 5}, {2, 3, "b.txt", 1, 100, 10, 5}};
    EXPECT_EQ(Load(arrGen, true, CResultRows::kRankRelevance), (std::vector<int64_t>{2, 1}));
    EXPECT_EQ(m_rows.GetItemText(0, CResultRows::kColScore), "100.0");
}

TEST_F(EngineResultRowsTest, WithoutScoreNewestFirstAndTheLoaderFlagSet)
{
    const std::vector<Lit> arr = {{1, 0, "x.txt", 1, 100, 1, 0}, {2, 0, "y.txt", 1, 500, 1, 0}};
    bool bLoader = false;
    EXPECT_EQ(Load(arr, false, CResultRows::kRankCount, &bLoader), (std::vector<int64_t>{2, 1}));
    EXPECT_TRUE(bLoader);
    EXPECT_EQ(m_rows.GetItemText(0, CResultRows::kColScore), "");
    EXPECT_EQ(m_rows.GetSortColumn(), CResultRows::kColRankPos);
}

TEST_F(EngineResultRowsTest, ExtensionFilterRowsLeftOutAndCountsPerExtension)
{
    const std::vector<Lit> arr = {
        {1, 0, "a.TXT", 1, 100, 1, 1},
        {2, 0, "b.md", 1, 200, 1, 1},
        {3, 0, "c.txt", 2, 300, 1, 1},
        {4, 0, "noext", 1, 400, 1, 1},
    };
    CMapStrToInt mapCounts;
    Load(arr, true, CResultRows::kRankCount, nullptr, nullptr, nullptr, &mapCounts);
    EXPECT_EQ(mapCounts, (CMapStrToInt{{".txt", 2}, {".md", 1}, {"", 1}}));
    // A folder missing from the path map is read from table Path (letter case kept) and kept.
    ASSERT_EQ(m_rows.Row(1).nFileID, 3);
    EXPECT_EQ(m_rows.GetItemText(1, CResultRows::kColFolder), "/B/");
    EXPECT_EQ(m_rows.FullPath(1), "/B/c.txt");
    EXPECT_EQ(m_mapPaths[2], "/B/");

    const std::string sExt = ".Txt";
    EXPECT_EQ(Load(arr, true, CResultRows::kRankCount, nullptr, &sExt), (std::vector<int64_t>{3, 1}));
    CMapIntToInt mapSkip{{3, 3}};
    EXPECT_EQ(Load(arr, true, CResultRows::kRankCount, nullptr, &sExt, &mapSkip), (std::vector<int64_t>{1}));
}

TEST_F(EngineResultRowsTest, ColumnsAndSorting)
{
    const std::vector<Lit> arr = {{7, 2, "b.txt", 1, 0, 10, 4}, {8, 0, "a.md", 1, 0, 20, 6}};
    Load(arr, true, CResultRows::kRankCount);
    ASSERT_EQ(m_rows.GetItemCount(), 2);
    EXPECT_EQ(m_rows.GetItemText(0, CResultRows::kColName), "a.md");
    EXPECT_EQ(m_rows.GetItemText(0, CResultRows::kColExt), ".md");
    EXPECT_EQ(m_rows.GetItemText(0, CResultRows::kColFolder), "/a/");
    EXPECT_EQ(m_rows.GetItemText(0, CResultRows::kColSize), "100");
    EXPECT_EQ(m_rows.GetItemText(0, CResultRows::kColWords), "20");
    EXPECT_EQ(m_rows.GetItemText(0, CResultRows::kColIdxDur), "3");
    EXPECT_EQ(m_rows.GetItemText(0, CResultRows::kColDistinct), "4");
    EXPECT_EQ(m_rows.GetItemText(0, CResultRows::kColModified), ""); // time 0
    EXPECT_EQ(m_rows.GetItemText(5, 0), "");
    EXPECT_EQ(m_rows.GetItemText(0, 99), "");

    m_rows.SortColumn(CResultRows::kColName, false);
    EXPECT_EQ(m_rows.Row(0).nFileID, 7);
    m_rows.SortColumn(CResultRows::kColScore, false); // best first again
    EXPECT_EQ(m_rows.Row(0).nFileID, 8);
    m_rows.SortColumn(CResultRows::kColScore, true);
    EXPECT_EQ(m_rows.Row(0).nFileID, 7);
    const uint64_t nGen = m_rows.Generation();
    m_rows.DeleteItem(0);
    EXPECT_GT(m_rows.Generation(), nGen);
    EXPECT_EQ(m_rows.GetItemCount(), 1);

    // 2020-09-13 12:26:40 UTC as 100-ns ticks since 1601: a time is shown, to the minute.
    EXPECT_EQ(CResultRows::FormatFileTime((1600000000LL + 11644473600LL) * 10000000LL).size(), 16u);
}

TEST_F(EngineResultRowsTest, MissingStatementFails)
{
    bool bLoader = false;
    EXPECT_FALSE(m_rows.LoadAdoRecord_ZuFinderResults2(0, false, nullptr, nullptr, nullptr, m_mapPaths, &m_db, nullptr,
                                                       bLoader, false));
    EXPECT_EQ(m_rows.GetItemCount(), 0);
}

} // namespace

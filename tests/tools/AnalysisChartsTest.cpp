// The analysis charts' data on a small fixture index: the bars of each per-extension chart, the subset
// bound as parameters, the partition charts, the partition report's statistics and histogram, the
// database content report, and a database whose statements cannot be prepared.
#include "base/db/MLiteDb.h"
#include "platform/ZuPaths.h"
#include "support/CorpusFixture.h"
#include "tools/CAnalysisCharts.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::pair<std::string, int64_t>> BarsOf(const CAnalysisResult& r)
{
    std::vector<std::pair<std::string, int64_t>> arr;
    for (const CChartBar& bar : r.arrBars) {
        arr.emplace_back(bar.sLabel, bar.nValue);
    }
    return arr;
}

class AnalysisChartsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zu::test::OpenNewIndex(m_db));
        m_nPdf = ExtId(".pdf");
        m_nTxt = ExtId(".txt");
        m_nJpg = ExtId(".jpg");
        // pdf: 3 files of 500 MB, 10/20/30 distinct words; txt: 2 files of 1 MB; jpg: 1 file of 10 KB;
        // one file whose ExtID has no Extension row.
        AddFile(m_nPdf, 500LL * 1024 * 1024, 10);
        AddFile(m_nPdf, 500LL * 1024 * 1024, 20);
        AddFile(m_nPdf, 500LL * 1024 * 1024, 30);
        AddFile(m_nTxt, 1024 * 1024, 4);
        AddFile(m_nTxt, 1024 * 1024, 5);
        AddFile(m_nJpg, 10 * 1024, 0);
        AddFile(kNoRowExtId, 1, 0);
    }
    void TearDown() override { m_db.Close(); }

    int ExtId(const std::string& sExt)
    {
        EXPECT_TRUE(m_db.Extension_Insert(sExt));
        return m_db.Get_ExtID(sExt);
    }
    void AddFile(int nExtID, int64_t nBytes, int nDistinct)
    {
        ++m_nFiles;
        ASSERT_TRUE(m_db.Exec_NoRowCt(
            fmt::format("INSERT INTO Uri(PathID,UriExtText,UriExtTextLower,UriExtTextLowerReverse,ExtID,SizeBytes,"
                        "IdxWords_Distinct) VALUES(1,'f{0}','f{0}','{0}f',{1},{2},{3})",
                        m_nFiles, nExtID, nBytes, nDistinct)));
    }

    static constexpr int kNoRowExtId = 99999;
    MLiteDb m_db;
    int m_nFiles = 0;
    int m_nPdf = 0;
    int m_nTxt = 0;
    int m_nJpg = 0;
};

TEST_F(AnalysisChartsTest, EachExtensionChartHasItsBarsInOrder)
{
    struct Case
    {
        int nWhat;
        std::string sHeader;
        std::vector<std::pair<std::string, int64_t>> arrBars;
    };
    const Case arrCases[] = {
        {awFilesQuantity, "Files Quantity", {{".pdf (3)", 3}, {".txt (2)", 2}, {".jpg (1)", 1}, {" (1)", 1}}},
        // Megabytes summed; the bar counts whole gigabytes, so under 1024 MB it is 0 with its size text.
        {awFilesSize,
         "Files Size",
         {{".pdf (1.46 GB)", 1}, {".txt (2.00 MB)", 0}, {".jpg (0.00 KB)", 0}, {" (0.00 KB)", 0}}},
        // Twice the distinct words.
        {awIndexSize, "Index Size (Records)", {{".pdf (120)", 120}, {".txt (18)", 18}, {".jpg (0)", 0}, {" (0)", 0}}},
    };
    for (const Case& c : arrCases) {
        CAnalysisCharts charts(m_db);
        const CAnalysisResult r = charts.Refresh(c.nWhat);
        ASSERT_EQ(r.arrHeader.size(), 1u) << c.sHeader;
        EXPECT_EQ(r.arrHeader[0].sText, c.sHeader);
        // The last two have equal values; their order is SQLite's, so compare the first two exactly.
        auto arr = BarsOf(r);
        ASSERT_EQ(arr.size(), c.arrBars.size()) << c.sHeader;
        EXPECT_EQ(arr[0], c.arrBars[0]) << c.sHeader;
        EXPECT_EQ(arr[1], c.arrBars[1]) << c.sHeader;
        std::sort(arr.begin() + 2, arr.end());
        auto arrWant = c.arrBars;
        std::sort(arrWant.begin() + 2, arrWant.end());
        EXPECT_EQ(arr, arrWant) << c.sHeader;
        for (const CChartBar& bar : r.arrBars) {
            EXPECT_EQ(bar.nColor, c.nWhat);
        }
        EXPECT_EQ(r.sDescription, CAnalysisCharts::Description(c.nWhat));
        ASSERT_EQ(r.arrFooter.size(), 3u);
        EXPECT_TRUE(r.arrFooter[1].bBold);
        EXPECT_EQ(r.arrFooter[1].sText.rfind("Generated in ", 0), 0u);
        EXPECT_TRUE(r.status.Ok()) << r.status.sMessage;
    }
}

TEST_F(AnalysisChartsTest, SubsetIsBoundAsParameters)
{
    EXPECT_EQ(CAnalysisCharts::WhereExtIds(0), "");
    EXPECT_EQ(CAnalysisCharts::WhereExtIds(1), " WHERE ExtID IN(?1)");
    EXPECT_EQ(CAnalysisCharts::WhereExtIds(3), " WHERE ExtID IN(?1,?2,?3)");

    CAnalysisCharts charts(m_db, {m_nTxt, m_nPdf, m_nJpg});
    ASSERT_TRUE(charts.LoadExtTexts());
    EXPECT_EQ(charts.ExtTexts(), (std::map<int, std::string>{{m_nPdf, ".pdf"}, {m_nTxt, ".txt"}, {m_nJpg, ".jpg"}}));
    const CAnalysisResult r = charts.Refresh(awFilesQuantity);
    EXPECT_EQ(BarsOf(r),
              (std::vector<std::pair<std::string, int64_t>>{{".pdf (3)", 3}, {".txt (2)", 2}, {".jpg (1)", 1}}));

    // An id that no file has gives no bar; none of the others leak in.
    CAnalysisCharts none(m_db, {123456});
    EXPECT_TRUE(none.Refresh(awFilesSize).arrBars.empty());
}

TEST_F(AnalysisChartsTest, PartitionChartsListEveryTableByRowsAscending)
{
    ASSERT_TRUE(m_db.Exec_NoRowCt("INSERT INTO FtsWord_5(WordID,WordTextLower,WordTextCase) VALUES"
                                  "(1,'apple','Apple'),(2,'apricot','apricot'),(3,'b','B');"
                                  "INSERT INTO FtsWord_3(WordID,WordTextLower,WordTextCase) VALUES(4,'zq','zq');"
                                  "INSERT INTO fwc5(WordID,Fid,UseCt) VALUES(1,1,1),(1,2,1);"
                                  "INSERT INTO fwc3(WordID,Fid,UseCt) VALUES(4,1,1);"));
    CAnalysisCharts charts(m_db);
    const CAnalysisResult rCounts = charts.Refresh(awPartWordCount);
    ASSERT_EQ(rCounts.arrBars.size(), 998u);
    EXPECT_EQ(rCounts.arrHeader.at(0).sText, "Partition Size (Records)");
    EXPECT_EQ(rCounts.arrBars[996].sLabel, "fwc3 (1)");
    EXPECT_EQ(rCounts.arrBars[997].sLabel, "fwc5 (2)");
    EXPECT_EQ(rCounts.arrBars[997].nValue, 2);
    EXPECT_EQ(rCounts.arrBars[997].nColor, awPartWordCount);
    EXPECT_EQ(rCounts.arrBars[0].nValue, 0);

    const CAnalysisResult rWords = charts.Refresh(awPartWord);
    ASSERT_EQ(rWords.arrBars.size(), 998u);
    EXPECT_EQ(rWords.arrBars[997].sLabel, "FtsWord_5 (3)");
    EXPECT_EQ(rWords.arrBars[996].sLabel, "FtsWord_3 (1)");
    EXPECT_EQ(rWords.arrBars[995].nValue, 0);

    // Stopped from its progress, the chart says so and has no bars.
    int nCalls = 0;
    const CAnalysisResult rStopped = charts.Refresh(awPartWord, [&](int, int) { return ++nCalls < 10; });
    EXPECT_TRUE(rStopped.status.IsCancelled());
    EXPECT_TRUE(rStopped.arrBars.empty());
}

TEST(AnalysisTableStatsTest, DecilesMinMaxAndEmptyTables)
{
    // 998 tables with 0 .. 997 rows: 99 tables per decile, the last 8 in none.
    std::vector<int64_t> arr;
    for (int i = 997; i >= 0; --i) {
        arr.push_back(i);
    }
    const std::string s = CAnalysisCharts::TableStats("Words", arr);
    EXPECT_NE(s.find("Words.RowCount.Min: 0\nWords.RowCount.Avg: 498\nWords.RowCount.Max: 997\n\n"), std::string::npos)
        << s;
    EXPECT_NE(s.find("Words.AverageRowCount_Decile100%:  49\n"), std::string::npos) << s;  // mean of 0..98
    EXPECT_NE(s.find("Words.AverageRowCount_Decile90%:   148\n"), std::string::npos) << s; // 99..197
    EXPECT_NE(s.find("Words.AverageRowCount_Decile10%:   940\n"), std::string::npos) << s; // 891..989
    EXPECT_NE(s.find("Note: There are 99 tables in each decile\n\n"), std::string::npos);
    EXPECT_NE(
        s.find("Words.EmptyTables.Count: 1 (0.10%)\nWords.TotalTables.Count: 998\nWords.UsedTables.Count:  997\n"),
        std::string::npos)
        << s;

    // Tables all larger than a million rows have their real minimum; fewer than ten tables fill no decile;
    // no tables at all give zeros rather than a division by zero.
    const std::string sBig = CAnalysisCharts::TableStats("WordCounts", {3000000, 2000000, 5000000});
    EXPECT_NE(sBig.find("WordCounts.RowCount.Min: 2000000\n"), std::string::npos) << sBig;
    EXPECT_NE(sBig.find("WordCounts.AverageRowCount_Decile50%:   0\n"), std::string::npos) << sBig;
    EXPECT_NE(sBig.find("Note: There are 0 tables in each decile"), std::string::npos);
    const std::string sNone = CAnalysisCharts::TableStats("Words", {});
    EXPECT_NE(sNone.find("Words.RowCount.Avg: 0\n"), std::string::npos);
    EXPECT_NE(sNone.find("Words.EmptyTables.Count: 0 (0.00%)\n"), std::string::npos);
}

TEST_F(AnalysisChartsTest, PartitionReportIsWrittenWithHistogramAndSections)
{
    ASSERT_TRUE(m_db.Exec_NoRowCt("INSERT INTO FtsWord_5(WordID,WordTextLower,WordTextCase) VALUES"
                                  "(1,'apple','Apple'),(2,'apricot','apricot'),(3,'b','B'),(4,'éa','éa');"
                                  "INSERT INTO fwc5(WordID,Fid,UseCt) VALUES(1,1,1),(1,2,1);"));
    CAnalysisCharts charts(m_db);
    charts.m_sAppTitle = "Zu-Finder 26.0";
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 17;
    tm.tm_hour = 12;
    const std::time_t t = std::mktime(&tm);
    int nLastTotal = 0;
    const CAnalysisResult r = charts.Refresh(
        awPartReport,
        [&](int, int nTotal) {
            nLastTotal = nTotal;
            return true;
        },
        t);
    ASSERT_TRUE(r.status.Ok()) << r.status.sMessage;
    EXPECT_EQ(nLastTotal, 3 * 998);
    EXPECT_EQ(std::filesystem::path(r.sReportPath).filename(), "WordCount_Overview_2026.12.17.csv");
    const std::string s = ReadFile(r.sReportPath);
    // The summary first: both statistics sections, then the tail.
    const size_t nWordCounts = s.find("WordCounts.RowCount.Max: 2\n");
    const size_t nWords = s.find("Words.RowCount.Max: 4\n");
    const size_t nTail = s.find("Engine Details =");
    const size_t nTables = s.find("row_ct,table_name,data_root(size)\n");
    const size_t nDur = s.find("Dur.0=");
    ASSERT_NE(nWordCounts, std::string::npos) << s.substr(0, 2000);
    EXPECT_LT(nWordCounts, nWords);
    EXPECT_LT(nWords, nTail);
    EXPECT_LT(nTail, nTables);
    EXPECT_LT(nTables, nDur);
    EXPECT_NE(s.find("Zu-Finder 26.0\nFilesCount=7\nAnalyzedOn=2026-12-17 12:00:00\n\n"), std::string::npos);
    // First two characters of each three-character prefix: a twice, p twice, b once (and its missing
    // second character), é and a from "éa".
    for (const char* psz : {"Letter a:  3 occurrences\n", "Letter p:  2 occurrences\n", "Letter b:  1 occurrences\n",
                            "Letter é:  1 occurrences\n", "Letter :  1 occurrences\n"}) {
        EXPECT_NE(s.find(psz), std::string::npos) << psz;
    }
    EXPECT_NE(s.find("2,fwc5\n"), std::string::npos);
    EXPECT_NE(s.find("4,FtsWord_5\n"), std::string::npos);
    EXPECT_NE(s.find("Dur.5="), std::string::npos);
    EXPECT_EQ(r.arrHeader.at(0).sText, "Report written to " + r.sReportPath);

    // Cancelled part-way: no file.
    std::filesystem::remove(r.sReportPath);
    const CAnalysisResult rStop = charts.Refresh(
        awPartReport, [](int nStep, int) { return nStep < 100; }, t);
    EXPECT_TRUE(rStop.status.IsCancelled());
    EXPECT_TRUE(rStop.sReportPath.empty());
    EXPECT_FALSE(std::filesystem::exists(r.sReportPath));
}

TEST_F(AnalysisChartsTest, DatabaseContentReportSortsTablesIntoItsSections)
{
    EXPECT_EQ(CAnalysisCharts::ContentLine("Uri", 7, 14), "Uri             |         7 rows |  14 stats\n");
    // Before any ANALYZE there is no sqlite_stat4: every table is left out.
    CAnalysisCharts charts(m_db);
    std::string s;
    m_db.Exec_NoRowCt("DROP TABLE IF EXISTS sqlite_stat4", false, false);
    ASSERT_TRUE(charts.DatabaseContentText(s, {}));
    EXPECT_EQ(s, "************************* Rows but no stats *******************************\n"
                 "******************************* Empty *******************************\n"
                 "******************************* All *******************************\n");

    ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE TABLE Plain(a); INSERT INTO Plain VALUES(1),(2);"));
    ASSERT_TRUE(m_db.AnalyzeDb(false));
    const std::time_t t = std::time(nullptr);
    const CAnalysisResult r = charts.Refresh(awDbContentReport, {}, t);
    ASSERT_FALSE(r.sReportPath.empty()) << r.status.sMessage;
    EXPECT_EQ(std::filesystem::path(r.sReportPath).filename(), CAnalysisCharts::DatabaseContentName(t));
    s = ReadFile(r.sReportPath);
    const size_t nEmpty = s.find("*** Empty ***");
    const size_t nAll = s.find("*** All ***");
    ASSERT_NE(nEmpty, std::string::npos);
    // Uri has rows and index statistics: only under All. Plain has rows and no index, so no statistics.
    // DomainGroup is empty.
    const std::string sUri = CAnalysisCharts::ContentLine("Uri", 7, 0).substr(0, 17);
    EXPECT_GT(s.find(sUri), nAll);
    EXPECT_LT(s.find(CAnalysisCharts::ContentLine("Plain", 2, 0)), nEmpty);
    const size_t nFwc = s.find(CAnalysisCharts::ContentLine("FtsWord_0", 0, 0));
    EXPECT_GT(nFwc, nEmpty);
    EXPECT_LT(nFwc, nAll);
    EXPECT_EQ(s.find("Uri             |         7 rows |         0 stats"), std::string::npos);
}

TEST(AnalysisChartsBadDbTest, StatementsThatDoNotPrepareLeaveTheChartEmpty)
{
    MLiteDb db;
    ASSERT_TRUE(db.PreOpen(zu::DataFolder() + "bad/", false, "zu-finder"));
    ASSERT_TRUE(db.Open(false));
    ASSERT_TRUE(db.Exec_NoRowCt("CREATE TABLE Extension(ExtID INTEGER PRIMARY KEY, ExtText TEXT);"
                                "CREATE TABLE Uri(FileID INTEGER PRIMARY KEY, ExtID INTEGER);"
                                "INSERT INTO Uri VALUES(1,1);"));
    CAnalysisCharts charts(db);
    for (int nWhat : {awFilesSize, awIndexSize}) {
        const CAnalysisResult r = charts.Refresh(nWhat);
        EXPECT_TRUE(r.arrBars.empty());
        EXPECT_FALSE(r.status.Ok());
        EXPECT_FALSE(r.status.sMessage.empty());
        EXPECT_EQ(r.arrFooter.size(), 3u);
        EXPECT_EQ(r.sDescription, CAnalysisCharts::Description(nWhat));
    }
    // Without the Word tables the partition report ends without a file.
    const CAnalysisResult rReport = charts.Refresh(awPartReport);
    EXPECT_TRUE(rReport.sReportPath.empty());
    EXPECT_FALSE(rReport.status.IsCancelled());
    // An unknown What is refused with its message.
    const CAnalysisResult rUnknown = charts.Refresh(9);
    EXPECT_EQ(rUnknown.status.sMessage, "CCDlgAnalysis::_Refresh() Error: Unknown [What]");
    EXPECT_TRUE(rUnknown.arrFooter.empty());
    db.Close();
}

TEST(AnalysisChartsFormatTest, WhatItemsAndDescriptions)
{
    // The combo's entries in their order (not the order of the What values), each What once.
    const int arrOrder[] = {awFilesQuantity, awFilesSize,  awIndexSize,      awPartWordCount,
                            awPartWord,      awPartReport, awDbContentReport};
    const auto& arrItems = CAnalysisCharts::WhatItems();
    ASSERT_EQ(arrItems.size(), std::size(arrOrder));
    std::set<int> setWhat;
    for (size_t i = 0; i < arrItems.size(); ++i) {
        EXPECT_EQ(arrItems[i].nWhat, arrOrder[i]) << i;
        setWhat.insert(arrItems[i].nWhat);
    }
    EXPECT_STREQ(arrItems.front().pszText, "Files Quantity");
    EXPECT_STREQ(arrItems[3].pszText, "Partition Size: WordCount");
    EXPECT_STREQ(arrItems.back().pszText, "Database Content: Analysis to Notepad");
    EXPECT_EQ(setWhat, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));

    // Every What has its own description, but the partition report shares the Word chart's; an unknown
    // What has none.
    std::set<std::string> setDescriptions;
    for (int nWhat = awIndexSize; nWhat <= awDbContentReport; ++nWhat) {
        EXPECT_NE(CAnalysisCharts::Description(nWhat).find("This Graph "), std::string::npos) << nWhat;
        setDescriptions.insert(CAnalysisCharts::Description(nWhat));
    }
    EXPECT_EQ(setDescriptions.size(), 6u);
    EXPECT_EQ(CAnalysisCharts::Description(awPartReport), CAnalysisCharts::Description(awPartWord));
    EXPECT_EQ(CAnalysisCharts::Description(awIndexSize),
              "This Graph shows which file types use the most space in your Zu-Finder Index.");
    EXPECT_EQ(CAnalysisCharts::Description(7), "");
    EXPECT_EQ(CAnalysisCharts::Description(-1), "");
}

} // namespace

// What the examine-file-index dialog shows of one file: its words with their weights as the indexer reads
// the file now, its tag rows, the header lines with and without the diagnostics setting, an unknown file,
// and the clearing of the stored query plans.
#include "base/db/MLiteDb.h"
#include "diag/CIdxWordsReport.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace {

class IdxWordsReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sRoot = std::string(std::getenv("ZUFINDER_HOME")) + "/docs/";
        ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "note.txt", "heron heron heron egret"));
        ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "other/note.txt", "swan"));
        ASSERT_TRUE(zu::test::OpenNewIndex(m_db));
        ASSERT_EQ(zu::test::IndexFolder(m_db, m_sRoot), 1);
        m_nFileID = zu::test::IndexedFileID(m_db, m_sRoot, "note.txt");
        ASSERT_GT(m_nFileID, 0);
    }

    std::map<std::string, int> Weights(const CIdxWordsReport& r)
    {
        std::map<std::string, int> map;
        for (const auto& row : r.m_arrRows) {
            map[row.sWord] = row.nWeight;
        }
        return map;
    }

    std::string m_sRoot;
    MLiteDb m_db;
    int64_t m_nFileID = -1;
};

TEST_F(IdxWordsReportTest, WordsWithWeightsTagsAndHeader)
{
    CIdxWordsReport report(&m_db, nullptr, 0);
    ASSERT_TRUE(report.LoadFileInfo(m_nFileID));
    EXPECT_EQ(report.m_sPath, m_sRoot);
    EXPECT_EQ(report.m_sFileName, "note.txt");
    EXPECT_EQ(report.m_sIndexer.rfind("Indexer: ", 0), 0u);
    report.FillWordList();
    const auto map = Weights(report);
    EXPECT_EQ(map.at("heron"), 3);
    EXPECT_EQ(map.at("egret"), 1);
    EXPECT_EQ(map.count("swan"), 0u); // the other folder's file of the same name is not this one
    EXPECT_EQ(map.count("#TooBig"), 0u);
    EXPECT_TRUE(std::is_sorted(report.m_arrRows.begin(), report.m_arrRows.end(),
                               [](const auto& a, const auto& b) { return a.sWord < b.sWord; }));
    const std::string sHeader = report.HeaderText();
    EXPECT_EQ(sHeader.rfind("\r\n" + m_sRoot + "note.txt\r\nIndexer: ", 0), 0u) << sHeader; // no id line
    EXPECT_NE(sHeader.find(fmt::format("\r\nCount: {} | Weight: ", report.m_arrRows.size())), std::string::npos);

    // A file flagged too big shows the tag row with word id 0 and weight 1; the id line with diagnostics on.
    ASSERT_TRUE(m_db.Exec_NoRowCt("UPDATE Uri SET TagTooBig=1 WHERE FileID=" + std::to_string(m_nFileID)));
    CIdxWordsReport diag(&m_db, nullptr, 1);
    ASSERT_TRUE(diag.LoadFileInfo(m_nFileID));
    diag.FillWordList();
    bool bTag = false;
    for (const auto& row : diag.m_arrRows) {
        bTag = bTag || (row.sWord == "#TooBig" && row.nWordID == 0 && row.nWeight == 1);
    }
    EXPECT_TRUE(bTag);
    EXPECT_EQ(diag.HeaderText().rfind(fmt::format("FileID: {}, PathID: {}\r\n", m_nFileID, diag.m_nPathID), 0), 0u);
}

TEST_F(IdxWordsReportTest, UnknownFileShowsAnEmptyListAndZeroCounts)
{
    CIdxWordsReport report(&m_db, nullptr, 0);
    EXPECT_FALSE(report.LoadFileInfo(999999));
    report.FillWordList();
    EXPECT_TRUE(report.m_arrRows.empty());
    EXPECT_EQ(report.HeaderText(), "\r\n\r\n\r\nCount: 0 | Weight: 0");
    EXPECT_TRUE(report.ClearQueryPlans());
}

} // namespace

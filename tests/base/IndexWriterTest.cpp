// Tests of the index writer on its own: the posting rows it stores are exactly the results it was given,
// across flushes, for use counts of any size.
#include "IndexTestDb.h"

#include "base/index/CFullTextIo.h"
#include "base/index/ZuIndexWriter.h"
#include "base/text/ZuText.h"

#include <fmt/format.h>

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using zu::test::IndexDbTest;

CIndexResult Result(int64_t nPathID, const std::string& sName, const std::vector<std::pair<std::string, int>>& arrWords)
{
    CIndexResult r;
    r.job.sFolder = "/corpus/";
    r.job.sName = sName;
    r.job.nPathID = nPathID;
    for (const auto& [sWord, nCount] : arrWords) {
        CIndexWordCount w;
        w.sKey = sWord;
        w.sCase = sWord;
        w.nPart = zu::WordPartition(sWord);
        w.nCount = nCount;
        r.arrWords.push_back(w);
    }
    return r;
}

// The stored postings as "file name|word" -> UseCt.
std::map<std::string, int> StoredPostings(MLiteDb& db, const std::vector<std::string>& arrWords)
{
    std::map<std::string, int> map;
    for (const std::string& sWord : arrWords) {
        const int nPart = zu::WordPartition(sWord);
        MLiteStmtPtr p = db.StmtGetPtr(
            fmt::format("SELECT U.UriExtText,C.UseCt FROM fwc{0} C JOIN FtsWord_{0} W ON W.WordID=C.WordID "
                        "JOIN Uri U ON U.FileID=C.Fid WHERE W.WordTextLower='{1}'",
                        nPart, sWord));
        while (p && p->Step_Row()) {
            map[p->GetColumn_Text(0) + "|" + sWord] = p->GetColumn_Int(1);
        }
    }
    return map;
}

TEST_F(IndexDbTest, WriterStoresEveryUseCountExactlyAcrossFlushes)
{
    auto pDb = Open();
    ASSERT_TRUE(pDb);
    MLiteDb& db = *pDb;
    CFullTextIo io;
    ASSERT_TRUE(io.Init4(CFullTextIo::kAllocWriter, &db, nullptr));
    // Counts around the packed posting's limit (2^24 - 1) and far above it, in files written over several
    // flushes, so that the rows are sorted and written more than once.
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>> arrFiles = {
        {"small.txt", {{"alpha", 1}, {"beta", 2}, {"gamma", 3}}},
        {"edge.txt", {{"alpha", 16777214}, {"beta", 16777215}, {"gamma", 16777216}}},
        {"huge.txt", {{"alpha", 2000000000}, {"beta", 40000000}, {"delta", 7}}},
        {"again.txt", {{"beta", 16777215}, {"delta", 16777215}, {"gamma", 5}}},
    };
    std::map<std::string, int> mapExpected;
    {
        CIndexWriter writer(db, io, nullptr);
        writer.m_nMaxPendingRows = 4;
        ASSERT_TRUE(writer.Start());
        const int64_t nPathID = writer.EnsurePathID("/corpus/");
        ASSERT_GT(nPathID, 0);
        for (const auto& [sName, arrWords] : arrFiles) {
            int64_t nFileID = 0;
            ASSERT_TRUE(writer.Write(Result(nPathID, sName, arrWords), nFileID)) << writer.GetErrorText();
            EXPECT_GT(nFileID, 0);
            for (const auto& [sWord, nCount] : arrWords) {
                mapExpected[sName + "|" + sWord] = nCount;
            }
        }
        ASSERT_TRUE(writer.Finish()) << writer.GetErrorText();
    }
    EXPECT_EQ(StoredPostings(db, {"alpha", "beta", "gamma", "delta"}), mapExpected);
}

// Uri rows go in by blocks; the folder's listing, read in the middle of a block, holds every file written
// so far, and each row keeps its own values whichever way it went in (a whole block or one by one).
TEST_F(IndexDbTest, WriterFileRowsAreReadableBeforeTheirBlockIsFullAndKeepTheirValues)
{
    auto pDb = Open();
    ASSERT_TRUE(pDb);
    MLiteDb& db = *pDb;
    CFullTextIo io;
    ASSERT_TRUE(io.Init4(CFullTextIo::kAllocWriter, &db, nullptr));
    constexpr int kFiles = 300; // two whole blocks and a part of one
    {
        CIndexWriter writer(db, io, nullptr);
        ASSERT_TRUE(writer.Start());
        const int64_t nPathID = writer.EnsurePathID("/corpus/");
        ASSERT_GT(nPathID, 0);
        for (int i = 0; i < kFiles; ++i) {
            CIndexResult r = Result(nPathID, fmt::format("File{:03}.TXT", i), {{"word", i + 1}});
            r.job.nSize = 1000 + i;
            r.job.nModN = 5000 + i;
            r.nTagTooBig = i % 2;
            r.nTagEncoding = i % 7;
            int64_t nFileID = 0;
            ASSERT_TRUE(writer.Write(r, nFileID)) << writer.GetErrorText();
            if (i == 200) {
                std::unordered_multimap<std::string, CIndexWriter::StoredFile> map;
                ASSERT_TRUE(writer.LoadFolderFiles(nPathID, map));
                EXPECT_EQ(map.size(), 201u);
                ASSERT_EQ(map.count("File200.TXT"), 1u);
                EXPECT_EQ(map.find("File200.TXT")->second.nFileID, nFileID);
                EXPECT_EQ(map.find("File200.TXT")->second.nSize, 1200);
            }
        }
        ASSERT_TRUE(writer.Finish()) << writer.GetErrorText();
    }
    MLiteStmtPtr p = db.StmtGetPtr("SELECT UriExtText,UriExtTextLower,UriExtTextLowerReverse,SizeBytes,ModN,"
                                   "TagTooBig,TagEncoding,IdxWords_SumCt FROM Uri ORDER BY FileID");
    ASSERT_TRUE(p);
    int i = 0;
    for (; p->Step_Row(); ++i) {
        const std::string sName = fmt::format("File{:03}.TXT", i);
        const std::string sLower = fmt::format("file{:03}.txt", i);
        EXPECT_EQ(p->GetColumn_Text(0), sName);
        EXPECT_EQ(p->GetColumn_Text(1), sLower);
        EXPECT_EQ(p->GetColumn_Text(2), std::string(sLower.rbegin(), sLower.rend()));
        EXPECT_EQ(p->GetColumn_Int64(3), 1000 + i);
        EXPECT_EQ(p->GetColumn_Int64(4), 5000 + i);
        EXPECT_EQ(p->GetColumn_Int(5), i % 2);
        EXPECT_EQ(p->GetColumn_Int(6), i % 7);
        EXPECT_EQ(p->GetColumn_Int64(7), i + 1);
    }
    EXPECT_EQ(i, kFiles);
    int nTri = 0;
    ASSERT_TRUE(db.QueryOneInt("SELECT COUNT(*) FROM UriNameTri WHERE UriNameTri MATCH 'e29'", nTri));
    EXPECT_EQ(nTri, 10); // the names' trigram index holds every row: file290.txt to file299.txt
}

// A result that lists a word twice would store the same posting twice: the writer fails at its flush and
// the index keeps none of the open transaction.
TEST_F(IndexDbTest, WriterFailsOnAPostingStoredTwice)
{
    auto pDb = Open();
    ASSERT_TRUE(pDb);
    MLiteDb& db = *pDb;
    CFullTextIo io;
    ASSERT_TRUE(io.Init4(CFullTextIo::kAllocWriter, &db, nullptr));
    {
        CIndexWriter writer(db, io, nullptr);
        ASSERT_TRUE(writer.Start());
        const int64_t nPathID = writer.EnsurePathID("/corpus/");
        int64_t nFileID = 0;
        ASSERT_TRUE(writer.Write(Result(nPathID, "twice.txt", {{"alpha", 1}, {"alpha", 2}}), nFileID));
        EXPECT_FALSE(writer.Finish());
        EXPECT_TRUE(writer.Failed());
        EXPECT_NE(writer.GetErrorText().find("twice"), std::string::npos) << writer.GetErrorText();
    }
    int nRows = -1;
    ASSERT_TRUE(db.QueryOneInt("SELECT COUNT(*) FROM Uri", nRows));
    EXPECT_EQ(nRows, 0);
}

} // namespace

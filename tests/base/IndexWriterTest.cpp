// Tests of the index writer on its own: the posting rows it stores are exactly the results it was given,
// across flushes, for use counts of any size; a flush that fails on the writer's flush thread fails the
// writer and leaves the last commit; folders made in a batch are found before it is written.
#include "IndexTestDb.h"

#include "base/index/CFullTextIo.h"
#include "base/index/ZuIndexWriter.h"
#include "base/text/ZuText.h"

#include <fmt/format.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using zu::test::IndexDbTest;
using zu::test::IndexWriterDbTest;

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

// The flush thread writes a full batch while the crawler fills the next one: when that flush fails, the
// writer fails at the crawler's next call, says why, and the index keeps what the commits before held.
TEST_F(IndexWriterDbTest, WriterFailsAtTheNextCallAfterAFlushOnItsThreadFailed)
{
    MLiteDb& db = *m_pDb;
    {
        CIndexWriter writer(db, m_io, nullptr);
        writer.m_nMaxPendingRows = 4; // a batch of two postings
        ASSERT_TRUE(writer.Start());
        const int64_t nPathID = writer.EnsurePathID("/corpus/");
        ASSERT_GT(nPathID, 0);
        int64_t nFileID = 0;
        ASSERT_TRUE(writer.Write(Result(nPathID, "kept.txt", {{"alpha", 1}, {"beta", 1}}), nFileID));
        ASSERT_TRUE(writer.WaitForFlush()) << writer.GetErrorText();
        // Handed to the flush thread with the call that fills its batch; the failure shows later.
        ASSERT_TRUE(writer.Write(Result(nPathID, "twice.txt", {{"gamma", 1}, {"gamma", 2}}), nFileID));
        EXPECT_FALSE(writer.WaitForFlush());
        EXPECT_TRUE(writer.Failed());
        EXPECT_NE(writer.GetErrorText().find("twice"), std::string::npos) << writer.GetErrorText();
        EXPECT_FALSE(writer.Write(Result(nPathID, "after.txt", {{"delta", 1}}), nFileID));
        EXPECT_FALSE(writer.Finish());
        writer.Abandon();
    }
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM Uri"), 1);
    EXPECT_EQ(Text(db, "SELECT UriExtText FROM Uri"), "kept.txt");
    EXPECT_EQ(StoredPostings(db, {"alpha", "beta", "gamma"}),
              (std::map<std::string, int>{{"kept.txt|alpha", 1}, {"kept.txt|beta", 1}}));
    EXPECT_EQ(
        Int(db, fmt::format("SELECT COUNT(*) FROM FtsWord_{} WHERE WordTextLower='gamma'", zu::WordPartition("gamma"))),
        0)
        << "the failed batch's words are rolled back with it";
}

// New folders get their ids at once and their rows with their batch: found again before it is written,
// their files read back from the open transaction, a folder queued for deletion gone, and each row in
// the table under the id it was given.
TEST_F(IndexWriterDbTest, WriterFindsTheFoldersOfItsBatchBeforeItIsWritten)
{
    MLiteDb& db = *m_pDb;
    std::map<std::string, int64_t> mapGiven;
    {
        CIndexWriter writer(db, m_io, nullptr);
        ASSERT_TRUE(writer.Start());
        for (const char* psz : {"/corpus/", "/corpus/a/", "/corpus/b/", "/corpus/gone/"}) {
            EXPECT_EQ(writer.FindPathID(psz), -1) << psz;
            mapGiven[psz] = writer.EnsurePathID(psz);
            ASSERT_GT(mapGiven[psz], 0) << psz;
            EXPECT_EQ(writer.FindPathID(psz), mapGiven[psz]) << psz;
            EXPECT_EQ(writer.EnsurePathID(psz), mapGiven[psz]) << psz;
        }
        int64_t nFileID = 0;
        ASSERT_TRUE(writer.Write(Result(mapGiven["/corpus/a/"], "one.txt", {{"alpha", 1}}), nFileID));
        std::unordered_multimap<std::string, CIndexWriter::StoredFile> mapFiles;
        ASSERT_TRUE(writer.LoadFolderFiles(mapGiven["/corpus/a/"], mapFiles));
        ASSERT_EQ(mapFiles.size(), 1U);
        EXPECT_EQ(mapFiles.begin()->first, "one.txt");
        EXPECT_EQ(mapFiles.begin()->second.nFileID, nFileID);
        writer.QueuePathDelete(mapGiven["/corpus/gone/"]);
        EXPECT_EQ(writer.FindPathID("/corpus/gone/"), -1) << "deleted, as it held no file";
        ASSERT_TRUE(writer.Finish()) << writer.GetErrorText();
    }
    std::map<std::string, int64_t> mapStored;
    MLiteStmtPtr p = db.StmtGetPtr("SELECT Path,PathID FROM Path");
    while (p && p->Step_Row()) {
        mapStored[p->GetColumn_Text(0)] = p->GetColumn_Int64(1);
    }
    mapGiven.erase("/corpus/gone/");
    EXPECT_EQ(mapStored, mapGiven);
}

} // namespace

// Tests of the files' word lists: their coding, the deletion of a file's postings through its list (and
// through a scan when the list is damaged), and the lists made again from the postings of an index written
// before them.
#include "IndexTestDb.h"

#include "base/index/CFullTextIo.h"
#include "base/index/ZuFileWords.h"
#include "base/index/ZuIndexWriter.h"
#include "base/text/ZuText.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using zu::test::IndexWriterDbTest;

TEST(FileWords, ListsRoundTripSortedAndWithoutRepeats)
{
    struct Case
    {
        std::vector<int64_t> arrIn;
        std::vector<int64_t> arrOut;
        std::size_t nBytes;
    };
    const Case cases[] = {
        {{}, {}, 0},
        {{5}, {5}, 1},
        {{9, 3, 3, 1, 9}, {1, 3, 9}, 3},
        {{0, -4, 7}, {7}, 1}, // no id below 1
        {{127, 128, 16511}, {127, 128, 16511}, 1 + 1 + 2},
        {{int64_t(1) << 40, INT64_MAX}, {int64_t(1) << 40, INT64_MAX}, 6 + 9},
    };
    for (const Case& c : cases) {
        const std::string sList = zu::PackWordIds(c.arrIn);
        EXPECT_EQ(sList.size(), c.nBytes) << c.arrIn.size();
        std::vector<int64_t> arrOut;
        EXPECT_TRUE(zu::UnpackWordIds(sList, arrOut));
        EXPECT_EQ(arrOut, c.arrOut);
    }
}

// A long list is stored compressed where that is smaller: the ids a file brought in are consecutive.
TEST(FileWords, LongListsAreCompressedAndComeBackWhole)
{
    std::vector<int64_t> arrRuns;
    for (int64_t n = 1; n <= 3000; ++n) {
        arrRuns.push_back(n % 7 == 0 ? n * 977 : 500000 + n);
    }
    std::vector<int64_t> arrScattered; // gaps that do not repeat: no smaller compressed
    for (int64_t n = 1, nId = 1; n <= 60; ++n) {
        nId += (n * 7919) % 1000 + 1;
        arrScattered.push_back(nId);
    }
    for (const auto& arrIn : {arrRuns, arrScattered}) {
        const std::string sList = zu::PackWordIds(arrIn);
        std::vector<int64_t> arrSorted = arrIn;
        std::sort(arrSorted.begin(), arrSorted.end());
        std::vector<int64_t> arrOut;
        EXPECT_TRUE(zu::UnpackWordIds(sList, arrOut));
        EXPECT_EQ(arrOut, arrSorted);
        const bool bPacked = !sList.empty() && sList[0] == '\0';
        EXPECT_EQ(bPacked, arrIn.size() == arrRuns.size()) << arrIn.size();
        if (bPacked) {
            EXPECT_LT(sList.size(), arrIn.size() / 2);
        }
    }
}

TEST(FileWords, DamagedListsAreRefused)
{
    std::vector<int64_t> arrIds;
    for (int64_t n = 1; n <= 400; ++n) {
        arrIds.push_back(n);
    }
    const std::string sPacked = zu::PackWordIds(arrIds);
    ASSERT_EQ(sPacked[0], '\0');
    std::string sBadFrame = sPacked;
    sBadFrame[sBadFrame.size() / 2] ^= 0x55;
    const std::string arrDamaged[] = {
        std::string("\x05\x80", 2),       // a varint cut short
        std::string("\x05\x00", 2),       // a gap of 0: a repeated id
        std::string(10, '\xff') + "\x01", // more than 64 bits
        std::string("\xff\xff\xff\xff\xff\xff\xff\xff\x7f") + "\xff\xff\xff\xff\xff\xff\xff\xff\x7f", // past INT64_MAX
        std::string(1, '\0'),                        // compressed, with nothing behind the mark
        sPacked.substr(0, sPacked.size() - 3),       // a compressed list cut short
        sBadFrame,                                   // a compressed list with bytes changed
        std::string(1, '\0') + "not a frame at all", // no compressed frame
    };
    for (const std::string& s : arrDamaged) {
        std::vector<int64_t> arr;
        EXPECT_FALSE(zu::UnpackWordIds(s, arr)) << s.size();
    }
}

CIndexResult Result(int64_t nPathID, const std::string& sName, const std::vector<std::string>& arrWords,
                    int64_t nOldFileID = 0)
{
    CIndexResult r;
    r.job.sFolder = "/corpus/";
    r.job.sName = sName;
    r.job.nPathID = nPathID;
    r.job.nOldFileID = nOldFileID;
    for (const std::string& sWord : arrWords) {
        CIndexWordCount w;
        w.sKey = sWord;
        w.sCase = sWord;
        w.nPart = zu::WordPartition(sWord);
        w.nCount = 1;
        r.arrWords.push_back(w);
    }
    return r;
}

// Every posting of the index as "file name|word", read partition by partition.
std::set<std::string> AllPostings(MLiteDb& db)
{
    std::set<std::string> set;
    for (int n = 0; n < zu::kPartitionCount; ++n) {
        MLiteStmtPtr p = db.StmtGetPtr(fmt::format("SELECT IFNULL(U.UriExtText,'(gone '||C.Fid||')'),W.WordTextLower "
                                                   "FROM fwc{0} C JOIN FtsWord_{0} W ON W.WordID=C.WordID "
                                                   "LEFT JOIN Uri U ON U.FileID=C.Fid",
                                                   n));
        while (p && p->Step_Row()) {
            set.insert(p->GetColumn_Text(0) + "|" + p->GetColumn_Text(1));
        }
    }
    return set;
}

std::map<int64_t, std::string> AllLists(MLiteDb& db)
{
    std::map<int64_t, std::string> map;
    MLiteStmtPtr p = db.StmtGetPtr("SELECT Fid,hex(WordIDs) FROM FtsFileWords");
    while (p && p->Step_Row()) {
        map[p->GetColumn_Int64(0)] = p->GetColumn_Text(1);
    }
    return map;
}

// Words spread over several partitions, shared by the files and not.
const std::vector<std::pair<std::string, std::vector<std::string>>> kFiles = {
    {"a.txt", {"alpha", "beta", "gamma", "zeta"}},
    {"b.txt", {"alpha", "delta", "omega"}},
    {"c.txt", {"beta", "delta", "kappa", "zeta"}},
    {"empty.bin", {}},
};

std::map<std::string, int64_t> WriteFiles(MLiteDb& db, CFullTextIo& io)
{
    std::map<std::string, int64_t> mapIds;
    CIndexWriter writer(db, io, nullptr);
    EXPECT_TRUE(writer.Start());
    const int64_t nPathID = writer.EnsurePathID("/corpus/");
    for (const auto& [sName, arrWords] : kFiles) {
        int64_t nFileID = 0;
        EXPECT_TRUE(writer.Write(Result(nPathID, sName, arrWords), nFileID)) << writer.GetErrorText();
        mapIds[sName] = nFileID;
    }
    EXPECT_TRUE(writer.Finish()) << writer.GetErrorText();
    return mapIds;
}

std::set<std::string> PostingsOf(const std::vector<std::string>& arrNames)
{
    std::set<std::string> set;
    for (const auto& [sName, arrWords] : kFiles) {
        if (std::find(arrNames.begin(), arrNames.end(), sName) != arrNames.end()) {
            for (const std::string& sWord : arrWords) {
                set.insert(sName + "|" + sWord);
            }
        }
    }
    return set;
}

// A new index holding the files of kFiles, written by the writer.
class FileWordsDbTest : public IndexWriterDbTest
{
protected:
    void SetUp() override
    {
        IndexWriterDbTest::SetUp();
        if (!HasFatalFailure()) {
            m_mapIds = WriteFiles(*m_pDb, m_io);
        }
    }

    std::map<std::string, int64_t> m_mapIds;
};

// The writer keeps a list for each file with words; a deletion (a file gone, a file replaced, a damaged
// list) takes exactly that file's postings and its list, nothing of the others.
TEST_F(FileWordsDbTest, DeletionTakesTheFilesPostingsThroughItsList)
{
    MLiteDb& db = *m_pDb;
    CFullTextIo& io = m_io;
    const auto& mapIds = m_mapIds;
    EXPECT_EQ(AllPostings(db), PostingsOf({"a.txt", "b.txt", "c.txt"}));
    const auto mapLists = AllLists(db);
    ASSERT_EQ(mapLists.size(), 3u); // no list for the file without words
    EXPECT_EQ(mapLists.count(mapIds.at("empty.bin")), 0u);

    // A damaged list: the postings are found by a scan instead.
    ASSERT_TRUE(
        db.Exec_NoRowCt(fmt::format("UPDATE FtsFileWords SET WordIDs=x'0580' WHERE Fid={}", mapIds.at("c.txt"))));
    {
        CIndexWriter writer(db, io, nullptr);
        ASSERT_TRUE(writer.Start());
        const int64_t nPathID = writer.EnsurePathID("/corpus/");
        writer.QueueDelete(mapIds.at("a.txt"));
        writer.QueueDelete(mapIds.at("c.txt"));
        writer.QueueDelete(mapIds.at("empty.bin"));
        // b.txt replaced by a new version with other words.
        int64_t nNewID = 0;
        ASSERT_TRUE(writer.Write(Result(nPathID, "b.txt", {"omega", "sigma"}, mapIds.at("b.txt")), nNewID));
        ASSERT_TRUE(writer.Finish()) << writer.GetErrorText();
    }
    EXPECT_EQ(AllPostings(db), (std::set<std::string>{"b.txt|omega", "b.txt|sigma"}));
    const auto mapAfter = AllLists(db);
    ASSERT_EQ(mapAfter.size(), 1u);
    std::vector<int64_t> arrIds;
    MLiteStmtPtr p = db.StmtGetPtr("SELECT WordIDs FROM FtsFileWords");
    ASSERT_TRUE(p && p->Step_Row());
    const std::string sBlob = p->GetColumn_Text(0);
    ASSERT_TRUE(zu::UnpackWordIds(sBlob, arrIds));
    EXPECT_EQ(arrIds.size(), 2u);
    p.reset();
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM Uri"), 1);
}

// An index written before the lists gets them from its postings, the same lists the writer makes.
TEST_F(FileWordsDbTest, ListsAreMadeFromThePostings)
{
    MLiteDb& db = *m_pDb;
    const auto mapWritten = AllLists(db);
    ASSERT_EQ(mapWritten.size(), 3u);
    ASSERT_TRUE(db.Exec_NoRowCt("DROP TABLE FtsFileWords"));
    int64_t nFiles = 0;
    std::string sError;
    ASSERT_TRUE(db.BeginTrans());
    ASSERT_TRUE(zu::BuildFileWords(db, nFiles, sError)) << sError;
    ASSERT_TRUE(db.CommitTrans());
    EXPECT_EQ(nFiles, 3);
    EXPECT_EQ(AllLists(db), mapWritten);
    // Again over lists that are there: the same lists.
    ASSERT_TRUE(zu::BuildFileWords(db, nFiles, sError)) << sError;
    EXPECT_EQ(AllLists(db), mapWritten);
}

} // namespace

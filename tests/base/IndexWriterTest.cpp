// Tests of the index writer on its own: the posting rows it stores are exactly the results it was given,
// across flushes, for use counts of any size.
#include "IndexTestDb.h"

#include "base/index/CFullTextIo.h"
#include "base/index/ZuIndexWriter.h"
#include "base/text/ZuText.h"

#include <fmt/format.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using zu::test::IndexDbTest;

CIndexResult Result(int64_t nPathID, const std::string& sName,
                    const std::vector<std::pair<std::string, int>>& arrWords)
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

} // namespace

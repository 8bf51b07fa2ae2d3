// Tests of the posting blocks: their coding (caps, damage), the store's adds and removals against a plain
// model of the postings, and the posting tables fwc<N> that read them in every shape the searches use.
#include "base/db/sqlite/ZuPostingBlocks.h"

#include "base/db/CIndexSchema.h"
#include "base/text/ZuText.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using zu::PostingEntry;

// Builds n postings whose file ids rise by nStep from nFirst and whose counts run in a cycle of
// three. Steps(10, 2, 5) gives files 10, 12, 14, 16, 18 with counts 1, 2, 3, 1, 2, so a posting
// paired with its neighbour's count shows up in a comparison.
std::vector<PostingEntry> Steps(int64_t nFirst, int64_t nStep, std::size_t n, int64_t nUseCt = 1)
{
    std::vector<PostingEntry> arr;
    for (std::size_t i = 0; i < n; ++i) {
        arr.push_back({nFirst + static_cast<int64_t>(i) * nStep, nUseCt + static_cast<int64_t>(i % 3)});
    }
    return arr;
}

// Encodes each list, decodes its blocks one after another into a single vector and compares that
// with the input. A posting lost, doubled or moved at the border between two blocks would break
// the final equality.
TEST(PostingBlocks, BlocksRoundTripWithinTheirCaps)
{
    struct Case
    {
        const char* pszName;
        std::vector<PostingEntry> arr;
        std::size_t nBlocks;
    };
    // The rows reach both limits of a block: the number of postings and the number of bytes. A gap
    // of 2^34 needs 35 bits, so five groups of seven, and the small count takes one byte more. At
    // 117 postings a block, 300 postings split into 117, 117 and 66. The last row puts the largest
    // id and a count of 0 through the coding.
    const Case cases[] = {
        {"one posting", {{7, 1}}, 1},
        {"a full block", Steps(1, 1, zu::kBlockMaxPostings), 1},
        {"one past a full block", Steps(1, 1, zu::kBlockMaxPostings + 1), 2},
        {"wide gaps fill the bytes first", Steps(1, int64_t(1) << 34, 300), 3}, // 6 bytes a posting: 117 a block
        {"large counts and ids", {{1, INT32_MAX}, {int64_t(1) << 40, 0}, {INT64_MAX, 3}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<zu::PostingBlock> arrBlocks;
        zu::EncodePostingBlocks(c.arr.data(), c.arr.size(), arrBlocks);
        EXPECT_EQ(arrBlocks.size(), c.nBlocks);
        std::vector<PostingEntry> arrBack;
        for (const zu::PostingBlock& b : arrBlocks) {
            EXPECT_LE(b.sData.size(), zu::kBlockMaxBytes);
            // DecodePostingBlock appends, so the size before the call is the index of this block's
            // first posting. The ASSERT on the next line has to come before that index is used,
            // since a failed decode may have added nothing.
            const std::size_t nBefore = arrBack.size();
            ASSERT_TRUE(zu::DecodePostingBlock(b.nFidFirst, b.sData, arrBack));
            EXPECT_EQ(arrBack[nBefore].nFid, b.nFidFirst);
            // The difference counts this block's postings alone; arrBack holds those of the
            // earlier blocks as well.
            EXPECT_LE(arrBack.size() - nBefore, zu::kBlockMaxPostings);
        }
        EXPECT_EQ(arrBack, c.arr);
    }
}

// A block is a run of pairs, each a distance from the file before and a count, both as varints
// whose high bit says that another byte follows. Decoding has to return false at the first bad
// pair and keep the pairs in front of it, so a caller must look at the result and not only at the
// vector.
TEST(PostingBlocks, ADamagedBlockIsAnErrorAndNothingPastItIsRead)
{
    struct Case
    {
        const char* pszName;
        std::string sData;
        std::size_t nDecoded; // postings before the damage
    };
    // Nine varint bytes carry 63 bits, so a tenth may add one bit only: 0x01 would fit and 0x02
    // does not. In the last row the distance is eight groups of ones and 0x7F, which is INT64_MAX;
    // added to file 5 it passes the largest id, so only the first posting counts. The first
    // distance must be 0 because the block's key already names that file.
    const Case cases[] = {
        {"empty", "", 0},
        {"a distance cut short", std::string("\x80", 1), 0},
        {"a count cut short", std::string("\x00\x81", 2), 0},
        {"the second posting cut short", std::string("\x00\x01\x05", 3), 1},
        {"a varint of eleven bytes", std::string("\x00", 1) + std::string(10, '\xFF') + "\x01", 0},
        {"a tenth byte past 64 bits", std::string("\x00", 1) + std::string(9, '\xFF') + "\x02", 0},
        {"a first distance that is not 0", std::string("\x01\x01", 2), 0},
        {"a later distance of 0 (a file twice)", std::string("\x00\x01\x00\x01", 4), 1},
        {"a distance past the largest id", std::string("\x00\x01", 2) + std::string(8, '\xFF') + "\x7F\x01", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The bytes in a buffer of their own size, so that a read past them is seen by the sanitizer.
        const std::vector<char> buf(c.sData.begin(), c.sData.end());
        // A fresh vector for each row, because the decoder appends and the size is compared with
        // this row's postings alone.
        std::vector<PostingEntry> arr;
        EXPECT_FALSE(zu::DecodePostingBlock(5, std::string_view(buf.data(), buf.size()), arr));
        EXPECT_EQ(arr.size(), c.nDecoded);
    }
}

// Both functions work on lists sorted by file. Merging interleaves two lists and refuses when a
// file is in both, while removing passes over files that are not there.
TEST(PostingBlocks, MergeRefusesAFileTwiceAndRemoveTakesOnlyTheFilesGiven)
{
    std::vector<PostingEntry> out;
    const std::vector<PostingEntry> a = {{2, 1}, {5, 1}, {9, 1}};
    const std::vector<PostingEntry> b = {{1, 2}, {6, 2}, {12, 2}};
    ASSERT_TRUE(zu::MergePostings(a, b.data(), b.size(), out));
    EXPECT_EQ(out, (std::vector<PostingEntry>{{1, 2}, {2, 1}, {5, 1}, {6, 2}, {9, 1}, {12, 2}}));
    // File 9 is in both lists, with counts 1 and 4. The merge neither adds the counts nor picks
    // one of them, it returns false.
    const std::vector<PostingEntry> c = {{3, 1}, {9, 4}};
    EXPECT_FALSE(zu::MergePostings(a, c.data(), c.size(), out));

    const int64_t arrFids[] = {1, 5, 6, 7, 40};
    // The assignment inside the call refills out and passes it on by reference. The 5 is the
    // length of arrFids. Files 1, 5 and 6 are found and 7 and 40 are not, so the result is 3.
    EXPECT_EQ(zu::RemoveFids(out = {{1, 2}, {2, 1}, {5, 1}, {6, 2}, {9, 1}}, arrFids, 5), 3u);
    EXPECT_EQ(out, (std::vector<PostingEntry>{{2, 1}, {9, 1}}));
}

// A connection in memory with the table of blocks and the partitions' word tables, and a model of what it
// must hold.
class PostingStoreTest : public ::testing::Test
{
protected:
    // The tables must exist before the store is made on the connection and before a word is
    // registered. A fatal failure here keeps GoogleTest from running the test body, so the tests
    // can use m_pDb and m_pStore without checking them.
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &m_pDb), SQLITE_OK);
        std::string sSql = zu::PostingTableSql();
        for (int n = 0; n < zu::kPartitionCount; ++n) {
            sSql += CIndexSchema::PartitionWordTableSql(n);
        }
        ASSERT_EQ(sqlite3_exec(m_pDb, sSql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(m_pDb);
        m_pStore = std::make_unique<zu::CPostingStore>(m_pDb);
    }
    // Word nWord in the word table of partition nPart, as the writer makes it before its postings.
    void Register(int nPart, int64_t nWord)
    {
        // OR IGNORE lets Add register a word again each time it brings more postings. The text is
        // built from the id, so two words never share one.
        const std::string sSql = "INSERT OR IGNORE INTO FtsWord_" + std::to_string(nPart) +
                                 "(WordID,WordTextLower,WordTextCase) VALUES(" + std::to_string(nWord) + ",'w" +
                                 std::to_string(nWord) + "','')";
        ASSERT_EQ(sqlite3_exec(m_pDb, sSql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(m_pDb);
    }
    void TearDown() override
    {
        // The store works on this connection, so it goes first. sqlite3_close refuses to close a
        // connection that still has unfinalized statements.
        m_pStore.reset();
        sqlite3_close(m_pDb);
    }

    using Key = std::pair<int, int64_t>; // partition, word
    // Writes through the store and then brings the model to the same state. The store is told the
    // word but not the partition, so it is the row made by Register that ties the word to
    // fwc<nPart>. bNew is set by the tests when a word gets its first postings.
    void Add(int nPart, int64_t nWord, const std::vector<PostingEntry>& arr, bool bNew = false)
    {
        Register(nPart, nWord);
        // A failed ASSERT leaves this helper only, not the test that called it. The model then
        // stays without the postings, as the store reported that it did not take them.
        ASSERT_EQ(m_pStore->Add(nWord, arr.data(), arr.size(), bNew), zu::CPostingStore::Outcome::kOk)
            << m_pStore->Error();
        for (const PostingEntry& e : arr) {
            m_model[{nPart, nWord}][e.nFid] = e.nUseCt;
        }
    }
    // Files the word does not have are allowed: the store must still report success, and erasing
    // them from the model changes nothing.
    void Remove(int nPart, int64_t nWord, const std::vector<int64_t>& arrFids)
    {
        ASSERT_TRUE(m_pStore->Remove(nWord, arrFids.data(), arrFids.size())) << m_pStore->Error();
        for (int64_t n : arrFids) {
            m_model[{nPart, nWord}].erase(n);
        }
    }
    // Rows of a statement as "a,b,c;" text.
    std::string Rows(const std::string& sSql)
    {
        // If the statement cannot be prepared, p stays null, the loop is skipped and rc keeps
        // SQLITE_ROW, so the check after the loop fails as well. Finalizing a null statement does
        // nothing.
        sqlite3_stmt* p = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_pDb, sSql.c_str(), -1, &p, nullptr), SQLITE_OK) << sqlite3_errmsg(m_pDb);
        std::string s;
        int rc = SQLITE_ROW;
        while (p != nullptr && (rc = sqlite3_step(p)) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(p); ++i) {
                s += (i ? "," : "") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(p, i)));
            }
            s += ";";
        }
        // The loop ends on an error as well as at the end of the rows. Without this check a read
        // that broke off halfway would look like a short but valid result.
        EXPECT_EQ(rc, SQLITE_DONE) << sSql << ": " << sqlite3_errmsg(m_pDb);
        sqlite3_finalize(p);
        return s;
    }
    // What the model says "SELECT WordID,Fid,UseCt FROM fwc<nPart>" returns.
    std::string ModelRows(int nPart, int64_t nOnlyWord = -1)
    {
        // The maps are sorted, so the text comes by word and then by file. Tests compare it with a
        // SELECT that has no ORDER BY, which makes the order of the rows from fwc<N> part of what
        // is checked.
        std::string s;
        for (const auto& [key, mapFids] : m_model) {
            if (key.first != nPart || (nOnlyWord >= 0 && key.second != nOnlyWord)) {
                continue;
            }
            for (const auto& [nFid, nUseCt] : mapFids) {
                s += std::to_string(key.second) + "," + std::to_string(nFid) + "," + std::to_string(nUseCt) + ";";
            }
        }
        return s;
    }
    // Every block of the table keeps the rules: first file as key, in the caps, none empty, disjoint.
    void CheckBlocks()
    {
        // Each block is compared with the one read just before it, so the check counts on the rows
        // coming by word and then by first file. An empty block is caught by the decoder, which
        // returns false for no bytes.
        sqlite3_stmt* p = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(m_pDb, "SELECT WordID,FidFirst,Data FROM FtsPosting", -1, &p, nullptr), SQLITE_OK);
        // No word in these tests has the id -1, so the first row is not taken for a later block of
        // the same word.
        int64_t last = -1;
        int64_t nLastFid = -1;
        while (sqlite3_step(p) == SQLITE_ROW) {
            const int64_t key = sqlite3_column_int64(p, 0);
            const int64_t nFirst = sqlite3_column_int64(p, 1);
            const std::string_view sData(static_cast<const char*>(sqlite3_column_blob(p, 2)),
                                         static_cast<std::size_t>(sqlite3_column_bytes(p, 2)));
            std::vector<PostingEntry> arr;
            EXPECT_TRUE(zu::DecodePostingBlock(nFirst, sData, arr));
            EXPECT_LE(sData.size(), zu::kBlockMaxBytes);
            EXPECT_LE(arr.size(), zu::kBlockMaxPostings);
            // Within one word a block must start after the last file of the block before it.
            // Otherwise a file could be in two blocks, or a look-up by first file could pick the
            // wrong one. A new word starts again from any file.
            if (key == last) {
                EXPECT_GT(nFirst, nLastFid);
            }
            last = key;
            // arr is empty when decoding failed at the first posting; back() must not be called
            // then, so the key stands in for the last file.
            nLastFid = arr.empty() ? nFirst : arr.back().nFid;
        }
        sqlite3_finalize(p);
    }

    sqlite3* m_pDb = nullptr;
    std::unique_ptr<zu::CPostingStore> m_pStore;
    // Partition and word lead to a map from file to count. A word whose last posting is removed
    // stays here with an empty map, which adds no rows to ModelRows.
    std::map<Key, std::map<int64_t, int64_t>> m_model;
};

// Drives one word through the places where a posting can land, with other words beside it, and
// compares the tables with the model after each group of steps. CheckBlocks is needed too, since
// rows can read correctly from blocks that break the rules on size or order.
TEST_F(PostingStoreTest, AddsAndRemovalsKeepTheBlocksAsTheModel)
{
    Add(7, 41, Steps(10, 2, 5), true);
    Add(7, 42, {{3, 1}}, true);
    Add(7, 41, Steps(100, 2, 400));                    // past the last block: it fills up, then new ones
    Add(7, 41, {{11, 5}, {13, 5}, {251, 2}});          // inside the first block and inside a later one
    Add(7, 41, Steps(1000, 1, zu::kBlockMaxPostings)); // past a full block
    Add(7, 41, {{1, 9}});                              // before the first block: the key moves
    Add(8, 43, {{10, 1}}, true);                       // a word of another partition between two of this one
    Add(7, 44, {{2, 1}, {10, 3}}, true);
    CheckBlocks();
    EXPECT_EQ(Rows("SELECT WordID,Fid,UseCt FROM fwc7"), ModelRows(7));
    EXPECT_EQ(Rows("SELECT WordID,Fid,UseCt FROM fwc8"), ModelRows(8));

    // These two calls go to the store directly, because Add expects kOk and would write the counts
    // into the model. All four files are already in word 41: 12 and 14 from the first list, 500
    // from the second, 251 from the third.
    const std::vector<PostingEntry> twice = {{500, 1}, {12, 1}};
    EXPECT_EQ(m_pStore->Add(41, twice.data(), twice.size(), false), zu::CPostingStore::Outcome::kTwice);
    const std::vector<PostingEntry> there = {{14, 1}, {251, 1}};
    EXPECT_EQ(m_pStore->Add(41, there.data(), there.size(), false), zu::CPostingStore::Outcome::kTwice);
    EXPECT_EQ(Rows("SELECT WordID,Fid,UseCt FROM fwc7"), ModelRows(7)); // nothing of them written

    Remove(7, 41, {1, 10, 12, 150, 151, 9999}); // the first of the word, one absent, two in a block
    // The same run of ids that was added from 1000 on, one for each posting a block can hold.
    std::vector<int64_t> arrBlock;
    for (int64_t n = 1000; n < 1000 + static_cast<int64_t>(zu::kBlockMaxPostings); ++n) {
        arrBlock.push_back(n);
    }
    Remove(7, 41, arrBlock); // a whole block goes
    Remove(7, 42, {3});      // the word's last posting
    CheckBlocks();
    EXPECT_EQ(Rows("SELECT WordID,Fid,UseCt FROM fwc7"), ModelRows(7));
    // With its last posting gone the word must have no row at all in FtsPosting, not a row with an
    // empty block.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM FtsPosting WHERE WordID=42"), "0;");

    // Takes files out of all words in all partitions at once, from a list that is not in order.
    // File 10 is still in word 44 of partition 7 and in word 43 of partition 8, so both tables
    // change, and word 43 is left with nothing.
    ASSERT_TRUE(m_pStore->RemoveEverywhere({102, 10, 14, 16}));
    for (auto& [key, map] : m_model) {
        for (int64_t n : {102, 10, 14, 16}) {
            map.erase(n);
        }
    }
    CheckBlocks();
    EXPECT_EQ(Rows("SELECT WordID,Fid,UseCt FROM fwc7"), ModelRows(7));
    EXPECT_EQ(Rows("SELECT WordID,Fid,UseCt FROM fwc8"), ModelRows(8));
}

// Runs the queries against words with known files: word 5 has 1, 4, 7 up to 898 and word 6 has the
// even numbers from 2 to 900. Partitions 40 and 41 hold one word each, and 13 holds none.
TEST_F(PostingStoreTest, ThePostingTablesAnswerEveryShapeOfTheSearches)
{
    Add(12, 5, Steps(1, 3, 300), true);
    Add(12, 6, Steps(2, 2, 450), true);
    Add(12, 9, {{4, 2}, {7, 1}}, true);
    Add(40, 8, {{1, 1}}, true);
    Add(41, 11, {{100000, 70000}, {5000000, 300}, {int64_t(1) << 40, 1}}, true); // varints of several bytes
    // A prefix that yields the numbers 1 to 1000, past the last file of word 6, so that looking up
    // each of them has to find exactly its 450 files.
    const std::string sEveryFid = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<1000) ";
    struct Case
    {
        std::string sSql;
        std::string sWant;
    };
    std::string sWordFive;
    for (const auto& [nFid, nUseCt] : m_model[{12, 5}]) {
        sWordFive += std::to_string(nFid) + "," + std::to_string(nUseCt) + ";";
    }
    std::string sBoth; // files of words 5 and 6, in file order, with the sum of the counts
    std::string sFiveOnly;
    // File 4 is the second posting of both words, with a count of 2 in each, so it goes into sBoth
    // as "4,4;". File 1 is not in word 6 and goes into sFiveOnly.
    for (const auto& [nFid, nUseCt] : m_model[{12, 5}]) {
        const auto& six = m_model[{12, 6}];
        const auto it = six.find(nFid);
        if (it != six.end()) {
            sBoth += std::to_string(nFid) + "," + std::to_string(nUseCt + it->second) + ";";
        } else {
            sFiveOnly += std::to_string(nFid) + ";";
        }
    }
    // File 301 is the posting at index 100 of word 5, and 100 % 3 is 1, so its count is 2. The
    // values '9' and 7.0 must match as the integers they equal, while 5.5 equals no word and gives
    // no rows rather than an error. In the IN list 77 and 40 are not words of this partition and
    // add nothing.
    const Case cases[] = {
        {"SELECT Fid,UseCt FROM fwc12 WHERE WordID=5", sWordFive},
        {"SELECT Fid,UseCt FROM fwc12 WHERE WordID=5 ORDER BY Fid", sWordFive},
        {"SELECT Fid FROM fwc12 WHERE WordID=9 ORDER BY Fid LIMIT 1", "4;"},
        {"SELECT Fid,UseCt FROM fwc12 WHERE WordID=5 AND Fid=301", "301,2;"},
        {"SELECT Fid,UseCt FROM fwc12 WHERE WordID=5 AND Fid=302", ""},
        {"SELECT Fid,UseCt FROM fwc12 WHERE WordID='9' AND Fid=7.0", "7,1;"},
        {"SELECT Fid FROM fwc12 WHERE WordID=5.5", ""},
        {"SELECT WordID,Fid FROM fwc12 WHERE WordID IN(9,77,40) ORDER BY Fid DESC", "9,7;9,4;"},
        {"SELECT COUNT(*) FROM fwc12", std::to_string(300 + 450 + 2) + ";"},
        {"SELECT COUNT(*) FROM (SELECT 1 FROM fwc12 WHERE WordID=6 LIMIT 20)", "20;"},
        {"SELECT COUNT(*) FROM fwc40 WHERE Fid=1", "1;"},
        {"SELECT COUNT(*) FROM fwc13", "0;"},
        {"SELECT COUNT(*) FROM fwc41", "3;"},
        // The planner's count of a partition, read without decoding the blocks, is COUNT(*)'s.
        {zu::PartitionPostingCountSql(12), std::to_string(300 + 450 + 2) + ";"},
        {zu::PartitionPostingCountSql(13), "0;"},
        {zu::PartitionPostingCountSql(41), "3;"},
        {zu::PartitionPostingCountSql(40), "1;"},
        // Two words of one partition at once: the driving word's rows, a point look-up each in the other.
        {"SELECT C0.Fid,C0.UseCt+C1.UseCt FROM (SELECT Fid,UseCt FROM fwc12 WHERE WordID=5) C0 CROSS JOIN fwc12 C1 "
         "ON C1.Fid=C0.Fid AND C1.WordID=6",
         sBoth},
        {"SELECT C0.Fid FROM fwc12 C0 LEFT JOIN fwc12 C1 ON C1.Fid=C0.Fid AND C1.WordID=6 WHERE C0.WordID=5 AND "
         "C1.Fid IS NULL",
         sFiveOnly},
        // Every file looked up in a word, in file order and backwards.
        {sEveryFid + "SELECT COUNT(*) FROM n CROSS JOIN fwc12 C ON C.WordID=6 AND C.Fid=n.x", "450;"},
        {sEveryFid + "SELECT COUNT(*) FROM (SELECT x FROM n ORDER BY x DESC) m CROSS JOIN fwc12 C ON C.WordID=6 AND "
                     "C.Fid=m.x",
         "450;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rows(c.sSql), c.sWant) << c.sSql;
    }
}

// An INSERT into fwc3 ends up in the posting blocks, with SQLite's usual conflict clauses, while
// DELETE and UPDATE are refused. The words are registered first, as a posting needs its word in
// the partition's table to be read back.
TEST_F(PostingStoreTest, RowsGoInThroughATableButNeverOutAndARealTableHidesIt)
{
    Register(3, 1);
    Register(3, 4);
    ASSERT_EQ(sqlite3_exec(m_pDb, "INSERT INTO fwc3(WordID,Fid,UseCt) VALUES(1,5,2),(1,2,1),(4,2,7)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(m_pDb);
    // The rows went in as files 5 and 2 of word 1 and come back sorted by file.
    EXPECT_EQ(Rows("SELECT WordID,Fid,UseCt FROM fwc3"), "1,2,1;1,5,2;4,2,7;");
    // A plain INSERT of a posting that exists fails, OR IGNORE succeeds and keeps the count 2, and
    // OR REPLACE turns the 7 of word 4 into 8.
    EXPECT_NE(sqlite3_exec(m_pDb, "INSERT INTO fwc3 VALUES(1,5,9)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(m_pDb, "INSERT OR IGNORE INTO fwc3 VALUES(1,5,9)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(m_pDb, "INSERT OR REPLACE INTO fwc3 VALUES(4,2,8)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(Rows("SELECT WordID,Fid,UseCt FROM fwc3"), "1,2,1;1,5,2;4,2,8;");
    EXPECT_NE(sqlite3_exec(m_pDb, "DELETE FROM fwc3 WHERE Fid=2", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_NE(sqlite3_exec(m_pDb, "UPDATE fwc3 SET UseCt=1", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_NE(sqlite3_exec(m_pDb, "INSERT INTO fwc3 VALUES('x',1,1)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(Rows("SELECT WordID,Fid,UseCt FROM fwc3"), "1,2,1;1,5,2;4,2,8;");
    // The tables exist under their own names only; making another table from the same module must
    // fail.
    EXPECT_NE(sqlite3_exec(m_pDb, "CREATE VIRTUAL TABLE fwc4x USING fwc4", nullptr, nullptr, nullptr), SQLITE_OK);

    // SQLite looks for a real table of that name before it turns to the module, so fwc3 now reads
    // 9,9,9. Dropping the real table brings the postings back unchanged, as the blocks were never
    // touched.
    ASSERT_EQ(sqlite3_exec(m_pDb,
                           "CREATE TABLE fwc3(WordID INTEGER, Fid INTEGER, UseCt INTEGER);INSERT INTO fwc3 "
                           "VALUES(9,9,9)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(m_pDb);
    EXPECT_EQ(Rows("SELECT WordID,Fid,UseCt FROM fwc3"), "9,9,9;");
    ASSERT_EQ(sqlite3_exec(m_pDb, "DROP TABLE fwc3", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(Rows("SELECT WordID,Fid,UseCt FROM fwc3"), "1,2,1;1,5,2;4,2,8;");
}

// The bytes 00 80 are a first distance of 0 and a count that is cut short. They are written past
// the store, which would not produce them.
TEST_F(PostingStoreTest, ADamagedBlockFailsTheStatementThatReadsIt)
{
    Register(2, 1);
    ASSERT_EQ(sqlite3_exec(m_pDb, "INSERT INTO FtsPosting VALUES(1,5,x'0080')", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const char* pszSql :
         {"SELECT * FROM fwc2", "SELECT * FROM fwc2 WHERE WordID=1", "SELECT * FROM fwc2 WHERE WordID=1 AND Fid=5"}) {
        sqlite3_stmt* p = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(m_pDb, pszSql, -1, &p, nullptr), SQLITE_OK);
        // Preparing succeeds, since no block is read yet; the error comes with the first step. A
        // full scan, a word and a single posting are each tried, and none may pass the damage off
        // as an empty result.
        EXPECT_EQ(sqlite3_step(p), SQLITE_CORRUPT) << pszSql;
        sqlite3_finalize(p);
    }
    const std::vector<PostingEntry> arr = {{9, 1}};
    // Adding file 9 has to read the block that is there, so the damage gives kFailed and not
    // kTwice, which is kept for a file already present.
    EXPECT_EQ(m_pStore->Add(1, arr.data(), arr.size(), false), zu::CPostingStore::Outcome::kFailed);
    const int64_t nFid = 5;
    EXPECT_FALSE(m_pStore->Remove(1, &nFid, 1));
}

} // namespace

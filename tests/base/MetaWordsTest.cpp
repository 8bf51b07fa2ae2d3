// Tests of the sound keys' lists: their coding (caps, damage), the store's adds and removals against a plain
// model of the keys, and the table FtsMeta that reads them in every shape the suggestions and tools use.
#include "base/db/sqlite/ZuMetaWords.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Ascending list of n ids, each nStep after the one before, so the step fixes how many bytes a gap
// takes: Ids(100, 1, 800) gives 100 to 899, each gap one byte.
std::vector<int64_t> Ids(int64_t nFirst, int64_t nStep, std::size_t n)
{
    std::vector<int64_t> arr;
    for (std::size_t i = 0; i < n; ++i) {
        arr.push_back(nFirst + static_cast<int64_t>(i) * nStep);
    }
    return arr;
}

TEST(KeyRows, RowsRoundTripWithinTheirCap)
{
    struct Case
    {
        const char* pszName;
        std::vector<int64_t> arrIds;
        std::size_t nRows;
    };
    // A row keeps its first id outside the bytes and then one varint a gap, 7 bits a byte. So a
    // cap of N bytes holds N + 1 ids with one-byte gaps, and one id more opens a second row. A gap
    // of 2^34 has 35 bits and takes 5 bytes: 300 ids split as 141, 141 and 18.
    const Case cases[] = {
        {"one word: an empty list after the first", {7}, 1},
        {"a full row of one-byte gaps", Ids(1, 1, zu::kKeyRowMaxBytes + 1), 1},
        {"one past a full row", Ids(1, 1, zu::kKeyRowMaxBytes + 2), 2},
        {"wide gaps fill the bytes sooner", Ids(1, int64_t(1) << 34, 300), 3}, // 5 bytes a gap: 140 a row
        {"word id 0 and the largest", {0, 1, int64_t(1) << 40, INT64_MAX}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<zu::KeyRow> arrRows;
        zu::EncodeKeyRows(c.arrIds.data(), c.arrIds.size(), arrRows);
        EXPECT_EQ(arrRows.size(), c.nRows);
        std::vector<int64_t> arrBack;
        for (const zu::KeyRow& row : arrRows) {
            EXPECT_LE(row.sIds.size(), zu::kKeyRowMaxBytes);
            // DecodeKeyRow appends, so the rows of one list build up in arrBack and this row's
            // first id lands at the old size.
            const std::size_t nBefore = arrBack.size();
            ASSERT_TRUE(zu::DecodeKeyRow(row.nFirst, row.sIds, arrBack));
            EXPECT_EQ(arrBack[nBefore], row.nFirst);
        }
        EXPECT_EQ(arrBack, c.arrIds);
    }
}

TEST(KeyRows, ADamagedRowIsAnErrorAndNothingPastItIsRead)
{
    struct Case
    {
        const char* pszName;
        int64_t nFirst;
        std::string sIds;
        // The ids decoded before the fault stay in the output although the call returns false.
        std::size_t nDecoded; // ids before the damage, the first included
    };
    // Bytes of 0x80 and up say that another byte follows. In "\x01\x85" the gap of 1 gives 6 after
    // the first id 5, then 0x85 has no successor: two ids. Nine bytes carry 63 bits, so a tenth
    // may add only one more, and 2 is too much. Eight 0xFF and a 0x7F make INT64_MAX, which
    // overflows when added to 6. The explicit lengths keep the zero byte in the string.
    const Case cases[] = {
        {"a gap cut short", 5, std::string("\x80", 1), 1},
        {"the third id cut short", 5, std::string("\x01\x85", 2), 2},
        {"a varint of eleven bytes", 5, std::string(10, '\xFF') + "\x01", 1},
        {"a tenth byte past 64 bits", 5, std::string(9, '\xFF') + "\x02", 1},
        {"a gap of 0 (a word twice)", 5, std::string("\x01\x00", 2), 2},
        {"a gap past the largest id", 5, std::string("\x01", 1) + std::string(8, '\xFF') + "\x7F", 2},
        {"a first id below 0", -3, std::string("\x01", 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The bytes in a buffer of their own size, so that a read past them is seen by the sanitizer.
        const std::vector<char> buf(c.sIds.begin(), c.sIds.end());
        std::vector<int64_t> arr;
        EXPECT_FALSE(zu::DecodeKeyRow(c.nFirst, std::string_view(buf.data(), buf.size()), arr));
        EXPECT_EQ(arr.size(), c.nDecoded);
    }
}

// A connection in memory with the table of lists, and a model of the keys it must hold.
class KeyListStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &m_pDb), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(m_pDb, zu::KeyListTableSql(), nullptr, nullptr, nullptr), SQLITE_OK);
        m_pStore = std::make_unique<zu::CKeyListStore>(m_pDb);
    }
    void TearDown() override
    {
        // The store works on the connection, so it goes first: sqlite3_close refuses to close
        // while a prepared statement is still open.
        m_pStore.reset();
        sqlite3_close(m_pDb);
    }

    // Adds to the model and the store alike. The set drops ids already there, so its growth is the
    // count the store must report: adding {1, 41} to {40, 41} counts 1.
    void Add(int nPart, const std::string& sKey, const std::vector<int64_t>& arr)
    {
        std::set<int64_t>& set = m_model[{nPart, sKey}];
        const std::size_t nBefore = set.size();
        set.insert(arr.begin(), arr.end());
        // A value no call here yields, so a store that leaves the count unset is noticed even when
        // nothing is added.
        std::size_t nAdded = 99;
        ASSERT_TRUE(m_pStore->Add(nPart, sKey, arr.data(), arr.size(), nAdded)) << m_pStore->Error();
        EXPECT_EQ(nAdded, set.size() - nBefore);
    }
    void Remove(int nPart, const std::vector<int64_t>& arr)
    {
        ASSERT_TRUE(m_pStore->RemoveFromPartition(nPart, arr.data(), arr.size())) << m_pStore->Error();
        // The ids leave every key of the partition, not one key alone. A key left without ids is
        // dropped from the model, as the store must keep no row for it.
        for (auto it = m_model.begin(); it != m_model.end();) {
            if (it->first.first == nPart) {
                for (int64_t n : arr) {
                    it->second.erase(n);
                }
            }
            it = it->second.empty() ? m_model.erase(it) : std::next(it);
        }
    }
    // Rows of a statement as "a,b,c;" text; sError gets the statement's error, if any.
    std::string Rows(const std::string& sSql, std::string* psError = nullptr)
    {
        sqlite3_stmt* p = nullptr;
        std::string s;
        int rc = sqlite3_prepare_v2(m_pDb, sSql.c_str(), -1, &p, nullptr);
        // A failed prepare leaves p null and its code in rc; otherwise rc ends as the code of the
        // last step. So errors of both stages reach the check below.
        while (p != nullptr && (rc = sqlite3_step(p)) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(p); ++i) {
                s += (i ? "," : "") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(p, i)));
            }
            s += ";";
        }
        if (psError != nullptr) {
            *psError = rc == SQLITE_DONE ? "" : sqlite3_errmsg(m_pDb);
        } else {
            EXPECT_EQ(rc, SQLITE_DONE) << sSql << ": " << sqlite3_errmsg(m_pDb);
        }
        sqlite3_finalize(p);
        return s;
    }
    // What the model says "SELECT Part,WordMeta,WordID FROM FtsMeta" returns in the table's order.
    std::string ModelRows(int nOnlyPart = -1, const std::string& sOnlyKey = "")
    {
        std::string s;
        // The map sorts by part, then key, and the set by id, which is the order FtsMeta must give
        // without an ORDER BY.
        for (const auto& [key, set] : m_model) {
            if ((nOnlyPart >= 0 && key.first != nOnlyPart) || (!sOnlyKey.empty() && key.second != sOnlyKey)) {
                continue;
            }
            for (int64_t n : set) {
                s += std::to_string(key.first) + "," + key.second + "," + std::to_string(n) + ";";
            }
        }
        return s;
    }
    // Every row of the table keeps the rules: its first id as key, in the cap, a key's rows disjoint and in
    // order; and the table reads as the model.
    void Check()
    {
        sqlite3_stmt* p = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(m_pDb, "SELECT Part,WordMeta,WordIDFirst,WordIDs FROM FtsMetaWords ORDER BY 1,2,3",
                                     -1, &p, nullptr),
                  SQLITE_OK);
        std::pair<int, std::string> last{-1, ""};
        int64_t nLastId = -1;
        while (sqlite3_step(p) == SQLITE_ROW) {
            std::pair<int, std::string> key{sqlite3_column_int(p, 0),
                                            reinterpret_cast<const char*>(sqlite3_column_text(p, 1))};
            const int64_t nFirst = sqlite3_column_int64(p, 2);
            // The list of a single word is an empty blob, never NULL. Only the type tells them
            // apart, as sqlite3_column_blob gives a null pointer for both.
            EXPECT_EQ(sqlite3_column_type(p, 3), SQLITE_BLOB);
            const auto* pData = static_cast<const char*>(sqlite3_column_blob(p, 3));
            const std::string_view sIds(pData, static_cast<std::size_t>(sqlite3_column_bytes(p, 3)));
            std::vector<int64_t> arr;
            EXPECT_TRUE(zu::DecodeKeyRow(nFirst, sIds, arr));
            EXPECT_LE(sIds.size(), zu::kKeyRowMaxBytes);
            // Rows come sorted by first id and ids rise within a row, so comparing with the last
            // id of the row before is enough to show that a key's rows do not overlap.
            if (key == last) {
                EXPECT_GT(nFirst, nLastId) << key.second;
            }
            last = key;
            nLastId = arr.back();
        }
        sqlite3_finalize(p);
        EXPECT_EQ(Rows("SELECT Part,WordMeta,WordID FROM FtsMeta"), ModelRows());
    }
    void Exec(const std::string& sSql)
    {
        ASSERT_EQ(sqlite3_exec(m_pDb, sSql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(m_pDb);
    }

    sqlite3* m_pDb = nullptr;
    std::unique_ptr<zu::CKeyListStore> m_pStore;
    std::map<std::pair<int, std::string>, std::set<int64_t>> m_model;
};

TEST_F(KeyListStoreTest, AddsAndRemovalsKeepTheListsAsTheModel)
{
    Add(7, "SM0", {40, 41});
    Add(7, "XMT", {40});
    Add(8, "SM0", {42});
    Check();
    // A pass's new words follow the last: appended, past the cap into new rows.
    Add(7, "SM0", Ids(100, 1, 800));
    // The step of 2^20 has 21 bits, so these gaps take 3 bytes each.
    Add(7, "SM0", Ids(1000, 1 << 20, 300));
    Check();
    // The first 802 ids have 801 one-byte gaps: a full row and about 100 bytes in a second. The
    // next 300 bring about 900 bytes, of which some 600 fill up that second row and the rest makes
    // the third. An append that always began a new row would give more than three.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM FtsMetaWords WHERE Part=7 AND WordMeta='SM0'"), "3;");
    // Ids among those there, some there already: merged, none twice.
    Add(7, "SM0", {1, 41, 42, 150, 999});
    // Nothing new here: the add succeeds and must count 0.
    Add(7, "XMT", {40});
    // Goes before the only id of its list, so the key's lowest first id changes from 42 to 3.
    Add(8, "SM0", {3});
    Check();
    // Removals: the first id of a row (its key changes), whole rows, a partition's keys only.
    std::vector<int64_t> arrGone = Ids(100, 1, 700);
    // Put in front to keep the ids ascending. Id 1 is the first of SM0, whose list then starts at
    // 41, and 40 is the only word of XMT.
    arrGone.insert(arrGone.begin(), {1, 40});
    Remove(7, arrGone);
    Check();
    Remove(7, {41, 42});
    Check();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM FtsMeta WHERE Part=7 AND WordMeta='XMT'"), "0;"); // its row went
    // Id 42 was removed from partition 7 only, so it is still here.
    EXPECT_EQ(Rows("SELECT WordID FROM FtsMeta WHERE Part=8 ORDER BY 1"), "3;42;");
    Remove(9, {3, 42}); // no keys there
    Check();
}

TEST_F(KeyListStoreTest, TheTableAnswersEveryShapeInItsOrder)
{
    Add(5, "SM0", {40, 44, 46});
    Add(5, "AKS", {41, 47});
    Add(5, "XMT", {40});
    Add(6, "SM0", {42});
    Exec("CREATE TABLE W(WordID INTEGER PRIMARY KEY, T TEXT); INSERT INTO W VALUES(40,'smith'),(44,'smyth'),"
         "(46,'schmidt'),(47,'ax')");
    struct Case
    {
        const char* pszSql;
        const char* pszRows;
    };
    // Queries without ORDER BY test the table's own order. The text '5' and the real 5.0 must find
    // part 5, while 5.5, 'x' and NULL match no row and raise no error.
    const Case cases[] = {
        // The suggestions' join: the key's words in id order, looked up in the word table.
        {"SELECT W.T FROM W,FtsMeta M WHERE M.Part=5 AND M.WordMeta='SM0' AND W.WordID=M.WordID ORDER BY 1",
         "schmidt;smith;smyth;"},
        {"SELECT WordID FROM FtsMeta WHERE Part=5 AND WordMeta='SM0'", "40;44;46;"},
        {"SELECT WordID FROM FtsMeta WHERE WordMeta='SM0' AND Part='5' ORDER BY WordID DESC", "46;44;40;"},
        {"SELECT WordMeta,WordID FROM FtsMeta WHERE Part=5", "AKS,41;AKS,47;SM0,40;SM0,44;SM0,46;XMT,40;"},
        // An order the plan does not give is sorted.
        {"SELECT WordID,WordMeta FROM FtsMeta WHERE Part=5 ORDER BY WordID,WordMeta",
         "40,SM0;40,XMT;41,AKS;44,SM0;46,SM0;47,AKS;"},
        {"SELECT Part,WordID FROM FtsMeta WHERE WordMeta='SM0' ORDER BY Part DESC,WordID", "6,42;5,40;5,44;5,46;"},
        {"SELECT WordMeta FROM FtsMeta WHERE Part=5 AND WordID=40 ORDER BY 1", "SM0;XMT;"},
        {"SELECT COUNT(*) FROM FtsMeta WHERE Part=5.0 AND WordMeta='SM0'", "3;"},
        {"SELECT COUNT(*) FROM FtsMeta WHERE Part=5.5 OR Part='x' OR Part=NULL OR (Part=5 AND WordMeta=NULL)", "0;"},
        {"SELECT COUNT(*) FROM FtsMeta WHERE Part=9", "0;"},
        {"SELECT COUNT(*) FROM FtsMeta", "7;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rows(c.pszSql), c.pszRows) << c.pszSql;
    }
}

TEST_F(KeyListStoreTest, InsertsFileKeysAndChangesOtherwiseAreRefused)
{
    // Word 41 comes before 40, so the list must be sorted by the table and not by the caller.
    Exec("INSERT INTO FtsMeta(Part,WordID,WordMeta) VALUES(5,41,'SM0'),(5,40,'SM0'),(5,40,'XMT')");
    // The pair already there is skipped without stopping the statement, and 42 still goes in.
    Exec("INSERT OR IGNORE INTO FtsMeta(Part,WordID,WordMeta) VALUES(5,40,'SM0'),(5,42,'SM0')");
    // These rows went in through SQL and not through Add, so the model is set by hand.
    m_model[{5, "SM0"}] = {40, 41, 42};
    m_model[{5, "XMT"}] = {40};
    Check();
    std::string sError;
    // In turn: a pair already there, an id below 0, an id that is no number, a missing key, and
    // the two kinds of change FtsMeta does not take.
    for (const char* pszSql : {"INSERT INTO FtsMeta(Part,WordID,WordMeta) VALUES(5,40,'SM0')",
                               "INSERT INTO FtsMeta(Part,WordID,WordMeta) VALUES(5,-1,'SM0')",
                               "INSERT INTO FtsMeta(Part,WordID,WordMeta) VALUES(5,'x','SM0')",
                               "INSERT INTO FtsMeta(Part,WordID,WordMeta) VALUES(5,43,NULL)",
                               "DELETE FROM FtsMeta WHERE Part=5", "UPDATE FtsMeta SET WordID=9 WHERE WordID=40"}) {
        Rows(pszSql, &sError);
        EXPECT_FALSE(sError.empty()) << pszSql;
    }
    // The refused statements must have left no trace.
    Check();
}

TEST_F(KeyListStoreTest, ADamagedRowFailsTheReadsAndTheWritesOfItsKeyAndWritesNothing)
{
    Add(5, "SM0", {40, 41});
    Add(5, "XMT", {40, 50});
    Add(6, "SM0", {42});
    // Written past FtsMeta, straight into the table of lists. The byte 0x80 promises another that
    // is not there, so the row still has its first id 40 but no readable second.
    Exec("UPDATE FtsMetaWords SET WordIDs=x'80' WHERE Part=5 AND WordMeta='SM0'");
    std::string sError;
    Rows("SELECT WordID FROM FtsMeta WHERE Part=5 AND WordMeta='SM0'", &sError);
    EXPECT_NE(sError.find("damaged"), std::string::npos) << sError;
    EXPECT_EQ(Rows("SELECT WordID FROM FtsMeta WHERE Part=6"), "42;"); // other keys read as before
    // Taken as hex from the lists themselves, since FtsMeta cannot read the damaged key; it shows
    // any changed byte.
    const std::string sBefore = Rows("SELECT Part,WordMeta,WordIDFirst,hex(WordIDs) FROM FtsMetaWords");
    std::size_t nAdded = 0;
    // Id 60 lies past the list's end, yet even an append has to decode the row first and so must
    // fail.
    const int64_t arrNew[] = {60};
    EXPECT_FALSE(m_pStore->Add(5, "SM0", arrNew, 1, nAdded));
    EXPECT_NE(m_pStore->Error().find("damaged"), std::string::npos);
    // XMT is intact and holds both ids, but the removal fails as a whole: its row must stay as it
    // was too.
    const int64_t arrGone[] = {40, 50};
    EXPECT_FALSE(m_pStore->RemoveFromPartition(5, arrGone, 2));
    EXPECT_EQ(Rows("SELECT Part,WordMeta,WordIDFirst,hex(WordIDs) FROM FtsMetaWords"), sBefore);
}

} // namespace

// An index written by an older program gets what later versions keep from the patch steps at start-up:
// - the trigram index of the file names: filled from the names already indexed, equal to the file table,
//   kept in step by the next pass, and made once;
// - the files' word lists in place of the postings' indexes by file (IDX_fwc<N>_Fid): equal to the lists a
//   pass writes, the indexes gone, and the next pass removes and replaces files through the lists, leaving
//   no posting of a file that is gone;
// - the sound keys stored once, in one table for all partitions: the same keys, the key on (Part, WordMeta)
//   where every old table had its keys, no table or index per partition;
// - the postings in blocks in place of a table a partition with a row a posting: the same postings read
//   through the same table names, no table per partition left, and the next pass adds and removes files
//   in the blocks.
// - the blocks keyed by their word alone, without the table of each word's partition: the same blocks, no
//   id handed out again, and the next pass adds and removes files in them.
// - the word tables clustered on their text in place of a table with row ids and a unique index on the
//   text: the same words, ids and case forms, no index left beside them, found by text and by id, and the
//   next pass adds its words to them.
#include "app/CAppDbTasks.h"
#include "app/CDbPatch.h"
#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/index/CFullTextIo.h"
#include "base/index/MFileFind.h"
#include "base/text/ZuText.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

int Version(MLiteDb& db)
{
    int nVersion = 0;
    EXPECT_TRUE(CAppDbTasks(&db, nullptr).CheckDbVersion(false, nVersion));
    db.QueryOneInt("SELECT DbVersion FROM IndexInfo", nVersion);
    return nVersion;
}

int Int(MLiteDb& db, const std::string& sSql)
{
    int n = -1;
    EXPECT_TRUE(db.QueryOneInt(sSql, n)) << sSql << ": " << db.GetLastErrorText();
    return n;
}

// A corpus of 24 files indexed by this program into a new index.
class OlderIndexPatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(corpus.Build());
        CIndexSchema::Register();
        ASSERT_TRUE(zu::test::OpenNewIndex(db));
        ASSERT_EQ(Version(db), CDbPatch::kCurrentVersion);
        ASSERT_EQ(zu::test::IndexFolder(db, sRoot, 2), MFileFind::kResultOk);
    }

    const std::string sRoot = std::string(std::getenv("ZUFINDER_HOME")) + "/corpus/";
    zu::test::CorpusFixture corpus{sRoot, 24, 4};
    MLiteDb db;
};

TEST_F(OlderIndexPatch, AnOlderIndexGetsTheNameIndexOnce)
{
    const int nFiles = Int(db, "SELECT COUNT(*) FROM Uri");
    ASSERT_GT(nFiles, 10);

    // As an older program left it: no name index, no triggers.
    ASSERT_TRUE(db.Exec_NoRowCt("DROP TRIGGER TRG_Uri_NameTri_Insert; DROP TRIGGER TRG_Uri_NameTri_Delete; "
                                "DROP TRIGGER TRG_Uri_NameTri_Update; DROP TABLE UriNameTri;"
                                "UPDATE IndexInfo SET DbVersion=50"));
    EXPECT_EQ(Version(db), CDbPatch::kCurrentVersion);
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='trigger' AND name GLOB 'TRG_Uri_NameTri_*'"), 3);
    EXPECT_TRUE(db.Exec_NoRowCt("INSERT INTO UriNameTri(UriNameTri,rank) VALUES('integrity-check',1)"))
        << db.GetLastErrorText();
    // Every indexed name holds its own first three characters.
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM Uri U WHERE U.FileID IN(SELECT rowid FROM UriNameTri WHERE "
                      "UriNameTri.UriExtTextLower GLOB '*'||substr(U.UriExtTextLower,1,3)||'*')"),
              Int(db, "SELECT COUNT(*) FROM Uri WHERE length(UriExtTextLower)>=3"));

    // The next pass keeps it in step; the next start makes nothing again.
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "added-zqx.txt", "alpha"));
    ASSERT_EQ(zu::test::IndexFolder(db, sRoot, 2), MFileFind::kResultOk);
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM UriNameTri WHERE UriExtTextLower GLOB '*d-zqx*'"), 1);
    EXPECT_EQ(Version(db), CDbPatch::kCurrentVersion);
    EXPECT_TRUE(db.Exec_NoRowCt("INSERT INTO UriNameTri(UriNameTri,rank) VALUES('integrity-check',1)"))
        << db.GetLastErrorText();
}

std::map<int64_t, std::string> Lists(MLiteDb& db)
{
    std::map<int64_t, std::string> map;
    MLiteStmtPtr p = db.StmtGetPtr("SELECT Fid,hex(WordIDs) FROM FtsFileWords");
    while (p && p->Step_Row()) {
        map[p->GetColumn_Int64(0)] = p->GetColumn_Text(1);
    }
    return map;
}

// Postings whose file has no Uri row, and files with words but no list.
int Strays(MLiteDb& db)
{
    int nStrays = 0;
    for (int n = 0; n < zu::kPartitionCount; ++n) {
        nStrays += Int(db, "SELECT COUNT(*) FROM fwc" + std::to_string(n) +
                               " C WHERE NOT EXISTS(SELECT 1 FROM Uri U WHERE U.FileID=C.Fid)");
    }
    return nStrays + Int(db, "SELECT COUNT(*) FROM Uri WHERE IdxWords_Distinct>0 AND FileID NOT IN(SELECT Fid FROM "
                             "FtsFileWords)");
}

TEST_F(OlderIndexPatch, AnOlderIndexGetsTheWordListsInPlaceOfTheIndexesByFile)
{
    const auto mapWritten = Lists(db);
    ASSERT_GT(mapWritten.size(), 10u);
    EXPECT_EQ(Strays(db), 0);

    // As an older program left it: a table a partition with an index by file on each, no lists.
    std::string sOld = zu::test::OlderPostingTablesSql() + "DROP TABLE FtsFileWords;UPDATE IndexInfo SET DbVersion=52;";
    for (int n = 0; n < zu::kPartitionCount; ++n) {
        sOld += CIndexSchema::PartitionFidIndexSql(n);
    }
    ASSERT_TRUE(db.Exec_NoRowCt(sOld));
    EXPECT_EQ(Version(db), CDbPatch::kCurrentVersion);
    EXPECT_EQ(Lists(db), mapWritten);
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_master WHERE name GLOB 'IDX_fwc*_Fid'"), 0);

    // The next pass: a file removed, one rewritten; what they held goes with them.
    const int64_t nRemoved = zu::test::IndexedFileID(db, corpus.Folder(3), corpus.Name(3));
    const int64_t nRewritten = zu::test::IndexedFileID(db, corpus.Folder(5), corpus.Name(5));
    ASSERT_GT(nRemoved, 0);
    ASSERT_GT(nRewritten, 0);
    ASSERT_EQ(std::remove(corpus.FilePath(3).c_str()), 0);
    ASSERT_TRUE(zu::test::WriteFile(corpus.FilePath(5), "zebra quagga " + corpus.Text(5)));
    ASSERT_EQ(zu::test::IndexFolder(db, sRoot, 2), MFileFind::kResultOk);
    EXPECT_EQ(zu::test::IndexedFileID(db, corpus.Folder(3), corpus.Name(3)), -1);
    EXPECT_EQ(zu::test::IndexedWords(db, corpus.FilePath(5)).count("quagga"), 1u);
    const auto mapAfter = Lists(db);
    EXPECT_EQ(mapAfter.count(nRemoved), 0u);
    EXPECT_EQ(mapAfter.count(nRewritten), 0u);
    EXPECT_EQ(Strays(db), 0);
}

// An index of version 57 (a posting table a partition): the same postings in blocks, no table per partition,
// and the next pass works on the blocks. A step that fails half-way leaves the tables as they were.
TEST_F(OlderIndexPatch, AnOlderIndexGetsItsPostingsInBlocks)
{
    const std::string sPostings = zu::test::AllPostings(db);
    ASSERT_GT(std::count(sPostings.begin(), sPostings.end(), '\n'), 100);
    ASSERT_TRUE(db.Exec_NoRowCt(zu::test::OlderPostingTablesSql() + "UPDATE IndexInfo SET DbVersion=57"));
    ASSERT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name GLOB 'fwc[0-9]*'"),
              zu::kPartitionCount);
    ASSERT_EQ(zu::test::AllPostings(db), sPostings); // the real tables, now

    // The last table cannot be read (a column of another name): the step fails after the others were
    // rewritten and dropped, and is rolled back whole, the version too.
    ASSERT_TRUE(db.Exec_NoRowCt("ALTER TABLE fwc997 RENAME COLUMN UseCt TO Uses"));
    int nVersion = 0;
    CAppDbTasks(&db, nullptr).CheckDbVersion(false, nVersion);
    ASSERT_TRUE(db.QueryOneInt("SELECT DbVersion FROM IndexInfo", nVersion));
    EXPECT_EQ(nVersion, 57);
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name GLOB 'fwc[0-9]*'"),
              zu::kPartitionCount);
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_master WHERE name='FtsPosting'"), 0);
    ASSERT_TRUE(db.Exec_NoRowCt("ALTER TABLE fwc997 RENAME COLUMN Uses TO UseCt"));
    EXPECT_EQ(zu::test::AllPostings(db), sPostings);

    EXPECT_EQ(Version(db), CDbPatch::kCurrentVersion);
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name GLOB 'fwc*'"), 0);
    EXPECT_EQ(zu::test::AllPostings(db), sPostings);
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_master WHERE name='FtsPosting'"), 1);

    // The next pass: a file removed, one rewritten.
    ASSERT_EQ(std::remove(corpus.FilePath(3).c_str()), 0);
    ASSERT_TRUE(zu::test::WriteFile(corpus.FilePath(5), "zebra quagga " + corpus.Text(5)));
    ASSERT_EQ(zu::test::IndexFolder(db, sRoot, 2), MFileFind::kResultOk);
    EXPECT_EQ(zu::test::IndexedWords(db, corpus.FilePath(5)).count("quagga"), 1u);
    EXPECT_EQ(Strays(db), 0);
}

std::string Blocks(MLiteDb& db)
{
    std::string s;
    MLiteStmtPtr p = db.StmtGetPtr("SELECT WordID,FidFirst,hex(Data) FROM FtsPosting ORDER BY 1,2");
    while (p && p->Step_Row()) {
        s += p->GetColumn_Text(0) + "|" + p->GetColumn_Text(1) + "|" + p->GetColumn_Text(2) + "\n";
    }
    return s;
}

// An index of version 58 (blocks keyed by partition, word and file, and a table of each word's partition)
// whose id sequence an older build let fall behind a word without postings: the same blocks keyed by the
// word, the table gone, the sequence past every id, and the next pass works on the blocks. A step that
// fails leaves the tables and the sequence as they were, the version too.
TEST_F(OlderIndexPatch, AnOlderIndexGetsItsBlocksKeyedByTheWord)
{
    const std::string sPostings = zu::test::AllPostings(db);
    const std::string sBlocks = Blocks(db);
    ASSERT_GT(std::count(sPostings.begin(), sPostings.end(), '\n'), 100);
    const int nLoneId = Int(db, "SELECT IdValue FROM MaxID WHERE TableName='uri'") + 1000;
    const int nLonePart = zu::WordPartition("zzlone");
    ASSERT_TRUE(db.Exec_NoRowCt(fmt::format("INSERT INTO FtsWord_{}(WordID,WordTextLower,WordTextCase) "
                                            "VALUES({},'zzlone','');",
                                            nLonePart, nLoneId) +
                                zu::test::OlderBlockKeySql() +
                                "UPDATE MaxID SET IdValue=1 WHERE TableName='uri';UPDATE IndexInfo SET DbVersion=58"));
    ASSERT_EQ(Int(db, "SELECT COUNT(*) FROM pragma_table_info('FtsPosting') WHERE name='Part'"), 1);
    ASSERT_EQ(zu::test::AllPostings(db), sPostings); // read through the tables in the older layout too

    // The blocks cannot be read (a column of another name): the step fails after the sequence was lifted,
    // and is rolled back whole.
    ASSERT_TRUE(db.Exec_NoRowCt("ALTER TABLE FtsPosting RENAME COLUMN Data TO Blocks"));
    int nVersion = 0;
    CAppDbTasks(&db, nullptr).CheckDbVersion(false, nVersion);
    ASSERT_TRUE(db.QueryOneInt("SELECT DbVersion FROM IndexInfo", nVersion));
    EXPECT_EQ(nVersion, 58);
    EXPECT_EQ(Int(db, "SELECT IdValue FROM MaxID WHERE TableName='uri'"), 1);
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_master WHERE name='FtsWordPart'"), 1);
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM pragma_table_info('FtsPosting') WHERE name='Part'"), 1);
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_temp_master"), 0);
    ASSERT_TRUE(db.Exec_NoRowCt("ALTER TABLE FtsPosting RENAME COLUMN Blocks TO Data"));

    EXPECT_EQ(Version(db), CDbPatch::kCurrentVersion);
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_master WHERE name='FtsWordPart'"), 0);
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM pragma_table_info('FtsPosting') WHERE name='Part'"), 0);
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_temp_master"), 0);
    EXPECT_EQ(Blocks(db), sBlocks);
    EXPECT_EQ(zu::test::AllPostings(db), sPostings);
    EXPECT_GE(Int(db, "SELECT IdValue FROM MaxID WHERE TableName='uri'"), nLoneId);

    // The next pass: a file removed, one rewritten with a new word, whose id is past every one in use.
    ASSERT_EQ(std::remove(corpus.FilePath(3).c_str()), 0);
    ASSERT_TRUE(zu::test::WriteFile(corpus.FilePath(5), "zebra quagga " + corpus.Text(5)));
    ASSERT_EQ(zu::test::IndexFolder(db, sRoot, 2), MFileFind::kResultOk);
    EXPECT_EQ(zu::test::IndexedWords(db, corpus.FilePath(5)).count("quagga"), 1u);
    EXPECT_GT(
        Int(db, fmt::format("SELECT WordID FROM FtsWord_{} WHERE WordTextLower='quagga'", zu::WordPartition("quagga"))),
        nLoneId);
    EXPECT_EQ(Strays(db), 0);
}

// An index of version 59 (a word table a partition with row ids and a unique index on the text): the same
// words, ids and case forms clustered on the text, and the next pass adds words there. A step that fails
// half-way leaves the tables as they were.
TEST_F(OlderIndexPatch, AnOlderIndexGetsItsWordTablesClusteredOnTheText)
{
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "cased-zqx.txt", "Zanzibar McIntosh NASA Ärger"));
    ASSERT_EQ(zu::test::IndexFolder(db, sRoot, 2), MFileFind::kResultOk);
    const std::string sWords = zu::test::AllWords(db);
    ASSERT_GT(std::count(sWords.begin(), sWords.end(), '\n'), 20);
    const std::size_t nCased = sWords.find("|mcintosh|McIntosh|blob "); // stored as the mask of its capitals
    ASSERT_NE(nCased, std::string::npos) << sWords;
    ASSERT_NE(sWords.find("|ärger|Ärger|text "), std::string::npos) << sWords;
    const std::size_t nLineStart = sWords.rfind('\n', nCased) + 1; // npos + 1 is 0 on the first line
    const int64_t nCasedId = std::atoll(sWords.c_str() + sWords.find('|', nLineStart) + 1);
    ASSERT_GT(nCasedId, 0);

    const char* const pszIndexes = "SELECT COUNT(*) FROM sqlite_master WHERE name GLOB 'UDX_FtsWord_*'";
    const char* const pszClustered =
        "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name GLOB 'FtsWord_*' AND sql LIKE '%WITHOUT ROWID'";
    ASSERT_TRUE(db.Exec_NoRowCt(zu::test::OlderWordTablesSql() + "UPDATE IndexInfo SET DbVersion=59"));
    ASSERT_EQ(Int(db, pszIndexes), zu::kPartitionCount);
    ASSERT_EQ(Int(db, pszClustered), 0);
    ASSERT_EQ(zu::test::AllWords(db), sWords);

    // The last table cannot be read (a column of another name): the step fails after the others were
    // rewritten, and is rolled back whole, the version too.
    ASSERT_TRUE(db.Exec_NoRowCt("ALTER TABLE FtsWord_997 RENAME COLUMN WordTextCase TO CaseForm"));
    int nVersion = 0;
    CAppDbTasks(&db, nullptr).CheckDbVersion(false, nVersion);
    ASSERT_TRUE(db.QueryOneInt("SELECT DbVersion FROM IndexInfo", nVersion));
    EXPECT_EQ(nVersion, 59);
    EXPECT_EQ(Int(db, pszIndexes), zu::kPartitionCount);
    EXPECT_EQ(Int(db, pszClustered), 0);
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_temp_master"), 0);
    ASSERT_TRUE(db.Exec_NoRowCt("ALTER TABLE FtsWord_997 RENAME COLUMN CaseForm TO WordTextCase"));
    EXPECT_EQ(zu::test::AllWords(db), sWords);

    EXPECT_EQ(Version(db), CDbPatch::kCurrentVersion);
    EXPECT_EQ(Int(db, pszIndexes), 0);
    EXPECT_EQ(Int(db, pszClustered), zu::kPartitionCount);
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_temp_master"), 0);
    EXPECT_EQ(zu::test::AllWords(db), sWords);
    CFullTextIo io;
    ASSERT_TRUE(io.Init4(CFullTextIo::kAllocQuery, &db, nullptr));
    EXPECT_EQ(io.FtsWord_GetWordID4("mcintosh", zu::WordPartition("mcintosh")), nCasedId);
    EXPECT_EQ(io.FtsWord_GetWordText(nCasedId, zu::WordPartition("mcintosh")), "mcintosh");

    // The next pass: a file removed, one rewritten with a new word, which the clustered table takes.
    ASSERT_EQ(std::remove(corpus.FilePath(3).c_str()), 0);
    ASSERT_TRUE(zu::test::WriteFile(corpus.FilePath(5), "zebra quagga " + corpus.Text(5)));
    ASSERT_EQ(zu::test::IndexFolder(db, sRoot, 2), MFileFind::kResultOk);
    EXPECT_EQ(zu::test::IndexedWords(db, corpus.FilePath(5)).count("quagga"), 1u);
    EXPECT_EQ(zu::test::IndexedWords(db, sRoot + "cased-zqx.txt").count("mcintosh"), 1u);
    EXPECT_GT(io.FtsWord_GetWordID4("quagga", zu::WordPartition("quagga")), nCasedId);
    EXPECT_EQ(Strays(db), 0);
}

// An index of version 54 (a key table with row ids per partition) whose install made the keys of some
// partitions or of all: the same keys in the one table FtsMeta, no table or key per partition left, and
// FtsMeta clustered for the suggestions only where every partition had its key (else the install's
// partitioning does it).
TEST_F(OlderIndexPatch, AnOlderIndexGetsItsSoundKeysInOneTable)
{
    const std::string sKeys = zu::test::AllWordKeys(db);
    ASSERT_GT(std::count(sKeys.begin(), sKeys.end(), '\n'), 20);
    const struct
    {
        const char* pszCase;
        bool bAllKeyed;
    } arrCases[] = {{"the keys of the even partitions made", false}, {"every partition's keys made", true}};
    for (const auto& c : arrCases) {
        SCOPED_TRACE(c.pszCase);
        const bool bAll = c.bAllKeyed;
        ASSERT_TRUE(db.Exec_NoRowCt("UPDATE IndexInfo SET DbVersion=54;" +
                                    zu::test::OlderWordKeysSql([bAll](int n) { return bAll || n % 2 == 0; })));
        ASSERT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_master WHERE name GLOB 'FtsMeta_*'"), zu::kPartitionCount);
        EXPECT_EQ(db.IsSchemaComplete(), bAll);

        EXPECT_EQ(Version(db), CDbPatch::kCurrentVersion);
        EXPECT_EQ(zu::test::AllWordKeys(db), sKeys);
        EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_master WHERE name GLOB '*FtsMeta_[0-9]*'"), 0);
        EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name GLOB 'FtsMeta*'"), 1);
        EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='FtsMetaWords' AND sql "
                          "LIKE '%WITHOUT ROWID'"),
                  1);
        EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_master WHERE name GLOB 'IDX_FtsMeta*'"), 0);
        bool bClustered = !bAll;
        ASSERT_TRUE(db.WordKeysClustered(bClustered));
        EXPECT_EQ(bClustered, bAll);
        EXPECT_EQ(db.IsSchemaComplete(), bAll);
        EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_temp_master"), 0);
    }
}

// An index of version 56 whose install made the key of the one key table as an index on (Part, WordMeta):
// the same keys, clustered for the suggestions, and the index (every key a second time) gone.
TEST_F(OlderIndexPatch, AKeyIndexGivesWayToTheClusteredKeys)
{
    ASSERT_TRUE(db.Exec_NoRowCt(zu::test::OlderKeyRowsSql(false) + "CREATE INDEX " + CIndexSchema::kKeyIndexName +
                                " ON FtsMeta(Part, WordMeta);UPDATE IndexInfo SET DbVersion=56"));
    const std::string sKeys = zu::test::AllWordKeys(db);
    ASSERT_GT(std::count(sKeys.begin(), sKeys.end(), '\n'), 20);
    ASSERT_TRUE(db.IsSchemaComplete());

    EXPECT_EQ(Version(db), CDbPatch::kCurrentVersion);
    EXPECT_EQ(zu::test::AllWordKeys(db), sKeys);
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_master WHERE name GLOB 'IDX_FtsMeta*'"), 0);
    bool bClustered = false;
    ASSERT_TRUE(db.WordKeysClustered(bClustered));
    EXPECT_TRUE(bClustered);
    EXPECT_TRUE(db.IsSchemaComplete());
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_temp_master"), 0);
}

// An index of version 60 (a row a key and word in a real FtsMeta), before and after its install made the
// deferred key: the same keys as lists, read through the same table name, the install's state kept, and the
// next pass files and sweeps keys in the lists. A step that fails half-way leaves the rows as they were.
TEST_F(OlderIndexPatch, AnOlderIndexGetsItsSoundKeysAsLists)
{
    const std::string sKeys = zu::test::AllWordKeys(db);
    ASSERT_GT(std::count(sKeys.begin(), sKeys.end(), '\n'), 20);
    ASSERT_EQ(sKeys, zu::test::WordKeysOfTheWords(db));
    for (const bool bKeyed : {false, true}) {
        SCOPED_TRACE(bKeyed ? "the deferred key made" : "the install not done");
        ASSERT_TRUE(db.Exec_NoRowCt(zu::test::OlderKeyRowsSql(bKeyed) + "UPDATE IndexInfo SET DbVersion=60"));
        ASSERT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_master WHERE name='FtsMetaWords'"), 0);
        ASSERT_EQ(zu::test::AllWordKeys(db), sKeys); // the real table, now
        EXPECT_EQ(db.IsSchemaComplete(), bKeyed);

        // A word id that is none, in the last key of the table: the step fails after the other keys were
        // listed, and is rolled back whole, the version too.
        ASSERT_TRUE(db.Exec_NoRowCt("INSERT INTO FtsMeta(Part,WordID,WordMeta) VALUES(997,'none','ZZZZ')"));
        int nVersion = 0;
        CAppDbTasks(&db, nullptr).CheckDbVersion(false, nVersion);
        ASSERT_TRUE(db.QueryOneInt("SELECT DbVersion FROM IndexInfo", nVersion));
        EXPECT_EQ(nVersion, 60);
        EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_master WHERE name='FtsMetaWords'"), 0);
        EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM FtsMeta WHERE WordMeta='ZZZZ'"), 1);
        EXPECT_EQ(db.IsSchemaComplete(), bKeyed);
        ASSERT_TRUE(db.Exec_NoRowCt("DELETE FROM FtsMeta WHERE WordMeta='ZZZZ'"));
        EXPECT_EQ(zu::test::AllWordKeys(db), sKeys);

        EXPECT_EQ(Version(db), CDbPatch::kCurrentVersion);
        EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='FtsMeta'"), 0);
        EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='FtsMetaWords'"), 1);
        EXPECT_EQ(zu::test::AllWordKeys(db), sKeys);
        EXPECT_LT(Int(db, "SELECT COUNT(*) FROM FtsMetaWords"), Int(db, "SELECT COUNT(*) FROM FtsMeta"));
        bool bClustered = !bKeyed;
        ASSERT_TRUE(db.WordKeysClustered(bClustered));
        EXPECT_EQ(bClustered, bKeyed);
        EXPECT_EQ(db.IsSchemaComplete(), bKeyed);
        EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_temp_master"), 0);
    }

    // The next pass: a file removed and one rewritten with new words; a sweep of the unused words takes
    // their keys along, and the keys are those of the words the index holds.
    ASSERT_EQ(std::remove(corpus.FilePath(3).c_str()), 0);
    ASSERT_TRUE(zu::test::WriteFile(corpus.FilePath(5), "zebra quagga xylophone"));
    ASSERT_EQ(zu::test::IndexFolder(db, sRoot, 2), MFileFind::kResultOk);
    const std::string sAfter = zu::test::AllWordKeys(db);
    EXPECT_NE(sAfter, sKeys);
    EXPECT_EQ(sAfter, zu::test::WordKeysOfTheWords(db));
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM FtsMeta M JOIN FtsWord_" + std::to_string(zu::WordPartition("quagga")) +
                          " W ON W.WordID=M.WordID WHERE M.Part=" + std::to_string(zu::WordPartition("quagga")) +
                          " AND W.WordTextLower='quagga'"),
              1);
}

} // namespace

// Tests of the index schema: what a new database holds, the indexes the query engine forces, the word
// partition, the deferred keys, and the index facts of MLiteDb (paths, settings paths, SysSetting,
// extensions, the loader list file).
#include "IndexTestDb.h"

#include "base/db/CIndexSchema.h"
#include "base/db/CSysSettings.h"
#include "base/index/CFullTextTypes.h"
#include "base/text/ZuText.h"
#include "platform/ZuPaths.h"

#include <cstdio>
#include <filesystem>

namespace {

using zu::test::IndexDbTest;

int Objects(MLiteDb& db, const std::string& sType, const std::string& sGlob)
{
    // GLOB respects letter case and takes an underscore literally, where LIKE would let it stand
    // for any character. Both arguments go into the SQL as they are, so neither may hold a single
    // quote.
    return IndexDbTest::Int(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='" + sType + "' AND name GLOB '" +
                                    sGlob + "'");
}

TEST_F(IndexDbTest, NewDatabaseHoldsTheBaseSchema)
{
    auto pDb = Open();
    ASSERT_TRUE(pDb);
    MLiteDb& db = *pDb;
    // The time is printed for information; no limit is tested.
    std::printf("[ timing ] new index database (base schema and 998 partitions) created in %lld ms\n",
                TemplateCreateMs());
    EXPECT_TRUE(db.IsInstallNeeded());
    EXPECT_EQ(Int(db, "SELECT DbVersion FROM IndexInfo"), CIndexSchema::kCreatedVersion);
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM IndexInfo"), 1);
    // Every partition has its word table, clustered on the text with no index beside it, and all share the
    // one table of key lists (read as FtsMeta), whose install's mark waits, and the one table of posting
    // blocks (read as fwc<n>).
    EXPECT_EQ(Objects(db, "table", "fwc[0-9]*"), 0);
    EXPECT_EQ(Objects(db, "table", "FtsPosting"), 1);
    // The pattern covers FtsMetaWords as well. One hit here and one on the next line together show
    // that no table named FtsMeta is stored, although FtsMeta can be queried.
    EXPECT_EQ(Objects(db, "table", "FtsMeta*"), 1);
    EXPECT_EQ(Objects(db, "table", "FtsMetaWords"), 1);
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM FtsMeta"), 0);
    EXPECT_EQ(Objects(db, "table", "FtsWord_[0-9]*"), 998);
    EXPECT_EQ(Objects(db, "index", "*FtsWord*"), 0);
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM sqlite_master M,pragma_table_info(M.name) P WHERE M.type='table' AND "
                      "M.name GLOB 'FtsWord_[0-9]*' AND M.sql LIKE '%WITHOUT ROWID' AND P.pk=1 AND "
                      "P.name='WordTextLower'"),
              998);
    EXPECT_EQ(Objects(db, "index", "IDX_FtsMeta*"), 0);
    EXPECT_EQ(Objects(db, "table", "fwc998"), 0);
    // Partitions count from 0, so the last of the 998 is 997.
    EXPECT_EQ(Objects(db, "table", "FtsWord_997"), 1);
    EXPECT_EQ(Objects(db, "table", "FtsWordPart"), 0); // a word's blocks are keyed by its id alone
    for (const char* pszTable :
         {"SysSetting", "Extension", "FtsExt", "FtsApp", "DomainGroup", "DomainExt", "SettingPath", "SettingPathOmit",
          "IndexHistory", "Uri", "Path", "UriDistinct", "FtsQueryPlan"}) {
        EXPECT_EQ(Objects(db, "table", pszTable), 1) << pszTable;
    }
    // The program's patch chain adds these.
    EXPECT_EQ(Objects(db, "table", "MaxID"), 0);
    // The test of extensions has to add this column itself before it can use Add_FtsExt.
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM pragma_table_info('Extension') WHERE name='IsFtsExt'"), 0);
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM FtsApp"), 0);

    // Base rows.
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM Extension"), int(CFullTextTypes::KnownTypes().size()));
    // Two columns are joined with a bar so that a single text compares both.
    EXPECT_EQ(Text(db, "SELECT FtsAppID||'|'||FtsMaxSizeKb FROM Extension WHERE ExtText='.pdf'"), "1000|16000");
    for (const char* pszExt : {".cs", ".png", ".tlb", ".cfg"}) { // the patch chain relies on these rows
        EXPECT_GT(db.Get_ExtID(pszExt), 0) << pszExt;
    }
    EXPECT_EQ(Int(db, "SELECT Value FROM SysSetting WHERE SettingID=5"), -1);
    EXPECT_EQ(Int(db, "SELECT Value FROM SysSetting WHERE SettingID=3"), 4096);
    // The missing row 14 is what marks a database whose install has not begun; the next test
    // writes it and sees IsInstallNeeded turn false.
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM SysSetting WHERE SettingID=14"), 0);
    EXPECT_EQ(Text(db, "SELECT Grp FROM DomainGroup WHERE DgID=5"), "Development (C/C++/C#)");
    EXPECT_EQ(Text(db, "SELECT Grp FROM DomainGroup WHERE DgID=3"), "Pictures");
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM DomainExt D JOIN Extension E ON E.ExtID=D.ExtID WHERE D.DgID=3 AND "
                      "E.ExtText='.jpg'"),
              1);
    EXPECT_EQ(db.IndexStatus(), -1);
    EXPECT_FALSE(db.IsInitialIndexComplete());
    // Stays false until Part_CrKeys5 has run for the partitions, as
    // KeysAndIndexesCompleteTheSchema shows.
    EXPECT_FALSE(db.IsSchemaComplete());
}

TEST_F(IndexDbTest, OpeningAgainKeepsTheDatabaseAndTheInstallMark)
{
    auto pDb = Open();
    ASSERT_TRUE(pDb);
    // A row of the user's own, to show that opening again keeps data and not just tables.
    ASSERT_TRUE(pDb->Exec_NoRowCt("INSERT INTO SettingPath(IdxPath) VALUES('/home/ann/')"));
    const int nObjects = Int(*pDb, "SELECT COUNT(*) FROM sqlite_master");
    // The first connection is released before the same database is opened again.
    pDb.reset();

    pDb = Open(false);
    ASSERT_TRUE(pDb);
    EXPECT_EQ(Int(*pDb, "SELECT COUNT(*) FROM sqlite_master"), nObjects);
    EXPECT_EQ(Int(*pDb, "SELECT COUNT(*) FROM SettingPath"), 1);
    EXPECT_TRUE(pDb->IsInstallNeeded());          // the install never began
    // Row 14 doesn't exist yet, so SysSetting_Update must also create rows. The value 0 is enough
    // to end the install mark.
    ASSERT_TRUE(pDb->SysSetting_Update(14, "0")); // what the install's first step writes
    pDb.reset();

    // Opened once more, so that the answer comes from the stored row and not from something the
    // earlier connection remembered.
    pDb = Open(false);
    ASSERT_TRUE(pDb);
    EXPECT_FALSE(pDb->IsInstallNeeded());
}

TEST_F(IndexDbTest, RedeployedDatabaseIsBuiltAgain)
{
    auto pDb = Open();
    ASSERT_TRUE(pDb);
    // With row 14 written, IsInstallNeeded can be true again below only if the redeploy discarded
    // the old rows.
    ASSERT_TRUE(pDb->SysSetting_Update(14, "1"));
    ASSERT_TRUE(pDb->RedeployDb());
    // The same object is opened again after RedeployDb and before the first query.
    ASSERT_TRUE(pDb->Open(true));
    EXPECT_TRUE(pDb->IsInstallNeeded());
    EXPECT_EQ(Int(*pDb, "SELECT DbVersion FROM IndexInfo"), CIndexSchema::kCreatedVersion);
    EXPECT_EQ(Objects(*pDb, "table", "FtsWord_[0-9]*"), 998);
}

// The statements of the query engine that force an index with INDEXED BY, as it builds them: each must
// prepare, and its plan must search the index on the column the join or filter names.
TEST_F(IndexDbTest, ForcedIndexesExistAndServeThePlans)
{
    auto pDb = Open();
    ASSERT_TRUE(pDb);
    MLiteDb& db = *pDb;
    // INDEXED BY is strict in SQLite: if the named index is missing or can't serve the query, the
    // statement fails to prepare instead of taking another plan. Renaming one of these indexes or
    // changing its columns would therefore break the searches that force it, not just slow them
    // down.
    for (const auto& idx : CIndexSchema::ForcedIndexes()) {
        std::string sColumns;
        // Sorted by seqno because the order of the columns matters: SQLite can search an index
        // only by its leading columns. Columns a and b are joined to "a,b" for the comparison.
        MLiteStmtPtr pStmt =
            db.StmtGetPtr(std::string("SELECT name FROM pragma_index_info('") + idx.pszName + "') ORDER BY seqno");
        ASSERT_TRUE(pStmt) << idx.pszName;
        while (pStmt->Step_Row()) {
            sColumns += (sColumns.empty() ? "" : ",") + pStmt->GetColumn_Text(0);
        }
        EXPECT_EQ(sColumns, idx.pszColumns) << idx.pszName;
        EXPECT_EQ(Text(db, std::string("SELECT tbl_name FROM sqlite_master WHERE name='") + idx.pszName + "'"), "Uri");
    }
    // The first case below joins this table, so it must exist before that statement can be
    // planned.
    ASSERT_TRUE(db.Exec_NoRowCt("DROP TABLE IF EXISTS _tfP4Names; CREATE TEMP TABLE _tfP4Names(UriExtTextLower "
                                "varchar(275) PRIMARY KEY);"));
    struct Case
    {
        const char* pszSql;
        const char* pszIndex; // the index that the plan must search
        // Written as SQLite prints it in a plan, with a question mark for each value.
        const char* pszKey;   // how it searches it
    };
    // CROSS JOIN keeps SQLite from reordering the tables, so the left one drives the loop and Uri
    // has to be searched by the joined column. A GLOB with a fixed beginning is planned as a
    // range: 'report*' appears as UriExtTextLower>? AND UriExtTextLower<?. The bracket after
    // ExtID=? is left open, so a plan that uses further key columns matches too.
    const Case cases[] = {
        {"SELECT U.FileID FROM _tfP4Names N CROSS JOIN Uri U INDEXED BY IDX_Uri_UriExtText ON "
         "U.UriExtTextLower=N.UriExtTextLower",
         "IDX_Uri_UriExtText", "(UriExtTextLower=?)"},
        {"SELECT U.FileID, (C0.UseCt) AS _Score FROM Path P CROSS JOIN Uri AS U INDEXED BY IDX_Uri_PathID ON "
         "U.PathID=P.PathID INNER JOIN fwc12 C0 ON C0.Fid=U.FileID AND C0.WordID=7 WHERE P.PathLower GLOB'/home/*' "
         "LIMIT 5001",
         "IDX_Uri_PathID", "(PathID=?)"},
        {"SELECT U.FileID, (C0.UseCt) AS _Score FROM Uri AS U INDEXED BY IDX_Uri_ExtID INNER JOIN fwc12 C0 ON "
         "C0.Fid=U.FileID AND C0.WordID=7 WHERE U.ExtID IN(3,4) LIMIT 5001",
         "IDX_Uri_ExtID", "(ExtID=?"},
        {"SELECT U.FileID, (C0.UseCt) AS _Score FROM Uri AS U INDEXED BY IDX_Uri_UriExtTextLowerReverse INNER JOIN "
         "fwc12 C0 ON C0.Fid=U.FileID AND C0.WordID=7 WHERE U.UriExtTextLowerReverse GLOB'txt.*' LIMIT 5001",
         "IDX_Uri_UriExtTextLowerReverse", "(UriExtTextLowerReverse>? AND UriExtTextLowerReverse<?)"},
        // The filter-only P4 form, a word's posting blocks by their key, the word look-up by prefix.
        {"SELECT U.FileID FROM Uri U WHERE U.UriExtTextLower GLOB'report*'", "IDX_Uri_UriExtText",
         "(UriExtTextLower>? AND UriExtTextLower<?)"},
        {"SELECT FidFirst,Data FROM FtsPosting WHERE WordID=7 ORDER BY FidFirst", "PRIMARY KEY", "(WordID=?)"},
        {"SELECT WordID FROM FtsWord_12 WHERE WordTextLower GLOB 'ab*'", "PRIMARY KEY",
         "(WordTextLower>? AND WordTextLower<?)"},
        {"SELECT WordID FROM FtsWord_12 WHERE WordTextLower=?1", "PRIMARY KEY", "(WordTextLower=?)"},
        {"SELECT PathID FROM Path WHERE Path=?1", "UDX_Path_Path", "(Path=?)"},
    };
    for (const Case& c : cases) {
        std::string sPlan;
        EXPECT_TRUE(db.AnalyzeQuery2(c.pszSql, sPlan, nullptr, false)) << c.pszSql << ": " << db.GetLastErrorText();
        // For the second case this gives "IDX_Uri_PathID (PathID=?)". Asking for the key along
        // with the name rules out a plan that merely walks through the whole index.
        const std::string sWant = std::string(c.pszIndex) + " " + c.pszKey;
        const std::size_t nAt = sPlan.find(sWant);
        ASSERT_NE(nAt, std::string::npos) << c.pszSql << "\n" << sPlan;
        const std::size_t nLine = sPlan.rfind('\n', nAt);
        const std::string sLine = sPlan.substr(nLine == std::string::npos ? 0 : nLine + 1, nAt);
        EXPECT_NE(sLine.find("SEARCH"), std::string::npos) << c.pszSql << "\n" << sPlan;
        MLiteStmtPtr pStmt = db.StmtGetPtr(c.pszSql);
        EXPECT_TRUE(pStmt) << c.pszSql;
    }

    // A posting looked up by word and file, and a word's postings in file order, through the posting table:
    // the plans that take both columns, or the word alone with the order served.
    struct PostingCase
    {
        const char* pszSql;
        const char* pszPlan;
    };
    // SQLite prints SCAN for a virtual table even when it looks up a single row, so the number
    // after INDEX is what tells the plans apart: 3 when word and file are both given, 1 for the
    // word alone, 0 for no condition. The last case reads the stored table FtsPosting, where an
    // ordinary SEARCH is expected.
    const PostingCase postingCases[] = {
        {"SELECT C0.UseCt FROM Uri U CROSS JOIN fwc12 C0 ON C0.Fid=U.FileID AND C0.WordID=7 WHERE U.FileID=3",
         "SCAN C0 VIRTUAL TABLE INDEX 3:"},
        {"SELECT Fid FROM fwc12 WHERE WordID=7 ORDER BY Fid LIMIT 5", "SCAN fwc12 VIRTUAL TABLE INDEX 1:"},
        {"SELECT COUNT(*) FROM fwc12", "SCAN fwc12 VIRTUAL TABLE INDEX 0:"},
        // How such a table reads a whole partition: its words' blocks, a seek a word, in key order unsorted.
        {"SELECT P.FidFirst,P.Data,P.WordID FROM FtsPosting P WHERE P.WordID IN(SELECT WordID FROM FtsWord_12) ORDER "
         "BY P.WordID,P.FidFirst",
         "SEARCH P USING PRIMARY KEY (WordID=?)"},
    };
    for (const PostingCase& c : postingCases) {
        std::string sPlan;
        EXPECT_TRUE(db.AnalyzeQuery2(c.pszSql, sPlan, nullptr, false)) << db.GetLastErrorText();
        EXPECT_NE(sPlan.find(c.pszPlan), std::string::npos) << c.pszSql << "\n" << sPlan;
        // SQLite names a temporary b-tree when it has to sort rows itself. Its absence shows that
        // the rows already arrive in the order asked for.
        EXPECT_EQ(sPlan.find("TEMP B-TREE"), std::string::npos) << c.pszSql << "\n" << sPlan;
    }
}

// The partition of a word through the connection, on a table of words: it depends on the first two
// characters of the lower-cased word only; the values are fixed for good (an index built once keeps its
// words where they are).
TEST_F(IndexDbTest, PartitionOfWords)
{
    MLiteDb db; // needs no open database
    struct Case
    {
        const char* pszWord;
        int nPartition;
    };
    // Expected values are computed from the first two characters alone: "apple" must land where
    // "ap" does. Characters are meant, not bytes: "éc" is three bytes in UTF-8, and "Éclair" has
    // to be lower-cased beyond ASCII to reach it. An empty text or one that begins with a wildcard
    // has no key, and gives -1.
    const Case cases[] = {
        {"apple", zu::WordPartition("ap")},
        {"report", zu::WordPartition("re")},
        {"Éclair", zu::WordPartition("éc")},
        {"über", zu::WordPartition("üb")},
        {"2024", zu::WordPartition("20")},
        {"x", zu::WordPartition("x")},
        {"", -1},
        {"*ing", -1},
        {"?", -1},
    };
    for (const Case& c : cases) {
        const int n = db.Part_LookupTable5(c.pszWord);
        EXPECT_EQ(n, c.nPartition) << c.pszWord;
        // The connection and the free function must agree, or words would be filed in one
        // partition and looked for in another.
        EXPECT_EQ(n, zu::WordPartition(c.pszWord)) << c.pszWord;
        if (c.nPartition >= 0) {
            EXPECT_LT(n, 998) << c.pszWord;
        }
    }
    EXPECT_EQ(db.Part_LookupTable5("APPLE"), db.Part_LookupTable5("apple"));
    EXPECT_EQ(db.Part_LookupTable5("ÉCLAIR"), db.Part_LookupTable5("éclair"));
    // A wildcard after the second character changes nothing, so a prefix search of two or more
    // characters needs one partition.
    EXPECT_EQ(db.Part_LookupTable5("éc*"), db.Part_LookupTable5("éclair"));
    // Pinned values of the FNV-1a hash of the key's UTF-8 bytes, modulo 998.
    EXPECT_EQ(db.Part_LookupTable5("ab"), 676);
    EXPECT_EQ(db.Part_LookupTable5("the"), 595);
    // A single character is hashed alone: 32-bit FNV-1a of "a" is 3826002220, and 3826002220
    // modulo 998 is 558.
    EXPECT_EQ(db.Part_LookupTable5("a"), 558);
    // The key here is "ét", so the accented letter goes into the hash as its two UTF-8 bytes.
    EXPECT_EQ(db.Part_LookupTable5("été"), 721);
    EXPECT_EQ(db.Part_LookupTable5("#logs"), 462);
}

TEST_F(IndexDbTest, KeysAndIndexesCompleteTheSchema)
{
    auto pDb = Open();
    ASSERT_TRUE(pDb);
    MLiteDb& db = *pDb;
    EXPECT_TRUE(db.Part_CrTable4(5)); // exists: nothing happens
    EXPECT_TRUE(db.Part_CrTable_FtsWord4(5));
    // Valid partitions run from 0 to 997; the first number past the end and a negative one are
    // refused.
    EXPECT_FALSE(db.Part_CrTable4(998));
    EXPECT_FALSE(db.Part_CrKeys5(-1));
    EXPECT_FALSE(db.IsSchemaComplete());
    // Set to true beforehand, so the false below must come from the call. The return value tells
    // whether the question could be answered, the argument holds the answer.
    bool bClustered = true;
    ASSERT_TRUE(db.WordKeysClustered(bClustered));
    EXPECT_FALSE(bClustered);
    // Keys as the writer files them (through FtsMeta, into the lists); the install's mark keeps every one.
    ASSERT_TRUE(
        db.Exec_NoRowCt("INSERT INTO FtsMeta(Part,WordID,WordMeta) VALUES(5,40,'SM0'),(5,40,'XMT'),(5,41,'SM0'),"
                        "(6,42,'SM0')"));
    // One transaction holds the work on all 998 partitions, so they are committed together.
    ASSERT_TRUE(db.BeginTrans());
    for (int n = 0; n < 998; ++n) {
        ASSERT_TRUE(db.Part_CrKeys5(n)) << n;
    }
    ASSERT_TRUE(db.CommitTrans());
    // The postings need no index by file: a file's word list finds them.
    EXPECT_TRUE(db.IsSchemaComplete());
    // The schema already counts as complete before this call and must still do so after it.
    ASSERT_TRUE(db.Install_CreateIndexes());
    EXPECT_TRUE(db.IsSchemaComplete());
    // The variable still holds false from the first question, so true must again have been written
    // by the call.
    ASSERT_TRUE(db.WordKeysClustered(bClustered));
    EXPECT_TRUE(bClustered);
    EXPECT_EQ(Objects(db, "index", "IDX_FtsMeta*"), 0);
    // All four rows filed before the keys were made are still there, word 40 with both of its
    // marks. The inner ORDER BY gives the joined text a fixed order to compare.
    EXPECT_EQ(Text(db, "SELECT group_concat(k,' ') FROM (SELECT Part||'|'||WordID||'|'||WordMeta AS k FROM FtsMeta "
                       "ORDER BY Part,WordID,WordMeta)"),
              "5|40|SM0 5|40|XMT 5|41|SM0 6|42|SM0");
    // Word 42 has the same mark but belongs to partition 6, so it stays out.
    EXPECT_EQ(Text(db, "SELECT group_concat(WordID) FROM FtsMeta WHERE Part=5 AND WordMeta='SM0'"), "40,41");
    EXPECT_EQ(Objects(db, "index", "IDX_fwc*_Fid"), 0);
    EXPECT_EQ(Objects(db, "table", "FtsFileWords"), 1);
    EXPECT_TRUE(db.Install_CreateTagIndexes());
    EXPECT_TRUE(db.Install_CreateTagIndexes()); // again: nothing happens
    EXPECT_EQ(Objects(db, "index", "IDX_Uri_Tag*"), 6);

    CStringArray arrNames;
    // The second call appends to the array: 998 posting names come first, then 998 word tables,
    // which makes 1996. Index 997 is therefore the last posting name and 998 the first word table.
    db.GetWordCount_TableNames4(arrNames, true);
    db.GetWordCount_TableNames4(arrNames, false);
    ASSERT_EQ(arrNames.size(), 1996u);
    EXPECT_EQ(arrNames[0], "fwc0");
    EXPECT_EQ(arrNames[997], "fwc997");
    EXPECT_EQ(arrNames[998], "FtsWord_0");
    EXPECT_EQ(arrNames[1995], "FtsWord_997");
}

TEST_F(IndexDbTest, FoldersAreTheirExactPath)
{
    auto pDb = Open();
    ASSERT_TRUE(pDb);
    MLiteDb& db = *pDb;
    ASSERT_TRUE(db.Path_Insert("/home/ann/Docs/"));
    // Read directly after its own insert, because the next insert changes the identity.
    const int nDocs = static_cast<int>(db.QueryIdentity());
    ASSERT_TRUE(db.Path_Insert("/home/ann/docs/")); // differs only in letter case: a folder of its own
    const int nDocsLower = static_cast<int>(db.QueryIdentity());
    EXPECT_NE(nDocs, nDocsLower);
    EXPECT_FALSE(db.Path_Insert("/home/ann/Docs/")); // the exact path is unique
    EXPECT_EQ(db.QueryPathID("/home/ann/Docs/"), nDocs);
    EXPECT_EQ(db.QueryPathID("/home/ann/docs/"), nDocsLower);
    // Folded to lower case this would equal both folders, so -1 shows that the look-up compares
    // the exact path and not PathLower.
    EXPECT_EQ(db.QueryPathID("/home/ann/DOCS/"), -1);
    EXPECT_EQ(db.QueryPathID(""), -1);
    EXPECT_EQ(Text(db, "SELECT PathLower FROM Path WHERE PathID=" + std::to_string(nDocs)), "/home/ann/docs/");
    ASSERT_TRUE(db.Path_Insert("/home/ann/Ärger/"));
    // SQLite's built-in lower() folds ASCII letters only, so the Ä needs folding by other means.
    EXPECT_EQ(Text(db, "SELECT PathLower FROM Path WHERE Path='/home/ann/Ärger/'"), "/home/ann/ärger/");

    // The two names differ only in letter case and share the lower-case and reversed columns, so
    // only UriExtText can tell them apart. The reversed name turns a search by ending into one by
    // beginning: names ending in ".txt" begin with "txt." there.
    ASSERT_TRUE(db.Exec_NoRowCt("INSERT INTO Uri(FileID,PathID,UriExtText,UriExtTextLower,UriExtTextLowerReverse) "
                                "VALUES(41," +
                                std::to_string(nDocs) +
                                ",'Report.TXT','report.txt','txt.troper'),"
                                "(42," +
                                std::to_string(nDocs) + ",'report.txt','report.txt','txt.troper')"));
    EXPECT_EQ(db.Query_FileID("/home/ann/Docs/Report.TXT"), 41);
    EXPECT_EQ(db.Query_FileID("/home/ann/Docs/report.txt"), 42);
    // This folder exists but holds no file. The next two calls lack a file name and a folder, and
    // give -1 as well.
    EXPECT_EQ(db.Query_FileID("/home/ann/docs/report.txt"), -1);
    EXPECT_EQ(db.Query_FileID("/home/ann/Docs/"), -1);
    EXPECT_EQ(db.Query_FileID("report.txt"), -1);
}

TEST_F(IndexDbTest, SettingsPathsAreAddedOnce)
{
    auto pDb = Open();
    ASSERT_TRUE(pDb);
    MLiteDb& db = *pDb;
    // The caller passes the path with its quotes already doubled for SQL, and it is stored with a
    // single one. The omitted paths below follow the same rule.
    EXPECT_TRUE(db.Add_SettingPath("/home/ann/Ann''s files/", true));
    EXPECT_TRUE(db.Add_SettingPath("/home/ann/Ann''s files/", false)); // again: the include flag changes
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM SettingPath"), 1);
    // The second call changed the flag of the existing row from 1 to 0 and added no row.
    EXPECT_EQ(Text(db, "SELECT IdxPath||'|'||IncludeFiles FROM SettingPath"), "/home/ann/Ann's files/|0");
    EXPECT_FALSE(db.Add_SettingPath("", true));
    EXPECT_TRUE(db.Add_SettingPathOmit("node_modules"));
    EXPECT_TRUE(db.Add_SettingPathOmit("node_modules"));
    EXPECT_TRUE(db.Add_SettingPathOmit("It''s"));
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM SettingPathOmit"), 2);
    // SQL reads the doubled quote as one, so this looks for the text It's.
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM SettingPathOmit WHERE IdxPath='It''s'"), 1);
}

TEST_F(IndexDbTest, SysSettingsAndIndexStatus)
{
    auto pDb = Open();
    ASSERT_TRUE(pDb);
    MLiteDb& db = *pDb;
    EXPECT_TRUE(db.SysSetting_Update(1003, "1.25 GB"));
    EXPECT_TRUE(db.SysSetting_Update(1003, "2.50 GB"));
    EXPECT_EQ(Text(db, "SELECT Value FROM SysSetting WHERE SettingID=1003"), "2.50 GB");
    EXPECT_TRUE(db.SysSetting_Update(4, "0"));
    // The same column keeps "2.50 GB" as text. In SQLite a stored text '0' does not equal the
    // number 0 unless the column converts it, so one hit shows that a number is there.
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM SysSetting WHERE SettingID=4 AND Value=0"), 1); // stored as a number
    EXPECT_TRUE(db.SysSetting_Insert(13, 1));
    EXPECT_TRUE(db.SysSetting_Update(13, 0));
    // Returns true although it changes nothing, so its result doesn't tell whether the value was
    // taken. Changing an existing setting takes SysSetting_Update.
    EXPECT_TRUE(db.SysSetting_Insert(13, 1)); // an existing row keeps its value
    EXPECT_EQ(Int(db, "SELECT Value FROM SysSetting WHERE SettingID=13"), 0);

    EXPECT_EQ(db.IndexStatus(), -1);
    ASSERT_TRUE(db.SysSetting_Update(zu::sys::kIndexStatus, "0"));
    EXPECT_EQ(db.IndexStatus(), 0);
    // A status of 0 is not yet complete; it takes the 1 written next.
    EXPECT_FALSE(db.IsInitialIndexComplete());
    ASSERT_TRUE(db.SysSetting_Update(zu::sys::kIndexStatus, "1"));
    EXPECT_EQ(db.IndexStatus(), 1);
    EXPECT_TRUE(db.IsInitialIndexComplete());
    // The status was 1 just before, so -1 afterwards shows that it is read from row 5 and that a
    // missing row reads like the initial value.
    ASSERT_TRUE(db.Exec_NoRowCt("DELETE FROM SysSetting WHERE SettingID=5"));
    EXPECT_EQ(db.IndexStatus(), -1);
}

TEST_F(IndexDbTest, ExtensionsAreLowerCase)
{
    auto pDb = Open();
    ASSERT_TRUE(pDb);
    MLiteDb& db = *pDb;
    const int nTxt = db.Get_ExtID(".txt");
    EXPECT_GT(nTxt, 0);
    EXPECT_EQ(db.Get_ExtID(".TXT"), nTxt);
    // An unknown extension gives 0, where the look-ups of folders and files give -1.
    EXPECT_EQ(db.Get_ExtID(".nothing"), 0);
    EXPECT_EQ(db.Get_ExtID(""), 0);
    const int nRows = Int(db, "SELECT COUNT(*) FROM Extension");
    // Inserting an extension that is already there succeeds without a new row. Of these three
    // calls only .Wsdl adds one, stored in lower case, hence one row more.
    EXPECT_TRUE(db.Extension_Insert(".TXT"));
    EXPECT_TRUE(db.Extension_Insert(".Wsdl"));
    EXPECT_TRUE(db.Extension_Insert(".wsdl"));
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM Extension"), nRows + 1);
    EXPECT_GT(db.Get_ExtID(".WSDL"), 0);

    // A new database lacks this column, and the calls below need it.
    ASSERT_TRUE(db.Exec_NoRowCt("ALTER TABLE Extension ADD COLUMN IsFtsExt int NOT NULL DEFAULT(0)"));
    EXPECT_TRUE(db.Add_FtsExt(nTxt, false));
    EXPECT_EQ(Int(db, "SELECT IsFtsExt FROM Extension WHERE ExtID=" + std::to_string(nTxt)), 1);
    EXPECT_TRUE(db.Del_FtsExt(nTxt, true));
    EXPECT_EQ(Int(db, "SELECT IsFtsExt FROM Extension WHERE ExtID=" + std::to_string(nTxt)), 0);
    // Flagged once more, so that ClearFtsExts has something to clear.
    EXPECT_TRUE(db.Add_FtsExt(nTxt, false));
    EXPECT_TRUE(db.ClearFtsExts());
    EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM Extension WHERE IsFtsExt=1"), 0);
}

TEST_F(IndexDbTest, LoaderListFileRoundTrip)
{
    auto pDb = Open();
    ASSERT_TRUE(pDb);
    MLiteDb& db = *pDb;
    CMapStrToInt map;
    // Nothing has been exported yet, so there is no list to read and the import reports failure.
    EXPECT_FALSE(db.ImportToMap("FtsApp.dat", map, false));
    // The descriptions hold a bar, a colon and a comma, characters that a list file could mistake
    // for separators. Each must come back whole with its number.
    ASSERT_TRUE(db.Exec_NoRowCt("INSERT INTO FtsApp(FtsAppID,FtsAppDesc,FtsAppOverview) VALUES"
                                "(100,'Text | Velbrosoft','x'),(1000,'PDF: General','y'),(5,'A, with comma','z')"));
    ASSERT_TRUE(db.ExportDatFiles());
    ASSERT_TRUE(db.ImportToMap("FtsApp.dat", map, true));
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map["Text | Velbrosoft"], 100);
    EXPECT_EQ(map["PDF: General"], 1000);
    EXPECT_EQ(map["A, with comma"], 5);
}

TEST_F(IndexDbTest, DarkFlag)
{
    MLiteDb db;
    EXPECT_FALSE(db.GetDarkMode());
    db.SetDarkMode(true);
    EXPECT_TRUE(db.GetDarkMode());
    // Switched back as well, so a setter that could only turn the flag on would fail here.
    db.SetDarkMode(false);
    EXPECT_FALSE(db.GetDarkMode());
}

TEST_F(IndexDbTest, InstallTablesKeepTheirRows)
{
    auto pDb = Open();
    ASSERT_TRUE(pDb);
    MLiteDb& db = *pDb;
    ASSERT_TRUE(db.Path_Insert("/home/ann/"));
    // The base schema has already made the Path table, so this call meets an existing table with a
    // row in it.
    ASSERT_TRUE(CIndexSchema::CreateInstallTables(db));
    // The first folder gets id 1. Had the table been made again, the look-up would give -1.
    EXPECT_EQ(db.QueryPathID("/home/ann/"), 1);
    EXPECT_EQ(Objects(db, "index", "UDX_Path_Path"), 1);
    EXPECT_EQ(Objects(db, "index", "IDX_Path_PathLower"), 1);
    // The column name is quoted because UNIQUE is an SQL keyword. This index must allow repeats:
    // /home/ann/Docs/ and /home/ann/docs/ are separate folders with the same PathLower, and a
    // unique index would refuse the second.
    EXPECT_EQ(Int(db, "SELECT \"unique\" FROM pragma_index_list('Path') WHERE name='IDX_Path_PathLower'"), 0);
}

} // namespace

// An index written before the trigram index of the file names existed gets it from the patch step at
// start-up: filled from the names already indexed, equal to the file table, kept in step by the next
// pass, and made once.
#include "app/CAppDbTasks.h"
#include "app/CDbPatch.h"
#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/index/MFileFind.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

TEST(NameTrigramPatch, AnOlderIndexGetsTheNameIndexOnce)
{
    const std::string sRoot = std::string(std::getenv("ZUFINDER_HOME")) + "/corpus/";
    zu::test::CorpusFixture corpus(sRoot, 24, 4);
    ASSERT_TRUE(corpus.Build());
    CIndexSchema::Register();
    MLiteDb db;
    ASSERT_TRUE(zu::test::OpenNewIndex(db));
    ASSERT_EQ(Version(db), CDbPatch::kCurrentVersion);
    ASSERT_EQ(zu::test::IndexFolder(db, sRoot, 2), MFileFind::kResultOk);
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

} // namespace

// An index written before the words' sound keys existed gets them once, from the patch step at start-up:
// exactly the rows that the writer files with each new word, none twice, and a word that has its keys
// keeps them as they are.
#include "app/CAppDbTasks.h"
#include "app/CDbPatch.h"
#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/index/MFileFind.h"
#include "base/text/ZuText.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace {

using zu::test::CorpusFixture;

std::multiset<std::string> KeyRows(MLiteDb& db)
{
    std::multiset<std::string> set;
    MLiteStmtPtr p = db.StmtGetPtr("SELECT Part,WordID,WordMeta FROM FtsMeta");
    EXPECT_TRUE(p != nullptr);
    while (p && p->Step_Row()) {
        set.insert(fmt::format("{}|{}|{}", p->GetColumn_Int64(0), p->GetColumn_Int64(1), p->GetColumn_Text(2)));
    }
    return set;
}

int Version(MLiteDb& db)
{
    int nVersion = 0;
    EXPECT_TRUE(CAppDbTasks(&db, nullptr).CheckDbVersion(false, nVersion));
    db.QueryOneInt("SELECT DbVersion FROM IndexInfo", nVersion);
    return nVersion;
}

TEST(WordKeysPatch, AnOlderIndexGetsTheKeysTheWriterFilesOnce)
{
    const std::string sRoot = std::string(std::getenv("ZUFINDER_HOME")) + "/corpus/";
    CorpusFixture corpus(sRoot, 24, 4);
    ASSERT_TRUE(corpus.Build());
    // Words with two pronunciations have an alternate key as well.
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "names.txt", "Smith Schmidt Jose Xavier Caesar 1234"));
    CIndexSchema::Register();
    MLiteDb db;
    ASSERT_TRUE(zu::test::OpenNewIndex(db));
    ASSERT_EQ(Version(db), CDbPatch::kCurrentVersion);
    ASSERT_EQ(zu::test::IndexFolder(db, sRoot, 2), MFileFind::kResultOk);
    const auto expected = KeyRows(db);
    int64_t nAlternates = -1;
    const std::string sSmith = std::to_string(zu::WordPartition("smith"));
    ASSERT_TRUE(db.QueryOneInt64("SELECT COUNT(*) FROM (SELECT WordID FROM FtsMeta WHERE Part=" + sSmith +
                                     " GROUP BY WordID HAVING COUNT(*)=2)",
                                 nAlternates));
    ASSERT_GE(nAlternates, 1);

    // As the older writer left it, in a table per partition: no keys in most partitions, and some words of
    // the others keyed.
    ASSERT_TRUE(db.Exec_NoRowCt(zu::test::OlderWordKeysSql([](int) { return true; })));
    int64_t nLeft = 0;
    for (int n = 0; n < zu::kPartitionCount; ++n) {
        const std::string sWhere = n % 3 == 0 ? " WHERE WordID%2=1" : "";
        ASSERT_TRUE(db.Exec_NoRowCt(fmt::format("DELETE FROM FtsMeta_{}{}", n, sWhere)));
        int64_t nRows = 0;
        ASSERT_TRUE(db.QueryOneInt64(fmt::format("SELECT COUNT(*) FROM FtsMeta_{}", n), nRows));
        nLeft += nRows;
    }
    ASSERT_LT(nLeft, static_cast<int64_t>(expected.size()));
    ASSERT_TRUE(db.Exec_NoRowCt("UPDATE IndexInfo SET DbVersion=49"));

    EXPECT_EQ(Version(db), CDbPatch::kCurrentVersion);
    EXPECT_EQ(KeyRows(db), expected);
    // Once: the next start finds nothing to do.
    ASSERT_TRUE(db.Exec_NoRowCt("DELETE FROM FtsMetaWords WHERE Part=" + sSmith));
    EXPECT_EQ(Version(db), CDbPatch::kCurrentVersion);
    EXPECT_LT(KeyRows(db).size(), expected.size());
}

} // namespace

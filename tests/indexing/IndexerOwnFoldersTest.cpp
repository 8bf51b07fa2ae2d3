// The program never indexes its own files: with an index path over the whole of ZUFINDER_HOME (as the home
// folder is by default) a pass leaves out the index, its WAL and shared-memory files, the settings store
// and the run-time folder, and a pass removes such rows that an older index already holds.
#include "base/db/MLiteDb.h"
#include "base/index/MFileFind.h"
#include "platform/ZuPaths.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

int64_t RowsUnder(MLiteDb& db, const std::string& sFolder)
{
    int64_t n = 0;
    db.QueryOneInt64("SELECT COUNT(*) FROM Uri F,Path P WHERE F.PathID=P.PathID AND substr(P.Path,1," +
                         std::to_string(sFolder.size()) + ")='" + sFolder + "'",
                     n);
    return n;
}

TEST(IndexerOwnFoldersTest, PassLeavesOutAndRemovesTheProgramsOwnFiles)
{
    const std::string sHome = std::string(std::getenv("ZUFINDER_HOME")) + "/";
    ASSERT_TRUE(zu::test::WriteFile(sHome + "docs/letter.txt", "dear friend"));
    ASSERT_TRUE(zu::test::WriteFile(zu::ConfigFolder() + "registry.db", "settings"));
    ASSERT_TRUE(zu::test::WriteFile(zu::RuntimeFolder() + "x.lock", "lock"));
    MLiteDb db;
    ASSERT_TRUE(zu::test::OpenNewIndex(db));
    const std::string arrOwn[] = {zu::DataFolder(), zu::ConfigFolder(), zu::RuntimeFolder()};

    // An index made before the rule: its own files are in it.
    ASSERT_EQ(zu::test::IndexFolder(db, sHome, 2, nullptr, [](MFileFind& f) { f.GetPathMgr().SetOwnFolders({}); }),
              MFileFind::kResultOk);
    ASSERT_GT(RowsUnder(db, zu::DataFolder()), 0);
    ASSERT_GT(RowsUnder(db, zu::ConfigFolder()), 0);

    ASSERT_EQ(zu::test::IndexFolder(db, sHome), MFileFind::kResultOk);
    for (const std::string& sOwn : arrOwn) {
        EXPECT_EQ(RowsUnder(db, sOwn), 0) << sOwn;
    }
    EXPECT_GE(zu::test::IndexedFileID(db, sHome + "docs/", "letter.txt"), 1);
}

} // namespace

// The path field's check on real folders and an index built by the crawler: the look and tooltip for
// each combination of on disk, in the index and in the rules; the disk's letter case; a folder never
// taken for indexed because a sibling with a longer name is; the cache.
#include "base/db/MLiteDb.h"
#include "base/index/CPathMgr.h"
#include "mainwnd/CPathCheck.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using ELook = CPathCheck::ELook;

class PathCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sDocs = std::string(std::getenv("ZUFINDER_HOME")) + "/docs/";
        for (const char* psz : {"an/a.txt", "ann/b.txt", "Projects/c.txt", "gone/d.txt", "deep/sub/e.txt"}) {
            ASSERT_TRUE(zu::test::WriteFile(m_sDocs + psz, "text"));
        }
        ASSERT_EQ(zu::test::IndexFolder(m_db, m_sDocs, 2), 1);
        std::filesystem::remove_all(m_sDocs + "gone");
        std::filesystem::create_directories(m_sDocs + "new");
        std::filesystem::create_directories(m_sDocs + "Temp");
        m_sOther = std::string(std::getenv("ZUFINDER_HOME")) + "/other/";
        std::filesystem::create_directories(m_sOther);
        m_rules.Load({{m_sDocs, true}}, {"Temp"});
    }

    MLiteDb m_db;
    CPathMgr m_rules;
    CPathCheck m_check;
    std::string m_sDocs, m_sOther;
};

TEST_F(PathCheckTest, LookAndTipForEachState)
{
    const std::string d = m_sDocs;
    const struct
    {
        std::string sPath;
        ELook eLook;
        std::string sTip; // "" the default tip
    } cases[] = {
        {d + "an", ELook::Normal, ""},
        {d + "an/", ELook::Normal, ""},
        {d + "deep", ELook::Normal, ""},                            // indexed through the folder below it
        {d + "a", ELook::Red, "Path doesn't exist:\r\n" + d + "a"}, // "an/" and "ann/" are siblings, not below it
        {d + "gone", ELook::Blue,
         "Path doesn't exist but still indexed: (Your index is stale, Please re-index)\r\n" + d + "gone"},
        {d + "new", ELook::Blue,
         "Path not indexed but should be (Your index is stale, Please re-index):\r\n" + d + "new"},
        {m_sOther, ELook::Blue, "Path not indexed:\r\n" + m_sOther},
        {"*.log", ELook::Normal, ""},
        {"Logs", ELook::Normal, ""},
        {"", ELook::Normal, ""},
    };
    for (const auto& c : cases) {
        std::string sPath = c.sPath;
        const CPathCheck::CResult r = m_check.Check(sPath, &m_db, m_rules);
        EXPECT_EQ(r.eLook, c.eLook) << c.sPath;
        EXPECT_EQ(r.sTip, c.sTip.empty() ? std::string(CPathCheck::kDefaultTip) : c.sTip) << c.sPath;
        EXPECT_EQ(sPath, c.sPath);
    }
    std::string sTemp = d + "Temp";
    const CPathCheck::CResult r = m_check.Check(sTemp, &m_db, m_rules);
    EXPECT_EQ(r.eLook, ELook::Red);
    EXPECT_EQ(r.sTip.rfind("Path [" + d + "Temp] not indexed because ", 0), 0u) << r.sTip;
}

TEST_F(PathCheckTest, TheDisksLetterCaseComesBack)
{
    std::string sPath = m_sDocs + "projects";
    EXPECT_EQ(m_check.Check(sPath, &m_db, m_rules).eLook, ELook::Normal);
    EXPECT_EQ(sPath, m_sDocs + "Projects");
    // Below a component that matches nothing the text stays as typed.
    EXPECT_EQ(CPathCheck::EnsureCorrectCase(m_sDocs + "PROJECTS/nowhere/X"), m_sDocs + "Projects/nowhere/X");
    EXPECT_EQ(CPathCheck::EnsureCorrectCase(m_sDocs + "nowhere/PROJECTS"), m_sDocs + "nowhere/PROJECTS");
}

TEST_F(PathCheckTest, TheIndexIsAskedOncePerPathUntilTheCacheIsCleared)
{
    EXPECT_EQ(m_check.IsIndexed(m_sDocs + "an/", &m_db), 1);
    EXPECT_EQ(m_check.IsIndexed(m_sDocs + "new/", &m_db), 0);
    EXPECT_EQ(m_check.CacheSize(), 2u);
    // A later pass indexes the new folder: the cached answer stands until the cache is cleared.
    ASSERT_TRUE(zu::test::WriteFile(m_sDocs + "new/f.txt", "text"));
    ASSERT_EQ(zu::test::IndexFolder(m_db, m_sDocs, 2), 1);
    EXPECT_EQ(m_check.IsIndexed(m_sDocs + "new/", &m_db), 0);
    m_check.ClearCache();
    EXPECT_EQ(m_check.IsIndexed(m_sDocs + "new/", &m_db), 1);
    // Without a database nothing counts as indexed and nothing is cached.
    m_check.ClearCache();
    EXPECT_EQ(m_check.IsIndexed(m_sDocs + "an/", nullptr), 0);
    EXPECT_EQ(m_check.CacheSize(), 0u);
}

} // namespace

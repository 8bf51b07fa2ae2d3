// The index path rules (CPathMgr): longest matching entry, omitted subtrees, noise folder names below an
// index path, index paths inside noise folders, exact (case-sensitive) paths, and the lists and proxies.
#include "base/index/CPathMgr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

CPathMgr MakeRules()
{
    CPathMgr mgr;
    mgr.Load({{"/home/ann/", true},
              {"/home/ann/big/", false},
              {"/home/ann/big/keep/", true},
              {"/home/ann/Temp/wanted", true}, // an index path inside a noise folder (no trailing '/')
              {"/srv/data/", true}},
             {"Temp", "node_modules", "/home/ann/private/"});
    return mgr;
}

TEST(IndexerPathMgrTest, DetermineOpFollowsTheLongestRuleAndTheNoiseNames)
{
    const CPathMgr mgr = MakeRules();
    struct Case
    {
        const char* pszPath;
        int nOp;
    };
    const Case arrCases[] = {
        {"/home/ann/", CPathMgr::kOpIndexed},
        {"/home/ann/doc.txt", CPathMgr::kOpIndexed},
        {"/home/ann/sub/deep/", CPathMgr::kOpIndexed},
        {"/home/ann/big/", CPathMgr::kOpNotIndexed},         // omitted
        {"/home/ann/big/x/y.txt", CPathMgr::kOpNotIndexed},  // and its children
        {"/home/ann/big/keep/z.txt", CPathMgr::kOpIndexed},  // a longer include inside the omit
        {"/home/ann/bigger/", CPathMgr::kOpIndexed},         // "/big/" is no prefix of "/bigger/"
        {"/home/ann/Temp/", CPathMgr::kOpNotIndexed},        // a noise folder
        {"/home/ann/x/temp/a.txt", CPathMgr::kOpNotIndexed}, // at any depth, any letter case
        {"/home/ann/x/TEMP/", CPathMgr::kOpNotIndexed},
        {"/home/ann/Temp/wanted/b.txt", CPathMgr::kOpIndexed}, // explicitly included inside it
        {"/home/ann/Temp.txt", CPathMgr::kOpIndexed},          // a file named like a noise folder
        {"/home/ann/a/node_modules/p/", CPathMgr::kOpNotIndexed},
        {"/home/ann/private/", CPathMgr::kOpNotIndexed}, // an absolute omitted folder
        {"/home/ann/private2/", CPathMgr::kOpIndexed},
        {"/home/Ann/", CPathMgr::kOpNotIndexed}, // paths are case-sensitive
        {"/srv/data/Temp/", CPathMgr::kOpNotIndexed},
        {"/srv/", CPathMgr::kOpNotIndexed}, // above every index path
        {"/etc/passwd", CPathMgr::kOpNotIndexed},
    };
    for (const Case& c : arrCases) {
        EXPECT_EQ(mgr.DetermineOp(c.pszPath), c.nOp) << c.pszPath;
    }
}

TEST(IndexerPathMgrTest, ListsCountsAndOmitReasons)
{
    const CPathMgr mgr = MakeRules();
    EXPECT_EQ(mgr.GetCount_IndexPaths(), 4);
    EXPECT_EQ(mgr.GetCount_OmitFolders(), 3);
    EXPECT_EQ(mgr.GetIndexPathList(), "/home/ann/|/home/ann/Temp/wanted/|/home/ann/big/keep/|/srv/data/");
    EXPECT_TRUE(mgr.IsIndexRoot("/home/ann/big/keep/"));
    EXPECT_FALSE(mgr.IsIndexRoot("/home/ann/big/"));
    std::string sReason;
    EXPECT_TRUE(mgr.DetermineOp_IsOmitFolder_OrWithin("/home/ann/a/temp/b/", sReason));
    EXPECT_EQ(sReason, "Omitted folder name: temp");
    EXPECT_FALSE(mgr.DetermineOp_IsOmitFolder_OrWithin("/home/ann/a/", sReason));
    EXPECT_TRUE(mgr.IsNoiseName("NODE_MODULES"));
    EXPECT_FALSE(mgr.IsNoiseName("node"));
}

// Noise entries of several components match consecutive folders below the index path, a wildcard within
// one component and never across a '/'; a single component with a wildcard matches as a name does.
TEST(IndexerPathMgrTest, NoisePatternsMatchRunsOfFolderComponents)
{
    CPathMgr mgr;
    mgr.Load({{"/home/ann/", true}, {"/home/ann/.cargo/registry/mine/", true}},
             {".cargo/registry", ".mozilla/firefox/*/cache2", ".Trash-*", "a/?/c"});
    struct Case
    {
        const char* pszPath;
        int nOp;
    };
    const Case arrCases[] = {
        {"/home/ann/.cargo/registry/", CPathMgr::kOpNotIndexed},
        {"/home/ann/x/.Cargo/Registry/src/lib.rs", CPathMgr::kOpNotIndexed}, // at any depth, any case
        {"/home/ann/.cargo/registry", CPathMgr::kOpIndexed},                 // a file of that name
        {"/home/ann/.cargo/bin/tool", CPathMgr::kOpIndexed},
        {"/home/ann/registry/", CPathMgr::kOpIndexed},
        {"/home/ann/.cargo/registry/mine/x.rs", CPathMgr::kOpIndexed}, // an index path inside it
        {"/home/ann/.mozilla/firefox/p1.default/cache2/e/1", CPathMgr::kOpNotIndexed},
        {"/home/ann/.mozilla/firefox/p1/deep/cache2/e/1", CPathMgr::kOpIndexed}, // '*' is one component
        {"/home/ann/.mozilla/firefox/cache2/", CPathMgr::kOpIndexed},
        {"/home/ann/.Trash-1000/files/a", CPathMgr::kOpNotIndexed},
        {"/home/ann/.Trash/files/a", CPathMgr::kOpIndexed},
        {"/home/ann/a/b/c/", CPathMgr::kOpNotIndexed},
        {"/home/ann/a/bb/c/", CPathMgr::kOpIndexed},
    };
    for (const Case& c : arrCases) {
        EXPECT_EQ(mgr.DetermineOp(c.pszPath), c.nOp) << c.pszPath;
    }
    std::string sReason;
    EXPECT_TRUE(mgr.DetermineOp_IsOmitFolder_OrWithin("/home/ann/.mozilla/firefox/p1/cache2/", sReason));
    EXPECT_EQ(sReason, "Omitted folder name: .mozilla/firefox/*/cache2");
    EXPECT_TRUE(mgr.IsNoiseName(".trash-0"));
    EXPECT_FALSE(mgr.IsNoiseName("registry"));
    EXPECT_EQ(mgr.GetCount_OmitFolders(), 4);
}

TEST(IndexerPathMgrTest, ProxiesAreStableAndReversible)
{
    CPathMgr mgr;
    const uint32_t n1 = mgr.GenPathProxy("/a/");
    const uint32_t n2 = mgr.GenPathProxy("/b/");
    EXPECT_NE(n1, n2);
    EXPECT_EQ(mgr.GenPathProxy("/a/"), n1);
    EXPECT_EQ(mgr.GetPathFromProxy(n2), "/b/");
    EXPECT_EQ(mgr.GetPathFromProxy(9999), "");
}

TEST(IndexerPathMgrTest, NoRulesIndexNothing)
{
    CPathMgr mgr;
    EXPECT_EQ(mgr.DetermineOp("/home/"), CPathMgr::kOpNotIndexed);
    EXPECT_EQ(mgr.GetIndexPathList(), "");
}

} // namespace

TEST(IndexerPathMgrTest, OwnFoldersAreNeverIndexedWhateverTheRules)
{
    CPathMgr mgr;
    mgr.Load({{"/home/ann/", true}, {"/home/ann/.local/share/Zu-Finder/keep/", true}}, {});
    mgr.SetOwnFolders({"/home/ann/.local/share/Zu-Finder", "/home/ann/.config/Zu-Finder/", "/run/user/7/zu-finder/"});
    struct Case
    {
        const char* pszPath;
        int nOp;
    };
    const Case arrCases[] = {
        {"/home/ann/.local/share/Zu-Finder/ZuSl.db", CPathMgr::kOpNotIndexed},
        {"/home/ann/.local/share/Zu-Finder/ZuSl.db-wal", CPathMgr::kOpNotIndexed},
        {"/home/ann/.local/share/Zu-Finder/", CPathMgr::kOpNotIndexed},
        {"/home/ann/.local/share/Zu-Finder", CPathMgr::kOpNotIndexed},
        {"/home/ann/.local/share/Zu-Finder/Logs/", CPathMgr::kOpNotIndexed},
        // an index path inside the data folder does not bring it back
        {"/home/ann/.local/share/Zu-Finder/keep/a.txt", CPathMgr::kOpNotIndexed},
        {"/home/ann/.config/Zu-Finder/registry.db", CPathMgr::kOpNotIndexed},
        {"/home/ann/.config/Zu-Finder/registry.db.lock", CPathMgr::kOpNotIndexed},
        // neighbours that only share a prefix of the name stay indexed
        {"/home/ann/.local/share/Zu-Finder2/a.txt", CPathMgr::kOpIndexed},
        {"/home/ann/.local/share/Zu-Finder.txt", CPathMgr::kOpIndexed},
        {"/home/ann/.config/other.conf", CPathMgr::kOpIndexed},
        {"/home/ann/Docs/", CPathMgr::kOpIndexed},
    };
    for (const Case& c : arrCases) {
        EXPECT_EQ(mgr.DetermineOp(c.pszPath), c.nOp) << c.pszPath;
    }
    EXPECT_FALSE(mgr.ProcessThisPath("/home/ann/.config/Zu-Finder/"));
    // A copy keeps them; reloading the rules does not drop them.
    CPathMgr copy = mgr;
    copy.Load({{"/home/", true}}, {});
    EXPECT_EQ(copy.DetermineOp("/home/ann/.local/share/Zu-Finder/ZuSl.db"), CPathMgr::kOpNotIndexed);
}

TEST(IndexerPathMgrTest, OwnFoldersDefaultToThoseOfTheEnvironment)
{
    CPathMgr mgr;
    mgr.Load({{"/", true}}, {});
    ASSERT_EQ(mgr.GetOwnFolders().size(), 3u);
    const std::string sHome = std::string(getenv("ZUFINDER_HOME"));
    for (const std::string& s : mgr.GetOwnFolders()) {
        EXPECT_EQ(s.rfind(sHome, 0), 0u) << s;
        EXPECT_EQ(s.back(), '/') << s;
    }
}

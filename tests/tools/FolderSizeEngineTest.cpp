// The folder-size enumerator on small temporary trees (one thread and several), and the chart's slices.
#include "support/TempHome.h"
#include "tools/CFolderChart.h"
#include "tools/MFolderEnum_Mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Home()
{
    return std::getenv("ZUFINDER_HOME");
}

void WriteBytes(const std::string& sPath, size_t n)
{
    ASSERT_TRUE(zu::test::WriteFile(sPath, std::string(n, 'x')));
}

// Waits (bounded) for the workers to end.
bool WaitComplete(MFolderEnum_Mgr& mgr)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int nDone = 0;
    while (!mgr.IsComplete_All(nDone)) {
        if (std::chrono::steady_clock::now() > tEnd) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

uint64_t Bytes(const CFolderSizeMap& map, const std::string& sPath)
{
    uint64_t n = 0;
    EXPECT_TRUE(map.SafeGetEx(sPath, n)) << sPath;
    return n;
}

TEST(FolderSizeEngineTest, FolderBytesAddUpThroughEveryLevel)
{
    const std::string sRoot = Home() + "/sizes/";
    WriteBytes(sRoot + "top.bin", 10);
    WriteBytes(sRoot + "a/x.bin", 100);
    WriteBytes(sRoot + "a/b/y.bin", 200);
    WriteBytes(sRoot + "a/b/c/z.bin", 1000);
    WriteBytes(sRoot + "d/w.bin", 50);
    fs::create_directories(sRoot + "empty");
    // Links are not followed: neither a folder link nor a file link adds bytes.
    WriteBytes(Home() + "/outside/big.bin", 100000);
    fs::create_directory_symlink(Home() + "/outside", sRoot + "d/link");
    fs::create_symlink(Home() + "/outside/big.bin", sRoot + "d/big.lnk");

    for (int nThreads : {1, 4}) {
        MFolderEnum_Mgr mgr;
        std::shared_ptr<CFolderSizeMap> pMap = mgr.SetWorkingPath(Home() + "/sizes"); // '/' added
        ASSERT_EQ(pMap->Root(), sRoot);
        ASSERT_TRUE(mgr.Startup_Threads(nThreads));
        EXPECT_EQ(mgr.GetThreadCount(), nThreads);
        ASSERT_TRUE(WaitComplete(mgr));
        int nDone = 0;
        mgr.IsComplete_All(nDone);
        EXPECT_EQ(nDone, nThreads);
        EXPECT_TRUE(pMap->IsComplete());
        const struct
        {
            const char* pszSub;
            uint64_t nBytes;
        } arrCases[] = {{"", 1360}, {"a/", 1300}, {"a/b/", 1200}, {"a/b/c/", 1000}, {"d/", 50}, {"empty/", 0}};
        for (const auto& c : arrCases) {
            EXPECT_EQ(Bytes(*pMap, sRoot + c.pszSub), c.nBytes) << nThreads << " threads, " << c.pszSub;
        }
        EXPECT_DOUBLE_EQ(pMap->SafeGet_TotalKB(), 1360.0 / 1024);
        uint64_t n = 0;
        EXPECT_FALSE(pMap->SafeGetEx(sRoot + "d/link/", n));
        std::vector<std::string> arrChildren = pMap->SafeGetChildren(sRoot);
        std::sort(arrChildren.begin(), arrChildren.end());
        EXPECT_EQ(arrChildren, (std::vector<std::string>{"a", "d", "empty"}));
        EXPECT_FALSE(pMap->HasChildren(sRoot + "empty/"));
        EXPECT_GT(mgr.UsedBytes(), 0u);
    }
}

TEST(FolderSizeEngineTest, MapsAreKeptPerPathAndRunsCanBeCancelledAndRepeated)
{
    const std::string sRoot = Home() + "/many/";
    for (int i = 0; i < 300; ++i) {
        WriteBytes(sRoot + "f" + std::to_string(i % 30) + "/g" + std::to_string(i) + "/file", 3);
    }
    MFolderEnum_Mgr mgr;
    std::shared_ptr<CFolderSizeMap> pMap = mgr.SetWorkingPath(sRoot);
    ASSERT_TRUE(mgr.Startup_Threads(3));
    mgr.CancelAll_Thread();
    int nDone = 0;
    EXPECT_TRUE(mgr.IsComplete_All(nDone)); // every worker has ended
    // Another run measures everything.
    ASSERT_TRUE(mgr.Startup_Threads(3));
    ASSERT_TRUE(WaitComplete(mgr));
    EXPECT_TRUE(pMap->IsComplete());
    EXPECT_EQ(Bytes(*pMap, sRoot), 900u);
    EXPECT_EQ(pMap->FolderCount(), 1u + 30 + 300);
    // Another path gets its own map; coming back gives the measured one at once.
    std::shared_ptr<CFolderSizeMap> pOther = mgr.SetWorkingPath(Home() + "/elsewhere");
    EXPECT_NE(pOther, pMap);
    EXPECT_FALSE(pOther->IsComplete());
    EXPECT_EQ(mgr.SetWorkingPath(sRoot), pMap);
    EXPECT_TRUE(pMap->IsComplete());
}

TEST(FolderSizeEngineTest, UnreadableFolderCountsWhatCouldBeRead)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every folder";
    }
    const std::string sRoot = Home() + "/locked/";
    WriteBytes(sRoot + "open/a", 40);
    WriteBytes(sRoot + "shut/b", 60);
    fs::permissions(sRoot + "shut", fs::perms::none);
    MFolderEnum_Mgr mgr;
    std::shared_ptr<CFolderSizeMap> pMap = mgr.SetWorkingPath(sRoot);
    ASSERT_TRUE(mgr.Startup_Threads(2));
    ASSERT_TRUE(WaitComplete(mgr));
    fs::permissions(sRoot + "shut", fs::perms::owner_all);
    EXPECT_TRUE(pMap->IsComplete());
    EXPECT_EQ(Bytes(*pMap, sRoot), 40u);
    EXPECT_EQ(Bytes(*pMap, sRoot + "shut/"), 0u);
    EXPECT_EQ(pMap->Unreadable(), 1u);
}

TEST(FolderSizeEngineTest, ChartSlicesFoldSmallAndSurplusChildrenIntoOthers)
{
    const std::string sRoot = Home() + "/chart/";
    // big 150000, mid 1500, tiny 50 (below 1/1500 of the folder), none 0, and 300 own bytes.
    WriteBytes(sRoot + "big/a", 150000);
    WriteBytes(sRoot + "mid/a", 1500);
    WriteBytes(sRoot + "tiny/a", 50);
    fs::create_directories(sRoot + "none");
    WriteBytes(sRoot + "own", 300);
    MFolderEnum_Mgr mgr;
    std::shared_ptr<CFolderSizeMap> pMap = mgr.SetWorkingPath(sRoot);
    ASSERT_TRUE(mgr.Startup_Threads(2));
    ASSERT_TRUE(WaitComplete(mgr));
    const std::vector<CChartSlice> arrSlices = CFolderChart::BuildSlices(*pMap, sRoot, {"big", "mid", "tiny", "none"});
    ASSERT_EQ(arrSlices.size(), 3u);
    EXPECT_EQ(arrSlices[0].sPath, sRoot + "big/");
    EXPECT_EQ(arrSlices[0].sLabel, "big");
    EXPECT_EQ(arrSlices[0].nBytes, 150000u);
    EXPECT_EQ(arrSlices[1].sLabel, "mid");
    EXPECT_EQ(arrSlices[2].sLabel, CFolderChart::kOthers);
    EXPECT_EQ(arrSlices[2].nBytes, 50u + 300);
    // A folder without subfolders has no slices; a folder of one child with no own files has no "Others..".
    EXPECT_TRUE(CFolderChart::BuildSlices(*pMap, sRoot + "mid/", {}).empty());
    const std::vector<CChartSlice> arrOne = CFolderChart::BuildSlices(*pMap, sRoot, {"big"});
    ASSERT_EQ(arrOne.size(), 2u); // big, and the rest of the folder
    EXPECT_EQ(arrOne[1].nBytes, 1500u + 50 + 300);
}

TEST(FolderSizeEngineTest, OnlyTheFirst1001ChildrenGetSlices)
{
    const std::string sRoot = Home() + "/wide/";
    std::vector<std::string> arrNames;
    // 1200 folders of 100 bytes, then 800 of 1 byte: the first 1200 are big enough for a slice.
    for (int i = 0; i < 2000; ++i) {
        arrNames.push_back("d" + std::to_string(i));
        WriteBytes(sRoot + arrNames.back() + "/f", i < 1200 ? 100 : 1);
    }
    MFolderEnum_Mgr mgr;
    std::shared_ptr<CFolderSizeMap> pMap = mgr.SetWorkingPath(sRoot);
    ASSERT_TRUE(mgr.Startup_Threads(4));
    ASSERT_TRUE(WaitComplete(mgr));
    const std::vector<CChartSlice> arrSlices = CFolderChart::BuildSlices(*pMap, sRoot, arrNames);
    ASSERT_EQ(arrSlices.size(), 1002u);
    EXPECT_EQ(arrSlices[1000].sLabel, "d1000");
    EXPECT_EQ(arrSlices.back().sLabel, CFolderChart::kOthers);
    EXPECT_EQ(arrSlices.back().nBytes, 199u * 100 + 800);
}

TEST(FolderSizeEngineTest, SliceColoursSpreadByRankAndStayVisible)
{
    const struct
    {
        int i, n;
        uint32_t nArgb;
    } arrCases[] = {
        // k = 255: alpha (37 x 255) mod 255 = 0 is lifted to 128; blue 255 - 0.
        {0, 1, 0x800000FFu},
        // k = 85: alpha 85 x 37 mod 255 = 85 -> 128, red 0, green 170, blue 170.
        {0, 3, 0x8000AAAAu},
        // k = 170: alpha 170 x 37 mod 255 = 170, red 0, green 85, blue 85.
        {1, 3, 0xAA005555u},
        // More than 255 slices: k = 0 for all, one colour.
        {0, 300, 0x800000FFu},
        {299, 300, 0x800000FFu},
    };
    for (const auto& c : arrCases) {
        EXPECT_EQ(CFolderChart::SliceColor(c.i, c.n), c.nArgb) << c.i << " of " << c.n;
    }
}

} // namespace

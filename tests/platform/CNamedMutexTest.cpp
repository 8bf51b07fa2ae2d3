// Named mutexes: safe lock-file names, exclusion between holders (also inside one process), no
// inheritance by started programs, and release when the holding process is killed.
#include "platform/CNamedMutex.h"

#include "PlatformChild.h"
#include "platform/ZuPaths.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <set>

using zu::test::CChildren;
using zu::test::HomeFile;

TEST(CNamedMutex, NamesMapToSafeDistinctFiles)
{
    struct Case
    {
        std::string sName;
        std::string sFile; // expected file name, or "" to check only that it is safe
    };
    const Case arrCases[] = {
        {"AppExe__Zu-Finder 26.0", "AppExe__Zu-Finder%2026.0.lock"},
        {"AppExe__Zu-Finder 26.0__Install", "AppExe__Zu-Finder%2026.0__Install.lock"},
        {"AppExe__Zu-Finder 26.0-Indexing", "AppExe__Zu-Finder%2026.0-Indexing.lock"},
        {"AppExe__Zu-Finder_26.0", "AppExe__Zu-Finder_26.0.lock"}, // must not collide with the blank form
        {"..", "%2E..lock"},
        {".hidden", "%2Ehidden.lock"},
        {"a/b\\c", "a%2Fb%5Cc.lock"},
        {"", "%.lock"},
        {std::string(300, 'x'), ""},
        {std::string(299, 'x') + "y", ""}, // differs from the previous one only after the cut
    };
    std::set<std::string> setFiles;
    for (const Case& c : arrCases) {
        std::string sPath = CNamedMutex::LockPath(c.sName);
        ASSERT_EQ(sPath.rfind(zu::RuntimeFolder(), 0), 0u) << sPath;
        std::string sFile = sPath.substr(zu::RuntimeFolder().size());
        EXPECT_EQ(sFile.find('/'), std::string::npos) << sFile;
        EXPECT_LE(sFile.size(), 255u);
        if (!c.sFile.empty()) {
            EXPECT_EQ(sFile, c.sFile);
        }
        setFiles.insert(sFile);
    }
    EXPECT_EQ(setFiles.size(), std::size(arrCases));
}

TEST(CNamedMutex, HoldersExcludeEachOtherWithinOneProcess)
{
    const std::string sName = "AppExe__Zu-Finder 26.0-Indexing";
    CNamedMutex a(sName);
    CNamedMutex b(sName);
    EXPECT_FALSE(CNamedMutex::Exists(sName));
    ASSERT_TRUE(a.TryLock());
    EXPECT_TRUE(a.TryLock()); // already held by this object
    EXPECT_TRUE(CNamedMutex::Exists(sName));
    EXPECT_FALSE(CNamedMutex::Exists(sName + "__Install"));

    EXPECT_FALSE(b.TryLock());
    EXPECT_EQ(b.LastError(), 0); // busy, not an error
    EXPECT_FALSE(b.Lock(20));
    EXPECT_FALSE(b.IsHeld());

    a.Release();
    EXPECT_FALSE(CNamedMutex::Exists(sName));
    EXPECT_TRUE(b.Lock(1000));
    EXPECT_TRUE(CNamedMutex::Exists(sName));
}

TEST(CNamedMutex, ExistsDoesNotDisturbAHolder)
{
    CNamedMutex a("probe");
    ASSERT_TRUE(a.TryLock());
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(CNamedMutex::Exists("probe"));
    }
    a.Release();
    // A check between holders must not block the next TryLock.
    EXPECT_FALSE(CNamedMutex::Exists("probe"));
    CNamedMutex b("probe");
    EXPECT_TRUE(b.TryLock());
}

TEST(CNamedMutex, StartedProgramsDoNotInheritIt)
{
    CChildren children;
    CNamedMutex mutex("inherit");
    ASSERT_TRUE(mutex.TryLock());
    CSpawn& child = children.Start("Idle");
    ASSERT_TRUE(child.IsRunning());
    mutex.Release();
    EXPECT_FALSE(CNamedMutex::Exists("inherit")); // the child, still running, holds no copy of the lock
    EXPECT_TRUE(child.IsRunning());
}

TEST(CNamedMutex, OneOfTwoProcessesWinsAndKillingItFreesTheMutex)
{
    const std::string sName = "AppExe__Zu-Finder 26.0";
    CChildren children;
    CSpawn* arrChild[2];
    std::string arrOut[2];
    for (int i = 0; i < 2; ++i) {
        arrOut[i] = HomeFile("mutex-" + std::to_string(i) + ".txt");
        arrChild[i] = &children.Start("HoldMutex", {{"ZU_CHILD_NAME", sName}, {"ZU_CHILD_OUT", arrOut[i]}});
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(zu::test::WaitForFile(arrOut[i], *arrChild[i])) << "child " << i << " gave no answer";
    }
    std::string arrResult[2] = {zu::test::ReadFile(arrOut[0]), zu::test::ReadFile(arrOut[1])};
    ASSERT_TRUE((arrResult[0] == "won" && arrResult[1] == "lost") || (arrResult[0] == "lost" && arrResult[1] == "won"))
        << arrResult[0] << " / " << arrResult[1];
    int nWinner = arrResult[0] == "won" ? 0 : 1;
    int nExit = -1;
    ASSERT_TRUE(arrChild[1 - nWinner]->Wait(20000, &nExit));
    EXPECT_EQ(nExit, 3);

    CNamedMutex mine(sName);
    EXPECT_TRUE(CNamedMutex::Exists(sName));
    EXPECT_FALSE(mine.TryLock());

    ASSERT_TRUE(arrChild[nWinner]->Kill(SIGKILL));
    EXPECT_TRUE(mine.Lock(10000)); // the kernel lets go of a dead holder's lock
    ASSERT_TRUE(arrChild[nWinner]->Wait(10000, &nExit));
    EXPECT_EQ(nExit, 128 + SIGKILL);
}

// The folder pass of the size and type walks: every entry once with its own status, links not
// followed, a stop honoured, and a folder that cannot be opened told apart from an empty one.
#include "platform/ZuDirEntries.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Home()
{
    return std::string(std::getenv("ZUFINDER_HOME")) + "/";
}

TEST(ZuDirEntries, ListsEachEntryOnceWithItsOwnStatus)
{
    const std::string sDir = Home() + "walk/";
    ASSERT_TRUE(zu::test::WriteFile(sDir + "a.txt", "12345"));
    ASSERT_TRUE(zu::test::WriteFile(sDir + "sub/b.txt", "x"));
    ASSERT_EQ(::symlink((sDir + "sub").c_str(), (sDir + "to-sub").c_str()), 0);
    ASSERT_EQ(::symlink((sDir + "gone").c_str(), (sDir + "dangling").c_str()), 0);

    std::map<std::string, mode_t> mapKinds;
    off_t nSize = -1;
    ASSERT_TRUE(zu::ForEachDirEntry(sDir, [&](const char* pszName, const struct stat& st) {
        EXPECT_TRUE(mapKinds.emplace(pszName, st.st_mode & S_IFMT).second) << pszName;
        if (std::string(pszName) == "a.txt") {
            nSize = st.st_size;
        }
        return true;
    }));
    const std::map<std::string, mode_t> mapExpected = {
        {"a.txt", S_IFREG}, {"sub", S_IFDIR}, {"to-sub", S_IFLNK}, {"dangling", S_IFLNK}};
    EXPECT_EQ(mapKinds, mapExpected); // no "." or "..", the links as links
    EXPECT_EQ(nSize, 5);
}

TEST(ZuDirEntries, StopsWhenAskedAndTellsAnUnreadableFolder)
{
    const std::string sDir = Home() + "stop/";
    for (const char* pszName : {"1", "2", "3"}) {
        ASSERT_TRUE(zu::test::WriteFile(sDir + pszName, ""));
    }
    int nCalls = 0;
    EXPECT_TRUE(zu::ForEachDirEntry(sDir, [&](const char*, const struct stat&) { return ++nCalls < 2; }));
    EXPECT_EQ(nCalls, 2);

    ASSERT_EQ(::mkdir((Home() + "empty").c_str(), 0700), 0);
    nCalls = 0;
    EXPECT_TRUE(zu::ForEachDirEntry(Home() + "empty", [&](const char*, const struct stat&) { return ++nCalls > 0; }));
    EXPECT_EQ(nCalls, 0);
    EXPECT_FALSE(
        zu::ForEachDirEntry(Home() + "missing", [&](const char*, const struct stat&) { return ++nCalls > 0; }));
    EXPECT_EQ(nCalls, 0);
}

} // namespace

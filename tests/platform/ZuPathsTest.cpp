// The program's folders follow ZUFINDER_HOME, so that tests never touch the user's own files.
#include "platform/ZuPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

TEST(ZuPaths, FoldersLiveUnderZufinderHome)
{
    std::string sHome = zu::WithSlash(std::getenv("ZUFINDER_HOME"));
    EXPECT_EQ(zu::DataFolder(), sHome + "data/");
    EXPECT_EQ(zu::LogsFolder(), sHome + "data/Logs/");
    EXPECT_EQ(zu::ConfigFolder(), sHome + "config/");
    EXPECT_EQ(zu::RuntimeFolder(), sHome + "run/");

    struct stat st {};
    ASSERT_EQ(stat(zu::RuntimeFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(zu::LogsFolder().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(ZuPaths, WithSlash)
{
    EXPECT_EQ(zu::WithSlash(""), "");
    EXPECT_EQ(zu::WithSlash("/"), "/");
    EXPECT_EQ(zu::WithSlash("/a"), "/a/");
    EXPECT_EQ(zu::WithSlash("/a//"), "/a/");
}

TEST(ZuPaths, ExecutableIsThisTestBinary)
{
    EXPECT_NE(zu::ExecutablePath().find("platform_tests"), std::string::npos);
    EXPECT_EQ(zu::ExecutableFolder().back(), '/');
}

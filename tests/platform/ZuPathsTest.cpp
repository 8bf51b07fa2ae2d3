// The program's folders follow ZUFINDER_HOME, so that tests never touch the user's own files.
#include "platform/ZuPaths.h"
#include "platform/ZuRuntimeFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

// Checks where the program's folders lie, who may enter them and how a run-time folder is judged.
// The tests share one home folder on disk, so each sets up the state it needs before it asks for a
// path. Folder getters are called first and the file system is read afterwards, because the
// expected modes must hold once a getter has returned. The refusal test swaps the run-time folder
// for unsuitable things and finally removes it, so that the last check starts from nothing.
TEST(ZuPaths, FoldersLiveUnderZufinderHome)
{
    std::string sHome = zu::WithSlash(std::getenv("ZUFINDER_HOME"));
    EXPECT_EQ(zu::DataFolder(), sHome + "data/");
    EXPECT_EQ(zu::LogsFolder(), sHome + "data/Logs/");
    EXPECT_EQ(zu::ConfigFolder(), sHome + "config/");
    EXPECT_EQ(zu::RuntimeFolder(), sHome + "run/");

    struct stat st
    {
    };
    ASSERT_EQ(stat(zu::RuntimeFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(zu::LogsFolder().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    for (const std::string& sFolder : {zu::DataFolder(), zu::LogsFolder(), zu::ConfigFolder()}) {
        ASSERT_EQ(stat(sFolder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << sFolder;
    }
    std::string sProblem;
    EXPECT_TRUE(zu::CheckRuntimeFolder(sProblem)) << sProblem;
}

TEST(ZuPaths, FoldersAnOlderBuildLeftOpenAreClosedToOtherUsers)
{
    std::string sHome = zu::WithSlash(std::getenv("ZUFINDER_HOME"));
    for (const char* pszLeaf : {"data", "data/Logs", "config", "run"}) {
        std::filesystem::create_directories(sHome + pszLeaf);
        // The mode is set explicitly because create_directories obeys the umask and leaves an
        // existing folder's mode alone. From 0755 the getters called below must bring it to 0700.
        ASSERT_EQ(chmod((sHome + pszLeaf).c_str(), 0755), 0);
    }
    for (const std::string& sFolder : {zu::DataFolder(), zu::LogsFolder(), zu::ConfigFolder(), zu::RuntimeFolder()}) {
        struct stat st
        {
        };
        ASSERT_EQ(stat(sFolder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << sFolder;
    }
}

TEST(ZuPaths, ARunTimeFolderThatIsNotTheUsersOwnIsRefused)
{
    namespace fs = std::filesystem;
    const std::string sRun = zu::WithSlash(std::getenv("ZUFINDER_HOME")) + "run";
    const std::string sElsewhere = zu::WithSlash(std::getenv("ZUFINDER_HOME")) + "elsewhere";
    struct Case
    {
        const char* pszName;
        // A plain function pointer takes only lambdas without captures, so both paths are passed
        // as arguments.
        void (*fnMake)(const std::string& sRun, const std::string& sElsewhere);
        const char* pszProblem;
    };
    const Case cases[] = {
        {"a link to another folder",
         [](const std::string& r, const std::string& e) {
             fs::create_directories(e);
             fs::create_directory_symlink(e, r);
         },
         "symbolic link"},
        {"a plain file", [](const std::string& r, const std::string&) { std::ofstream(r) << "x"; }, "not a folder"},
        {"another user's folder",
         [](const std::string& r, const std::string&) {
             fs::create_directories(r);
             (void)!chown(r.c_str(), 54321, 54321);
         },
         "another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // On a symbolic link remove_all deletes the link and not its target, so the target needs
        // its own removal. Leftovers of the previous case would make creating the link fail.
        fs::remove_all(sRun);
        fs::remove_all(sElsewhere);
        c.fnMake(sRun, sElsewhere);
        struct stat st
        {
        };
        // Without privilege the chown has no effect and the folder still belongs to this user, so
        // the check would have no reason to refuse it.
        if (std::string(c.pszProblem) == "another user" && (lstat(sRun.c_str(), &st) != 0 || st.st_uid == geteuid())) {
            continue; // only a privileged test run can give a folder away
        }
        std::string sProblem;
        EXPECT_FALSE(zu::CheckRuntimeFolder(sProblem));
        EXPECT_NE(sProblem.find(c.pszProblem), std::string::npos) << sProblem;
        // Only the link case creates this folder. With a umask of 022 it starts as 0755 and must
        // not have become 0700.
        if (fs::is_directory(sElsewhere)) {
            ASSERT_EQ(stat(sElsewhere.c_str(), &st), 0);
            EXPECT_NE(st.st_mode & 0777, 0700u) << "the link's target was changed"; // chmod never follows it
        }
    }
    fs::remove_all(sRun);
    std::string sProblem;
    EXPECT_TRUE(zu::CheckRuntimeFolder(sProblem)) << sProblem; // made again, as it should be
}

// An empty path stays empty, since a slash added to it would name the root folder. Several
// trailing slashes shrink to one.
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

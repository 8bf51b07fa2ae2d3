// Moving files to the Trash on a temporary XDG_DATA_HOME: the file and its info file, names that are
// taken already, and failures that leave no half entry behind.
#include "platform/CRecycleFile.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// XDG_DATA_HOME inside the test's temporary home for the life of the object.
class ScopedDataHome
{
public:
    explicit ScopedDataHome(const std::string& s)
    {
        const char* p = std::getenv("XDG_DATA_HOME");
        m_bHad = p != nullptr;
        m_sOld = p ? p : "";
        ::setenv("XDG_DATA_HOME", s.c_str(), 1);
    }
    ~ScopedDataHome()
    {
        if (m_bHad) {
            ::setenv("XDG_DATA_HOME", m_sOld.c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }

private:
    std::string m_sOld;
    bool m_bHad = false;
};

} // namespace

TEST(RecycleFile, MovesFilesWithTheirInfoAndKeepsNamesApart)
{
    zu::test::TempHome home;
    ScopedDataHome data(home.Sub("data"));
    const std::string sTrash = CRecycleFile::HomeTrash();
    EXPECT_EQ(sTrash, home.Sub("data") + "/Trash/");
    // Two files of the same name from two folders, one with a blank and a percent sign in its path.
    const std::string sA = home.Sub("docs/report 100%.txt");
    const std::string sB = home.Sub("other/report 100%.txt");
    ASSERT_TRUE(zu::test::WriteFile(sA, "first\n"));
    ASSERT_TRUE(zu::test::WriteFile(sB, "second\n"));
    CRecycleFile rf;
    EXPECT_EQ(rf.Recycle2({sA, sB}), 0) << rf.m_sError;
    EXPECT_EQ(rf.m_arrMoved.size(), 2u);
    EXPECT_FALSE(fs::exists(sA));
    EXPECT_FALSE(fs::exists(sB));
    EXPECT_EQ(zu::test::ReadFile(sTrash + "files/report 100%.txt"), "first\n");
    EXPECT_EQ(zu::test::ReadFile(sTrash + "files/report 100%.2.txt"), "second\n");
    const std::string sInfo = zu::test::ReadFile(sTrash + "info/report 100%.2.txt.trashinfo");
    EXPECT_EQ(sInfo.rfind("[Trash Info]\nPath=", 0), 0u) << sInfo;
    EXPECT_NE(sInfo.find("/other/report%20100%25.txt\n"), std::string::npos) << sInfo;
    EXPECT_NE(sInfo.find("\nDeletionDate="), std::string::npos);
    struct stat st
    {
    };
    ASSERT_EQ(::stat((sTrash + "files").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(RecycleFile, AFailureLeavesNoInfoBehind)
{
    zu::test::TempHome home;
    ScopedDataHome data(home.Sub("data"));
    const std::string sTrash = CRecycleFile::HomeTrash();
    const std::string sKeep = home.Sub("docs/keep.txt");
    ASSERT_TRUE(zu::test::WriteFile(sKeep, "x"));
    CRecycleFile rf;
    // A missing file and a good one: the good one goes, the count says one failed.
    EXPECT_EQ(rf.Recycle2({home.Sub("docs/gone.txt"), sKeep}), 1);
    ASSERT_EQ(rf.m_arrFailed.size(), 1u);
    EXPECT_NE(rf.m_sError.find("gone.txt"), std::string::npos);
    EXPECT_TRUE(fs::exists(sTrash + "files/keep.txt"));
    EXPECT_FALSE(fs::exists(sTrash + "info/gone.txt.trashinfo"));
    // A file name whose Trash slot is taken by a stray file without info gets the next name.
    ASSERT_TRUE(zu::test::WriteFile(sTrash + "files/stray.txt", "old"));
    const std::string sStray = home.Sub("docs/stray.txt");
    ASSERT_TRUE(zu::test::WriteFile(sStray, "new"));
    EXPECT_TRUE(rf.Recycle(sStray)) << rf.m_sError;
    EXPECT_EQ(zu::test::ReadFile(sTrash + "files/stray.txt"), "old");
    EXPECT_EQ(zu::test::ReadFile(sTrash + "files/stray.2.txt"), "new");
    EXPECT_FALSE(fs::exists(sTrash + "info/stray.txt.trashinfo"));
    EXPECT_TRUE(fs::exists(sTrash + "info/stray.2.txt.trashinfo"));
}

// The path models of the Paths page: reading the path export files (commas in paths, blank and bad lines),
// writing only the difference, the wizard's replacement of the table by an earlier installation's file,
// and the one-folder re-index shortcut.
#include "config/CConfigPathsModel.h"
#include "config/CMap_Path.h"
#include "config/ConfigTestDb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include <string>
#include <vector>

namespace {

using zu::test::Rows;

struct LineCase
{
    const char* pszLine;
    bool bRead;
    const char* pszPath;
    bool bInclude;
};

TEST(PathModelTest, PathLinesSplitAtTheLastComma)
{
    const LineCase arrCases[] = {
        {"/data/a,b/,1", true, "/data/a,b/", true}, // a comma in the path stays in it
        {"/data/x/,0", true, "/data/x/", false},
        {"/data/x/,1\r", true, "/data/x/", true}, // CR LF line end
        {"/data/x/", true, "/data/x/", false},    // no flag: omitted
        {"/data/x/,x", true, "/data/x/", false},  // no digits: 0
        {"/data/x/,12", true, "/data/x/", true},  // any nonzero number includes
        {"", false, "", false},                   // blank lines are no paths
        {"   \t", false, "", false},
        {",1", false, "", false}, // a flag without a path
    };
    for (const LineCase& c : arrCases) {
        std::string sPath;
        bool bInclude = !c.bInclude;
        EXPECT_EQ(CMap_Path::ParsePathLine(c.pszLine, sPath, bInclude), c.bRead) << c.pszLine;
        if (c.bRead) {
            EXPECT_EQ(sPath, c.pszPath) << c.pszLine;
            EXPECT_EQ(bInclude, c.bInclude) << c.pszLine;
        }
    }
}

class PathDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zu::test::OpenConfigDb(m_db));
        m_db.Exec_NoRowCt("DELETE FROM SettingPath; DELETE FROM SettingPathOmit");
        m_db.Exec_NoRowCt("INSERT INTO SettingPath(IdxPath,IncludeFiles) VALUES('/home/ann/','1'),"
                          "('/home/ann/a,b/',1),('/home/ann/tmp/',0)");
        m_db.Exec_NoRowCt("INSERT INTO SettingPathOmit(IdxPath) VALUES('node_modules'),('.git')");
    }
    std::vector<std::string> Paths()
    {
        return Rows(m_db, "SELECT IdxPath,IncludeFiles FROM SettingPath ORDER BY IdxPath");
    }
    std::vector<std::string> Omits() { return Rows(m_db, "SELECT IdxPath FROM SettingPathOmit ORDER BY IdxPath"); }
    // Counts the statements that reach the table while fn runs.
    int CountWrites(const std::function<void()>& fn)
    {
        const int nBefore = sqlite3_total_changes(m_db.GetHandle());
        fn();
        return sqlite3_total_changes(m_db.GetHandle()) - nBefore;
    }
    MLiteDb m_db;
};

TEST_F(PathDbTest, WizardReadsAnEarlierInstallationsFileWithCommasBlankAndBadLines)
{
    zu::test::WriteFile(m_db.ExpFile_BuildPath("SettingPath2.cus"),
                        "/home/ann/a,b/,0\r\n\r\n/srv/new,dir/,1\r\n,1\r\n   \r\n/home/ann/,1\r\n");
    zu::test::WriteFile(m_db.ExpFile_BuildPath("SettingOmit2.cus"), "\nnode_modules\n\n__pycache__\n");
    CConfigPathsModel model(&m_db);
    model.m_bWizardMode = true;
    ASSERT_TRUE(model.Load());
    EXPECT_FALSE(model.m_bPathFileEmpty);

    std::string sErrors;
    ASSERT_TRUE(m_db.BeginTrans());
    EXPECT_TRUE(model.Save(sErrors));
    ASSERT_TRUE(m_db.CommitTrans());
    EXPECT_EQ(sErrors, "");
    // The row with the comma is the stored row, switched, not a cut "/home/ann/a" beside it; the row that the
    // file lacks is gone; the bad and blank lines added nothing.
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/home/ann/|1", "/home/ann/a,b/|0", "/srv/new,dir/|1"}));
    EXPECT_EQ(Omits(), (std::vector<std::string>{"__pycache__", "node_modules"}));
}

TEST_F(PathDbTest, AFileOfBlankLinesKeepsTheTable)
{
    zu::test::WriteFile(m_db.ExpFile_BuildPath("SettingPath2.cus"), "\r\n  \r\n\n");
    CConfigPathsModel model(&m_db);
    model.m_bWizardMode = true;
    ASSERT_TRUE(model.Load());
    EXPECT_TRUE(model.m_bPathFileEmpty);
    std::string sErrors;
    EXPECT_FALSE(model.Save(sErrors));
    EXPECT_EQ(Paths().size(), 3u);
}

TEST_F(PathDbTest, OnlyTheDifferenceIsWritten)
{
    CConfigPathsModel model(&m_db);
    ASSERT_TRUE(model.Load());
    CMap_Path& paths = model.m_mapPaths;
    // Removed and added again (same state): revived, nothing to write.
    ASSERT_TRUE(paths.Remove("/home/ann/"));
    std::string s = "/home/ann/";
    ASSERT_NE(paths.Add(s, true, false), nullptr);
    // Switched twice: nothing.
    ASSERT_TRUE(model.SetInclude("/home/ann/tmp/", true));
    ASSERT_TRUE(model.SetInclude("/home/ann/tmp/", false));
    // Added and removed before OK: nothing.
    model.AddFolder("/opt/x", true);
    ASSERT_TRUE(model.RemovePath("/opt/x/"));
    EXPECT_FALSE(paths.HasChanges());
    std::string sErrors;
    EXPECT_EQ(CountWrites([&] { EXPECT_FALSE(model.Save(sErrors)); }), 0);

    // One switch and one quoted path: one UPDATE and one INSERT.
    ASSERT_TRUE(model.SetInclude("/home/ann/a,b/", false));
    model.AddFolder("/home/ann/it's/", true);
    EXPECT_EQ(CountWrites([&] { EXPECT_TRUE(model.Save(sErrors)); }), 2);
    EXPECT_EQ(sErrors, "");
    EXPECT_EQ(Paths(),
              (std::vector<std::string>{"/home/ann/|1", "/home/ann/a,b/|0", "/home/ann/it's/|1", "/home/ann/tmp/|0"}));
}

TEST_F(PathDbTest, AddingAListedFolderSetsItsOwnRowToTheRequestedAction)
{
    CConfigPathsModel model(&m_db);
    ASSERT_TRUE(model.Load());
    std::string sListed;
    EXPECT_EQ(model.AddFolder("/home/ann/tmp", true, &sListed), CConfigPathsModel::EAdd::Existing);
    EXPECT_EQ(sListed, "/home/ann/tmp/");
    EXPECT_TRUE(model.m_mapPaths.Find("/home/ann/tmp/")->m_bInclude);
    // The other rows keep their actions.
    EXPECT_TRUE(model.m_mapPaths.Find("/home/ann/")->m_bInclude);
    EXPECT_TRUE(model.m_mapPaths.Find("/home/ann/a,b/")->m_bInclude);
    // Folders that differ only in letter case are two folders.
    EXPECT_EQ(model.AddFolder("/home/ann/TMP", false), CConfigPathsModel::EAdd::Added);
}

TEST_F(PathDbTest, NoiseFolderListedTwiceIsReportedOnce)
{
    CConfigPathsModel model(&m_db);
    std::vector<std::string> arrMessages;
    model.m_mapOmits.m_fnMessage = [&](const std::string& s) { arrMessages.push_back(s); };
    ASSERT_TRUE(model.Load());
    EXPECT_FALSE(model.AddNoiseFolder(".git"));
    EXPECT_TRUE(model.AddNoiseFolder("build"));
    ASSERT_EQ(arrMessages.size(), 1u);
    EXPECT_EQ(arrMessages[0], "Your requested Folder has already been added: .git");
}

TEST_F(PathDbTest, ReindexShortcutOnlyForOneAddedIncludeFolderAndNothingElse)
{
    struct Case
    {
        const char* pszName;
        std::function<void(CConfigPathsModel&)> fnEdit;
        const char* pszExpected;
    };
    const std::vector<Case> arrCases = {
        {"nothing", [](CConfigPathsModel&) {}, ""},
        {"one include folder", [](CConfigPathsModel& m) { m.AddFolder("/srv/a", true); }, "/srv/a/"},
        {"two folders",
         [](CConfigPathsModel& m) {
             m.AddFolder("/srv/a", true);
             m.AddFolder("/srv/b", true);
         },
         "!"},
        {"an omit folder", [](CConfigPathsModel& m) { m.AddFolder("/srv/a", false); }, "!"},
        {"added and a path removed",
         [](CConfigPathsModel& m) {
             m.AddFolder("/srv/a", true);
             m.RemovePath("/home/ann/tmp/");
         },
         "!"},
        {"added and a path switched",
         [](CConfigPathsModel& m) {
             m.AddFolder("/srv/a", true);
             m.SetInclude("/home/ann/tmp/", true);
         },
         "!"},
        {"added and a noise folder",
         [](CConfigPathsModel& m) {
             m.AddFolder("/srv/a", true);
             m.AddNoiseFolder("build");
         },
         "!"},
        {"added and a noise folder removed",
         [](CConfigPathsModel& m) {
             m.AddFolder("/srv/a", true);
             m.RemoveNoiseFolder(".git");
         },
         "!"},
        {"added then removed",
         [](CConfigPathsModel& m) {
             m.AddFolder("/srv/a", true);
             m.RemovePath("/srv/a/");
         },
         ""},
    };
    for (const Case& c : arrCases) {
        CConfigPathsModel model(&m_db);
        ASSERT_TRUE(model.Load());
        c.fnEdit(model);
        EXPECT_EQ(model.ReindexPath(), c.pszExpected) << c.pszName;
    }
}

TEST_F(PathDbTest, ExportFilesFollowTheTablesAfterTheCommit)
{
    CConfigPathsModel model(&m_db);
    ASSERT_TRUE(model.Load());
    EXPECT_TRUE(model.m_bPathFileEmpty); // no file yet
    std::string sErrors;
    // Nothing changed and the file was empty: it stays empty.
    model.Save(sErrors);
    ASSERT_TRUE(model.ExportFiles(sErrors));
    EXPECT_EQ(zu::test::ReadFile(m_db.ExpFile_BuildPath("SettingPath2.cus")), "");
    // A change exports the table.
    model.AddFolder("/srv/a,1", true);
    model.Save(sErrors);
    ASSERT_TRUE(model.ExportFiles(sErrors));
    EXPECT_EQ(zu::test::ReadFile(m_db.ExpFile_BuildPath("SettingPath2.cus")),
              "/home/ann/,1\r\n/home/ann/a,b/,1\r\n/home/ann/tmp/,0\r\n/srv/a,1/,1\r\n");
    // The noise folders did not change and their file was empty: it stays empty.
    EXPECT_EQ(zu::test::ReadFile(m_db.ExpFile_BuildPath("SettingOmit2.cus")), "");
    // And it reads back as it was written, the comma path included.
    CMap_Path reread;
    reread.m_pDb = &m_db;
    ASSERT_TRUE(reread.LoadCusFile(m_db.ExpFile_BuildPath("SettingPath2.cus")));
    std::vector<std::string> arr;
    for (const CMap_Path::Item* p : reread.LiveItems()) {
        arr.push_back(p->m_strPath + (p->m_bInclude ? "+" : "-"));
    }
    EXPECT_EQ(arr, (std::vector<std::string>{"/home/ann/+", "/home/ann/a,b/+", "/home/ann/tmp/-", "/srv/a,1/+"}));
}

} // namespace

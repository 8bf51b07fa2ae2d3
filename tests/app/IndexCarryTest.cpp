// CIndexCarry: the settings rows of a replaced index reach the new one in place of its defaults, group by
// group; a group the old index cannot give (a column an older index lacks) leaves the defaults; a file
// that is no database gives nothing and leaves no carry file.
#include "DbTestSupport.h"

#include "base/db/CIndexCarry.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using zu::test::OpenTestDb;
using zu::test::QueryInt;
using zu::test::QueryRows;
using zu::test::TestDataFolder;

TEST(IndexCarryTest, TheOldSettingsReplaceTheDefaultsGroupByGroup)
{
    const std::string sOld = TestDataFolder() + "old.db";
    std::vector<std::string> arrPaths;
    std::vector<std::string> arrOmits;
    std::vector<std::string> arrDomains;
    {
        // The old index: a new database (its Extension rows lack the text-index columns of later
        // versions) with the user's choices.
        auto pDb = OpenTestDb();
        ASSERT_TRUE(pDb);
        ASSERT_TRUE(pDb->Exec_NoRowCt("DELETE FROM SettingPath; DELETE FROM SettingPathOmit;"
                                      "INSERT INTO SettingPath(IdxPath,IncludeFiles) VALUES('/home/ann/Docs/',1),"
                                      "('/home/ann/Docs/tmp/',0),('/srv/it''s/',1);"
                                      "INSERT INTO SettingPathOmit(IdxPath) VALUES('Temp'),('/home/ann/.cache/');"
                                      "INSERT INTO Extension(ExtText) VALUES('.zzq');"
                                      "INSERT INTO DomainGroup(DgID,Grp,Inc) VALUES(77,'Mine',1);"
                                      "INSERT INTO DomainExt(DgID,ExtID) SELECT 77,ExtID FROM Extension "
                                      "WHERE ExtText='.zzq';"
                                      "UPDATE DomainGroup SET Inc=0 WHERE DgID<>77;"
                                      "UPDATE SysSetting SET Value=777 WHERE SettingID=3;"));
        arrPaths = QueryRows(*pDb, "SELECT IdxPath,IncludeFiles FROM SettingPath ORDER BY IdxPath");
        arrOmits = QueryRows(*pDb, "SELECT IdxPath FROM SettingPathOmit ORDER BY IdxPath");
        arrDomains = QueryRows(*pDb, "SELECT G.DgID,G.Grp,G.Inc,E.ExtText FROM DomainGroup G LEFT JOIN DomainExt D "
                                     "ON D.DgID=G.DgID LEFT JOIN Extension E ON E.ExtID=D.ExtID ORDER BY 1,4");
        pDb->Close(nullptr, true);
        fs::rename(TestDataFolder() + "ZuSl.db", sOld);
    }
    const CIndexCarry::Result saved = CIndexCarry::Save(sOld, TestDataFolder());
    ASSERT_TRUE(saved.status.Ok()) << saved.Summary();
    EXPECT_EQ(saved.arrCarried,
              (std::vector<std::string>{"index paths", "omitted paths", "domains", "default size limit"}));
    ASSERT_EQ(saved.arrSkipped.size(), 1u);
    EXPECT_EQ(saved.arrSkipped[0].rfind("extension choices (", 0), 0u) << saved.arrSkipped[0];
    ASSERT_TRUE(fs::exists(CIndexCarry::FilePath(TestDataFolder())));

    // The new index, with its defaults; the carry replaces them and the file goes.
    auto pDb = OpenTestDb();
    ASSERT_TRUE(pDb);
    ASSERT_TRUE(pDb->Exec_NoRowCt("INSERT INTO SettingPath(IdxPath,IncludeFiles) VALUES('/home/default/',1)"));
    const CIndexCarry::Result applied = CIndexCarry::ApplyPending(*pDb);
    ASSERT_TRUE(applied.status.Ok()) << applied.Summary();
    EXPECT_EQ(applied.arrCarried, saved.arrCarried);
    EXPECT_FALSE(fs::exists(CIndexCarry::FilePath(TestDataFolder())));
    EXPECT_EQ(QueryRows(*pDb, "SELECT IdxPath,IncludeFiles FROM SettingPath ORDER BY IdxPath"), arrPaths);
    EXPECT_EQ(QueryRows(*pDb, "SELECT IdxPath FROM SettingPathOmit ORDER BY IdxPath"), arrOmits);
    EXPECT_EQ(QueryRows(*pDb, "SELECT G.DgID,G.Grp,G.Inc,E.ExtText FROM DomainGroup G LEFT JOIN DomainExt D "
                              "ON D.DgID=G.DgID LEFT JOIN Extension E ON E.ExtID=D.ExtID ORDER BY 1,4"),
              arrDomains);
    EXPECT_EQ(QueryInt(*pDb, "SELECT Value FROM SysSetting WHERE SettingID=3"), 777);
    // Nothing left to carry: the next install keeps its defaults.
    const CIndexCarry::Result again = CIndexCarry::ApplyPending(*pDb);
    EXPECT_TRUE(again.status.IsNotFound()); // no carry file: nothing done, and no error
    EXPECT_TRUE(again.status.sMessage.empty());
}

TEST(IndexCarryTest, AFileThatIsNoDatabaseGivesNothing)
{
    const std::string sOld = TestDataFolder() + "old.db";
    ASSERT_TRUE(zu::test::WriteFile(sOld, std::string(8192, 'x')));
    const CIndexCarry::Result saved = CIndexCarry::Save(sOld, TestDataFolder());
    EXPECT_TRUE(saved.status.IsCorrupt());
    EXPECT_NE(saved.status.sMessage.find("does not read"), std::string::npos) << saved.status.sMessage;
    EXPECT_FALSE(fs::exists(CIndexCarry::FilePath(TestDataFolder())));
    EXPECT_EQ(zu::test::ReadFile(sOld), std::string(8192, 'x'));
}

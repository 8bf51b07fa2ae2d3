// The options dialog's save as one transaction, through the models of its pages: everything is written
// or, when one statement fails, nothing is, and the failure's text comes back.
#include "app/CAppSettings.h"
#include "config/CConfigDomainsModel.h"
#include "config/CConfigFtiModel.h"
#include "config/CConfigPathsModel.h"
#include "config/CConfigSave.h"
#include "config/ConfigTestDb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

using zu::test::Rows;

class SaveTransactionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zu::test::OpenConfigDb(m_db));
        m_settings.m_pDb = &m_db;
        m_db.Exec_NoRowCt("DELETE FROM SettingPath; DELETE FROM SettingPathOmit");
        m_db.Exec_NoRowCt("INSERT INTO SettingPath(IdxPath,IncludeFiles) VALUES('/home/ann/',1)");
    }
    // The rows that the three pages write, as one text.
    std::string State()
    {
        std::string s;
        for (const char* pszSql :
             {"SELECT IdxPath,IncludeFiles FROM SettingPath ORDER BY IdxPath",
              "SELECT IdxPath FROM SettingPathOmit ORDER BY IdxPath", "SELECT Grp FROM DomainGroup ORDER BY Grp",
              "SELECT G.Grp,E.ExtText FROM DomainExt D JOIN DomainGroup G ON G.DgID=D.DgID JOIN "
              "Extension E ON E.ExtID=D.ExtID ORDER BY 1,2",
              "SELECT ExtText,IsFtsExt,FtsAppID,IsCustomized FROM Extension ORDER BY ExtText"}) {
            for (const std::string& sRow : Rows(m_db, pszSql)) {
                s += sRow + "\n";
            }
            s += "--\n";
        }
        return s;
    }
    // One visit: a path added, a noise folder added, a domain with .xyz, .txt out of the text index.
    void Edit(CConfigPathsModel& paths, CConfigDomainsModel& domains, CConfigFtiModel& fti)
    {
        ASSERT_TRUE(paths.Load());
        ASSERT_TRUE(domains.Load());
        ASSERT_TRUE(fti.Load());
        paths.AddFolder("/srv/data", true);
        paths.AddNoiseFolder("build");
        ASSERT_TRUE(domains.AddDomain("Mine"));
        const std::vector<int> arrIds = domains.ExtIdsFor({".xyz"});
        ASSERT_EQ(arrIds.size(), 1u);
        ASSERT_TRUE(domains.SetDomainExts("Mine", {arrIds[0]}));
        fti.ToggleGroup(5, false); // "&Text": .txt
        fti.ToggleGroup(1, true);  // "Adobe PD&F"
    }
    CConfigSave::Result Save(CConfigPathsModel& paths, CConfigDomainsModel& domains, CConfigFtiModel& fti)
    {
        return CConfigSave::Run(m_db, {[&](std::string& e) { domains.Save(e); }, [&](std::string& e) { paths.Save(e); },
                                       [&](std::string& e) { fti.Save(e); }});
    }
    MLiteDb m_db;
    CAppSettings m_settings;
};

TEST_F(SaveTransactionTest, EveryPageIsWrittenInOneCommit)
{
    // .xyz gets its Extension row when it is added to the domain, before the save (as the edit dialog
    // does); the state to compare starts after that.
    CConfigPathsModel paths(&m_db);
    CConfigDomainsModel domains(&m_db, &m_settings);
    CConfigFtiModel fti(&m_db, &m_settings);
    Edit(paths, domains, fti);
    const std::string sBefore = State();
    const int nCommitsBefore = sqlite3_total_changes(m_db.GetHandle());
    const CConfigSave::Result res = Save(paths, domains, fti);
    ASSERT_TRUE(res.status.Ok()) << res.status.sMessage;
    EXPECT_GT(sqlite3_total_changes(m_db.GetHandle()), nCommitsBefore);
    const std::string sAfter = State();
    EXPECT_NE(sAfter.find("/srv/data/|1\n"), std::string::npos);
    EXPECT_NE(sAfter.find("build\n"), std::string::npos);
    EXPECT_NE(sAfter.find("Mine|.xyz\n"), std::string::npos);
    EXPECT_NE(sAfter.find(".txt|0|"), std::string::npos);
    EXPECT_NE(sAfter.find(".pdf|1|1000|1\n"), std::string::npos);
    EXPECT_NE(sBefore, sAfter);
    EXPECT_TRUE(fti.m_bChanged);
}

TEST_F(SaveTransactionTest, OneFailingStatementRollsBackEveryPage)
{
    CConfigPathsModel paths(&m_db);
    CConfigDomainsModel domains(&m_db, &m_settings);
    CConfigFtiModel fti(&m_db, &m_settings);
    Edit(paths, domains, fti);
    const std::string sBefore = State();
    // The noise folder's insert fails; the domains were written before it, the files page after it.
    ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE TEMP TRIGGER FailOmit BEFORE INSERT ON SettingPathOmit "
                                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    const CConfigSave::Result res = Save(paths, domains, fti);
    EXPECT_FALSE(res.status.Ok());
    EXPECT_NE(res.status.sMessage.find("disk full"), std::string::npos) << res.status.sMessage;
    EXPECT_NE(res.status.sMessage.find("build"), std::string::npos) << res.status.sMessage;
    EXPECT_FALSE(m_db.IsInTrans());
    EXPECT_EQ(State(), sBefore);

    // The dialog stays open; once the fault is gone the same edits save completely.
    domains.OnRolledBack();
    ASSERT_TRUE(m_db.Exec_NoRowCt("DROP TRIGGER FailOmit"));
    const CConfigSave::Result res2 = Save(paths, domains, fti);
    ASSERT_TRUE(res2.status.Ok()) << res2.status.sMessage;
    const std::string sAfter = State();
    EXPECT_NE(sAfter.find("build\n"), std::string::npos);
    EXPECT_NE(sAfter.find("Mine|.xyz\n"), std::string::npos) << sAfter;
    EXPECT_NE(sAfter.find("/srv/data/|1\n"), std::string::npos);
}

TEST_F(SaveTransactionTest, ALockedDatabaseSavesNothingAndSaysSo)
{
    MLiteDb other;
    ASSERT_TRUE(other.PreOpen(m_db.GetDataFolder(), false, "test") && other.Open(false));
    ASSERT_TRUE(other.BeginTrans());
    m_db.SetBusyTimeout(50);
    bool bRan = false;
    const CConfigSave::Result res = CConfigSave::Run(m_db, {[&](std::string&) { bRan = true; }});
    EXPECT_FALSE(res.status.Ok());
    EXPECT_FALSE(bRan);
    EXPECT_NE(res.status.sMessage.find("busy"), std::string::npos) << res.status.sMessage;
    other.RollbackTrans();
}

TEST_F(SaveTransactionTest, APageThatNeverLoadedWritesNothing)
{
    CConfigFtiModel fti(&m_db, &m_settings);
    CConfigDomainsModel domains(&m_db, &m_settings);
    const std::string sBefore = State();
    const CConfigSave::Result res = CConfigSave::Run(m_db, {[&](std::string& e) { EXPECT_FALSE(fti.Save(e)); },
                                                            [&](std::string& e) { EXPECT_FALSE(domains.Save(e)); }});
    EXPECT_TRUE(res.status.Ok());
    EXPECT_EQ(State(), sBefore);
    EXPECT_FALSE(fti.m_bChanged);
    std::string sErrors;
    EXPECT_TRUE(fti.ExportFile(sErrors));
    EXPECT_TRUE(m_db.ExpFile_IsEmpty("SettingExt.cus"));
}

} // namespace

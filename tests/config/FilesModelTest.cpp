// The Files page's working sets: groups, the PDF indexer, extensions added by text, defaults, and what a
// save writes (and exports after the commit).
#include "app/CAppSettings.h"
#include "config/CConfigDomainsModel.h"
#include "config/CConfigFtiModel.h"
#include "config/ConfigTestDb.h"

#include <gtest/gtest.h>

namespace {

using zu::test::Rows;

// Runs the Files page's models against a real index and checks the rows and files they leave. Each
// test gets a fresh database and settings from SetUp, loads a model, edits it in memory and saves
// it inside a transaction; the export file is written after the commit. The helpers read the table
// directly rather than through the model, so a change that stayed in memory shows up as a failure.
class FilesModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zu::test::OpenConfigDb(m_db));
        m_settings.m_pDb = &m_db;
        m_settings.m_Sys.nDefaultTextMaxKb = 8192;
        // A known start: only .doc of the Word group is text-indexed, PDF is not.
        m_db.Exec_NoRowCt("UPDATE Extension SET IsFtsExt=0, IsCustomized=0");
        // The rows must exist before the updates below, which would otherwise match nothing. OR
        // IGNORE passes over those the new index already has.
        m_db.Exec_NoRowCt("INSERT OR IGNORE INTO Extension(ExtText) VALUES('.doc'),('.pdf'),('.docx'),('.dot')");
        m_db.Exec_NoRowCt("UPDATE Extension SET IsFtsExt=1 WHERE ExtText='.doc'");
        m_db.Exec_NoRowCt("UPDATE Extension SET FtsAppID=0, FtsMaxSizeKb=0 WHERE ExtText='.pdf'");
    }
    // Gives the row as "indexed|indexer|size|customized", for example "1|1000|0|1", or an empty
    // string when the extension has no row.
    std::string Ext(const char* pszExt)
    {
        const auto arr = Rows(m_db, std::string("SELECT IsFtsExt,FtsAppID,FtsMaxSizeKb,IsCustomized FROM Extension "
                                                "WHERE ExtText='") +
                                        pszExt + "'");
        return arr.empty() ? "" : arr[0];
    }
    // Returns what Save reported, so a caller can check that something was written. The checks are
    // EXPECT because gtest's ASSERT macros need a function that returns void.
    bool SaveAndCommit(CConfigFtiModel& fti)
    {
        std::string sErrors;
        EXPECT_TRUE(m_db.BeginTrans());
        const bool b = fti.Save(sErrors);
        EXPECT_TRUE(m_db.CommitTrans());
        EXPECT_TRUE(fti.ExportFile(sErrors));
        EXPECT_EQ(sErrors, "");
        return b;
    }
    MLiteDb m_db;
    CAppSettings m_settings;
};

TEST_F(FilesModelTest, GroupsShowTickedWithOneExtensionAndToggleAsAWhole)
{
    CConfigFtiModel fti(&m_db, &m_settings);
    ASSERT_TRUE(fti.Load());
    const std::size_t nWord = 3;
    EXPECT_TRUE(fti.IsGroupOn(nWord)); // only .doc
    // One of the group's three extensions is on: 1 / 3 gives 33%.
    EXPECT_NE(fti.GroupTip(nWord).find("[33%]"), std::string::npos) << fti.GroupTip(nWord);
    EXPECT_NE(fti.GroupTip(nWord).find("This [1] extension is included:\r\n  .doc"), std::string::npos);
    fti.ToggleGroup(nWord, false);
    EXPECT_FALSE(fti.IsGroupOn(nWord));
    // Ticking again turns on the whole group, not just the .doc that was on before, hence 100%.
    fti.ToggleGroup(nWord, true);
    EXPECT_NE(fti.GroupTip(nWord).find("[100%]"), std::string::npos);
}

TEST_F(FilesModelTest, TickingPdfIndexesItWithThePdfIndexerAndExportsIt)
{
    CConfigFtiModel fti(&m_db, &m_settings);
    ASSERT_TRUE(fti.Load());
    fti.ToggleGroup(1, true);
    EXPECT_TRUE(SaveAndCommit(fti));
    // SetUp had cleared the indexer to 0, so the 1000 comes from the tick. The export line has the
    // same flag, indexer and size, followed by the extension.
    EXPECT_EQ(Ext(".pdf"), "1|1000|0|1");
    EXPECT_NE(zu::test::ReadFile(m_db.ExpFile_BuildPath("SettingExt.cus")).find("1,1000,0,.pdf\r\n"),
              std::string::npos);
}

TEST_F(FilesModelTest, ExtensionsAddedByTextAreLowerCasedAndCreated)
{
    CConfigFtiModel fti(&m_db, &m_settings);
    ASSERT_TRUE(fti.Load());
    // Semicolons, commas and spaces all separate, and a missing dot is added. Only .doc comes
    // back, the one extension here that SetUp left indexed.
    EXPECT_EQ(fti.AddExtensions("zzq; .TXT,csv  .Doc", 100, 4096), ".doc");
    // New rows exist at once with indexer and size; existing ones get the size recorded.
    EXPECT_EQ(Ext(".zzq"), "0|100|4096|0");
    EXPECT_EQ(fti.m_mapMaxSize.at(".doc"), 4096);
    // The index flag and the customized mark wait for the save: .zzq had 0 for both before it,
    // while .csv and .doc have 1 for both after it.
    EXPECT_TRUE(SaveAndCommit(fti));
    EXPECT_EQ(Ext(".csv"), "1|100|4096|1");
    EXPECT_EQ(Ext(".doc"), "1|100|4096|1");
}

TEST_F(FilesModelTest, SizeTexts)
{
    CConfigFtiModel fti(&m_db, &m_settings);
    ASSERT_TRUE(fti.Load());
    // 0 stands for the default, which SetUp put at 8192; a size of its own is marked as custom.
    EXPECT_EQ(fti.SizeText(0), "8192 KB");
    EXPECT_EQ(fti.SizeText(-1), "N/A");
    EXPECT_EQ(fti.SizeText(300), "300 KB (Custom)");
}

TEST_F(FilesModelTest, OneDriveFlags)
{
    for (bool bOn : {true, false}) {
        // The setting starts as the opposite of the wanted value, so both passes make a real
        // change.
        m_settings.m_bIndexDownloadOneDrive = !bOn;
        CConfigFtiModel fti(&m_db, &m_settings);
        ASSERT_TRUE(fti.Load());
        fti.m_bDownloadOneDrive = bOn;
        SaveAndCommit(fti);
        EXPECT_TRUE(fti.m_bOneDriveChanged);
        EXPECT_EQ(fti.m_bOneDriveEnabled, bOn);
        fti.ApplySettings();
        EXPECT_EQ(m_settings.m_bIndexDownloadOneDrive, bOn);
    }
}

TEST_F(FilesModelTest, DomainsAddedAndCancelledOrDeletedLeaveTheRightRows)
{
    CAppSettings& s = m_settings;
    {
        CConfigDomainsModel domains(&m_db, &s);
        ASSERT_TRUE(domains.Load());
        EXPECT_FALSE(domains.AddDomain("")); // no name
        ASSERT_TRUE(domains.AddDomain("Mine"));
        EXPECT_FALSE(domains.AddDomain("mine"));   // a domain of that name exists
        ASSERT_TRUE(domains.RemoveDomain("Mine")); // the edit was cancelled: no trace
        EXPECT_FALSE(domains.HasChanges());
    }
    // A second model loads from the tables again, so the removal starts from stored domains and
    // not from the cancelled edit.
    CConfigDomainsModel domains(&m_db, &s);
    ASSERT_TRUE(domains.Load());
    const std::vector<std::string> arrNames = domains.Names();
    ASSERT_FALSE(arrNames.empty());
    const std::string sVictim = arrNames.front();
    ASSERT_TRUE(domains.RemoveDomain(sVictim));
    std::string sErrors;
    ASSERT_TRUE(m_db.BeginTrans());
    EXPECT_TRUE(domains.Save(sErrors));
    ASSERT_TRUE(m_db.CommitTrans());
    EXPECT_EQ(sErrors, "");
    // A failed query would return one bracketed error row, so an empty result means the query ran
    // and the domain's row is gone.
    EXPECT_TRUE(Rows(m_db, "SELECT DgID FROM DomainGroup WHERE Grp='" + sVictim + "'").empty());
}

} // namespace

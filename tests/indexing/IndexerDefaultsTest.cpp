// The defaults of a fresh index and the writers of paths and domains: CMapStrToItem's change state,
// SetDefaultPaths / SaveDefaultPaths, SaveDomains, the companion data folders and the drive kinds.
#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/index/CPathMgr.h"
#include "indexing/CIndexDefaults.h"
#include "indexing/CMapStrToItem.h"
#include "platform/ZuContextServer.h"
#include "platform/ZuPaths.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Runs the default index settings against a newly created index database, with the home and data
// folders redirected below a temporary home so that the expected paths are known. Most tests fill
// a CMapStrToItem, let CIndexDefaults rebuild it or save it, and count the resulting rows by SQL.
// The map carries the state between those steps: an item's id says whether a row exists for it (-1
// for none), and its deleted mark tells a save which rows to remove. The environment variables
// belong to the whole process, so they must be redirected before the defaults are computed and put
// back after each test.
class IndexerDefaultsTest : public ::testing::Test
{
protected:
    // A companion executable in the companion folder, as an installation that ships it has.
    void InstallCompanion()
    {
        const std::string sDir = std::string(getenv("ZUFINDER_HOME")) + "/app/ZuContext/";
        ASSERT_TRUE(zu::test::WriteFile(sDir + zu::kContextServerExeName, "#!/bin/sh\n"));
        // WriteFile gets only a path and a text, so the execute bits are added afterwards.
        chmod((sDir + zu::kContextServerExeName).c_str(), 0755);
        zu::SetContextServerDirForTest(sDir);
    }
    void SetUp() override
    {
        // The trailing slash matters: folder keys in the map end with one, and the tests append
        // relative paths directly to this string.
        m_sHome = std::string(getenv("ZUFINDER_HOME")) + "/home/";
        fs::create_directories(m_sHome);
        // Both values are copied into strings before the setenv calls, because the pointer that
        // getenv returns may not outlive a change of the variable.
        m_sOldHome = getenv("HOME") != nullptr ? getenv("HOME") : "";
        m_sOldData = getenv("XDG_DATA_HOME") != nullptr ? getenv("XDG_DATA_HOME") : "";
        setenv("HOME", m_sHome.c_str(), 1);
        // Redirecting HOME alone would not do: by the XDG convention a set XDG_DATA_HOME takes
        // precedence over the .local/share folder of the home.
        setenv("XDG_DATA_HOME", (m_sHome + ".local/share").c_str(), 1);
        CIndexSchema::Register();
        ASSERT_TRUE(zu::test::OpenNewIndex(m_db));
    }
    void TearDown() override
    {
        zu::SetContextServerDirForTest("");
        setenv("HOME", m_sOldHome.c_str(), 1);
        // SetUp stores an unset variable as an empty string, so empty leads back to unset here.
        // The XDG convention treats the two alike.
        if (m_sOldData.empty()) {
            unsetenv("XDG_DATA_HOME");
        } else {
            setenv("XDG_DATA_HOME", m_sOldData.c_str(), 1);
        }
    }
    int64_t Count(const std::string& sSql)
    {
        // Starting at -1 keeps a query that delivers no value from passing for a count of 0. The
        // helper also reads single column values such as IncludeFiles.
        int64_t n = -1;
        m_db.QueryOneInt64(sSql, n);
        return n;
    }

    std::string m_sHome;
    std::string m_sOldHome;
    std::string m_sOldData;
    MLiteDb m_db;
};

TEST_F(IndexerDefaultsTest, MapItemsKeepTheirChangeState)
{
    // The third argument of AddItem is the stored id, and a removal depends on it: the item with
    // id 7 has to stay, marked, so that a save can delete its row, while the item with -1 has no
    // row and can go at once.
    CMapStrToItem map;
    EXPECT_TRUE(map.AddItem("/a/", true, 7, ""));
    EXPECT_TRUE(map.AddItem("/b/", true, -1, ""));
    EXPECT_FALSE(map.AddItem("/a/", false, 7, "")); // a live item of that key: nothing changes
    EXPECT_TRUE(map.RemoveItem("/a/"));             // stored: marked deleted
    EXPECT_TRUE(map.RemoveItem("/b/"));             // never stored: forgotten
    EXPECT_FALSE(map.RemoveItem("/c/"));
    // The item left is /a/: one marked deleted still counts among Items().
    EXPECT_EQ(map.Items().size(), 1u);
    std::map<int, int> mapDeleted;
    map.GetDeletedIds(mapDeleted);
    EXPECT_EQ(mapDeleted, (std::map<int, int>{{7, 1}}));
    // The call passes -1, yet the item keeps id 7, since its row still exists and a new id would
    // lead to a second one. It counts as modified although its include value is true as before.
    EXPECT_TRUE(map.AddItem("/a/", true, -1, "")); // revived with its old id
    EXPECT_EQ(map.Find("/a/")->nId, 7);
    EXPECT_TRUE(map.Find("/a/")->bModified);
    EXPECT_FALSE(map.Find("/a/")->bDeleted);

    CMapStrToItem other;
    other.AddItem("/a/", true, 7, "");
    EXPECT_FALSE(map.IsEqual(other)); // the modified flag differs
    other.Find("/a/")->bModified = true;
    EXPECT_TRUE(map.IsEqual(other));
    // Without exact keys a removal lower-cases the key first.
    CMapStrToItem dom;
    dom.AddItem("music", true, 3, "1,2");
    EXPECT_TRUE(dom.RemoveItem("Music"));
    // Now "Music" is looked up as written, and the only key is "music".
    dom.m_bExactKeys = true;
    EXPECT_FALSE(dom.RemoveItem("Music"));
}

TEST_F(IndexerDefaultsTest, TheDefaultsIndexTheHomeFolderAndSaveOnce)
{
    InstallCompanion();
    CMapStrToItem map;
    map.AddItem("/stored/", true, 5, "");
    map.AddItem("/unsaved/", true, -1, "");
    ASSERT_TRUE(CIndexDefaults::SetDefaultPaths(map));
    // The map's former content goes by the same rule as in RemoveItem: the item with id 5 is
    // marked for the save, the one with -1 is dropped.
    EXPECT_TRUE(map.Find("/stored/")->bDeleted);
    EXPECT_EQ(map.Find("/unsaved/"), nullptr);
    ASSERT_NE(map.Find(m_sHome), nullptr);
    EXPECT_TRUE(map.Find(m_sHome)->bInclude);
    ASSERT_NE(map.Find("/proc/"), nullptr); // it exists here
    EXPECT_FALSE(map.Find("/proc/")->bInclude);
    // The noise folders are kept apart from the path items, keyed by name with a number each.
    // Equal sizes also show that no two of them share a key.
    EXPECT_EQ(map.m_mapSide.size(), CIndexDefaults::NoiseFolders().size());
    EXPECT_EQ(map.m_mapSide.at("$Recycle.bin"), -16);
    EXPECT_EQ(map.m_mapSide.at(".cache"), -33);
    EXPECT_NE(map.Find(m_sHome + ".local/share/Velbrosoft/ZuContext/memory/"), nullptr);

    // The row behind the item with id 5 is inserted by hand, so that the save has something to
    // delete.
    m_db.Exec_NoRowCt("INSERT INTO SettingPath(IdxPathID,IdxPath,IncludeFiles) VALUES(5,'/stored/',1)");
    CIndexDefaults::SaveDefaultPaths(m_db, map);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SettingPath WHERE IdxPathID=5"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SettingPathOmit"),
              static_cast<int64_t>(CIndexDefaults::NoiseFolders().size()));
    // Which default paths arise can depend on the folders of the machine, so the count after the
    // first save is the reference for the second.
    const int64_t nPaths = Count("SELECT COUNT(*) FROM SettingPath");
    EXPECT_EQ(Count("SELECT IncludeFiles FROM SettingPath WHERE IdxPath='" + m_sHome + "'"), 1);
    EXPECT_EQ(Count("SELECT IncludeFiles FROM SettingPath WHERE IdxPath='/proc/'"), 0);
    CIndexDefaults::SaveDefaultPaths(m_db, map); // a second save adds nothing
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SettingPath"), nPaths);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SettingPathOmit"),
              static_cast<int64_t>(CIndexDefaults::NoiseFolders().size()));
}

// What a first index of a Linux home leaves out, through the path rules that the saved defaults load:
// the caches, trash folders, version-control stores and package caches, at any depth, while the user's
// own folders of similar names are indexed.
TEST_F(IndexerDefaultsTest, TheDefaultNoiseFoldersKeepTheCachesOfAHomeOutOfTheIndex)
{
    CMapStrToItem map;
    // The home is passed in here, so the expected paths are fixed and do not depend on the
    // redirected HOME.
    ASSERT_TRUE(CIndexDefaults::SetDefaultPaths(map, "/home/ann/"));
    CIndexDefaults::SaveDefaultPaths(m_db, map);
    // A second index path outside the home. Without it the .Trash-1000 case would be left out
    // merely for lying below no index path, and would say nothing about the noise rule.
    ASSERT_TRUE(m_db.Add_SettingPath("/media/ann/usb/", true));
    CPathMgr rules;
    // The rules are read from the database, so this has to follow both writes above.
    ASSERT_TRUE(rules.Reload(&m_db));
    struct Case
    {
        const char* pszPath;
        bool bIndexed;
    };
    // Several excluded paths have a close neighbour that stays indexed, so a rule that matches too
    // much fails just like one that matches too little. None of these files is created: the
    // decision rests on the path text.
    const Case arrCases[] = {
        {"/home/ann/Documents/letter.odt", true},
        {"/home/ann/.cache/thumbnails/x.png", false},
        {"/home/ann/.local/share/Trash/files/old.txt", false},
        {"/home/ann/.local/share/recently-used.xbel", true},
        {"/home/ann/src/app/.git/objects/ab/cdef", false},
        {"/home/ann/src/app/.gitignore", true}, // a file, and no ".git" folder
        {"/home/ann/src/app/.github/workflows/ci.yml", true},
        {"/home/ann/src/web/node_modules/left-pad/index.js", false},
        {"/home/ann/src/py/pkg/__pycache__/m.cpython-311.pyc", false},
        {"/home/ann/src/py/.venv/lib/site.py", false},
        {"/home/ann/.cargo/registry/src/x/lib.rs", false},
        {"/home/ann/.cargo/config.toml", true}, // only the registry of .cargo
        {"/home/ann/.mozilla/firefox/ab12.default/cache2/entries/1", false},
        {"/home/ann/.mozilla/firefox/ab12.default/bookmarks.html", true},
        {"/home/ann/snap/firefox/common/.cache/x", false},
        {"/media/ann/usb/.Trash-1000/files/a.txt", false},
        {"/home/ann/Projects/git/notes.txt", true}, // "git" is no ".git"
    };
    for (const Case& c : arrCases) {
        EXPECT_EQ(rules.DetermineOp(c.pszPath) == CPathMgr::kOpIndexed, c.bIndexed) << c.pszPath;
    }
}

TEST_F(IndexerDefaultsTest, DomainsAreSavedWithTheirExtensions)
{
    CMapStrToItem map;
    // Needed for the removal of "Old" below: without exact keys it would look for "old" and miss
    // the item.
    map.m_bExactKeys = true;
    // The name holds both kinds of quotes, so it reaches the table intact only if the save handles
    // them. Of the id list, " 3" counts despite its space and "x" is dropped, which leaves the
    // three rows expected below.
    map.AddItem("Ann's \"Docs\"", true, -1, "1,2, 3,x");
    ASSERT_TRUE(m_db.Exec_NoRowCt("INSERT INTO DomainGroup(DgID,Grp,Inc) VALUES(90,'Old',1)"));
    ASSERT_TRUE(m_db.Exec_NoRowCt("INSERT INTO DomainExt(DgID,ExtID) VALUES(90,1)"));
    map.AddItem("Old", true, 90, "");
    map.RemoveItem("Old");
    EXPECT_TRUE(CIndexDefaults::SaveDomains(m_db, map));
    // The save writes the id of the new row back into the map item.
    const int nId = map.Find("Ann's \"Docs\"")->nId;
    ASSERT_GT(nId, 0);
    int nFound = -1;
    m_db.QueryOneInt_s("SELECT DgID FROM DomainGroup WHERE Grp=?1", "Ann's \"Docs\"", nFound);
    EXPECT_EQ(nFound, nId);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DomainExt WHERE DgID=" + std::to_string(nId)), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DomainGroup WHERE DgID=90"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DomainExt WHERE DgID=90"), 0);
}

TEST_F(IndexerDefaultsTest, AFailedDomainSaveLeavesTheRowsAsTheyWere)
{
    ASSERT_TRUE(m_db.Exec_NoRowCt("INSERT INTO DomainGroup(DgID,Grp,Inc) VALUES(90,'Kept',1)"));
    ASSERT_TRUE(m_db.Exec_NoRowCt("INSERT INTO DomainExt(DgID,ExtID) VALUES(90,1),(90,2)"));
    // Totals are taken from the tables, so whatever a new index already holds does not disturb the
    // comparison.
    const int64_t nGroups = Count("SELECT COUNT(*) FROM DomainGroup");
    const int64_t nExts = Count("SELECT COUNT(*) FROM DomainExt");
    // The write of extension 7 fails, after the old rows were deleted and a new group was added.
    ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE TEMP TRIGGER FailOnSeven BEFORE INSERT ON DomainExt WHEN NEW.ExtID=7 "
                                  "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
    CMapStrToItem map;
    map.m_bExactKeys = true;
    map.AddItem("Kept", true, 90, "1,2");
    // Extension 5 comes before the failing 7, so the fault strikes with part of the group's list
    // already handled.
    map.AddItem("New", true, -1, "5,7");
    // RAISE(ABORT) undoes only the failing statement and leaves the transaction open. The earlier
    // deletions and inserts are taken back only because SaveDomains rolls back as a whole.
    EXPECT_FALSE(CIndexDefaults::SaveDomains(m_db, map));
    EXPECT_FALSE(m_db.IsInTrans());
    // An id kept from the undone insert would make the next save take the group for a stored one.
    EXPECT_EQ(map.Find("New")->nId, -1); // still to be stored
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DomainGroup"), nGroups);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DomainGroup WHERE Grp='New'"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DomainExt"), nExts);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DomainExt WHERE DgID=90"), 2);
    // Without the fault the same map is saved.
    ASSERT_TRUE(m_db.Exec_NoRowCt("DROP TRIGGER FailOnSeven"));
    EXPECT_TRUE(CIndexDefaults::SaveDomains(m_db, map));
    EXPECT_GT(map.Find("New")->nId, 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DomainExt WHERE ExtID=7"), 1);
}

TEST_F(IndexerDefaultsTest, WithoutACompanionItsFoldersAreNoDefaults)
{
    // Points at a folder that is never created, so a companion installed on the test machine
    // cannot influence the result.
    zu::SetContextServerDirForTest(std::string(getenv("ZUFINDER_HOME")) + "/nowhere/");
    CMapStrToItem map;
    ASSERT_TRUE(CIndexDefaults::SetDefaultPaths(map));
    EXPECT_NE(map.Find(m_sHome), nullptr);
    for (const auto& [sName, p] : map.Items()) {
        EXPECT_EQ(sName.find("ZuContext"), std::string::npos) << sName;
    }
    const std::string sCus = m_db.ExpFile_BuildPath("SettingPath2.cus");
    ASSERT_TRUE(zu::test::WriteFile(sCus, "/data/,1\r\n"));
    // Starts as true, so the false expected below must come from the call. The return value
    // reports success, and having nothing to add is a success.
    bool bChanged = true;
    ASSERT_TRUE(CIndexDefaults::AddContextServerDataPaths(m_db, &bChanged));
    EXPECT_FALSE(bChanged);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SettingPath WHERE IdxPath LIKE '%ZuContext%'"), 0);
    EXPECT_EQ(zu::test::ReadFile(sCus), "/data/,1\r\n");
}

TEST_F(IndexerDefaultsTest, CompanionFoldersAreAddedOnce)
{
    InstallCompanion();
    const std::string sCus = m_db.ExpFile_BuildPath("SettingPath2.cus");
    const std::string sMemory = m_sHome + ".local/share/Velbrosoft/ZuContext/memory/";
    const std::string sOld = m_sHome + ".local/share/Velbrosoft/Zu-Finder9.50/ZuContext/";
    // Three cases in one file: an unrelated line that is no concern of the call, an outdated
    // companion folder that has to go, and the memory folder in other letter case and without its
    // final slash.
    ASSERT_TRUE(zu::test::WriteFile(sCus, "/data/,1\r\n" + sOld + ",1\r\n" + m_sHome +
                                              ".LOCAL/share/Velbrosoft/ZuContext/MEMORY,1\r\n"));
    m_db.Add_SettingPath(sOld, true);
    bool bChanged = false;
    ASSERT_TRUE(CIndexDefaults::AddContextServerDataPaths(m_db, &bChanged));
    EXPECT_TRUE(bChanged);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SettingPath WHERE IdxPath='" + sOld + "'"), 0);
    // The table and the file are judged separately: the memory folder gets its row here although
    // the file already lists it.
    EXPECT_EQ(Count("SELECT IncludeFiles FROM SettingPath WHERE IdxPath='" + sMemory + "'"), 1);
    const std::string sText = zu::test::ReadFile(sCus);
    EXPECT_EQ(sText.find(sOld), std::string::npos);
    EXPECT_EQ(sText.find(sMemory), std::string::npos); // the line in other letter case counts as present
    // A companion folder that the file did not list is appended in the file's own format, with the
    // CRLF line end.
    EXPECT_NE(sText.find("weeklyDigest/,1\r\n"), std::string::npos);
    // bChanged is still true from the first call, so a second call with nothing to do has to reset
    // it.
    ASSERT_TRUE(CIndexDefaults::AddContextServerDataPaths(m_db, &bChanged));
    EXPECT_FALSE(bChanged);
    EXPECT_EQ(zu::test::ReadFile(sCus), sText);
}

TEST_F(IndexerDefaultsTest, DriveKinds)
{
    std::string sType;
    std::string sBus;
    int nType = -1;
    // The kind of disk differs between machines, so the checks stay loose: /proc/ must not pass
    // for removable, and the root must get some kind and a text for it.
    CIndexDefaults::GetDriveTypeText("/proc/", sType, nType, sBus);
    EXPECT_NE(sType, "Removable");
    CIndexDefaults::GetDriveTypeText("/", sType, nType, sBus);
    EXPECT_GE(nType, 0);
    EXPECT_FALSE(sType.empty());
}

} // namespace

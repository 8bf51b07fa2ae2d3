// The settings object against the registry store: defaults and clamps from an empty or a filled key, the
// save that writes only what changed, the single-value writers and re-readers, and the folders.
#include "app/CAppSettings.h"

#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/index/CPathMgr.h"
#include "base/util/CBrowseRequest.h"

#include "platform/CRegStore.h"
#include "platform/ZuPaths.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

// The tests plant values and read results through this store directly, so they see what a settings
// object really wrote and not only what its members hold.
std::shared_ptr<CRegStore> Store()
{
    return CRegStore::Default();
}

// Tells a missing value from one that is stored with its default, which a loaded settings object
// cannot show. Any type of value counts.
bool HasValue(const char* pszName)
{
    CRegStore::Value value;
    return Store()->GetValue(kAppSettingsKey, pszName, value);
}

// n starts from a number that no test expects, so a read that leaves it alone fails the comparison
// and is not taken for a stored 0.
uint32_t StoredDword(const char* pszName)
{
    uint32_t n = 0xDEADBEEF;
    Store()->GetDword(kAppSettingsKey, pszName, n);
    return n;
}

// Needs a key without values at the start. Load fills the members with defaults but writes only a
// few texts to the store; Save then adds two numbers. The order of the checks matters, as those
// after Load must see the store before Save has touched it.
TEST(SettingsTest, EmptyKeyGivesDefaultsAndWritesTheFolders)
{
    CAppSettings s;
    EXPECT_FALSE(s.m_bReindexModFirst); // false until loaded
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.m_nSliderPos, 330);
    EXPECT_EQ(s.m_nResultsViewerSplit, 0);
    EXPECT_EQ(s.m_nSrchPgDomSel, -1);
    EXPECT_EQ(s.m_nWordWrap, 1);
    EXPECT_EQ(s.m_nOpacity, 100);
    EXPECT_TRUE(s.m_bAutoWords);
    EXPECT_TRUE(s.m_bReindexModFirst);
    EXPECT_EQ(s.m_nFontSize, 13);
    // The two larger sizes follow from the font size: 13 * 2 = 26 and 13 * 8 = 104.
    EXPECT_EQ(s.m_nFontSize2x, 26);
    EXPECT_EQ(s.m_nFontSize8x, 104);
    EXPECT_EQ(s.m_nAutoWordsNum, 20);
    EXPECT_EQ(s.m_nAutoSearchNum, 150);
    EXPECT_EQ(s.m_nSearchEngine, 1);
    EXPECT_EQ(s.m_nAutoSpeed, 2);
    EXPECT_EQ(s.m_nMode, 3);
    EXPECT_EQ(s.m_nOptMaxRows2, 5000);
    EXPECT_TRUE(s.m_bDarkTheme);
    EXPECT_FALSE(s.m_bIntegratedTest);
    EXPECT_EQ(s.m_nFVInitMaxFileSize, 33554432);
    EXPECT_TRUE(s.m_bFVShowSearch);
    EXPECT_TRUE(s.m_bExpAutoExpand);
    EXPECT_TRUE(s.m_bExpUseCombo);
    EXPECT_TRUE(s.m_bFVShowViewerSel);
    EXPECT_FALSE(s.m_bAutoUpdate);

    // The last-check time, the application folder and the data folder are written at once.
    std::string sText;
    ASSERT_TRUE(Store()->GetString(kAppSettingsKey, "AutoUpdate_LastCheck", sText));
    EXPECT_EQ(sText, s.m_sAutoUpdate_LastCheck);
    EXPECT_EQ(s.m_nUpdateCheckDays, -1);
    ASSERT_TRUE(Store()->GetString(kAppSettingsKey, "AppPath", sText));
    EXPECT_EQ(sText, zu::ExecutableFolder());
    ASSERT_TRUE(Store()->GetString(kAppSettingsKey, "DBPath", sText));
    EXPECT_EQ(sText, zu::DataFolder());
    EXPECT_EQ(s.m_sDBPath, zu::DataFolder());
    EXPECT_EQ(s.m_sDataPath, zu::DataFolder());
    EXPECT_EQ(s.m_sLogsPath, zu::DataFolder() + "Logs/");
    EXPECT_EQ(s.m_sAppPath, zu::ExecutableFolder());
    // An ordinary default stays in memory only. If Load wrote it, a missing value could no longer
    // be told from one that was chosen.
    EXPECT_FALSE(HasValue("SliderPos"));

    // Nothing changed, yet Save writes the two values that the key lacks, and only those.
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(StoredDword("IntegratedTest"), 0u);
    EXPECT_EQ(StoredDword("DarkTheme"), 1u);
    EXPECT_FALSE(HasValue("SliderPos"));
    EXPECT_FALSE(HasValue("FontSize"));
}

// Each case stores one number, loads a fresh object and compares one member. Values out of range
// move to the nearest limit, while some settings, such as SrchPgDomSel with -7, are taken as they
// are.
TEST(SettingsTest, StoredValuesAreClampedAtLoad)
{
    struct Case
    {
        const char* pszName;
        int nStored;
        // A getter instead of a member pointer, so that bool members can be compared as 1 or 0 and
        // several cases can read different members for the same stored value.
        std::function<int(const CAppSettings&)> fnGet;
        int nLoaded;
    };
    // The font size is clamped before its multiples are derived: 40 becomes 18, so the other two
    // are 36 and 144, not 80 and 320. Mode is no plain range: 1 and 2 both load as 3, but 0 stays
    // 0.
    const Case arrCases[] = {
        {"SliderPos", 100, [](const CAppSettings& s) { return s.m_nSliderPos; }, 302},
        {"SliderPos", 500, [](const CAppSettings& s) { return s.m_nSliderPos; }, 500},
        {"ResultsViewerSplit", -5, [](const CAppSettings& s) { return s.m_nResultsViewerSplit; }, 0},
        {"FontSize", 40, [](const CAppSettings& s) { return s.m_nFontSize; }, 18},
        {"FontSize", 40, [](const CAppSettings& s) { return s.m_nFontSize2x; }, 36},
        {"FontSize", 40, [](const CAppSettings& s) { return s.m_nFontSize8x; }, 144},
        {"FontSize", 3, [](const CAppSettings& s) { return s.m_nFontSize; }, 7},
        {"AutoWordsNum", 2, [](const CAppSettings& s) { return s.m_nAutoWordsNum; }, 4},
        {"AutoWordsNum", 99, [](const CAppSettings& s) { return s.m_nAutoWordsNum; }, 40},
        {"AutoSearchNum", 1000, [](const CAppSettings& s) { return s.m_nAutoSearchNum; }, 300},
        {"AutoSearchNum", 10, [](const CAppSettings& s) { return s.m_nAutoSearchNum; }, 50},
        {"AutoSpeed", -1, [](const CAppSettings& s) { return s.m_nAutoSpeed; }, 0},
        {"AutoSpeed", 9, [](const CAppSettings& s) { return s.m_nAutoSpeed; }, 4},
        {"OptMaxRows2", 50, [](const CAppSettings& s) { return s.m_nOptMaxRows2; }, 100},
        {"OptMaxRows2", 300000, [](const CAppSettings& s) { return s.m_nOptMaxRows2; }, 200000},
        {"Mode", 1, [](const CAppSettings& s) { return s.m_nMode; }, 3},
        {"Mode", 2, [](const CAppSettings& s) { return s.m_nMode; }, 3},
        {"Mode", 0, [](const CAppSettings& s) { return s.m_nMode; }, 0},
        {"SrchPgDomSel", -7, [](const CAppSettings& s) { return s.m_nSrchPgDomSel; }, -7},
        {"DarkTheme", 0, [](const CAppSettings& s) { return s.m_bDarkTheme ? 1 : 0; }, 0},
        {"AutoIndex", 5, [](const CAppSettings& s) { return s.m_bAutoIndex ? 1 : 0; }, 1}, // non-zero is true
        {"ExpColorize", 5, [](const CAppSettings& s) { return s.m_nExpColorize; }, 5},     // only Save changes it
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(std::string(c.pszName) + "=" + std::to_string(c.nStored));
        // The store holds unsigned numbers, so a negative one goes in as its 32-bit pattern: -5 is
        // stored as 4294967291. Load must read it as signed again, or ResultsViewerSplit would not
        // end at 0 and SrchPgDomSel would not come back as -7.
        ASSERT_TRUE(Store()->SetDword(kAppSettingsKey, c.pszName, static_cast<uint32_t>(c.nStored)).Ok());
        CAppSettings s;
        ASSERT_TRUE(s.Load());
        EXPECT_EQ(c.fnGet(s), c.nLoaded);
        // Removed again so that the next case starts with its own value as the only one planted.
        ASSERT_TRUE(Store()->DeleteValue(kAppSettingsKey, c.pszName).Ok());
    }
}

// Both values would pass the clamps if their bytes were read as numbers, so getting the defaults
// shows that the length alone rejects them.
TEST(SettingsTest, DataThatIsNotFourBytesGivesTheDefault)
{
    // The first four bytes are 400 in little-endian order, which is a valid slider position; a
    // reader that ignored the fifth byte would load 400 and not 330. The length is passed because
    // the text holds zero bytes.
    ASSERT_TRUE(Store()->SetBinary(kAppSettingsKey, "SliderPos", std::string("\x90\x01\x00\x00\x00", 5)).Ok());
    // One byte with the value 16, which lies within the font limits of 7 and 18, so the expected
    // 13 can only be the default.
    ASSERT_TRUE(Store()->SetBinary(kAppSettingsKey, "FontSize", std::string("\x10", 1)).Ok());
    CAppSettings s;
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.m_nSliderPos, 330);
    EXPECT_EQ(s.m_nFontSize, 13);
}

// The first object saves and goes out of scope before the second loads, so the values can reach
// the second only through the store.
TEST(SettingsTest, RoundTripAcrossObjects)
{
    {
        CAppSettings s;
        ASSERT_TRUE(s.Load());
        s.m_nSliderPos = 444;
        s.m_bDarkTheme = false;
        s.m_nRankMode = 1;
        s.m_bExpShowHid = true;
        s.m_nFVInitMaxFileSize = 1048576;
        s.m_nExpColorize = 5;
        s.m_nOptMaxRows2 = 10; // clamped before it is written
        ASSERT_TRUE(s.Save());
        // Save corrects the members of the object as well as what it stores: ExpColorize goes from
        // 5 to 0 and the row limit from 10 to 100. The object and a later load therefore agree.
        EXPECT_EQ(s.m_nExpColorize, 0);
        EXPECT_EQ(s.m_nOptMaxRows2, 100);
    }
    CAppSettings s;
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.m_nSliderPos, 444);
    EXPECT_FALSE(s.m_bDarkTheme);
    EXPECT_EQ(s.m_nRankMode, 1);
    EXPECT_TRUE(s.m_bExpShowHid);
    EXPECT_EQ(s.m_nFVInitMaxFileSize, 1048576);
    EXPECT_EQ(s.m_nExpColorize, 0);
    EXPECT_EQ(s.m_nOptMaxRows2, 100);
}

// Save compares each member with the value this object last loaded or saved, not with what the
// store holds now. That lets several processes share the key.
TEST(SettingsTest, SaveWritesOnlyWhatChanged)
{
    CAppSettings a;
    CAppSettings b;
    ASSERT_TRUE(a.Load());
    // Both load before either saves. When a saves, it still holds the default slider position 330;
    // a save of all members would put 330 over the 555 that b has just written.
    ASSERT_TRUE(b.Load());
    // Two processes change different values; neither undoes the other's.
    b.m_nSliderPos = 555;
    ASSERT_TRUE(b.Save());
    a.m_nFontSize = 16;
    ASSERT_TRUE(a.Save());
    EXPECT_EQ(StoredDword("SliderPos"), 555u);
    EXPECT_EQ(StoredDword("FontSize"), 16u);
    EXPECT_FALSE(HasValue("AutoSearchNum"));

    // A second save without a change writes nothing.
    ASSERT_TRUE(Store()->SetDword(kAppSettingsKey, "FontSize", 9).Ok());
    // The 9 was stored behind the object's back. a still holds the 16 it saved before, sees no
    // change of its own and leaves the 9 alone.
    ASSERT_TRUE(a.Save());
    EXPECT_EQ(StoredDword("FontSize"), 9u);
    // A later change is written again.
    a.m_nFontSize = 17;
    ASSERT_TRUE(a.Save());
    EXPECT_EQ(StoredDword("FontSize"), 17u);
    // Never written by Save.
    a.m_bLogFilenames = true;
    ASSERT_TRUE(a.Save());
    EXPECT_FALSE(HasValue("LogFilenames"));
}

// These methods handle one value each, without a full Load or Save: the writers put it into the
// store at once, and the re-readers fetch what another process may have stored.
TEST(SettingsTest, SingleValueWritersAndReReaders)
{
    CAppSettings s;
    ASSERT_TRUE(s.Load());
    // Takes no argument and is no plain write of the member: it turns the setting on in the object
    // and in the store.
    s.SaveAutoUpdate();
    EXPECT_TRUE(s.m_bAutoUpdate);
    EXPECT_EQ(StoredDword("AutoUpdate"), 1u);
    s.SaveAutoIndex();
    s.SaveZuContext();
    EXPECT_EQ(StoredDword("AutoIndex"), 1u);
    EXPECT_EQ(StoredDword("ZuContext"), 1u);

    ASSERT_TRUE(Store()->SetDword(kAppSettingsKey, "DarkTheme", 0).Ok());
    ASSERT_TRUE(Store()->SetDword(kAppSettingsKey, "IndexDownloadOneDrive", 1).Ok());
    s.ReloadDarkTheme();
    s.ReloadIndexDownloadOneDrive();
    EXPECT_FALSE(s.m_bDarkTheme);
    EXPECT_TRUE(s.m_bIndexDownloadOneDrive);
    ASSERT_TRUE(Store()->DeleteValue(kAppSettingsKey, "DarkTheme").Ok());
    // With the value gone the re-read falls back to the default, true, and does not keep the false
    // that the member held.
    s.ReloadDarkTheme();
    EXPECT_TRUE(s.m_bDarkTheme);

    s.m_bDarkTheme = false;
    s.SaveDarkTheme();
    EXPECT_EQ(StoredDword("DarkTheme"), 0u);

    s.m_sAutoUpdate_LastCheck = "old";
    s.m_nUpdateCheckDays = 12;
    // Replaces the old text with a new one and sets the day count back to -1, so that no count
    // from an earlier check remains.
    s.SaveLastUpdateCheck();
    EXPECT_EQ(s.m_nUpdateCheckDays, -1);
    std::string sWritten = s.m_sAutoUpdate_LastCheck;
    EXPECT_NE(sWritten, "old");
    CAppSettings t;
    // Load writes a last-check text when the key has none, as with an empty key. Here one is
    // stored, and it must come back unchanged.
    ASSERT_TRUE(t.Load());
    EXPECT_EQ(t.m_sAutoUpdate_LastCheck, sWritten);
}

// Load prefers the default data folder over the stored one as soon as the default holds an index
// file. The two loads differ only in that file.
TEST(SettingsTest, DefaultDataFolderWinsWhenItHoldsTheIndex)
{
    std::string sElsewhere = zu::WithSlash(std::getenv("ZUFINDER_HOME")) + "elsewhere/";
    ASSERT_TRUE(Store()->SetString(kAppSettingsKey, "DBPath", sElsewhere).Ok());
    {
        CAppSettings s;
        ASSERT_TRUE(s.Load());
        EXPECT_EQ(s.m_sDBPath, sElsewhere); // the default folder holds no index: the stored one stays
        EXPECT_EQ(s.m_sLogsPath, sElsewhere + "Logs/");
    }
    // An empty file is enough: its presence decides, not its content.
    ASSERT_TRUE(zu::test::WriteFile(zu::DataFolder() + "ZuSl.db", ""));
    CAppSettings s;
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.m_sDBPath, zu::DataFolder());
    std::string sStored;
    ASSERT_TRUE(Store()->GetString(kAppSettingsKey, "DBPath", sStored));
    // The choice is also written back, so the store no longer names the other folder.
    EXPECT_EQ(sStored, zu::DataFolder());
}

// LoadDomainMaps fills two maps from the database: group name to group id, and group id to the
// extensions of that group. The ids are what joins them.
TEST(SettingsTest, DomainMapsFromTheIndex)
{
    CIndexSchema::Register(); // a new index holds the domains
    MLiteDb db;
    ASSERT_TRUE(db.PreOpen(zu::DataFolder(), false, "app_tests"));
    ASSERT_TRUE(db.Open());
    CAppSettings s;
    // The settings object only borrows the database here. db is declared first and so outlives s.
    s.m_pDb = &db;
    s.LoadDomainMaps();
    ASSERT_FALSE(s.m_mapDomainGroups.empty());
    ASSERT_FALSE(s.m_mapDomainExts.empty());
    size_t nExts = 0;
    // The group map is keyed by name, so the id has to be searched among its values. An extension
    // list under an id that no group has would fail here.
    for (const auto& [nDgID, arrExts] : s.m_mapDomainExts) {
        bool bKnownGroup = false;
        for (const auto& [sGrp, nGroupID] : s.m_mapDomainGroups) {
            bKnownGroup = bKnownGroup || nGroupID == nDgID;
        }
        EXPECT_TRUE(bKnownGroup) << nDgID;
        for (const std::string& sExt : arrExts) {
            // "ExtID,ExtText": the filter panel takes the text after the comma.
            size_t nComma = sExt.find(',');
            // Must hold before the text is cut: without a comma there is no id part to convert.
            // For example "12,.txt" gives the id 12, and the text after the comma starts with a
            // dot.
            ASSERT_NE(nComma, std::string::npos) << sExt;
            EXPECT_GT(std::stoi(sExt.substr(0, nComma)), 0) << sExt;
            EXPECT_EQ(sExt.substr(nComma + 1, 1), ".") << sExt;
        }
        nExts += arrExts.size();
    }
    // A second load replaces the maps instead of adding to them.
    s.LoadDomainMaps();
    size_t nAgain = 0;
    for (const auto& entry : s.m_mapDomainExts) {
        nAgain += entry.second.size();
    }
    // Equal totals show that the lists were emptied first; lists that grew would give twice the
    // number.
    EXPECT_EQ(nAgain, nExts);
}

// The folder picker of every window: the question carries the settings' hidden-folder and theme values,
// the caption, the start and the file types; the answer fills the folder, a cancel empties it.
TEST(SettingsTest, BrowseFolderAsksWithTheSettingsAndFillsOrEmptiesTheFolder)
{
    CAppSettings s;
    s.m_bExpShowHid = true;
    s.m_bDarkTheme = false;
    CBrowseRequest::ClearScript();
    // The answers are queued before the questions and used in order: the first call gets a folder,
    // the second gets the empty answer that stands for a cancel.
    CBrowseRequest::SetNextAnswer("/srv/data/");
    CBrowseRequest::SetNextAnswer(std::nullopt);
    std::string sFolder = "/var/log/syslog";
    EXPECT_TRUE(s.BrowseFolder(false, sFolder, "Select File To Tail", true, false, ".log, .txt, .csv"));
    EXPECT_EQ(sFolder, "/srv/data/");
    // sFolder is both input and output. It still holds the first answer, which becomes the start
    // of this question, and the cancel then empties it.
    EXPECT_FALSE(s.BrowseFolder(false, sFolder, "Select Folder"));
    EXPECT_EQ(sFolder, "");
    const std::vector<CBrowseRequest> arr = CBrowseRequest::AskedRequests();
    ASSERT_EQ(arr.size(), 2u);
    EXPECT_EQ(arr[0].sStart, "/var/log/syslog");
    EXPECT_EQ(arr[0].sCaption, "Select File To Tail");
    EXPECT_TRUE(arr[0].bShowFiles);
    EXPECT_EQ(arr[0].sFileTypes, ".log, .txt, .csv");
    EXPECT_TRUE(arr[0].bShowHidden);
    EXPECT_FALSE(arr[0].bDark);
    EXPECT_EQ(arr[1].sStart, "/srv/data/"); // the folder given starts the next question
    EXPECT_FALSE(arr[1].bShowFiles);

    // From a history: its newest entry starts the picker ("<History>" names none) and all of it is offered.
    CBrowseRequest::ClearScript();
    CBrowseRequest::SetNextAnswer("/a/");
    CBrowseRequest::SetNextAnswer("/b/");
    EXPECT_TRUE(s.BrowseFolderFromHistory(false, sFolder, "Select Folder", {"/home/ann/", "/srv/"}));
    EXPECT_EQ(sFolder, "/a/");
    EXPECT_TRUE(s.BrowseFolderFromHistory(false, sFolder, "Select Folder", {"<History>", "/srv/"}));
    const std::vector<CBrowseRequest> arrHist = CBrowseRequest::AskedRequests();
    ASSERT_EQ(arrHist.size(), 2u);
    EXPECT_EQ(arrHist[0].sStart, "/home/ann/");
    EXPECT_EQ(arrHist[0].arrRecent, (std::vector<std::string>{"/home/ann/", "/srv/"}));
    // sFolder held "/a/" when this question was asked, yet the start is empty: with a history, its
    // first entry decides and the folder passed in does not.
    EXPECT_EQ(arrHist[1].sStart, "");

    // Without a picker (a process without windows) the question is cancelled.
    CBrowseRequest::ClearScript();
    sFolder = "/srv/";
    // No answer is queued and no picker is set, so the call returns false at once. The folder is
    // emptied here too, so a caller that wants to keep its old value needs a copy.
    EXPECT_FALSE(s.BrowseFolder(true, sFolder, "Select Folder"));
    EXPECT_EQ(sFolder, "");
}

// The marks come from the index path rules as the database holds them now, or from m_PathMgr without a
// database; m_PathMgr itself is left as it was.
TEST(SettingsTest, BrowseFolderMarksTheFoldersOfTheCurrentRules)
{
    // What one question showed about its path rules, noted while the picker callback runs. The two
    // root flags tell which source the rules came from, as each root exists in one source only.
    struct Seen
    {
        bool bRules = false, bMarkExcluded = false, bDbRoot = false, bOwnRoot = false;
    };
    std::vector<Seen> arrSeen;
    CBrowseRequest::SetShower([&](const CBrowseRequest& r) -> std::optional<std::string> {
        Seen seen;
        seen.bRules = r.pPathMgr != nullptr;
        seen.bMarkExcluded = r.bMarkExcluded;
        // The pointer is tested first because a question without marks carries no rules; the flag
        // is then false.
        seen.bDbRoot = r.pPathMgr && r.pPathMgr->IsIndexRoot("/srv/db-root/");
        seen.bOwnRoot = r.pPathMgr && r.pPathMgr->IsIndexRoot("/srv/own-root/");
        arrSeen.push_back(seen);
        return "/srv/";
    });
    CAppSettings s;
    s.m_PathMgr.Load({{"/srv/own-root/", true}}, {});
    std::string sFolder;
    // The first argument asks for the marks and the fifth sets bMarkExcluded. The last call leaves
    // the fifth out and must give false.
    EXPECT_TRUE(s.BrowseFolder(true, sFolder, "Select Folder", false, true)); // no database: m_PathMgr
    EXPECT_TRUE(s.BrowseFolder(false, sFolder, "Select Folder"));             // no marks asked

    CIndexSchema::Register();
    MLiteDb db;
    ASSERT_TRUE(db.PreOpen(zu::DataFolder(), false, "app_tests"));
    ASSERT_TRUE(db.Open());
    // The default paths go first, so that "/srv/db-root/" is the only index root in the database.
    ASSERT_TRUE(db.Exec_NoRowCt("DELETE FROM SettingPath"));
    ASSERT_TRUE(db.Exec_NoRowCt("INSERT INTO SettingPath(IdxPath,IncludeFiles) VALUES('/srv/db-root/',1)"));
    s.m_pDb = &db;
    EXPECT_TRUE(s.BrowseFolder(true, sFolder, "Select Folder"));
    // The callback holds a reference to arrSeen and is kept outside this test's objects, so it is
    // removed before arrSeen goes out of scope.
    CBrowseRequest::SetShower({});

    ASSERT_EQ(arrSeen.size(), 3u);
    EXPECT_TRUE(arrSeen[0].bRules && arrSeen[0].bOwnRoot && arrSeen[0].bMarkExcluded);
    EXPECT_FALSE(arrSeen[1].bRules);
    // With a database its rules replace the object's own for the question and are not merged with
    // them: the database root is known and the own root is not.
    EXPECT_TRUE(arrSeen[2].bRules && arrSeen[2].bDbRoot && !arrSeen[2].bOwnRoot && !arrSeen[2].bMarkExcluded);
    EXPECT_TRUE(s.m_PathMgr.IsIndexRoot("/srv/own-root/"));
}

} // namespace

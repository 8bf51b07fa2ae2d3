// Tests of the patch chain through the version check: a new database reaches the current version with the
// reference rows of every step, an older step patches to the same result, a step that fails leaves its
// version and is completed at the next start, and a newer database is left alone.
#include "DbTestSupport.h"

#include "app/CAppDbTasks.h"
#include "app/CDbPatch.h"
#include "base/db/CIndexSchema.h"
#include "base/index/ZuNoiseFolders.h"
#include "base/util/ZuStrings.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace zu::test;

int DbVersion(MLiteDb& db)
{
    return QueryInt(db, "SELECT DbVersion FROM IndexInfo");
}

// The version check as start-up runs it; the database's version afterwards.
int CheckVersion(MLiteDb& db, CLogMgr* pLog = nullptr, bool bReset = false)
{
    int nCount = -1;
    EXPECT_TRUE(CAppDbTasks(&db, pLog).CheckDbVersion(bReset, nCount));
    return DbVersion(db);
}

TEST(DbPatch, NewDatabaseIsPatchedToTheGoldenState)
{
    const auto tStart = std::chrono::steady_clock::now();
    CIndexSchema::Register();
    MLiteDb db;
    ASSERT_TRUE(db.PreOpen(TestDataFolder(), false, "zu-finder"));
    ASSERT_TRUE(db.Open(true)); // a data folder without a database: the schema builder makes one
    const auto tCreated = std::chrono::steady_clock::now();
    EXPECT_TRUE(db.IsInstallNeeded());
    EXPECT_EQ(DbVersion(db), CIndexSchema::kCreatedVersion);
    EXPECT_EQ(CheckVersion(db), CDbPatch::kCurrentVersion);
    const auto tPatched = std::chrono::steady_clock::now();
    std::printf(
        "[ timing ] create %lld ms, patch to the current version %lld ms\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(tCreated - tStart).count()),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(tPatched - tCreated).count()));

    const std::string sDump = DumpDb(db);
    EXPECT_EQ(sDump, Golden("FreshDb61.txt", sDump));
}

// The indexer rows exactly as the program defines them (the blanks around the bars included).
TEST(DbPatch, FtsAppRowsAreExact)
{
    auto pDb = OpenTestDb();
    ASSERT_TRUE(pDb);
    CheckVersion(*pDb);
    const std::vector<std::string> arrExpected = {
        "0|None|No Text Indexing",
        "100|Text | Velbrosoft|Text Index filename and path, plus content of a text file",
        "101|Text-HTML | Velbrosoft|Text Index filename and path, plus content of a text file, but just text within "
        "the <body> tag",
        "400|Binary exe | Velbrosoft|Text Index filename and path, plus Executable content of a binary "
        "file(Experimental)",
        "401|Binary doc | Velbrosoft|Text Index filename and path, plus Document content of a binary "
        "file(Experimental)",
        "500|Media | Velbrosoft|Text Index filename and path",
        "700|iFilter | *Any*|Text Index filename and path, plus content using all currently installed iFilters",
        "800|Docx | Velbrosoft|Text Index filename and path, plus content of a Docx file",
        "801|Archive: Contained Filenames|Text Index only the names contained within the archive (and not the text "
        "of those)",
        "802|Open Office Document|Text Index filename and path, plus content using the Zu-Finder native Open Office "
        "document viewer",
        "803|Apple Pages Document|Text Index filename and path, plus content using the Zu-Finder native Apple Pages "
        "document viewer",
        "804|7z Archive: Contained Filenames|Text Index only the names contained within the archive (and not the "
        "text of those)",
        "805|Rtf              |  Velbrosoft|Text Index filename and path, plus content of an RTF file using the "
        "Zu-Finder native RTF viewer",
        "1000|PDF: General|Text Index filename and path, plus content using the Zu-Finder PDF General viewer.  This "
        "general purpose PDF viewer reads most files, except those that are encrypted.",
        "1010|Msg              |  Velbrosoft|Text Index filename and path, plus content of a Microsoft Msg file "
        "using this Zu-Finder native viewer",
        "1020|Xml              |  Velbrosoft|Text Index filename and path, plus XML content (Same indexing as "
        "Text, but enables XML PrettyPrint upon View.)",
        "1021|XmlMinify    |  Velbrosoft|Text Index filename and path, plus XML key values and tags.",
    };
    EXPECT_EQ(QueryRows(*pDb, "SELECT FtsAppID,FtsAppDesc,FtsAppOverview FROM FtsApp ORDER BY FtsAppID"), arrExpected);
}

// The Extension rows that the steps leave, worked out from the step tables by hand: the last write of
// each extension wins, step 35 sets every archive (801) row to 240800 KB and every Open Office (802) row to
// 24576 KB before step 45 adds its own, "by text" keeps the stored size, -1 is stored as given.
TEST(DbPatch, ExtensionRowsFollowTheSteps)
{
    auto pDb = OpenTestDb();
    ASSERT_TRUE(pDb);
    CheckVersion(*pDb);
    struct Row
    {
        const char* pszExt;
        const char* pszExpected; // FtsAppID|FtsMaxSizeKb|IsFtsExt|NoSearch|IsCustomized
    };
    const Row rows[] = {
        {".zip", "801|240800|1|0|0"},   {".jar", "801|240800|1|0|0"},   {".xlsx", "801|16384|1|0|0"},
        {".pptx", "801|16384|1|0|0"},   {".epub", "801|16384|1|0|0"},   {".war", "801|0|1|0|0"},
        {".ear", "801|0|1|0|0"},        {".odt", "802|24576|1|0|0"},    {".odp", "802|24576|1|0|0"},
        {".ods", "802|16384|1|0|0"},    {".pdf", "1000|16000|1|0|0"},   {".mk", "100|0|1|0|0"},
        {".wav", "500|-1|0|0|0"},       {".mid", "0|-1|0|0|0"},         {".php", "100|0|1|0|0"},
        {".sqlcmd", "100|0|1|0|0"},     {".js", "100|0|1|0|0"},         {".pages", "803|16384|1|0|0"},
        {".ctl", "100|0|1|0|0"},        {".tlog", "100|0|0|0|0"},       {".msg", "1010|4096|1|0|0"},
        {".properties", "100|0|1|0|0"}, {".json", "100|0|1|0|0"},       {".ps1", "100|0|1|0|0"},
        {".enex", "1021|0|1|0|0"},      {".tlb", "0|0|0|0|0"},          {".htm", "101|8096|1|0|0"},
        {".html", "101|8096|1|0|0"},    {".tab", "100|0|1|0|0"},        {".csproj", "100|0|1|0|0"},
        {".out", "100|4096|1|0|0"},     {".log*", "100|8096|1|0|0"},    {".xml", "1021|1024|1|0|0"},
        {".md", "100|8096|1|0|0"},      {".tsx", "1020|2048|1|0|0"},    {".config", "100|8096|1|0|0"},
        {".7z", "804|0|0|0|0"},         {".py", "100|8096|1|0|0"},      {".rtf", "805|16384|0|0|0"},
        {".go", "100|8096|1|0|0"},      {".env", "100|2048|1|0|0"},     {".graphql", "100|4096|1|0|0"},
        {".svg", "1021|4096|1|0|0"},    {".fsproj", "1021|2048|1|0|0"}, {".cfg", "100|0|1|0|0"},
        {".iss", "100|4096|1|0|0"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(QueryText(*pDb, std::string("SELECT FtsAppID,FtsMaxSizeKb,IsFtsExt,NoSearch,IsCustomized FROM "
                                              "Extension WHERE ExtText='") +
                                      row.pszExt + "'"),
                  row.pszExpected)
            << row.pszExt;
    }
    // One row per extension: no extension is stored twice in any letter case.
    EXPECT_EQ(QueryInt(*pDb, "SELECT COUNT(*) FROM Extension"),
              QueryInt(*pDb, "SELECT COUNT(DISTINCT lower(ExtText)) FROM Extension"));
}

TEST(DbPatch, SchemaAndSettingsOfVersion49)
{
    auto pDb = OpenTestDb();
    ASSERT_TRUE(pDb);
    CheckVersion(*pDb);
    MLiteDb& db = *pDb;
    EXPECT_EQ(QueryText(db, "SELECT Value FROM SysSetting WHERE SettingID=3"), "8192");
    EXPECT_EQ(QueryInt(db, "SELECT COUNT(*) FROM SysSetting WHERE SettingID=11"), 0);
    for (int nID : {13, 15, 16}) {
        EXPECT_EQ(QueryInt(db, "SELECT Value FROM SysSetting WHERE SettingID=" + std::to_string(nID)), 1) << nID;
    }
    EXPECT_EQ(QueryRows(db, "SELECT * FROM MaxID"), std::vector<std::string>{"uri|0"});
    EXPECT_EQ(QueryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name='FtsExt'"), 0);
    for (const char* pszColumn : {"IsFtsExt", "IsCustomized"}) {
        EXPECT_EQ(QueryInt(db, std::string("SELECT COUNT(*) FROM pragma_table_info('Extension') WHERE name='") +
                                   pszColumn + "'"),
                  1)
            << pszColumn;
    }
    EXPECT_EQ(QueryText(db, "SELECT upper(type)||' '||\"notnull\"||' '||dflt_value FROM pragma_table_info('Uri') "
                            "WHERE name='TagCloudDefer'"),
              "INT 1 0");
    EXPECT_EQ(QueryInt(db, "SELECT COUNT(*) FROM DomainExt D JOIN Extension E ON E.ExtID=D.ExtID "
                           "WHERE (D.DgID=5 AND E.ExtText='.cs') OR (D.DgID=3 AND E.ExtText='.png')"),
              2);
    // A second check changes nothing.
    const std::string sDump = DumpDb(db);
    EXPECT_EQ(CheckVersion(db), CDbPatch::kCurrentVersion);
    EXPECT_EQ(DumpDb(db), sDump);
}

// A database left at an older step (the patch of an earlier program, or an interrupted pass) ends exactly
// like a new one.
TEST(DbPatch, OlderStepsPatchToTheSameResult)
{
    std::string sReference;
    {
        auto pDb = OpenTestDb();
        ASSERT_TRUE(pDb);
        CheckVersion(*pDb);
        sReference = DumpDb(*pDb);
    }
    for (int nStop : {16, 35, 40, 41, 48, 49, 50, 52, 53, 54}) {
        auto pDb = OpenTestDb();
        ASSERT_TRUE(pDb);
        EXPECT_EQ(CDbPatch(nullptr, pDb.get()).ApplyPatches(CIndexSchema::kCreatedVersion, nStop), nStop);
        pDb.reset(); // the next start
        pDb = OpenTestDb(false);
        ASSERT_TRUE(pDb);
        EXPECT_EQ(DbVersion(*pDb), nStop);
        EXPECT_EQ(CheckVersion(*pDb), CDbPatch::kCurrentVersion) << "from " << nStop;
        EXPECT_EQ(DumpDb(*pDb), sReference) << "from " << nStop;
    }
}

TEST(DbPatch, StepsThatRunAndTheirLogLines)
{
    struct Case
    {
        int nFrom;
        bool bPreStep;           // the pre-step runs (visible as a new IsCustomized reset)
        const char* pszFirstLog; // first "Applying Patch" line
    };
    const Case cases[] = {
        {10, true, "  *** Applying Patch 1.11 ***"}, // step 16 logs the version after the current one
        {15, true, "  *** Applying Patch 1.16 ***"},
        {40, true, "  *** Applying Patch 1.49 ***"}, // 41 .. 48 do not log
        {41, false, "  *** Applying Patch 1.49 ***"},
    };
    for (const Case& c : cases) {
        auto pDb = OpenTestDb();
        ASSERT_TRUE(pDb);
        CDbPatch(nullptr, pDb.get()).ApplyPatches(CIndexSchema::kCreatedVersion, c.nFrom < 16 ? 15 : c.nFrom);
        ASSERT_TRUE(pDb->Exec_NoRowCt("UPDATE IndexInfo SET DbVersion=" + std::to_string(c.nFrom)));
        if (c.nFrom >= 16) {
            ASSERT_TRUE(pDb->Exec_NoRowCt("UPDATE Extension SET IsCustomized=1 WHERE ExtText='.txt'"));
        }
        CTestLog log(2);
        EXPECT_EQ(CheckVersion(*pDb, &log), CDbPatch::kCurrentVersion) << c.nFrom;
        const std::string sLog = log.Text();
        EXPECT_NE(sLog.find("Patch Start (CurVer=" + std::to_string(c.nFrom) + ")"), std::string::npos) << c.nFrom;
        EXPECT_NE(sLog.find(c.pszFirstLog), std::string::npos) << c.nFrom;
        EXPECT_NE(sLog.find("Patch Complete ("), std::string::npos) << c.nFrom;
        if (c.nFrom >= 16) {
            EXPECT_EQ(QueryInt(*pDb, "SELECT IsCustomized FROM Extension WHERE ExtText='.txt'"), c.bPreStep ? 0 : 1)
                << c.nFrom;
        }
    }
}

TEST(DbPatch, TheCurrentVersionWritesOnlyStartAndEnd)
{
    auto pDb = OpenTestDb();
    ASSERT_TRUE(pDb);
    CheckVersion(*pDb);
    CTestLog log(2);
    EXPECT_EQ(CDbPatch(&log, pDb.get()).ApplyPatches(CDbPatch::kCurrentVersion), CDbPatch::kCurrentVersion);
    const std::string sLog = log.Text();
    EXPECT_NE(sLog.find("Patch Start (CurVer=" + std::to_string(CDbPatch::kCurrentVersion) + ")"), std::string::npos);
    EXPECT_NE(sLog.find("Patch Complete ("), std::string::npos);
    EXPECT_EQ(sLog.find("Applying Patch"), std::string::npos);
}

// Step 54: an index whose noise folders are the Windows program's defaults gets a Linux home's too, once, and
// keeps every entry of its own; an index that holds a Linux default already, or no default at all, keeps its
// list as it is.
TEST(DbPatch, LinuxNoiseFoldersReachAnIndexMadeBeforeThem)
{
    std::vector<std::string> arrLinux;
    for (const zu::NoiseFolder& n : zu::DefaultNoiseFolders()) {
        if (n.nId <= zu::kFirstLinuxNoiseId) {
            arrLinux.push_back(n.pszName);
        }
    }
    ASSERT_GE(arrLinux.size(), 20u);
    struct Case
    {
        const char* pszName;
        std::vector<std::string> arrBefore; // the index's SettingPathOmit rows
        bool bAdded;                        // the Linux defaults are added
    };
    const Case cases[] = {
        {"Windows defaults and a user's own", {"Temp", "Logs", "$Recycle.bin", "My Own Cache", "/srv/skip/"}, true},
        {"in another case", {"TEMP", "logs"}, true},
        {"a Linux default already", {"Temp", "Logs", ".git"}, false}, // the user may have taken the others out
        {"nothing at all", {}, false},                                // the install writes a new index's
        {"only the user's own", {"My Own Cache"}, false},
    };
    for (const Case& c : cases) {
        auto pDb = OpenTestDb();
        ASSERT_TRUE(pDb);
        CheckVersion(*pDb);
        ASSERT_TRUE(pDb->Exec_NoRowCt("DELETE FROM SettingPathOmit; UPDATE IndexInfo SET DbVersion=53"));
        for (const std::string& sRow : c.arrBefore) {
            ASSERT_TRUE(pDb->Add_SettingPathOmit(zu::SqlQuote(sRow)));
        }
        EXPECT_EQ(CheckVersion(*pDb), CDbPatch::kCurrentVersion) << c.pszName;
        const std::vector<std::string> arrAfter = QueryRows(*pDb, "SELECT IdxPath FROM SettingPathOmit");
        std::vector<std::string> arrExpected = c.arrBefore;
        if (c.bAdded) {
            arrExpected.insert(arrExpected.end(), arrLinux.begin(), arrLinux.end());
        }
        EXPECT_EQ(std::set<std::string>(arrAfter.begin(), arrAfter.end()),
                  std::set<std::string>(arrExpected.begin(), arrExpected.end()))
            << c.pszName;
        EXPECT_EQ(arrAfter.size(), arrExpected.size()) << c.pszName;
    }
}

// A step that fails half-way (an extension row that cannot be written) is rolled back whole and leaves
// the version at the step before; the next start completes the chain.
TEST(DbPatch, FailedStepKeepsItsVersionAndIsRetried)
{
    std::string sReference;
    {
        auto pDb = OpenTestDb();
        ASSERT_TRUE(pDb);
        CheckVersion(*pDb);
        sReference = DumpDb(*pDb);
    }
    auto pDb = OpenTestDb();
    ASSERT_TRUE(pDb);
    // Step 20 rewrites ".wav" and ".mid", then fails on ".php", whose row cannot be changed.
    ASSERT_TRUE(pDb->Exec_NoRowCt("UPDATE Extension SET FtsAppID=0,FtsMaxSizeKb=7 WHERE ExtText='.wav'"));
    ASSERT_TRUE(pDb->Exec_NoRowCt("CREATE TRIGGER InjectFault BEFORE UPDATE OF FtsAppID ON Extension "
                                  "WHEN NEW.ExtText='.php' BEGIN SELECT RAISE(ABORT,'injected fault'); END;"));
    CTestLog log(0);
    EXPECT_EQ(CheckVersion(*pDb, &log), 19);
    EXPECT_EQ(QueryText(*pDb, "SELECT FtsAppID||'|'||FtsMaxSizeKb FROM Extension WHERE ExtText='.wav'"), "0|7");
    EXPECT_TRUE(log.Contains("Patch 1.20 failed"));
    EXPECT_TRUE(log.Contains("Extension Add Failure: [.php]"));

    ASSERT_TRUE(pDb->Exec_NoRowCt("DROP TRIGGER InjectFault"));
    pDb.reset();
    pDb = OpenTestDb(false);
    ASSERT_TRUE(pDb);
    EXPECT_EQ(DbVersion(*pDb), 19);
    EXPECT_EQ(CheckVersion(*pDb), CDbPatch::kCurrentVersion);
    EXPECT_EQ(DumpDb(*pDb), sReference);
}

// Another process holding the write lock makes the pass wait its time-out and stop without writing a
// version; the next start patches.
TEST(DbPatch, BusyDatabaseIsPatchedAtTheNextStart)
{
    auto pDb = OpenTestDb();
    ASSERT_TRUE(pDb);
    pDb->SetBusyTimeout(50);
    sqlite3* pOther = nullptr;
    ASSERT_EQ(sqlite3_open((TestDataFolder() + MLiteDbCore::kDbFileName).c_str(), &pOther), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(pOther, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    CTestLog log(0);
    EXPECT_EQ(CheckVersion(*pDb, &log), CIndexSchema::kCreatedVersion);
    EXPECT_TRUE(log.Contains("could not be locked"));
    sqlite3_exec(pOther, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(pOther);
    EXPECT_EQ(CheckVersion(*pDb), CDbPatch::kCurrentVersion);
}

TEST(DbPatch, NewerDatabaseIsNotPatchedDown)
{
    auto pDb = OpenTestDb();
    ASSERT_TRUE(pDb);
    const int nNewer = CDbPatch::kCurrentVersion + 1;
    ASSERT_TRUE(pDb->Exec_NoRowCt("UPDATE IndexInfo SET DbVersion=" + std::to_string(nNewer)));
    const std::string sBefore = DumpDb(*pDb);
    CTestLog log(0);
    EXPECT_EQ(CheckVersion(*pDb, &log), nNewer);
    EXPECT_EQ(DumpDb(*pDb), sBefore);
    EXPECT_TRUE(log.Contains("newer than this program's " + std::to_string(CDbPatch::kCurrentVersion)));
}

TEST(DbPatch, DatabaseWithoutIndexInfoRowIsIncompatible)
{
    auto pDb = OpenTestDb();
    ASSERT_TRUE(pDb);
    ASSERT_TRUE(pDb->Exec_NoRowCt("DELETE FROM IndexInfo"));
    std::string sAsked;
    int nCount = 7;
    EXPECT_FALSE(CAppDbTasks(pDb.get(), nullptr).CheckDbVersion(false, nCount, [&](const std::string& sText) {
        sAsked = sText;
    }));
    EXPECT_EQ(sAsked, CAppDbTasks::kIncompatibleText);
    EXPECT_EQ(nCount, 7);
    EXPECT_FALSE(CAppDbTasks(nullptr, nullptr).CheckDbVersion(false, nCount));
}

TEST(DbPatch, ResetGivesTheDefaultTextIndexedSet)
{
    auto pDb = OpenTestDb();
    ASSERT_TRUE(pDb);
    EXPECT_EQ(CheckVersion(*pDb, nullptr, true), CDbPatch::kCurrentVersion);
    struct Row
    {
        const char* pszExt;
        int nIsFtsExt;
    };
    // Patched as text-indexed, yet outside the default set: ".config", ".properties". Indexers 400/401 and
    // the 33 exclusions are out; ".pdf" is always in.
    const Row rows[] = {{".txt", 1},        {".pdf", 1}, {".zip", 1}, {".docx", 1}, {".config", 0},
                        {".properties", 0}, {".exe", 0}, {".doc", 0}, {".csv", 0},  {".log", 0},
                        {".ini", 0},        {".xlt", 0}, {".png", 1}, {".msg", 1}};
    for (const Row& row : rows) {
        EXPECT_EQ(QueryInt(*pDb, std::string("SELECT IsFtsExt FROM Extension WHERE ExtText='") + row.pszExt + "'"),
                  row.nIsFtsExt)
            << row.pszExt;
    }
    EXPECT_EQ(QueryText(*pDb, "SELECT FtsAppID||'|'||FtsMaxSizeKb FROM Extension WHERE ExtText='.pdf'"), "1000|16000");
    // The excluded extensions that had no row got one.
    EXPECT_EQ(QueryInt(*pDb, "SELECT COUNT(*) FROM Extension WHERE ExtText IN('.dsw','.manifest','.pst')"), 3);
}

} // namespace

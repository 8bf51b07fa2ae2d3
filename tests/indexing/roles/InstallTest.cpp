// The install transition on a fresh data folder, the install that has nothing to do, the import of the
// user's saved file types, and the uninstall's registry clean-up.
#include "indexing/ui/CInstallRole.h"

#include "app/CDbPatch.h"
#include "app/CReg.h"
#include "app/CZubrick2App.h"
#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "platform/CRegStore.h"
#include "platform/ZuPaths.h"
#include "support/InstallFixture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using zu::test::PrepareApp;
using zu::test::ScopedHome;

// Returns the query's single integer. The start value matches none of the constants the tests
// compare with, so a query that leaves n untouched fails the check instead of passing as 0.
int QueryInt(MLiteDb& db, const std::string& sSql)
{
    int n = -12345;
    db.QueryOneInt(sSql, n, false);
    return n;
}

TEST(InstallTest, FreshDataFolderBecomesCompleteIndexOfTheGivenFolder)
{
    zu::test::TempHome home;
    // Set before the app is prepared, because the install is expected to take this folder as its
    // default index path. Locals are destroyed in reverse order, so the app goes before the
    // folders it uses.
    ScopedHome user(home.Sub("user"));
    zu::test::CorpusFixture corpus(home.Sub("corpus"), 6, 3);
    ASSERT_TRUE(corpus.Build());

    CZubrick2App app;
    PrepareApp(app);
    ASSERT_TRUE(app.m_db.IsInstallNeeded());
    // The app starts in the reindex mode with a folder from the command line. Install must switch
    // the mode to rmInstall and still take that folder in.
    app.m_nRunMode = rmReindex;
    app.m_bCmdReindex = true;
    app.m_sCmdFolder = corpus.Root();

    EXPECT_TRUE(CInstallRole::Install(app, false, true));
    // A reference to the app's own member, so the checks below look at the connection Install left
    // behind and not at a second one.
    MLiteDb& db = app.m_db;
    ASSERT_TRUE(db.IsOpen());
    EXPECT_EQ(app.m_nRunMode, rmInstall);
    ASSERT_TRUE(app.m_hInstallMutex); // held until the process ends
    EXPECT_EQ(QueryInt(db, "SELECT DbVersion FROM IndexInfo"), CDbPatch::kCurrentVersion);
    EXPECT_TRUE(db.IsSchemaComplete());
    EXPECT_EQ(db.IndexStatus(), 1);
    EXPECT_EQ(QueryInt(db, "SELECT Value FROM SysSetting WHERE SettingID=14"), 1);
    EXPECT_EQ(app.m_Settings.m_Sys.nPostInstallDone, 1);
    EXPECT_TRUE(app.m_Settings.m_bAutoIndex);
    EXPECT_TRUE(app.m_Settings.m_bAutoUpdate);
    // The default index path (the home folder) and the command-line folder.
    std::string sUser = home.Sub("user");
    // IdxPath is compared as exact text and is expected with its closing slash: a folder ending in
    // "user" has to be looked up as "user/", or the count stays below 2.
    if (sUser.back() != '/') {
        sUser += '/';
    }
    MLiteStmtPtr pPaths = db.StmtGetPtr("SELECT COUNT(*) FROM SettingPath WHERE IncludeFiles=1 AND IdxPath IN (?1,?2)");
    ASSERT_TRUE(pPaths);
    std::string sCorpus = corpus.Root();
    if (sCorpus.back() != '/') {
        sCorpus += '/';
    }
    pPaths->Bind_TextStatic(1, sUser);
    pPaths->Bind_TextStatic(2, sCorpus);
    ASSERT_TRUE(pPaths->Step_Row());
    EXPECT_EQ(pPaths->GetColumn_Int(0), 2);
    // The statement still stands on its result row, so it is dropped before the same connection is
    // used again.
    pPaths.reset();
    EXPECT_EQ(QueryInt(db, "SELECT COUNT(*) FROM IndexHistory"), 1);
    // A later start finds nothing to complete and takes no mutex.
    app.ReleaseInstallMutex();
    // The mutex from Install has to be released first. Otherwise the handle checked next would
    // still be set, whatever this call did.
    EXPECT_FALSE(CInstallRole::CompleteInitialIndexing(app, true));
    EXPECT_FALSE(app.m_hInstallMutex);
    EXPECT_TRUE(db.IsOpen());
    // Every corpus file is indexed with exactly its words.
    for (int k = 1; k <= corpus.FileCount(); ++k) {
        EXPECT_EQ(zu::test::IndexedWords(db, corpus.FilePath(k)), corpus.ExpectedWords(k)) << corpus.FilePath(k);
    }
}

TEST(InstallTest, DatabaseThatNeedsNoInstallIsLeftAlone)
{
    zu::test::TempHome home;
    ScopedHome user(home.Sub("user"));
    CZubrick2App app;
    PrepareApp(app);
    MLiteDb& db = app.m_db;
    // The same setting that a finished install leaves at 1. It is written before the close, so the
    // reopened database already holds it.
    ASSERT_TRUE(db.SysSetting_Insert(14, 1)); // the install has run here
    // Opened again as a later process opens it.
    db.Close();
    // PrepareApp on a fresh folder leaves this flag set. Clearing it here lets the check after the
    // reopen show that opening an existing database does not raise it again.
    db.SetInstallNeeded(false);
    ASSERT_TRUE(db.PreOpen(zu::DataFolder(), false, "indexing_tests") && db.Open(true));
    ASSERT_FALSE(db.IsInstallNeeded());
    // sqlite_master has one row for each table, index, trigger and view, so an equal count
    // afterwards shows that Install added no schema objects.
    const int nObjects = QueryInt(db, "SELECT COUNT(*) FROM sqlite_master");
    const int nVersion = QueryInt(db, "SELECT DbVersion FROM IndexInfo");

    EXPECT_FALSE(CInstallRole::Install(app, false, true));
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(app.m_nRunMode, rmNormal);
    EXPECT_FALSE(app.m_hInstallMutex);
    EXPECT_EQ(QueryInt(db, "SELECT COUNT(*) FROM sqlite_master"), nObjects);
    EXPECT_EQ(QueryInt(db, "SELECT DbVersion FROM IndexInfo"), nVersion);
    // A real install would have put at least the home folder here, so an empty table shows that
    // this step did not run.
    EXPECT_EQ(QueryInt(db, "SELECT COUNT(*) FROM SettingPath"), 0);
    EXPECT_EQ(QueryInt(db, "SELECT Value FROM SysSetting WHERE SettingID=14"), 1);
    // Nothing to complete either: a complete schema is not required to say so when no install began.
    EXPECT_FALSE(CInstallRole::Install(app, true, true));
}

TEST(InstallTest, ImportCustomExtensions)
{
    zu::test::TempHome home;
    MLiteDb db;
    ASSERT_TRUE(zu::test::OpenNewIndex(db));
    CDbPatch(nullptr, &db).ApplyPatches(CIndexSchema::kCreatedVersion);
    // The import is given no path, only the database, so the test's file must lie where this same
    // object places it.
    const std::string sFile = db.ExpFile_BuildPath(CInstallRole::kCustomExtFile);

    EXPECT_FALSE(CInstallRole::ImportCustomExtensions(db)) << "no file";
    ASSERT_TRUE(zu::test::WriteFile(sFile, ""));
    EXPECT_FALSE(CInstallRole::ImportCustomExtensions(db)) << "empty file";

    // The fields are IsFtsExt, FtsAppID, FtsMaxSizeKb and then the extension. Only the first three
    // commas separate, so "1,101,64,.a,b" gives 1, 101, 64 and ".a,b". The first line ends in CR
    // LF and the others in LF, and no CR may end up in the stored text.
    ASSERT_TRUE(zu::test::WriteFile(sFile, "1,100,500,.TXT\r\n"  // upper case stored lower-cased
                                           "1,101,64,.a,b\n"     // the comma belongs to the extension text
                                           "1,100,.twocommas\n"  // too few fields: skipped
                                           "x,100,77,.notanum\n" // inserted, not updated
                                           "0,0,12,.zzq\n"
                                           "\n"));
    EXPECT_TRUE(CInstallRole::ImportCustomExtensions(db));

    struct Row
    {
        const char* pszExt;
        int nRows;
        int nIsFts, nAppID, nMaxKb; // checked when nRows is 1 and nAppID is not -1
    };
    // ".TXT" must be absent because only the lower-cased form is stored. "100,.twocommas" is what
    // a split at the first comma alone would leave of the short line, so it must be absent too.
    const Row rows[] = {
        {".txt", 1, 1, 100, 500},       {".a,b", 1, 1, 101, 64},   {".TXT", 0, 0, 0, 0},  {".twocommas", 0, 0, 0, 0},
        {"100,.twocommas", 0, 0, 0, 0}, {".notanum", 1, 0, -1, 0}, {".zzq", 1, 0, 0, 12},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pszExt);
        MLiteStmtPtr p = db.StmtGetPtr("SELECT IsFtsExt,FtsAppID,FtsMaxSizeKb FROM Extension WHERE ExtText=?1");
        ASSERT_TRUE(p);
        p->Bind_TextStatic(1, r.pszExt);
        int nRows = 0;
        // Reads on past the first row so that a duplicate extension shows up in the count. For an
        // extension that should be absent the body never runs, and the count after the loop is the
        // whole check.
        while (p->Step_Row()) {
            ++nRows;
            if (r.nAppID != -1) {
                EXPECT_EQ(p->GetColumn_Int(0), r.nIsFts);
                EXPECT_EQ(p->GetColumn_Int(1), r.nAppID);
                EXPECT_EQ(p->GetColumn_Int(2), r.nMaxKb);
            } else {
                // The line with "x" as its first field still creates the extension, but its size
                // limit of 77 must not be stored with it.
                EXPECT_NE(p->GetColumn_Int(2), 77);
            }
        }
        EXPECT_EQ(nRows, r.nRows);
    }
}

TEST(InstallTest, UninstallRemovesProductKeyAndKeepsIndex)
{
    struct Case
    {
        bool bOtherProduct; // another product of the maker has a key
        bool bMakerKept;
    };
    // The first pass ends with the other product's key still present, while the second expects
    // none. The registry store must therefore not carry over between passes, and each pass makes
    // its own home before fetching the store.
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.bOtherProduct);
        zu::test::TempHome home;
        CZubrick2App app;
        ASSERT_TRUE(app.InitApp("26.0.0.0", "Zu-Finder", false, false));
        app.m_nExitNowWaitMs = 0;
        CReg reg(HKEY_CURRENT_USER);
        std::shared_ptr<CRegStore> pStore = CRegStore::Default();
        ASSERT_TRUE(pStore && pStore->IsOpen());
        const std::string sProduct = reg.StoreKey(CInstallRole::kProductKey);
        const std::string sMaker = reg.StoreKey(CInstallRole::kMakerKey);
        // One value goes into a subkey and one into the product key itself, so the uninstall has
        // to remove a key that has both values and children.
        ASSERT_TRUE(pStore->SetDword(sProduct + "\\App Settings", "AutoIndex", 1).Ok());
        ASSERT_TRUE(pStore->SetString(sProduct, "Version", "26.0").Ok());
        if (c.bOtherProduct) {
            ASSERT_TRUE(pStore->SetString(sMaker + "\\Other", "x", "y").Ok());
        }
        // Plain text stands in for the index, since only the file's survival matters. Reading back
        // the same text shows it was neither deleted nor rewritten.
        const std::string sDbFile = zu::DataFolder() + "ZuSl.db";
        ASSERT_TRUE(zu::test::WriteFile(sDbFile, "index"));

        CInstallRole::Uninstall(app);
        // Settings saved after this point would create the removed product key again, so the flag
        // must be set by the time Uninstall returns.
        EXPECT_TRUE(app.m_bNoSaveSettings);
        EXPECT_FALSE(pStore->KeyExists(sProduct));
        EXPECT_FALSE(pStore->KeyExists(sProduct + "\\App Settings"));
        // The maker's key goes only when nothing else is left under it: with "Other" present it
        // stays, without it the key is removed along with the product's.
        EXPECT_EQ(pStore->KeyExists(sMaker), c.bMakerKept);
        EXPECT_EQ(pStore->KeyExists(sMaker + "\\Other"), c.bOtherProduct);
        EXPECT_EQ(zu::test::ReadFile(sDbFile), "index");
    }
}

} // namespace

// Start-up in one process: every option of the command line reaches its run mode's role (or service)
// with its values, a role that is not in this build ends with the "not available" line and a non-zero
// code before the database is touched, the exit path saves the settings, and the names, mutexes and
// rebuild prompt behave as start-up relies on.
#include "StartupChild.h"

#include "app/CAppRoles.h"
#include "app/CAppSettings.h"
#include "app/CProcessLauncher.h"
#include "app/CZubrick2App.h"
#include "app/ZuMessages.h"
#include "base/db/MLiteDb.h"
#include "base/util/CUserMessage.h"
#include "platform/CBroadcastBus.h"
#include "platform/CNamedMutex.h"
#include "platform/CRegStore.h"
#include "platform/ZuContextServer.h"
#include "platform/ZuPaths.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using zu::test::ClearRoleLog;
using zu::test::RoleLog;

class StartupModesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CUserMessage::ClearScript();
        zu::test::RegisterStandInRoles();
        CProcessLauncher::SetSelfProgram("/bin/true"); // a relaunch of the program starts nothing
    }
    void TearDown() override
    {
        // Undone here and not at the end of the tests, because a failed ASSERT leaves a test
        // early. The companion folder is reset too, although just some tests set it.
        CAppRoles::Clear();
        CProcessLauncher::SetSelfProgram("");
        zu::SetContextServerDirForTest("");
        CUserMessage::ClearScript();
    }

    // Runs an application object with arrArgs; returns its exit code.
    static int RunApp(const std::vector<std::string>& arrArgs)
    {
        CZubrick2App app;
        // Takes out the wait that goes with ending other instances, so "/ExitNow" and the rebuild
        // cases do not slow the tests down.
        app.m_nExitNowWaitMs = 0;
        return app.Run(arrArgs);
    }

    static uint32_t StoredDword(const char* pszName)
    {
        // The marker survives when the value was never stored, because GetDword then leaves n
        // alone. A test can so tell "not stored" from a stored 0.
        uint32_t n = 0xDEADBEEF;
        CRegStore::Default()->GetDword(kAppSettingsKey, pszName, n);
        return n;
    }
};

// Runs the whole table against one home folder, so the switches of the last rows leave their
// stored values for the checks at the end. The log is compared as a whole: an extra role, a
// missing service call or a changed order fails the case.
TEST_F(StartupModesTest, EveryOptionReachesItsRunMode)
{
    // With a finished index in place, start-up can pass the install question and reach the role.
    ASSERT_TRUE(zu::test::MakeInstalledIndex());
    // A companion is installed (EnableZuContext has something to switch on).
    const std::string sCompanion = zu::WithSlash(std::getenv("ZUFINDER_HOME")) + "ZuContext/";
    ASSERT_TRUE(zu::test::WriteFile(sCompanion + zu::kContextServerExeName, "#!/bin/sh\n"));
    chmod((sCompanion + zu::kContextServerExeName).c_str(), 0755);
    zu::SetContextServerDirForTest(sCompanion);
    struct Case
    {
        std::vector<std::string> arrArgs;
        std::string sLog; // what the stand-ins wrote, in order
    };
    // The default path asks the install whether it has work (no), completes an interrupted first index in
    // the plain main window's mode, and hands over to the role.
    const std::string sRole = " settings=1\n";
    // A folder that really exists, because "/Reindex" refuses one that does not; the other options
    // in the table hand on folders such as "/x" unchecked.
    const std::string sDocs = zu::WithSlash(std::getenv("ZUFINDER_HOME")) + "Docs";
    std::filesystem::create_directories(sDocs);
    const Case arrCases[] = {
        {{}, "install resume=0\ncomplete release=1\nrole 14 mode=14 folder=[] file=[] firsttick=0" + sRole},
        {{"/Search", "/home/ann/My Docs"},
         "install resume=0\nrole 13 mode=13 folder=[/home/ann/My Docs] file=[] firsttick=0" + sRole},
        {{"/SearchFile", "*.txt::/srv/"},
         "install resume=0\nrole 15 mode=15 folder=[/srv/] file=[*.txt] firsttick=0" + sRole},
        {{"/Compact"}, "install resume=0\ncomplete release=1\nrole 14 mode=14 folder=[] file=[] firsttick=0" + sRole},
        {{"/DefaultOneInstance"},
         "install resume=0\ncomplete release=1\nrole 14 mode=14 folder=[] file=[] firsttick=0" + sRole},
        {{"/About"}, "install resume=0\nrole 22 mode=22 folder=[] file=[] firsttick=0" + sRole},
        {{"/Reindex", "1"}, "install resume=0\nrole 12 mode=12 folder=[] file=[] firsttick=0" + sRole},
        // A Reindex folder must exist; it is handed on absolute, with its trailing '/'.
        {{"--Reindex=" + sDocs},
         "install resume=0\nrole 12 mode=12 folder=[" + sDocs + "/] file=[] firsttick=0" + sRole},
        {{"/Analysis", "/data"}, "install resume=0\nrole 11 mode=11 folder=[/data] file=[] firsttick=0" + sRole},
        {{"/ExamineFileIndex", "42"}, "install resume=0\nrole 23 mode=23 folder=[] file=[42] firsttick=0" + sRole},
        {{"/IntegratedTest"}, "install resume=0\nrole 26 mode=26 folder=[] file=[] firsttick=0" + sRole},
        {{"/PatchComplete"}, "install resume=0\npatch2 refresh=1\n"},
        {{"/FindDups", "/x"}, "role 7 mode=7 folder=[/x] file=[] firsttick=0" + sRole},
        {{"/FileAnalyzer", "/x"}, "role 8 mode=8 folder=[/x] file=[] firsttick=0" + sRole},
        {{"/FileTail", "/var/log/syslog"}, "role 9 mode=9 folder=[/var/log/syslog] file=[] firsttick=0" + sRole},
        {{"/FindTypes", "/x"}, "role 10 mode=10 folder=[/x] file=[] firsttick=0" + sRole},
        {{"/TextTool"}, "role 24 mode=24 folder=[] file=[] firsttick=0" + sRole},
        {{"/FolderSize", "/x"}, "role 25 mode=25 folder=[/x] file=[] firsttick=0" + sRole},
        {{"/AutoIndex"}, "complete release=0\nrole 17 mode=17 folder=[] file=[] firsttick=0" + sRole},
        {{"/AutoIndexRestart"}, "complete release=0\nrole 17 mode=17 folder=[] file=[] firsttick=0" + sRole},
        {{"/EnableAutoIndex"}, "autoindex-run-key\n"},
        {{"/EnableAutoUpdate"}, ""},
        {{"/EnableZuContext"}, "start-context ui=1\n"},
        {{"/Uninstall"}, "uninstall\n"},
        {{"/ExitNow"}, "stop-context\n"},
    };
    for (const Case& c : arrCases) {
        std::string sTrace;
        for (const std::string& s : c.arrArgs) {
            sTrace += "[" + s + "]";
        }
        SCOPED_TRACE(sTrace);
        ClearRoleLog();
        // Nothing listens for /ExitNow here, and its exit code says so.
        const bool bExitNow = c.arrArgs == std::vector<std::string>{"/ExitNow"};
        EXPECT_EQ(RunApp(c.arrArgs), bExitNow ? kExitNothingStopped : kExitOk);
        EXPECT_EQ(RoleLog(), c.sLog);
    }
    // The jobs of the switches themselves.
    EXPECT_EQ(StoredDword("AutoIndex"), 1u);
    EXPECT_EQ(StoredDword("AutoUpdate"), 1u);
    EXPECT_EQ(StoredDword("ZuContext"), 1u);
}

// The companion folder points to a place that does not exist. The switch then has to show its one
// message, leave the service uncalled and still end with the normal exit code.
TEST_F(StartupModesTest, EnableZuContextWithoutACompanionSaysSoAndChangesNothing)
{
    ASSERT_TRUE(zu::test::MakeInstalledIndex());
    zu::SetContextServerDirForTest(zu::WithSlash(std::getenv("ZUFINDER_HOME")) + "nowhere/");
    CUserMessage::SetNextAnswer(1);
    EXPECT_EQ(RunApp({"/EnableZuContext"}), kExitOk);
    EXPECT_EQ(CUserMessage::ScriptedTexts(), std::vector<std::string>{"ZuContext is not installed."});
    EXPECT_EQ(RoleLog(), "");
    // Compared with 1 and not with the marker of StoredDword, because both "not stored" and a
    // stored 0 mean that the switch stayed off.
    EXPECT_NE(StoredDword("ZuContext"), 1u);
}

// No index is made beforehand, so the check after the loop can prove that none of these runs
// created one. Clear removes the services as well as the roles, which is why "/Uninstall" and
// "/EnableAutoIndex" end the same way.
TEST_F(StartupModesTest, MissingRoleEndsWithOneLineBeforeTheDatabase)
{
    CAppRoles::Clear();
    struct Case
    {
        std::vector<std::string> arrArgs;
        const char* pszLine;
    };
    // The line names the mode the option asked for. "/AutoIndexRestart" is reported as 18 here,
    // while with the roles registered the same option arrives at role 17 with m_nRunMode 17.
    const Case arrCases[] = {
        {{"/FindDups", "/x"}, "Startup, the File Duplicates tool is not available in this build (run mode 7)"},
        {{}, "Startup, the main window is not available in this build (run mode 14)"},
        {{"/Reindex"}, "Startup, the command-line re-index is not available in this build (run mode 12)"},
        {{"/AutoIndexRestart"}, "Startup, the AutoIndexer is not available in this build (run mode 18)"},
        {{"/IntegratedTest"}, "Startup, the headless integrated test is not available in this build (run mode 26)"},
        {{"/Uninstall"}, "Startup, Uninstall is not available in this build (run mode 6)"},
        {{"/EnableAutoIndex"}, "Startup, the AutoIndexer log-on start is not available in this build (run mode 2)"},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.pszLine);
        EXPECT_EQ(RunApp(c.arrArgs), kExitNotAvailable);
        // The log grows over the cases, but each expected line has its own mode number, so an
        // earlier case cannot satisfy a later one.
        EXPECT_NE(zu::test::LogText().find(c.pszLine), std::string::npos);
    }
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(zu::DataFolder() + "ZuSl.db", ec));
    EXPECT_EQ(StoredDword("AutoIndex"), 0xDEADBEEFu); // nothing half done

    // With the roles but without the install, a new index is not made up either.
    zu::test::RegisterStandInRoles();
    // Emptied after the registration, which would set it again. The role of mode 13 is there, so
    // what ends the run is the lack of the install service, and the empty role log shows that the
    // role was not entered.
    CAppRoles::Svc().fnInstall = nullptr;
    ClearRoleLog();
    EXPECT_EQ(RunApp({"/Search"}), kExitNotAvailable);
    EXPECT_EQ(RoleLog(), "");
    EXPECT_NE(zu::test::LogText().find("Startup, the install is not available in this build (run mode 13)"),
              std::string::npos);
}

// Follows the interrupted marker through two starts: the first finds "1" in the database and
// passes firsttick=1 to the role, the second finds it reset and passes 0. Both runs must use the
// same index.
TEST_F(StartupModesTest, InterruptedIndexMakesTheFirstTickReindex)
{
    ASSERT_TRUE(zu::test::MakeInstalledIndex(true));
    ClearRoleLog();
    EXPECT_EQ(RunApp({"/AutoIndex"}), kExitOk);
    EXPECT_EQ(RoleLog(), "complete release=0\nrole 17 mode=17 folder=[] file=[] firsttick=1 settings=1\n");
    ClearRoleLog(); // the marker was reset: the next start does not re-index on its first tick
    EXPECT_EQ(RunApp({"/AutoIndex"}), kExitOk);
    EXPECT_EQ(RoleLog(), "complete release=0\nrole 17 mode=17 folder=[] file=[] firsttick=0 settings=1\n");
}

// The text after the colon names the suite. The run gets as far as the install question, but role
// 26 must not appear in the log and the exit code is a failure.
TEST_F(StartupModesTest, UnsupportedSuiteIsLoggedAndEnds)
{
    ASSERT_TRUE(zu::test::MakeInstalledIndex());
    ClearRoleLog();
    EXPECT_EQ(RunApp({"/IntegratedTest:Other"}), kExitFailed);
    EXPECT_EQ(RoleLog(), "install resume=0\n");
    EXPECT_NE(zu::test::LogText().find("IntegratedTest unsupported suite: Other"), std::string::npos);
}

// A role changes a setting in memory only; the value reaches the store through the exit path of
// Run. The uninstall then changes it to 999 but sets m_bNoSaveSettings, so the stored value has to
// stay 777.
TEST_F(StartupModesTest, SettingsPersistAcrossRunsUnlessUninstalled)
{
    CAppRoles::Role role;
    role.fnRun = [](CZubrick2App& app) {
        app.m_Settings.m_nSliderPos = 777;
        return 0;
    };
    CAppRoles::Register(rmFindDups, role);
    EXPECT_EQ(RunApp({"/FindDups"}), kExitOk);
    EXPECT_EQ(StoredDword("SliderPos"), 777u);
    {
        // Reads the value back through a fresh settings object, so Load is checked as well as the
        // raw stored number.
        CAppSettings s;
        ASSERT_TRUE(s.Load());
        EXPECT_EQ(s.m_nSliderPos, 777);
    }
    CAppRoles::Svc().fnUninstall = [](CZubrick2App& app) {
        app.m_Settings.m_nSliderPos = 999;
        app.m_bNoSaveSettings = true;
    };
    EXPECT_EQ(RunApp({"/Uninstall"}), kExitOk);
    EXPECT_EQ(StoredDword("SliderPos"), 777u);
}

// The bus is opened before the run so that it can receive the message; that also makes the exit
// code kExitOk instead of kExitNothingStopped. The version at the front of the message name is
// part of what the listeners match.
TEST_F(StartupModesTest, ExitNowPostsExitNowToEveryInstance)
{
    CBroadcastBus bus;
    ASSERT_TRUE(bus.Open());
    EXPECT_EQ(RunApp({"/ExitNow"}), kExitOk);
    std::vector<CBroadcastBus::Message> arrMsgs = bus.Receive();
    ASSERT_EQ(arrMsgs.size(), 1u);
    EXPECT_EQ(arrMsgs[0].sName, "26.0ZUFINDER-EXIT-NOW");
    EXPECT_EQ(arrMsgs[0].nMsg, wm_ExitNow);
    EXPECT_EQ(arrMsgs[0].wParam, 0);
    EXPECT_EQ(arrMsgs[0].lParam, 0);
}

// Does the same run twice, first without and then with an open bus. The listener belongs to this
// very process and still counts as one that was reached.
TEST_F(StartupModesTest, ExitNowSaysWhetherAnythingHeardIt)
{
    // Nothing listens: the exit code and the line say that nothing was stopped.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunApp({"/ExitNow"}), kExitNothingStopped);
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_NE(sErr.find("nothing was stopped"), std::string::npos) << sErr;

    CBroadcastBus bus;
    ASSERT_TRUE(bus.Open());
    testing::internal::CaptureStderr();
    // The capture is started anew for this run, since GetCapturedStderr ended the first one.
    EXPECT_EQ(RunApp({"/ExitNow"}), kExitOk);
    sErr = testing::internal::GetCapturedStderr();
    EXPECT_NE(sErr.find("reached 1 Zu-Finder process."), std::string::npos) << sErr;
}

// CloseFlag is asked directly with m_arrArgs filled in, without Run. The table shows the limits:
// an option with a value does not count as plain, "/reindex" differs from "/Reindex" by case
// alone, and "--Search" is accepted like the slash form.
TEST_F(StartupModesTest, CloseFlagForThePlainForms)
{
    struct Case
    {
        std::vector<std::string> arrArgs;
        bool bClose;
    };
    const Case arrCases[] = {
        {{}, true},
        {{"/Reindex"}, true},
        {{"/AutoIndex"}, true},
        {{"--Search"}, true},
        {{"/DefaultOneInstance"}, true},
        {{"/Search", "/x"}, false},
        {{"/reindex"}, false},
        {{"/Compact"}, false},
    };
    for (const Case& c : arrCases) {
        CZubrick2App app;
        app.m_arrArgs = c.arrArgs;
        EXPECT_EQ(app.CloseFlag(), c.bClose) << (c.arrArgs.empty() ? "" : c.arrArgs[0]);
    }
}

TEST_F(StartupModesTest, NamesFromTheVersion)
{
    CZubrick2App app;
    ASSERT_TRUE(app.InitApp("26.0.0.0", "Zu-Finder", false, false));
    EXPECT_EQ(app.m_nVerDot1, 2);
    EXPECT_EQ(app.m_nVerDot2, 4);
    EXPECT_EQ(app.m_nVerDot3, 6);
    // Other processes find each other by these exact names, and RefusedWhileAnotherProcessIndexes
    // spells out the indexing name again, so a changed name has to be changed there too.
    EXPECT_EQ(app.GetMutexName(), "AppExe__Zu-Finder 26.0");
    EXPECT_EQ(app.GetTitleWithVersion("Zu-Finder"), "Zu-Finder 26.0.0");
    std::string sName;
    app.GetInstallMutexName(sName);
    EXPECT_EQ(sName, "AppExe__Zu-Finder 26.0__Install");
    EXPECT_EQ(app.GetIndexingMutexName(), "AppExe__Zu-Finder 26.0-Indexing");
    EXPECT_FALSE(app.m_hAppMutex); // not asked for
}

// InitApp's last argument asks for the application mutex, the one before it makes InitApp fail
// when an instance already runs. Without that, a second instance starts normally and merely has no
// m_hAppMutex of its own at first.
TEST_F(StartupModesTest, SingleInstanceMutexPassesToTheInstancesStillRunning)
{
    const std::string sName = "AppExe__Zu-Finder 26.0";
    CZubrick2App first;
    CZubrick2App second;
    ASSERT_TRUE(first.InitApp("26.0.0.0", "Zu-Finder", false, true));
    EXPECT_TRUE(first.m_hAppMutex);
    ASSERT_TRUE(second.InitApp("26.0.0.0", "Zu-Finder", false, true));
    EXPECT_FALSE(second.m_hAppMutex); // it existed already
    CZubrick2App third;
    EXPECT_FALSE(third.InitApp("26.0.0.0", "Zu-Finder", true, true)); // exit-if-running

    // The first instance ends; the mutex lives on in the second.
    first.ReleaseAppMutex();
    bool bTaken = false;
    // The second instance takes the mutex over some time after the first lets go, so the state is
    // polled every 10 ms for at most 5 seconds instead of being checked once.
    for (auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         !bTaken && std::chrono::steady_clock::now() < tEnd;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Both halves are needed: the name must still exist, and a try to lock it must fail, which
        // shows that somebody holds it.
        bTaken = CNamedMutex::Exists(sName) && !CNamedMutex(sName).TryLock();
    }
    EXPECT_TRUE(bTaken);
    // With the last holder gone the name itself must disappear, or a later start would take the
    // program for running.
    second.ReleaseAppMutex();
    EXPECT_FALSE(CNamedMutex::Exists(sName));
}

// Two application objects in one process stand for two instances. For each mutex the second is
// refused while the first holds it and succeeds once it is released; asking again for an indexing
// mutex already held succeeds.
TEST_F(StartupModesTest, InstallAndIndexingMutexesAreExclusive)
{
    CZubrick2App a;
    CZubrick2App b;
    ASSERT_TRUE(a.InitApp("26.0.0.0", "Zu-Finder", false, false));
    ASSERT_TRUE(b.InitApp("26.0.0.0", "Zu-Finder", false, false));
    EXPECT_TRUE(a.AcquireIndexingMutex(false));
    EXPECT_TRUE(a.AcquireIndexingMutex(false)); // already held
    EXPECT_FALSE(b.AcquireIndexingMutex(false));
    CUserMessage::SetNextAnswer(1);
    // True asks for a message on refusal. The count of one text below also proves that the refusal
    // with false just before stayed silent.
    EXPECT_FALSE(b.AcquireIndexingMutex(true));
    ASSERT_EQ(CUserMessage::ScriptedTexts().size(), 1u);
    EXPECT_EQ(CUserMessage::ScriptedTexts()[0], "An instance of Zu-Finder is already indexing your computer.\t\t\n"
                                                "Zu-Finder only permits one indexing instance at a time.");
    a.ReleaseIndexingMutex();
    EXPECT_TRUE(b.AcquireIndexingMutex(false));

    // Empties the recorded texts, so the count of one further down covers the install message
    // alone.
    CUserMessage::ClearScript();
    EXPECT_TRUE(a.AcquireInstallMutex());
    CUserMessage::SetNextAnswer(1);
    EXPECT_FALSE(b.AcquireInstallMutex());
    ASSERT_EQ(CUserMessage::ScriptedTexts().size(), 1u);
    EXPECT_EQ(CUserMessage::ScriptedTexts()[0],
              "Another instance of Zu-Finder 26.0 is installing and building your Search index.  Please wait until "
              "it completes.");
    a.ReleaseInstallMutex();
    EXPECT_TRUE(b.AcquireInstallMutex());
}

// Start-up against a damaged index. SetUp puts 8192 bytes of 'x' where the database belongs; an
// SQLite file starts with a fixed header text, so this cannot pass for one. Each test then answers
// the rebuild question through the message script and checks three things: whether the file was
// replaced, whether a kept copy appeared, and what the exit code says.
class RebuildTest : public StartupModesTest
{
protected:
    void SetUp() override
    {
        StartupModesTest::SetUp();
        // Not an SQLite file: the pre-open check reports the index as corrupt.
        ASSERT_TRUE(zu::test::WriteFile(DbPath(), std::string(8192, 'x')));
        // A display, where the user answers the question (the answers are scripted).
        CAppRoles::Window().fnHasWindowSystem = [] { return true; };
    }
    void TearDown() override
    {
        CAppRoles::Window().fnHasWindowSystem = {};
        // One test points the terminal stream at a local string stream, which is gone by now, so
        // the pointer must not stay behind.
        CUserMessage::SetTerminalStream(nullptr);
        StartupModesTest::TearDown();
    }
    static std::string DbPath() { return zu::DataFolder() + "ZuSl.db"; }
    // Compares the whole content, so a file that was changed even in one byte counts as touched.
    static bool IsStillGarbage() { return zu::test::ReadFile(DbPath()) == std::string(8192, 'x'); }
    // The kept copies of the damaged index in the data folder.
    static std::vector<std::string> KeptCopies()
    {
        std::vector<std::string> arr;
        for (const auto& entry : std::filesystem::directory_iterator(zu::DataFolder())) {
            // Searching backwards from position 0 tests for a prefix:
            // "ZuSl.db.damaged-20200101-0000" matches, the index "ZuSl.db" itself does not.
            if (entry.path().filename().string().rfind("ZuSl.db.damaged-", 0) == 0) {
                arr.push_back(entry.path().string());
            }
        }
        return arr;
    }
};

const char* const kDegraded =
    "Your search index performance is degraded, a full rebuild is recommended. Rebuild your index now?";

// Declining is a normal end for the window's "/Search" and gives kExitOk, whereas a declined
// "/Reindex" gives kExitFailed. The empty role log shows that neither a window nor the stop of the
// companion followed.
TEST_F(RebuildTest, DecliningEndsWithoutAWindow)
{
    ClearRoleLog();
    CUserMessage::SetNextAnswer(IDNO);
    EXPECT_EQ(RunApp({"/Search"}), kExitOk);
    ASSERT_EQ(CUserMessage::ScriptedTexts().size(), 1u);
    EXPECT_EQ(CUserMessage::ScriptedTexts()[0], kDegraded);
    EXPECT_EQ(RoleLog(), "");
    EXPECT_TRUE(IsStillGarbage());
}

// Accepting ends the other instances, moves the damaged file aside, makes a new index and starts
// the program again. The restart runs "/bin/true" from SetUp, so the role log holds no window
// role.
TEST_F(RebuildTest, AcceptingReplacesTheIndexKeepsTheDamagedFileAndRestarts)
{
    ClearRoleLog();
    CUserMessage::SetNextAnswer(1);
    EXPECT_EQ(RunApp({"/Search"}), kExitOk);
    EXPECT_EQ(RoleLog(), "stop-context\n"); // the other instances were ended first; no window here
    EXPECT_FALSE(IsStillGarbage());
    MLiteDb db;
    // Opens the new file with the same pre-open check that found the damage, which now must report
    // none.
    ASSERT_TRUE(db.PreOpen(zu::DataFolder(), false, "app_tests"));
    EXPECT_FALSE(db.SqliteCorruptionDetected());
    EXPECT_NE(zu::test::LogText().find("Startup Zu-Finder..."), std::string::npos);
    const std::vector<std::string> arrKept = KeptCopies();
    // The kept copy must be the damaged file byte for byte, not merely a file with the right name.
    ASSERT_EQ(arrKept.size(), 1u);
    EXPECT_EQ(zu::test::ReadFile(arrKept[0]), std::string(8192, 'x'));
}

// Kept copies beyond the newest three go when the window's user has the index rebuilt, and a message
// names them; "/RebuildIndex" names them on the terminal only.
TEST_F(RebuildTest, OldKeptCopiesThatGoAreNamedInAMessage)
{
    // Three old copies and the one made by this rebuild make four. Three may stay, so the copy
    // from 2020 goes and the message has to give its path.
    const std::string sOldest = DbPath() + ".damaged-20200101-0000";
    for (const std::string& sOld :
         {sOldest, DbPath() + ".damaged-20210101-0000", DbPath() + ".damaged-20220101-0000"}) {
        ASSERT_TRUE(zu::test::WriteFile(sOld, "old"));
    }
    CUserMessage::SetNextAnswer(1); // rebuild: yes
    CUserMessage::SetNextAnswer(1); // what was removed
    EXPECT_EQ(RunApp({"/Search"}), kExitOk);
    ASSERT_EQ(CUserMessage::ScriptedTexts().size(), 2u);
    EXPECT_NE(CUserMessage::ScriptedTexts()[1].find(
                  "older kept copies were removed (the newest 3 of each kind stay): " + sOldest),
              std::string::npos)
        << CUserMessage::ScriptedTexts()[1];
    EXPECT_FALSE(std::filesystem::exists(sOldest));
    EXPECT_EQ(KeptCopies().size(), 3u);

    CUserMessage::ClearScript();
    // The first run replaced the index, so the damage is put back before the second rebuild, which
    // must again leave three copies.
    ASSERT_TRUE(zu::test::WriteFile(DbPath(), std::string(8192, 'x')));
    EXPECT_EQ(RunApp({"/RebuildIndex"}), kExitOk);
    EXPECT_TRUE(CUserMessage::ScriptedTexts().empty());
    EXPECT_EQ(KeptCopies().size(), 3u);
}

// A "/Reindex" that met the damaged index and had it rebuilt did not re-index: its exit code says so (once
// it ended with 0 while another process did the rebuild); declined, it failed.
TEST_F(RebuildTest, ACommandLineReindexThatHadTheIndexRebuiltSaysSoInItsExitCode)
{
    // The declined run leaves the damaged file in place, so the second run meets the same damage
    // and can be answered differently.
    CUserMessage::SetNextAnswer(IDNO);
    EXPECT_EQ(RunApp({"/Reindex"}), kExitFailed);
    EXPECT_TRUE(IsStillGarbage());
    CUserMessage::SetNextAnswer(1);
    // A code of its own lets a script tell "the index was rebuilt instead" from a finished
    // re-index and from a failure.
    EXPECT_EQ(RunApp({"/Reindex"}), kExitRebuildStarted);
    EXPECT_FALSE(IsStillGarbage());
    EXPECT_EQ(KeptCopies().size(), 1u);
}

// Without a window system nobody can answer, so no question is scripted. The text goes to the
// terminal stream, captured here in err, and has to name the command that does the rebuild.
TEST_F(RebuildTest, WithoutADisplayNothingIsReplacedAndTheRebuildCommandIsNamed)
{
    CAppRoles::Window().fnHasWindowSystem = {};
    std::ostringstream err;
    CUserMessage::SetTerminalStream(&err);
    ClearRoleLog();
    EXPECT_EQ(RunApp({"/Reindex"}), kExitFailed);
    EXPECT_NE(err.str().find("The search index database is damaged"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("zu-finder /RebuildIndex"), std::string::npos) << err.str();
    // The terminal text must not claim an answer that nobody gave.
    EXPECT_EQ(err.str().find("answered Yes"), std::string::npos) << err.str();
    EXPECT_EQ(RoleLog(), ""); // no other instance was asked to end, no role ran
    EXPECT_TRUE(IsStillGarbage());
    EXPECT_TRUE(KeptCopies().empty());

    // The command it names replaces the index without a question and keeps the damaged file.
    err.str("");
    EXPECT_EQ(RunApp({"/RebuildIndex"}), kExitOk);
    // The script was not cleared between the two runs, so this covers both: neither of them showed
    // a message box.
    EXPECT_TRUE(CUserMessage::ScriptedTexts().empty());
    EXPECT_FALSE(IsStillGarbage());
    ASSERT_EQ(KeptCopies().size(), 1u);
    // After replacing the file the command goes on to the install service, which builds the new
    // index.
    EXPECT_NE(RoleLog().find("install resume=0"), std::string::npos) << RoleLog();
}

TEST_F(RebuildTest, RefusedWhileAnotherProcessIndexes)
{
    // The name is the one GetIndexingMutexName returns for version 26.0. The lock is held through
    // a separate object, so the application sees the mutex as taken by someone else.
    CNamedMutex indexing("AppExe__Zu-Finder 26.0-Indexing");
    ASSERT_TRUE(indexing.TryLock());
    // The answers are used in order: the first accepts the rebuild, the second closes the message
    // that refuses it. The index must be untouched although the user said yes.
    CUserMessage::SetNextAnswer(1); // rebuild: yes
    CUserMessage::SetNextAnswer(1); // the refusal
    EXPECT_EQ(RunApp({"/Search"}), kExitFailed);
    ASSERT_EQ(CUserMessage::ScriptedTexts().size(), 2u);
    EXPECT_NE(CUserMessage::ScriptedTexts()[1].find("another Zu-Finder process is indexing"), std::string::npos);
    EXPECT_TRUE(IsStillGarbage());
}

TEST_F(RebuildTest, RefusedWhileAnotherProcessHasTheIndexOpen)
{
    CSpawn holder;
    // With "-c", the argument after the script becomes $0, here the database path. The first exec
    // opens it as descriptor 3 and the second replaces the shell with sleep, which keeps both the
    // process id and the open descriptor.
    ASSERT_TRUE(holder.Start({"-c", "exec 3<\"$0\"; exec sleep 60", DbPath()}, "/bin/sh"));
    // The holder has the file open once its shell has run the redirection; wait (bounded) for that.
    bool bOpen = false;
    for (auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !bOpen && std::chrono::steady_clock::now() < tEnd;) {
        std::error_code ec;
        // Taking an error code keeps the loop from throwing if the process has already ended; the
        // iteration is then empty and the next round tries again until the time is up.
        for (const auto& entry :
             std::filesystem::directory_iterator("/proc/" + std::to_string(holder.Pid()) + "/fd", ec)) {
            std::error_code ec2;
            // The links in /proc show the real path of an open file, so this matches as long as
            // DbPath contains no symbolic link. An unreadable link gives an empty path and does
            // not match.
            if (std::filesystem::read_symlink(entry.path(), ec2) == DbPath()) {
                bOpen = true;
            }
        }
        if (!bOpen) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_TRUE(bOpen);
    CUserMessage::SetNextAnswer(1);
    CUserMessage::SetNextAnswer(1);
    EXPECT_EQ(RunApp({"/Search"}), kExitFailed);
    // Ended before the ASSERT below, which would leave the test at once and the process running.
    holder.Kill();
    holder.Wait(5000);
    ASSERT_EQ(CUserMessage::ScriptedTexts().size(), 2u);
    EXPECT_NE(CUserMessage::ScriptedTexts()[1].find("still has it open"), std::string::npos);
    EXPECT_TRUE(IsStillGarbage());
}

} // namespace

// The loop calls CheckCommandLineFolder alone, with the run mode and folder set by hand as the
// command line would set them. The final run goes through the whole start-up and shows that a
// refused folder ends it before a database file exists.
TEST_F(StartupModesTest, AReindexFolderIsCheckedBeforeAnythingIsStored)
{
    namespace fs = std::filesystem;
    const std::string sHome = zu::WithSlash(std::getenv("ZUFINDER_HOME"));
    fs::create_directories(sHome + "cwd/docs");
    ASSERT_TRUE(zu::test::WriteFile(sHome + "cwd/notes.txt", "words"));
    struct Case
    {
        const char* pszFolder;
        const char* pszProblem; // nullptr: accepted
        const char* pszResolved;
    };
    // Accepted folders come out absolute, without "." or ".." and with one trailing slash:
    // "./docs//" and "../cwd/docs" both become "cwd/docs/" under the home folder. A slash after
    // "notes.txt" does not turn the file into a missing folder.
    const Case cases[] = {
        {"/no/such/folder", "it does not exist", nullptr},
        {"notes.txt", "it is a file, not a folder", nullptr},
        {"notes.txt/", "it is a file, not a folder", nullptr},
        {"missing", "it does not exist", nullptr},
        {"docs", nullptr, "cwd/docs/"}, // relative to the current folder
        {"./docs//", nullptr, "cwd/docs/"},
        {"../cwd/docs", nullptr, "cwd/docs/"},
    };
    // The current folder belongs to the whole process, so it is remembered here and set back after
    // the last run for the tests that follow.
    const fs::path pathWas = fs::current_path();
    fs::current_path(sHome + "cwd");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFolder);
        CUserMessage::ClearScript();
        // An answer is set in each case, though an accepted folder shows no message; ClearScript
        // at the top of the next round drops the unused one.
        CUserMessage::SetNextAnswer(1);
        CZubrick2App app;
        app.m_nRunMode = rmReindex;
        app.m_sCmdFolder = c.pszFolder;
        EXPECT_EQ(app.CheckCommandLineFolder(), c.pszProblem == nullptr);
        if (c.pszProblem) {
            ASSERT_EQ(CUserMessage::ScriptedTexts().size(), 1u);
            EXPECT_NE(CUserMessage::ScriptedTexts()[0].find(c.pszProblem), std::string::npos)
                << CUserMessage::ScriptedTexts()[0];
            EXPECT_EQ(app.m_nExitCode, kExitUsage);
            // A refused folder is also emptied, so no later step can pick it up.
            EXPECT_EQ(app.m_sCmdFolder, "");
        } else {
            EXPECT_EQ(app.m_sCmdFolder, sHome + c.pszResolved);
        }
    }
    // A whole first run with a missing folder ends before the index is made.
    CUserMessage::ClearScript();
    CUserMessage::SetNextAnswer(1);
    EXPECT_EQ(RunApp({"/Reindex", "/no/such/folder"}), kExitUsage);
    fs::current_path(pathWas);
    EXPECT_FALSE(fs::exists(zu::DataFolder() + "ZuSl.db"));
}

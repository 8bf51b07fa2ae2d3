// The update state file, the update log with its rotation, and when a check runs the updater: state
// files and updaters written by the test, the updater's start caught by the launch seam.
#include "app/CAppSettings.h"
#include "app/CAppUpdate.h"
#include "app/CUpdateState.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

// One state object goes through parsing, the offer check, writing and reading back, so fields set
// in one step carry into the next; a step moved or removed changes what the later ones expect.
TEST(UpdateState, ReadsTheUpdatersFile)
{
    // The folder names end in a slash because file names are joined to them by plain
    // concatenation.
    zu::test::TempHome home;
    const std::string sData = home.Sub("data/");
    CUpdateState st;
    EXPECT_FALSE(st.Read(sData)); // no file: nothing offered
    EXPECT_EQ(st.m_sFallbackUrl, CUpdateState::kDefaultFallbackUrl);
    // The input mixes parser rules: blanks around the key and value, keys in either case, a line
    // without '=', an unknown key, a number that is not one, and a repeated key.
    ASSERT_TRUE(zu::test::WriteFile(sData + CUpdateState::kFileName,
                                    "status = Ready\r\n"
                                    "=Status=ManualDownload\r\n" // starts with '=': skipped
                                    "no equals sign here\r\n"
                                    "RemoteVersion=26.1\r\n"
                                    "FailureCount=abc\r\n"
                                    "InstallerName= setup.run \r\n"
                                    "Unknown=1\r\n"
                                    "remoteversion=26.2\r\n")); // a later line wins
    ASSERT_TRUE(st.Read(sData));
    EXPECT_TRUE(st.IsReady());
    EXPECT_EQ(st.m_sStatus, "Ready");
    EXPECT_EQ(st.m_sRemoteVersion, "26.2");
    // "abc" counts as zero failures and does not make the read fail.
    EXPECT_EQ(st.m_nFailureCount, 0);
    EXPECT_EQ(st.m_sFallbackUrl, CUpdateState::kDefaultFallbackUrl); // no line: the default
    // Ready with only a name: the installer is looked for in PendingUpdates.
    EXPECT_EQ(st.InstallerFile(sData), sData + "PendingUpdates/setup.run");
    // Ready alone is not an offer: the installer must also exist on disk. The second call sees the
    // new file without another Read.
    EXPECT_FALSE(st.IsOffered(sData));
    ASSERT_TRUE(zu::test::WriteFile(sData + "PendingUpdates/setup.run", "#!"));
    EXPECT_TRUE(st.IsOffered(sData));
    // A folder of that name is no installer.
    st.m_sInstallerPath = sData + "PendingUpdates";
    EXPECT_FALSE(st.IsOffered(sData));

    // Written back: eight lines in order, the default address for an empty one; read back the same.
    st.m_sStatus = "ManualDownload";
    st.m_sFallbackUrl.clear();
    st.m_nFailureCount = 3;
    ASSERT_TRUE(st.Write(sData));
    // The whole file is compared, so this also shows that the unknown key read earlier is not
    // carried over.
    EXPECT_EQ(zu::test::ReadFile(sData + CUpdateState::kFileName),
              "Status=ManualDownload\r\nRemoteVersion=26.2\r\nReleaseDate=\r\nInstallerName=setup.run\r\n"
              "InstallerPath=" +
                  sData + "PendingUpdates\r\nFallbackUrl=" + CUpdateState::kDefaultFallbackUrl +
                  "\r\nFailureCount=3\r\nLastError=\r\n");
    CUpdateState again;
    ASSERT_TRUE(again.Read(sData));
    EXPECT_TRUE(again.IsManualDownload());
    // The installer path still names a folder here, so a manual download is offered without an
    // installer file.
    EXPECT_TRUE(again.IsOffered(sData));
    EXPECT_EQ(again.m_nFailureCount, 3);
    // A trailing blank is dropped before the slash is added, a present slash is not doubled, and
    // an empty path stays empty instead of becoming the root folder.
    EXPECT_EQ(AddTrailingSlash("/a/b "), "/a/b/");
    EXPECT_EQ(AddTrailingSlash("/a/b/"), "/a/b/");
    EXPECT_EQ(AddTrailingSlash(""), "");
}

// The phases share one log folder, and each needs the file size left by the one before: exactly at
// the limit, then past it, then a fresh log that is locked.
TEST(UpdateState, LogRotatesPastTheLimitAndTakesTheSecondNameWhenHeld)
{
    zu::test::TempHome home;
    const std::string sData = home.Sub("data/");
    const std::string sLog = sData + "Logs/Update.log";
    ASSERT_TRUE(zu::test::WriteFile(sLog, std::string(CUpdateLog::kRotateBytes, 'x')));
    {
        // Each log lives in its own block so that it is destroyed before its files are examined or
        // the next log opens them.
        CUpdateLog log; // exactly the limit: appended to
        log.WriteBanner("zu-finder", "26.0", sData);
        ASSERT_TRUE(log.IsOpen());
        log.WriteLine("first");
    }
    EXPECT_FALSE(fs::exists(sData + "Logs/Update-prev.log"));
    const std::string sText = zu::test::ReadFile(sLog);
    EXPECT_NE(sText.find(std::string(46, '*') + "\r\n    zu-finder  26.0\r\n"), std::string::npos);
    // "Www Mmm dd hh:mm:ss.mmm: first"
    const std::size_t nAt = sText.rfind(": first\r\n");
    ASSERT_NE(nAt, std::string::npos);
    // Three millisecond digits stand between the dot and the colon: in "12:00:00.123: first" the
    // colon is at 12 and the dot at 8.
    EXPECT_EQ(sText[nAt - 4], '.');
    ASSERT_TRUE(zu::test::WriteFile(sData + "Logs/Update-prev.log", "older"));
    {
        CUpdateLog log; // now past the limit: moved to -prev (the older one replaced), a new log starts
        log.WriteBanner("zu-finder", "26.0", sData);
        log.WriteLine("second");
    }
    // The first phase added a banner and a line to a file already at the limit, hence strictly
    // greater; the five bytes of "older" could not pass.
    EXPECT_GT(fs::file_size(sData + "Logs/Update-prev.log"), static_cast<std::uintmax_t>(CUpdateLog::kRotateBytes));
    // rfind with position 0 tests the start of the text: the new log begins with the banner, not
    // with the old filler.
    EXPECT_EQ(zu::test::ReadFile(sLog).rfind(std::string(46, '*'), 0), 0u);
    // Another writer holds Update.log: the run logs to Update1.log.
    const int nFd = ::open(sLog.c_str(), O_WRONLY);
    ASSERT_GE(nFd, 0);
    // flock belongs to the open file description, so this separate open conflicts with the log's
    // own even within one process. The lock lasts until the descriptor is closed.
    ASSERT_EQ(::flock(nFd, LOCK_EX), 0);
    {
        CUpdateLog log;
        log.WriteBanner("zu-finder", "26.0", sData);
        EXPECT_EQ(log.Path(), sData + "Logs/Update1.log");
        log.WriteLine("third");
    }
    ::close(nFd);
    EXPECT_NE(zu::test::ReadFile(sData + "Logs/Update1.log").find(": third"), std::string::npos);
    EXPECT_EQ(CUpdateLog::PrevName("/x/Update1.log"), "/x/Update1-prev.log");
    // The dot in the folder name is not taken for an extension, so the suffix goes at the end.
    EXPECT_EQ(CUpdateLog::PrevName("/x.d/log"), "/x.d/log-prev");
}

namespace {

// Settings over temporary folders, plus a launch function that records instead of starting
// anything. That function captures this, so a copy of the fixture would still record into the
// original.
struct UpdaterFixture
{
    zu::test::TempHome home;
    CAppSettings settings;
    std::vector<std::vector<std::string>> arrStarts;
    // Each start becomes one entry, program first and arguments after it; returning true reports
    // the launch as successful.
    zu::UpdateLaunchFn fnLaunch = [this](const std::string& sProgram, const std::vector<std::string>& arrArgs) {
        std::vector<std::string> v{sProgram};
        v.insert(v.end(), arrArgs.begin(), arrArgs.end());
        arrStarts.push_back(v);
        return true;
    };
    UpdaterFixture()
    {
        settings.m_sAppPath = home.Sub("app/");
        settings.m_sDBPath = home.Sub("data/");
        fs::create_directories(settings.m_sAppPath);
        fs::create_directories(settings.m_sDBPath);
    }
    // Kept out of the constructor so that a test can also run with no updater present.
    void InstallUpdater()
    {
        const std::string s = settings.m_sAppPath + zu::kUpdaterName;
        zu::test::WriteFile(s, "#!/bin/sh\n");
        fs::permissions(s, fs::perms::owner_all);
    }
    // The last check n days (and a little) before nNow.
    void LastCheckDaysAgo(std::time_t nNow, int nDays)
    {
        // The extra minute keeps the age clear of the day boundary: 7 days gives 604860 seconds,
        // which still counts as 7. A negative count gives a time in the future.
        const std::time_t t = nNow - nDays * 86400 - 60;
        std::tm tmLocal{};
        ::localtime_r(&t, &tmLocal);
        char sz[32];
        std::strftime(sz, sizeof sz, "%Y-%m-%d %H:%M:%S", &tmLocal);
        settings.m_sAutoUpdate_LastCheck = sz;
        // -1 empties the cached day count; otherwise the next query would return the old number
        // and ignore the new text.
        settings.m_nUpdateCheckDays = -1;
    }
};

} // namespace

TEST(UpdateCheck, SevenDayRuleAndTheSwitch)
{
    UpdaterFixture fx;
    fx.InstallUpdater();
    const std::time_t nNow = std::time(nullptr);
    struct Case
    {
        bool bAuto, bSwitch;
        int nDaysAgo; // -1: an unreadable time
        zu::EUpdateCheck eExpected;
    };
    // The 6 and 7 day rows pin the boundary: a check is due from day 7 on.
    const Case arrCases[] = {
        {true, false, 30, zu::EUpdateCheck::Skipped}, // automatic with AutoUpdate off: nothing at all
        {true, true, 6, zu::EUpdateCheck::Skipped},   {true, true, 7, zu::EUpdateCheck::Started},
        {true, true, -1, zu::EUpdateCheck::Started},  // 999 days
        {false, false, 0, zu::EUpdateCheck::Started}, // a manual check always runs
    };
    for (const Case& c : arrCases) {
        // The fixture is shared by the rows, so earlier starts must go before counting.
        fx.arrStarts.clear();
        fx.settings.m_bAutoUpdate = c.bSwitch;
        if (c.nDaysAgo < 0) {
            fx.settings.m_sAutoUpdate_LastCheck = "not a date";
            fx.settings.m_nUpdateCheckDays = -1;
        } else {
            fx.LastCheckDaysAgo(nNow, c.nDaysAgo);
        }
        const std::string sBefore = fx.settings.m_sAutoUpdate_LastCheck;
        EXPECT_EQ(zu::CheckForUpdates(fx.settings, c.bAuto, nNow, fx.fnLaunch), c.eExpected) << c.nDaysAgo;
        if (c.eExpected == zu::EUpdateCheck::Skipped) {
            EXPECT_TRUE(fx.arrStarts.empty());
            EXPECT_EQ(fx.settings.m_sAutoUpdate_LastCheck, sBefore);
        } else {
            ASSERT_EQ(fx.arrStarts.size(), 1u);
            EXPECT_EQ(fx.arrStarts[0], (std::vector<std::string>{zu::UpdaterPath(fx.settings), "/Silent"}));
            // Holds even for the row of 0 days, whose old stamp is a minute back.
            EXPECT_NE(fx.settings.m_sAutoUpdate_LastCheck, sBefore); // stamped
            // Zero also proves that the cached count was renewed with the stamp; a stale cache
            // would still say 7 or 999.
            EXPECT_EQ(zu::DaysSinceUpdateCheck(fx.settings, std::time(nullptr)), 0);
        }
    }
    const std::string sLog = zu::test::ReadFile(fx.settings.m_sDBPath + "Logs/Update.log");
    EXPECT_NE(sLog.find("AutoUpdate: Disabled <Manual Check>  (Days since last check: 0 ... Checking now!)"),
              std::string::npos)
        << sLog;
}

TEST(UpdateCheck, DaysAreCachedUntilTheNextStamp)
{
    UpdaterFixture fx;
    const std::time_t nNow = std::time(nullptr);
    fx.LastCheckDaysAgo(nNow, 3);
    // This first call fills the cache that the next one relies on.
    EXPECT_EQ(zu::DaysSinceUpdateCheck(fx.settings, nNow), 3);
    fx.settings.m_sAutoUpdate_LastCheck = "garbage"; // not read again while the cache holds
    EXPECT_EQ(zu::DaysSinceUpdateCheck(fx.settings, nNow), 3);
    fx.settings.m_nUpdateCheckDays = -1;
    EXPECT_EQ(zu::DaysSinceUpdateCheck(fx.settings, nNow), 999);
    fx.LastCheckDaysAgo(nNow, -2); // in the future
    // The stamp lies 172740 seconds ahead, just under two days, so the bound accepts -1 or -2,
    // whichever way the division rounds.
    EXPECT_LE(zu::DaysSinceUpdateCheck(fx.settings, nNow), 0);
}

TEST(UpdateCheck, WithoutAnUpdaterNothingChanges)
{
    UpdaterFixture fx;
    fx.settings.m_bAutoUpdate = true;
    fx.settings.m_sAutoUpdate_LastCheck = "2000-01-01 00:00:00";
    // Manual and automatic checks are both tried with a long overdue stamp, so neither the day
    // rule nor the switch can explain the missing start.
    EXPECT_EQ(zu::CheckForUpdates(fx.settings, false, std::time(nullptr), fx.fnLaunch), zu::EUpdateCheck::NoUpdater);
    EXPECT_EQ(zu::CheckForUpdates(fx.settings, true, std::time(nullptr), fx.fnLaunch), zu::EUpdateCheck::NoUpdater);
    EXPECT_TRUE(fx.arrStarts.empty());
    EXPECT_EQ(fx.settings.m_sAutoUpdate_LastCheck, "2000-01-01 00:00:00");
    EXPECT_FALSE(fs::exists(fx.settings.m_sDBPath + "Logs/Update.log"));
    EXPECT_FALSE(zu::ApplyReadyUpdate(fx.settings, fx.fnLaunch));
    EXPECT_TRUE(fx.arrStarts.empty());
}

TEST(UpdateCheck, APendingUpdaterReplacesTheDataFoldersCopy)
{
    UpdaterFixture fx;
    fx.InstallUpdater();
    const std::string sPending = GetPendingUpdatePath(fx.settings.m_sDBPath, zu::kUpdaterName);
    // The text differs from what InstallUpdater writes, so the copy found later can be traced to
    // the pending file.
    ASSERT_TRUE(zu::test::WriteFile(sPending, "new updater"));
    EXPECT_EQ(zu::CheckForUpdates(fx.settings, false, std::time(nullptr), fx.fnLaunch), zu::EUpdateCheck::Started);
    EXPECT_FALSE(fs::exists(sPending));
    EXPECT_EQ(zu::test::ReadFile(fx.settings.m_sDBPath + zu::kUpdaterName), "new updater");
    const std::string sLog = zu::test::ReadFile(fx.settings.m_sDBPath + "Logs/Update.log");
    const std::size_t a = sLog.find("Updating AppUpdater...");
    const std::size_t b = sLog.find("  Old file ");
    const std::size_t c = sLog.find("  New file ");
    const std::size_t d = sLog.find("Successfully Updated AppUpdater");
    ASSERT_NE(a, std::string::npos);
    // npos is the largest value, so a missing b or c already breaks the chain; a missing d would
    // pass it and needs its own test.
    EXPECT_TRUE(a < b && b < c && c < d && d != std::string::npos) << sLog;
    // Applying a ready update starts the updater with /ApplyReady.
    fx.arrStarts.clear();
    EXPECT_TRUE(zu::ApplyReadyUpdate(fx.settings, fx.fnLaunch));
    ASSERT_EQ(fx.arrStarts.size(), 1u);
    // Index 0 holds the program path, so the first argument is at 1.
    EXPECT_EQ(fx.arrStarts[0][1], "/ApplyReady");
}

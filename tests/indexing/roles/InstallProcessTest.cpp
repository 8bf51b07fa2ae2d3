// The built executable on a fresh data folder: "zu-finder /Reindex <folder>" runs the install, which
// indexes the folder, and a second run re-indexes it.
#include "app/CDbPatch.h"
#include "app/ZuMessages.h"
#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "platform/CBroadcastBus.h"
#include "platform/CSpawn.h"
#include "platform/ZuPaths.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sets (or with nullopt unsets) environment variables for the test's length.
class ScopedEnv
{
public:
    void Set(const char* pszName, const std::optional<std::string>& value)
    {
        const char* psz = std::getenv(pszName);
        m_arrSaved.push_back({pszName, psz ? std::optional<std::string>(psz) : std::nullopt});
        if (value) {
            setenv(pszName, value->c_str(), 1);
        } else {
            unsetenv(pszName);
        }
    }
    ~ScopedEnv()
    {
        for (auto it = m_arrSaved.rbegin(); it != m_arrSaved.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_arrSaved;
};

int RunFinder(const std::vector<std::string>& arrArgs, std::string& sOutput)
{
    CSpawn child;
    child.SetOutput(zu::DataFolder() + "child-output.txt");
    if (!child.Start(arrArgs, ZU_FINDER_EXE)) {
        sOutput = child.Error();
        return -1;
    }
    int nExit = -1;
    if (!child.Wait(120000, &nExit)) {
        sOutput = "the child did not end";
        return -1;
    }
    sOutput = zu::test::ReadFile(zu::DataFolder() + "child-output.txt");
    return nExit;
}

// A first run's environment: a home folder of its own, no display, Qt's platform sPlatform (none: unset).
void SetFirstRunEnv(ScopedEnv& env, const zu::test::TempHome& home, const std::optional<std::string>& sPlatform)
{
    env.Set("HOME", home.Sub("user"));
    std::filesystem::create_directories(home.Sub("user"));
    env.Set("DISPLAY", std::nullopt);
    env.Set("WAYLAND_DISPLAY", std::nullopt);
    env.Set("QT_QPA_PLATFORM", sPlatform);
}

int CountOf(const std::string& sText, const std::string& sWhat)
{
    int n = 0;
    for (std::size_t nAt = sText.find(sWhat); nAt != std::string::npos; nAt = sText.find(sWhat, nAt + 1)) {
        ++n;
    }
    return n;
}

TEST(InstallProcessTest, ReindexOnFreshDataFolderInstallsAndIndexes)
{
    zu::test::TempHome home;
    ScopedEnv env;
    // Without a window system the plain instance that start-up relaunches after the install ends at once.
    SetFirstRunEnv(env, home, std::nullopt);
    zu::test::CorpusFixture corpus(home.Sub("corpus"), 5, 3);
    ASSERT_TRUE(corpus.Build());

    std::string sOutput;
    ASSERT_EQ(RunFinder({"/Reindex", corpus.Root()}, sOutput), 0) << sOutput;
    const std::string sLog = zu::LogsFolder() + "Zu-Finder.log";
    // A relaunched instance (when the main window is in the build) writes its lines to the same log; wait
    // (bounded) until it has ended, so that it does not outlive the test's folder.
    auto fnSettled = [&] {
        const std::string sText = zu::test::ReadFile(sLog);
        return CountOf(sText, "] Exit, pid") >= 2 || sText.find("no instance is started after it") != std::string::npos;
    };
    for (int nTry = 0; nTry < 200 && !fnSettled(); ++nTry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    {
        const std::string sText = zu::test::ReadFile(sLog);
        EXPECT_NE(sText.find("PreInstall Complete"), std::string::npos) << sText;
        EXPECT_NE(sText.find("PostInstall complete"), std::string::npos) << sText;
    }
    {
        CIndexSchema::Register();
        MLiteDb db;
        ASSERT_TRUE(db.PreOpen(zu::DataFolder(), false, "indexing_tests") && db.Open(true));
        EXPECT_FALSE(db.IsInstallNeeded());
        EXPECT_TRUE(db.IsSchemaComplete());
        int nVersion = 0;
        ASSERT_TRUE(db.QueryOneInt("SELECT DbVersion FROM IndexInfo", nVersion));
        EXPECT_EQ(nVersion, CDbPatch::kCurrentVersion);
        for (int k = 1; k <= corpus.FileCount(); ++k) {
            EXPECT_EQ(zu::test::IndexedWords(db, corpus.FilePath(k)), corpus.ExpectedWords(k)) << corpus.FilePath(k);
        }
    }

    // A new file, then a second run: the re-index (no second install) picks it up.
    const std::string sNew = corpus.Root() + (corpus.Root().back() == '/' ? "" : "/") + "added.txt";
    ASSERT_TRUE(zu::test::WriteFile(sNew, "quokka\n"));
    ASSERT_EQ(RunFinder({"/Reindex", corpus.Root()}, sOutput), 0) << sOutput;
    const std::string sText = zu::test::ReadFile(sLog);
    EXPECT_EQ(CountOf(sText, "PreInstall Complete"), 1) << sText;
    CIndexSchema::Register();
    MLiteDb db;
    ASSERT_TRUE(db.PreOpen(zu::DataFolder(), false, "indexing_tests") && db.Open(true));
    EXPECT_EQ(zu::test::IndexedWords(db, sNew).count("quokka"), 1u);
    int nHistory = 0;
    ASSERT_TRUE(db.QueryOneInt("SELECT COUNT(*) FROM IndexHistory", nHistory));
    EXPECT_EQ(nHistory, 2);
}

// The processes of the built executable that run with this test's ZUFINDER_HOME.
std::vector<pid_t> OurFinderProcesses()
{
    std::vector<pid_t> arr;
    const std::string sHome = std::string("ZUFINDER_HOME=") + std::getenv("ZUFINDER_HOME");
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string sPid = entry.path().filename().string();
        if (sPid.find_first_not_of("0123456789") != std::string::npos ||
            std::filesystem::read_symlink(entry.path() / "exe", ec) != std::filesystem::path(ZU_FINDER_EXE)) {
            continue;
        }
        const std::string sEnv = std::string(1, '\0') + zu::test::ReadFile(entry.path().string() + "/environ");
        if (sEnv.find(std::string(1, '\0') + sHome + '\0') != std::string::npos) {
            arr.push_back(static_cast<pid_t>(std::stol(sPid)));
        }
    }
    return arr;
}

// A first "/Reindex" where no display can show a window (Qt's offscreen platform, no display) starts no
// main window after its install: once one stayed behind for good.
TEST(InstallProcessTest, AFirstCommandLineRunWithoutADisplayLeavesNoWindowProcess)
{
    zu::test::TempHome home;
    ScopedEnv env;
    SetFirstRunEnv(env, home, "offscreen");
    zu::test::CorpusFixture corpus(home.Sub("corpus"), 3, 2);
    ASSERT_TRUE(corpus.Build());
    std::string sOutput;
    ASSERT_EQ(RunFinder({"/Reindex", corpus.Root()}, sOutput), 0) << sOutput;
    std::vector<pid_t> arrLeft;
    for (int nTry = 0; nTry < 60; ++nTry) { // a window process would have started by now and stays
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        arrLeft = OurFinderProcesses();
    }
    EXPECT_TRUE(arrLeft.empty()) << arrLeft.size() << " process(es) left, the first " << arrLeft.front();
    for (pid_t nPid : arrLeft) {
        kill(nPid, SIGKILL);
    }
    EXPECT_NE(zu::test::ReadFile(zu::LogsFolder() + "Zu-Finder.log").find("no display can show the main window"),
              std::string::npos);
}

// A first run killed at several moments: the next "/Reindex" finds the install unfinished, completes it,
// and the index holds exactly what a clean first run holds.
TEST(InstallProcessTest, AFirstRunKilledAnywhereIsCompletedByTheNextRun)
{
    struct Moment
    {
        const char* pszLogLine; // the child is killed as soon as its log holds this line
        const char* pszName;
    };
    const Moment arrMoments[] = {
        {"Indexing (Counting Files)", "during the crawl"},
        {"Partitioning Keys...", "during the partitioning"},
    };
    for (const Moment& m : arrMoments) {
        SCOPED_TRACE(m.pszName);
        zu::test::TempHome home;
        ScopedEnv env;
        env.Set("HOME", home.Sub("user"));
        std::filesystem::create_directories(home.Sub("user"));
        env.Set("DISPLAY", std::nullopt);
        env.Set("WAYLAND_DISPLAY", std::nullopt);
        env.Set("QT_QPA_PLATFORM", std::nullopt);
        zu::test::CorpusFixture corpus(home.Sub("corpus"), 400, 7);
        ASSERT_TRUE(corpus.Build());
        const std::string sLog = zu::LogsFolder() + "Zu-Finder.log";

        CSpawn child;
        child.SetOutput(zu::DataFolder() + "killed-output.txt");
        ASSERT_TRUE(child.Start({"/Reindex", corpus.Root()}, ZU_FINDER_EXE)) << child.Error();
        // Bounded by time, not by tries: under the sanitizers a new index alone takes tens of seconds.
        bool bSeen = false;
        const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::minutes(4);
        while (!bSeen && std::chrono::steady_clock::now() < tGiveUp) {
            bSeen = zu::test::ReadFile(sLog).find(m.pszLogLine) != std::string::npos;
            if (!bSeen) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        ASSERT_TRUE(bSeen) << zu::test::ReadFile(sLog);
        ASSERT_TRUE(child.Kill(SIGKILL));
        int nExit = 0;
        ASSERT_TRUE(child.Wait(20000, &nExit));
        EXPECT_EQ(nExit, 128 + SIGKILL);

        std::string sOutput;
        ASSERT_EQ(RunFinder({"/Reindex", corpus.Root()}, sOutput), 0) << sOutput;
        const std::string sText = zu::test::ReadFile(sLog);
        EXPECT_NE(sText.find("PostInstall complete"), std::string::npos) << sText;

        CIndexSchema::Register();
        MLiteDb db;
        ASSERT_TRUE(db.PreOpen(zu::DataFolder(), false, "indexing_tests") && db.Open(true));
        EXPECT_TRUE(db.IsSchemaComplete());
        int nDone = 0;
        ASSERT_TRUE(db.QueryOneInt("SELECT Value FROM SysSetting WHERE SettingID=14", nDone));
        EXPECT_EQ(nDone, 1);
        {
            // No file twice, none missing.
            MLiteStmtPtr p = db.StmtGetPtr("SELECT COUNT(*),COUNT(DISTINCT P.Path||U.UriExtText) FROM Uri U,Path P "
                                           "WHERE U.PathID=P.PathID AND substr(P.Path,1,length(?1))=?1");
            ASSERT_TRUE(p);
            p->Bind_TextStatic(1, corpus.Root());
            ASSERT_TRUE(p->Step_Row());
            EXPECT_EQ(p->GetColumn_Int(0), corpus.FileCount());
            EXPECT_EQ(p->GetColumn_Int(1), corpus.FileCount());
        }
        for (int k = 1; k <= corpus.FileCount(); ++k) {
            ASSERT_EQ(zu::test::IndexedWords(db, corpus.FilePath(k)), corpus.ExpectedWords(k)) << corpus.FilePath(k);
        }
    }
}

// A first run stopped by "zu-finder /ExitNow" while it indexes: it says so, exits 2 and leaves the install
// unfinished; the next run completes it with every file indexed once.
TEST(InstallProcessTest, AFirstRunStoppedByExitNowIsCompletedByTheNextRun)
{
    zu::test::TempHome home;
    ScopedEnv env;
    env.Set("HOME", home.Sub("user"));
    std::filesystem::create_directories(home.Sub("user"));
    env.Set("DISPLAY", std::nullopt);
    env.Set("WAYLAND_DISPLAY", std::nullopt);
    env.Set("QT_QPA_PLATFORM", std::nullopt);
    zu::test::CorpusFixture corpus(home.Sub("corpus"), 1500, 7);
    ASSERT_TRUE(corpus.Build());
    const std::string sLog = zu::LogsFolder() + "Zu-Finder.log";

    CSpawn child;
    const std::string sOut = zu::DataFolder() + "stopped-output.txt";
    child.SetOutput(sOut);
    ASSERT_TRUE(child.Start({"/Reindex", corpus.Root()}, ZU_FINDER_EXE)) << child.Error();
    // As soon as the first index begins, EXIT-NOW until the child has heard it (it listens from then on).
    bool bSent = false;
    const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    while (!bSent && std::chrono::steady_clock::now() < tGiveUp) {
        if (zu::test::ReadFile(sLog).find("ReindexDb...") != std::string::npos) {
            bSent = CBroadcastBus::Broadcast(zu::kMsgExitNow, 0, 0) > 0;
        }
        if (!bSent) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ASSERT_TRUE(bSent) << zu::test::ReadFile(sLog);
    int nExit = -1;
    ASSERT_TRUE(child.Wait(120000, &nExit));
    const std::string sOutput = zu::test::ReadFile(sOut);
    EXPECT_EQ(nExit, 2) << sOutput;
    EXPECT_NE(sOutput.find("Install stopped by /ExitNow"), std::string::npos) << sOutput;
    {
        std::string sText = zu::test::ReadFile(sLog);
        EXPECT_EQ(sText.find("PostInstall complete"), std::string::npos) << sText;
        CIndexSchema::Register();
        MLiteDb db;
        ASSERT_TRUE(db.PreOpen(zu::DataFolder(), false, "indexing_tests") && db.Open(true));
        int nDone = -1;
        ASSERT_TRUE(db.QueryOneInt("SELECT Value FROM SysSetting WHERE SettingID=14", nDone));
        EXPECT_EQ(nDone, 0);
    }

    std::string sSecond;
    ASSERT_EQ(RunFinder({"/Reindex", corpus.Root()}, sSecond), 0) << sSecond;
    EXPECT_NE(zu::test::ReadFile(sLog).find("PostInstall complete"), std::string::npos);
    CIndexSchema::Register();
    MLiteDb db;
    ASSERT_TRUE(db.PreOpen(zu::DataFolder(), false, "indexing_tests") && db.Open(true));
    EXPECT_TRUE(db.IsSchemaComplete());
    MLiteStmtPtr p = db.StmtGetPtr("SELECT COUNT(*),COUNT(DISTINCT P.Path||U.UriExtText) FROM Uri U,Path P "
                                   "WHERE U.PathID=P.PathID AND substr(P.Path,1,length(?1))=?1");
    ASSERT_TRUE(p);
    p->Bind_TextStatic(1, corpus.Root());
    ASSERT_TRUE(p->Step_Row());
    EXPECT_EQ(p->GetColumn_Int(0), corpus.FileCount());
    EXPECT_EQ(p->GetColumn_Int(1), corpus.FileCount());
    p.reset();
    for (int k = 1; k <= corpus.FileCount(); k += 37) {
        EXPECT_TRUE(zu::test::IndexedWords(db, corpus.FilePath(k)) == corpus.ExpectedWords(k)) << corpus.FilePath(k);
    }
    // The relaunched plain instance (when the main window is in the build) ends at once; wait for it.
    for (int nTry = 0; nTry < 200 && CountOf(zu::test::ReadFile(sLog), "] Exit, pid") < 3; ++nTry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

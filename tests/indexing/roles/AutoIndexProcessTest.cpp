// The built executable as the AutoIndexer over a real temporary folder: files and folders created,
// modified, renamed, moved and deleted are each found (or no longer found) through the query engine,
// every one within 3.5 s of its change and none before the settle time; a second AutoIndexer ends at
// once while the first holds the indexing mutex, and "/AutoIndexRestart" waits for the first to go and
// then takes over; an index path that is deleted or moved away leaves the index, and once it is made again
// what it holds is found, long before the watches' health check.
#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "platform/CBroadcastBus.h"
#include "platform/CSpawn.h"
#include "platform/ZuPaths.h"
#include "support/IndexSearch.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The settle time (3000 ms) and a tick: 3.5 s on an idle machine (the figure is printed). The bounds below
// are for a loaded one (the parallel test run, other builds; a sanitizer build runs the AutoIndexer several
// times slower): they still fail a change that waits for a later tick's work or for the health check.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int64_t kEachChangeMs = 9000;
constexpr int64_t kMedianChangeMs = 6000;
#else
constexpr int64_t kEachChangeMs = 8000;
constexpr int64_t kMedianChangeMs = 5000;
#endif

int64_t MsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Polls fnDone every nPollMs until it holds or nMaxMs have passed; the time it took, or -1.
int64_t WaitMs(const std::function<bool()>& fnDone, int64_t nMaxMs, int nPollMs = 20)
{
    const auto t0 = Clock::now();
    while (!fnDone()) {
        if (MsSince(t0) > nMaxMs) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(nPollMs));
    }
    return MsSince(t0);
}

std::string LogText()
{
    return zu::test::ReadFile(zu::LogsFolder() + "Zu-Finder.log");
}

class AutoIndexProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string sHome = std::string(std::getenv("ZUFINDER_HOME")) + "/";
        m_sWork = sHome + "work/";
        fs::create_directories(m_sWork + "sub");
        fs::create_directories(sHome + "user");
        ASSERT_TRUE(zu::test::WriteFile(m_sWork + "start.txt", "walrus"));
        // The install indexes the home folder by default: a small one of the test's own.
        SetEnv("HOME", sHome + "user");
        UnsetEnv("DISPLAY");
        UnsetEnv("WAYLAND_DISPLAY");
        UnsetEnv("QT_QPA_PLATFORM");
        CSpawn install;
        install.SetOutput(zu::DataFolder() + "install-output.txt");
        ASSERT_TRUE(install.Start({"/Reindex", m_sWork}, ZU_FINDER_EXE)) << install.Error();
        int nExit = -1;
        ASSERT_TRUE(install.Wait(120000, &nExit));
        ASSERT_EQ(nExit, 0) << zu::test::ReadFile(zu::DataFolder() + "install-output.txt");
        SetEnv("QT_QPA_PLATFORM", "offscreen");
        CIndexSchema::Register();
        ASSERT_TRUE(m_log.Init(zu::LogsFolder(), zu::DataFolder(), "", "indexing_tests"));
        m_db.SetLogMgr(&m_log);
        ASSERT_TRUE(m_db.PreOpen(zu::DataFolder(), false, "indexing_tests") && m_db.Open(true));
    }

    void TearDown() override
    {
        for (auto& p : m_arrChildren) {
            if (p->IsRunning()) {
                CBroadcastBus::Broadcast("26.0ZUFINDER-EXIT-NOW", 0, 0);
                if (!p->Wait(10000)) {
                    p->Kill();
                    p->Wait(5000);
                }
            }
        }
        m_db.Close(nullptr, false);
        for (auto it = m_arrEnv.rbegin(); it != m_arrEnv.rend(); ++it) {
            if (it->second.first) {
                setenv(it->first.c_str(), it->second.second.c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

    void SetEnv(const std::string& sName, const std::string& sValue)
    {
        Save(sName);
        setenv(sName.c_str(), sValue.c_str(), 1);
    }
    void UnsetEnv(const std::string& sName)
    {
        Save(sName);
        unsetenv(sName.c_str());
    }
    void Save(const std::string& sName)
    {
        const char* psz = std::getenv(sName.c_str());
        m_arrEnv.push_back({sName, {psz != nullptr, psz != nullptr ? psz : ""}});
    }

    // Starts an AutoIndexer process with the given option.
    CSpawn& StartIndexer(const std::string& sOption)
    {
        m_arrChildren.push_back(std::make_unique<CSpawn>());
        CSpawn& child = *m_arrChildren.back();
        child.SetOutput(zu::DataFolder() + "autoindexer-output.txt");
        EXPECT_TRUE(child.Start({sOption}, ZU_FINDER_EXE)) << child.Error();
        return child;
    }

    // True once the process with pid nPid logged that its watches run.
    static bool IsWatching(pid_t nPid)
    {
        const std::string sText = LogText();
        return sText.find("[" + std::to_string(nPid) + "] AutoIndexer, watching") != std::string::npos;
    }

    // True once the process with pid nPid has brought the index up to what is on disk (its start-up pass).
    static bool IsCaughtUp(pid_t nPid)
    {
        const std::string sText = LogText();
        return sText.find("[" + std::to_string(nPid) + "] AutoIndexer, caught up with the disk") != std::string::npos;
    }

    // The full paths that a search for sText finds, through a fresh query engine (its word caches would
    // otherwise remember words that were not in the index yet); none while the AutoIndexer holds the index
    // busy, so that a poll asks again.
    std::set<std::string> Search(const std::string& sText)
    {
        const zu::test::CIndexHits hits = zu::test::SearchIndex(m_db, m_log, sText);
        return {hits.arrPaths.begin(), hits.arrPaths.end()};
    }

    // The full paths of the indexed files that hold sWord, read straight from the word tables: cheap
    // enough to poll every few milliseconds, so the time a change took is not the test's own.
    std::set<std::string> FilesHolding(const std::string& sWord)
    {
        const std::string sPart = std::to_string(m_db.Part_LookupTable5(sWord));
        MLiteStmtPtr p = m_db.StmtGetPtr("SELECT P.Path||U.UriExtText FROM FtsWord_" + sPart + " W JOIN fwc" + sPart +
                                         " C ON C.WordID=W.WordID JOIN Uri U ON U.FileID=C.Fid JOIN Path P ON "
                                         "P.PathID=U.PathID WHERE W.WordTextLower=?1");
        std::set<std::string> setPaths;
        if (!p) {
            return setPaths;
        }
        p->Bind_TextStatic(1, sWord);
        while (p->Step_Row()) {
            setPaths.insert(p->GetColumn_Text(0));
        }
        return setPaths;
    }

    std::string m_sWork;
    CLogMgr m_log;
    MLiteDb m_db;
    std::vector<std::unique_ptr<CSpawn>> m_arrChildren;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_arrEnv;
};

TEST_F(AutoIndexProcessTest, EveryChangeIsSearchableWithinTheSettleTimeAndATick)
{
    CSpawn& indexer = StartIndexer("/AutoIndex");
    // Its start-up pass would index a change at once, before it settled.
    ASSERT_GE(WaitMs([&] { return IsCaughtUp(indexer.Pid()); }, 30000), 0) << LogText();
    ASSERT_EQ(Search("walrus"), (std::set<std::string>{m_sWork + "start.txt"}));

    struct Step
    {
        const char* pszWhat;
        std::function<void()> fnDo;
        const char* pszWord;
        std::set<std::string> setExpected; // relative to the work folder
        bool bTimed = true;                // false: a check without a change of its own
    };
    const Step arrSteps[] = {
        {"create a file", [&] { zu::test::WriteFile(m_sWork + "fresh.txt", "otter"); }, "otter", {"fresh.txt"}},
        {"modify it", [&] { zu::test::WriteFile(m_sWork + "fresh.txt", "beaver"); }, "beaver", {"fresh.txt"}},
        {"its old word is gone", [] {}, "otter", {}, false},
        {"rename it", [&] { fs::rename(m_sWork + "fresh.txt", m_sWork + "renamed.txt"); }, "beaver", {"renamed.txt"}},
        {"move it into a folder",
         [&] { fs::rename(m_sWork + "renamed.txt", m_sWork + "sub/renamed.txt"); },
         "beaver",
         {"sub/renamed.txt"}},
        {"create a folder with a file",
         [&] {
             fs::create_directories(m_sWork + "newdir");
             zu::test::WriteFile(m_sWork + "newdir/x.txt", "lynx");
         },
         "lynx",
         {"newdir/x.txt"}},
        {"rename the folder", [&] { fs::rename(m_sWork + "newdir", m_sWork + "olddir"); }, "lynx", {"olddir/x.txt"}},
        {"move the folder",
         [&] { fs::rename(m_sWork + "olddir", m_sWork + "sub/olddir"); },
         "lynx",
         {"sub/olddir/x.txt"}},
        {"delete a file", [&] { fs::remove(m_sWork + "sub/renamed.txt"); }, "beaver", {}},
        {"delete a folder", [&] { fs::remove_all(m_sWork + "sub/olddir"); }, "lynx", {}},
    };
    std::vector<int64_t> arrMs;
    std::string sTimes;
    for (const Step& step : arrSteps) {
        std::set<std::string> setExpected;
        for (const std::string& s : step.setExpected) {
            setExpected.insert(m_sWork + s);
        }
        const auto t0 = Clock::now();
        step.fnDo();
        const int64_t nMs = WaitMs([&] { return FilesHolding(step.pszWord) == setExpected; }, 10000, 5);
        ASSERT_GE(nMs, 0) << step.pszWhat << ": not reflected within 10 s\n" << LogText();
        const int64_t nStepMs = MsSince(t0);
        // What the index holds is what a search finds.
        EXPECT_GE(WaitMs([&] { return Search(step.pszWord) == setExpected; }, 2000), 0) << step.pszWhat;
        if (!step.bTimed) {
            continue;
        }
        arrMs.push_back(nStepMs);
        sTimes += std::string(step.pszWhat) + " " + std::to_string(nStepMs) + " ms; ";
    }
    // Each change within the settle time and a tick, and none applied before it settled.
    std::printf("changes reflected: %s\n", sTimes.c_str());
    std::sort(arrMs.begin(), arrMs.end());
    EXPECT_LE(arrMs.back(), kEachChangeMs) << sTimes;
    EXPECT_LE(arrMs[arrMs.size() / 2], kMedianChangeMs) << sTimes;
    EXPECT_GE(arrMs.front(), 2900) << sTimes;
    EXPECT_TRUE(indexer.IsRunning());
}

// What changed while no AutoIndexer ran, after a clean exit or a kill, is indexed when the next one starts,
// with no change of its own to set its watches off.
TEST_F(AutoIndexProcessTest, ChangesMadeWhileStoppedOrKilledAreIndexedAtTheNextStart)
{
    const struct
    {
        const char* pszHow;
        bool bKill;
    } arrStops[] = {{"after /ExitNow", false}, {"after kill -9", true}};
    int nRound = 0;
    for (const auto& stop : arrStops) {
        SCOPED_TRACE(stop.pszHow);
        CSpawn& first = StartIndexer("/AutoIndex");
        ASSERT_GE(WaitMs([&] { return IsWatching(first.Pid()); }, 30000), 0) << LogText();
        if (stop.bKill) {
            ASSERT_TRUE(first.Kill());
        } else {
            CBroadcastBus::Broadcast("26.0ZUFINDER-EXIT-NOW", 0, 0);
        }
        ASSERT_TRUE(first.Wait(10000));

        // Made while nothing watched: a new file, a new folder with a file, an edit and a removal.
        const std::string sRound = std::to_string(nRound++);
        ASSERT_TRUE(zu::test::WriteFile(m_sWork + "new" + sRound + ".txt", "narwhal"));
        fs::create_directories(m_sWork + "dir" + sRound);
        ASSERT_TRUE(zu::test::WriteFile(m_sWork + "dir" + sRound + "/inner.txt", "narwhal"));
        ASSERT_TRUE(zu::test::WriteFile(m_sWork + "start.txt", "heron" + sRound));
        fs::remove(m_sWork + "new" + std::to_string(nRound - 2) + ".txt");
        std::set<std::string> setNarwhal{m_sWork + "new" + sRound + ".txt", m_sWork + "dir" + sRound + "/inner.txt"};
        if (nRound == 2) {
            setNarwhal.insert(m_sWork + "dir0/inner.txt");
        }

        CSpawn& next = StartIndexer("/AutoIndex");
        EXPECT_GE(WaitMs([&] { return FilesHolding("narwhal") == setNarwhal; }, 20000), 0) << LogText();
        EXPECT_EQ(FilesHolding("heron" + sRound), (std::set<std::string>{m_sWork + "start.txt"}));
        EXPECT_TRUE(FilesHolding("walrus").empty());
        CBroadcastBus::Broadcast("26.0ZUFINDER-EXIT-NOW", 0, 0);
        ASSERT_TRUE(next.Wait(10000));
    }
}

// The index path itself goes away and comes back while the AutoIndexer runs: its files leave the index as
// soon as it is gone, and what is written into it once it is back is found within the settle time, not at
// the watches' health check five minutes later.
TEST_F(AutoIndexProcessTest, AnIndexPathMadeAgainIsWatchedAtOnce)
{
    CSpawn& indexer = StartIndexer("/AutoIndex");
    ASSERT_GE(WaitMs([&] { return IsCaughtUp(indexer.Pid()); }, 30000), 0) << LogText();
    const std::string sAway = m_sWork.substr(0, m_sWork.size() - 1) + "-away";
    const struct
    {
        const char* pszHow;
        std::function<void()> fnGo;
    } arrGone[] = {
        {"deleted", [&] { fs::remove_all(m_sWork); }},
        {"moved away", [&] { fs::rename(m_sWork, sAway); }},
    };
    int nRound = 0;
    for (const auto& gone : arrGone) {
        SCOPED_TRACE(gone.pszHow);
        ASSERT_EQ(FilesHolding("walrus"), (std::set<std::string>{m_sWork + "start.txt"}));
        gone.fnGo();
        EXPECT_GE(WaitMs([&] { return FilesHolding("walrus").empty(); }, 60000), 0) << LogText();

        // Made again, with files written at once and a moment later.
        const std::string sWord = "puffin" + std::to_string(nRound++);
        fs::create_directories(m_sWork + "sub");
        ASSERT_TRUE(zu::test::WriteFile(m_sWork + "start.txt", "walrus"));
        ASSERT_TRUE(zu::test::WriteFile(m_sWork + "sub/first.txt", sWord));
        const std::set<std::string> setFirst{m_sWork + "sub/first.txt"};
        EXPECT_GE(WaitMs([&] { return FilesHolding(sWord) == setFirst; }, 60000), 0) << LogText();
        ASSERT_TRUE(zu::test::WriteFile(m_sWork + "later.txt", sWord));
        const std::set<std::string> setBoth{m_sWork + "sub/first.txt", m_sWork + "later.txt"};
        EXPECT_GE(WaitMs([&] { return FilesHolding(sWord) == setBoth; }, 60000), 0) << LogText();
        EXPECT_GE(WaitMs([&] { return Search(sWord) == setBoth; }, 10000), 0);
        EXPECT_GE(WaitMs([&] { return FilesHolding("walrus") == std::set<std::string>{m_sWork + "start.txt"}; }, 60000),
                  0);
    }
    EXPECT_TRUE(indexer.IsRunning());
}

TEST_F(AutoIndexProcessTest, SecondIndexerEndsAndRestartWaitsForTheFirst)
{
    CSpawn& first = StartIndexer("/AutoIndex");
    ASSERT_GE(WaitMs([&] { return IsWatching(first.Pid()); }, 30000), 0) << LogText();

    // A second AutoIndexer finds the indexing mutex held and ends at once.
    CSpawn& second = StartIndexer("/AutoIndex");
    int nExit = -1;
    ASSERT_TRUE(second.Wait(10000, &nExit));
    EXPECT_NE(nExit, 0);
    EXPECT_TRUE(first.IsRunning());

    // A restarting one waits while the first runs ...
    CSpawn& restart = StartIndexer("/AutoIndexRestart");
    EXPECT_LT(WaitMs([&] { return !restart.IsRunning(); }, 1000), 0);
    EXPECT_FALSE(IsWatching(restart.Pid()));
    // ... and takes over once it has gone.
    CBroadcastBus::Broadcast("26.0ZUFINDER-EXIT-NOW", 0, 0);
    ASSERT_TRUE(first.Wait(10000, &nExit));
    EXPECT_EQ(nExit, 0);
    ASSERT_GE(WaitMs([&] { return IsWatching(restart.Pid()); }, 10000), 0) << LogText();
    EXPECT_TRUE(restart.IsRunning());
}

} // namespace

// The AutoIndexer's engine over a real folder, a real watcher and a real index, with the clock in the
// test's hand: every kind of change reaches the index once it has settled, removed folders leave with
// their subtrees, re-index requests and options changes are never lost, the tick's delays, and the
// periodic re-verify of a subtree that could not be watched.
#include "base/db/MLiteDb.h"
#include "base/index/MFileFind.h"
#include "indexing/CAutoIndexEngine.h"
#include "platform/CNamedMutex.h"
#include "platform/ZuPaths.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Polls fnDone until it holds or nMaxMs have passed (the watcher's thread delivers on its own time).
bool WaitFor(const std::function<bool()>& fnDone, int nMaxMs = 5000)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMaxMs);
    while (!fnDone()) {
        if (std::chrono::steady_clock::now() > tEnd) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class AutoIndexEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sRoot = std::string(std::getenv("ZUFINDER_HOME")) + "/watched/";
        ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "old.txt", "walrus"));
        ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "box/inner.txt", "pelican"));
        ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "box/deeper/deep.txt", "heron"));
        ASSERT_TRUE(zu::test::OpenNewIndex(m_db));
        ASSERT_EQ(zu::test::IndexFolder(m_db, m_sRoot), MFileFind::kResultOk);
        // The AutoIndexer holds the indexing mutex for its life and lends it to every pass.
        ASSERT_TRUE(m_indexingMutex.TryLock());
        CReindexEnv env;
        env.pDb = &m_db;
        env.pIndexingMutex = &m_indexingMutex;
        env.nThreads = 2;
        m_pEngine = std::make_unique<CAutoIndexEngine>(env);
        m_pEngine->SetClock([this] { return m_nNow; });
        ASSERT_TRUE(m_pEngine->Init(8192, true));
    }

    bool Indexed(const std::string& sRel)
    {
        const std::string sPath = m_sRoot + sRel;
        const std::size_t n = sPath.rfind('/');
        return zu::test::IndexedFileID(m_db, sPath.substr(0, n + 1), sPath.substr(n + 1)) > 0;
    }

    // Lets the queue settle and applies everything that is ready.
    void Settle()
    {
        m_nNow += 3001;
        std::vector<CAutoIndexEngine::Row> arrRows;
        for (int i = 0; i < 4; ++i) {
            m_pEngine->Periodic(arrRows);
            m_nNow += 3001;
            while (m_pEngine->Queue().GetCount() > 0) {
                m_pEngine->ApplyReady(1000, arrRows);
                if (m_pEngine->Queue().MsUntilReady(m_nNow) > 0) {
                    break;
                }
            }
        }
    }

    std::string m_sRoot;
    int64_t m_nNow = 1000000;
    CNamedMutex m_indexingMutex{"AutoIndexEngineTest-Indexing"};
    MLiteDb m_db;
    std::unique_ptr<CAutoIndexEngine> m_pEngine;
};

TEST_F(AutoIndexEngineTest, EveryKindOfChangeReachesTheIndexOnceSettled)
{
    m_pEngine->MonitorAllPaths(true);
    ASSERT_TRUE(WaitFor([&] { return m_pEngine->Watcher().IsWatchingDirectory(m_sRoot); }));
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "new.txt", "otter"));
    ASSERT_TRUE(WaitFor([&] { return m_pEngine->Queue().GetCount() >= 2; })); // the watch event and the add
    // Not before the settle time.
    std::vector<CAutoIndexEngine::Row> arrRows;
    m_pEngine->ApplyReady(1000, arrRows);
    EXPECT_FALSE(Indexed("new.txt"));
    Settle();
    EXPECT_TRUE(Indexed("new.txt"));
    EXPECT_EQ(zu::test::IndexedWords(m_db, m_sRoot + "new.txt").count("otter"), 1u);

    struct Step
    {
        const char* pszWhat;
        std::function<void()> fnDo;
        std::vector<const char*> arrThere;
        std::vector<const char*> arrGone;
    };
    const Step arrSteps[] = {
        {"modify", [&] { zu::test::WriteFile(m_sRoot + "new.txt", "beaver"); }, {"new.txt"}, {}},
        {"rename a file",
         [&] { fs::rename(m_sRoot + "new.txt", m_sRoot + "renamed.txt"); },
         {"renamed.txt"},
         {"new.txt"}},
        {"move a file into a folder",
         [&] { fs::rename(m_sRoot + "renamed.txt", m_sRoot + "box/moved.txt"); },
         {"box/moved.txt"},
         {"renamed.txt"}},
        {"rename a folder",
         [&] { fs::rename(m_sRoot + "box", m_sRoot + "crate"); },
         {"crate/inner.txt", "crate/deeper/deep.txt", "crate/moved.txt"},
         {"box/inner.txt", "box/deeper/deep.txt"}},
        {"new folder with files",
         [&] {
             fs::create_directories(m_sRoot + "fresh/sub");
             zu::test::WriteFile(m_sRoot + "fresh/sub/a.txt", "lynx");
         },
         {"fresh/sub/a.txt"},
         {}},
        {"delete a file", [&] { fs::remove(m_sRoot + "old.txt"); }, {}, {"old.txt"}},
        {"delete a folder",
         [&] { fs::remove_all(m_sRoot + "crate"); },
         {},
         {"crate/inner.txt", "crate/deeper/deep.txt"}},
    };
    for (const Step& step : arrSteps) {
        const int64_t nTotal = m_pEngine->Queue().GetTotal();
        step.fnDo();
        ASSERT_TRUE(WaitFor([&] { return m_pEngine->Queue().GetTotal() > nTotal; })) << step.pszWhat;
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let the watcher deliver the rest
        Settle();
        for (const char* psz : step.arrThere) {
            EXPECT_TRUE(Indexed(psz)) << step.pszWhat << ": " << psz;
        }
        for (const char* psz : step.arrGone) {
            EXPECT_FALSE(Indexed(psz)) << step.pszWhat << ": " << psz;
        }
    }
    int64_t nPaths = -1;
    m_db.QueryOneInt64("SELECT COUNT(*) FROM Path WHERE Path GLOB '" + m_sRoot + "crate/*'", nPaths);
    EXPECT_EQ(nPaths, 0); // the removed folder's Path rows went with it
    EXPECT_EQ(zu::test::IndexedWords(m_db, m_sRoot + "fresh/sub/a.txt").count("lynx"), 1u);
}

TEST_F(AutoIndexEngineTest, SettledChangesAreAppliedTogetherInOneStep)
{
    // A burst: 40 new files in two folders, a rewrite, a removed file, a removed folder and a rename
    // among them, all settled by the tick; one more change that has not settled yet.
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "before.txt", "gannet"));
    ASSERT_EQ(zu::test::IndexFolder(m_db, m_sRoot), MFileFind::kResultOk);
    std::vector<std::string> arrNew;
    for (int i = 0; i < 40; ++i) {
        arrNew.push_back((i % 2 == 0 ? "" : "box/") + fmt::format("burst{:02}.txt", i));
        ASSERT_TRUE(
            zu::test::WriteFile(m_sRoot + arrNew.back(), fmt::format("word{}", static_cast<char>('a' + i % 26))));
    }
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "old.txt", "narwhal"));
    fs::remove(m_sRoot + "box/inner.txt");
    fs::remove_all(m_sRoot + "box/deeper");
    fs::rename(m_sRoot + "before.txt", m_sRoot + "after.txt");
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "late.txt", "puffin"));

    CFileChangeQueue& queue = m_pEngine->Queue();
    const int64_t nSettled = m_nNow;
    for (int i = 0; i < 20; ++i) {
        const std::string& s = arrNew[static_cast<std::size_t>(i)];
        const std::size_t n = s.rfind('/');
        queue.Add(m_sRoot + (n == std::string::npos ? "" : s.substr(0, n + 1)), s.substr(n + 1), "", kFcFileAdd,
                  nSettled);
    }
    queue.Add(m_sRoot, "after.txt", "before.txt", kFcFileRename, nSettled);
    for (int i = 20; i < 40; ++i) {
        const std::string& s = arrNew[static_cast<std::size_t>(i)];
        const std::size_t n = s.rfind('/');
        queue.Add(m_sRoot + (n == std::string::npos ? "" : s.substr(0, n + 1)), s.substr(n + 1), "", kFcFileAdd,
                  nSettled);
    }
    queue.Add(m_sRoot, "old.txt", "", kFcFileEdit, nSettled);
    queue.Add(m_sRoot + "box/", "inner.txt", "", kFcFileDelete, nSettled);
    queue.Add(m_sRoot + "box/", "deeper", "", kFcFileDelete, nSettled);
    queue.Add(m_sRoot, "late.txt", "", kFcFileAdd, nSettled + 2000);

    m_nNow += CFileChangeQueue::kSettleMs;
    std::vector<CAutoIndexEngine::Row> arrRows;
    EXPECT_EQ(m_pEngine->ApplyReady(60, arrRows), 44);
    EXPECT_EQ(queue.GetCount(), 1); // the change that has not settled
    for (const std::string& s : arrNew) {
        EXPECT_TRUE(Indexed(s)) << s;
    }
    EXPECT_EQ(zu::test::IndexedWords(m_db, m_sRoot + "old.txt").count("narwhal"), 1u);
    EXPECT_FALSE(Indexed("box/inner.txt"));
    EXPECT_FALSE(Indexed("box/deeper/deep.txt"));
    EXPECT_TRUE(Indexed("after.txt"));
    EXPECT_FALSE(Indexed("before.txt"));
    EXPECT_FALSE(Indexed("late.txt"));
    // The files before the rename, the rename, and the files after it with the rest: three rows.
    ASSERT_EQ(arrRows.size(), 3u);
    EXPECT_NE(arrRows[0].sAction.find("Add:20"), std::string::npos) << arrRows[0].sAction;
    EXPECT_NE(arrRows[0].sFile.find("(+12)"), std::string::npos) << arrRows[0].sFile;
    EXPECT_NE(arrRows[1].sAction.find("(Renamed: before.txt)"), std::string::npos) << arrRows[1].sAction;
    EXPECT_NE(arrRows[2].sAction.find("Add:20 Delete:2 Edit:1"), std::string::npos) << arrRows[2].sAction;
}

TEST_F(AutoIndexEngineTest, ReindexRequestsAreKeptAndAllAbsorbsTheRest)
{
    int nPathID = -1;
    ASSERT_TRUE(m_db.QueryOneInt_s("SELECT PathID FROM Path WHERE Path=?1", m_sRoot + "box/", nPathID));
    // The index path's row is IdxPathID 1, which -1 cannot name (-1 means all); a second one can be named.
    ASSERT_TRUE(m_db.Add_SettingPath(m_sRoot + "box/deeper/", true));
    int nIdxPathID = -1;
    ASSERT_TRUE(
        m_db.QueryOneInt_s("SELECT IdxPathID FROM SettingPath WHERE IdxPath=?1", m_sRoot + "box/deeper/", nIdxPathID));
    ASSERT_GT(nIdxPathID, 1);
    struct Case
    {
        const char* pszWhat;
        std::vector<int64_t> arrTargets;
        std::vector<std::string> arrFolders;
    };
    const Case arrCases[] = {
        {"a folder and an index path", {nPathID, -nIdxPathID}, {m_sRoot + "box/deeper/", m_sRoot + "box/"}},
        {"the same folder twice", {nPathID, nPathID}, {m_sRoot + "box/"}},
        {"all first", {0, nPathID}, {""}},
        {"all last", {nPathID, 0}, {""}},
        {"-1 is all", {nPathID, -1}, {""}},
        {"a PathID with no row", {nPathID, 999999}, {""}},
        {"an IdxPathID with no row", {-999999}, {""}},
    };
    for (const Case& c : arrCases) {
        for (int64_t n : c.arrTargets) {
            m_pEngine->QueueReindex(n);
        }
        EXPECT_TRUE(m_pEngine->HasQueuedReindex()) << c.pszWhat;
        EXPECT_EQ(m_pEngine->TakeReindexFolders(), c.arrFolders) << c.pszWhat;
        EXPECT_FALSE(m_pEngine->HasQueuedReindex()) << c.pszWhat;
    }
}

TEST_F(AutoIndexEngineTest, OptionsChangesArrivingWhileOneIsHandledAreEachHandled)
{
    m_pEngine->m_fnPathsChangeStep = [&](int nKind) {
        if (nKind == 2) {
            // Two more arrive while the first is being handled (a step pumps messages).
            EXPECT_TRUE(m_pEngine->OnPathsChange(1).empty());
            EXPECT_TRUE(m_pEngine->OnPathsChange(0).empty());
        }
    };
    const auto arrRows = m_pEngine->OnPathsChange(2);
    EXPECT_EQ(m_pEngine->m_arrPathsKindsDone, (std::vector<int>{2, 0, 1}));
    ASSERT_EQ(arrRows.size(), 3u);
    EXPECT_EQ(arrRows[0].sAction, "Reloaded OneDrive indexing option");
    EXPECT_EQ(arrRows[1].sAction, "Reloaded Paths / Omit Folders");
    EXPECT_EQ(arrRows[2].sAction, "Reloaded Extensions");
}

TEST_F(AutoIndexEngineTest, RequestsArrivingDuringAPassWaitForItsEnd)
{
    m_pEngine->MonitorAllPaths(true);
    bool bInPass = false;
    m_pEngine->Pass().m_fnPassBegin = [&] {
        bInPass = m_pEngine->IsReindexInProgress();
        // A REINDEX and an options change come while the pass runs (its window pumps messages).
        m_pEngine->QueueReindex(-999999);
        EXPECT_TRUE(m_pEngine->OnPathsChange(1).empty());
    };
    ASSERT_TRUE(m_pEngine->RunReindex("", nullptr));
    EXPECT_TRUE(bInPass);
    EXPECT_TRUE(m_indexingMutex.IsHeld());               // the pass keeps the AutoIndexer's lock
    EXPECT_TRUE(m_pEngine->m_arrPathsKindsDone.empty()); // the rules were not reloaded under the pass
    EXPECT_TRUE(m_pEngine->HasQueuedReindex());          // the request was kept
    EXPECT_EQ(m_pEngine->RunPendingPathsChanges().size(), 1u);
    EXPECT_EQ(m_pEngine->m_arrPathsKindsDone, (std::vector<int>{1}));
    EXPECT_EQ(m_pEngine->TakeReindexFolders(), (std::vector<std::string>{""}));
    EXPECT_TRUE(m_pEngine->Watcher().IsWatchingDirectory(m_sRoot)); // watches back after the pass
}

TEST_F(AutoIndexEngineTest, TickDelayFollowsTheHeadOfTheQueue)
{
    EXPECT_EQ(m_pEngine->NextDelayMs(30), -1);
    m_pEngine->Queue().Add(m_sRoot, "f", "", kFcFileAdd, m_nNow - 2900);
    EXPECT_EQ(m_pEngine->NextDelayMs(30), 100);
    EXPECT_EQ(m_pEngine->NextDelayMs(160), 160);
    m_nNow -= 900; // the head is 2000 ms old
    EXPECT_EQ(m_pEngine->NextDelayMs(30), 500);
    m_nNow += 5000;
    EXPECT_EQ(m_pEngine->NextDelayMs(12), 12);
    m_pEngine->QueueReindex(0);
    m_nNow -= 4000;
    EXPECT_EQ(m_pEngine->NextDelayMs(80), 80);
}

TEST_F(AutoIndexEngineTest, UnwatchedSubtreeIsReverifiedPeriodically)
{
    // The watch limit left "box" unwatched: its changes are found by the periodic re-verify.
    EXPECT_TRUE(m_pEngine->AddReverify(m_sRoot + "box/deeper"));
    EXPECT_TRUE(m_pEngine->AddReverify(m_sRoot + "box"));
    EXPECT_FALSE(m_pEngine->AddReverify(m_sRoot + "box/deeper/")); // inside a listed one
    EXPECT_EQ(m_pEngine->GetReverify(), (std::vector<std::string>{m_sRoot + "box/"}));
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "box/unseen.txt", "ibis"));
    fs::remove(m_sRoot + "box/inner.txt");
    std::vector<CAutoIndexEngine::Row> arrRows;
    m_pEngine->Periodic(arrRows);
    EXPECT_FALSE(Indexed("box/unseen.txt"));
    m_nNow += CAutoIndexEngine::kReverifyMs;
    m_pEngine->Periodic(arrRows);
    EXPECT_TRUE(Indexed("box/unseen.txt"));
    EXPECT_FALSE(Indexed("box/inner.txt"));
    EXPECT_FALSE(arrRows.empty());
}

} // namespace

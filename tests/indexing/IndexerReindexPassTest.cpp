// The re-index requests and passes: the bookkeeping a pass writes (IndexInfo, IndexHistory, statistics,
// planner statistics), its final status, the indexing mutex, the hand-over to a listening AutoIndexer, the
// NoSearch clean-up of one folder, omitted folders, the tag words of the first build, the statistics
// thresholds and the SysSetting load.
#include "app/ZuMessages.h"
#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/index/CFullTextIo.h"
#include "base/index/CFullTextTypes.h"
#include "base/index/MFileFind.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "base/util/CUserMessage.h"
#include "indexing/CExitNowListener.h"
#include "indexing/CReindexCommand.h"
#include "indexing/CReindexPass.h"
#include "platform/CBroadcastBus.h"
#include "platform/CNamedMutex.h"
#include "platform/ZuPaths.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;
using zu::test::CorpusFixture;

namespace {

// A progress display that records what it is shown and cancels when told to.
class CScriptedProgress : public CIndexProgress
{
public:
    void Display(int, const std::string& sText, bool) override { Seen(sText); }
    void DisplayCount(int64_t, int64_t, const std::string& sText) override { Seen(sText); }
    bool IsCancelled() override { return m_bCancel; }
    void Stop(int nCode, const std::string& sText, bool) override
    {
        m_nStopCode = nCode;
        m_sStopText = sText;
    }

    bool m_bCancel = false;
    int m_nStopCode = -1;
    std::string m_sStopText;
    std::vector<std::string> m_arrTexts;
    std::function<void(const std::string&)> m_fnOnText;

private:
    void Seen(const std::string& s)
    {
        m_arrTexts.push_back(s);
        if (m_fnOnText) {
            m_fnOnText(s);
        }
    }
};

class IndexerReindexPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sRoot = std::string(getenv("ZUFINDER_HOME")) + "/corpus/";
        ASSERT_TRUE(m_corpus.Build());
        ASSERT_TRUE(m_log.Init(zu::LogsFolder(), zu::DataFolder(), "", "Zu-Finder"));
        CIndexSchema::Register();
        m_db.SetLogMgr(&m_log);
        ASSERT_TRUE(zu::test::OpenNewIndex(m_db));
        ASSERT_TRUE(m_db.Add_SettingPath(m_sRoot, true));
        m_env.pDb = &m_db;
        m_env.pLog = &m_log;
        m_env.nThreads = 2;
        m_env.pIndexingMutex = &m_mutex;
    }

    // One request through a fresh pass object and crawler.
    bool Request(int nMode, std::string sFolder, bool* pbDelegated = nullptr, int nPriority = -2,
                 CReindexPass* pPass = nullptr, CIndexProgress* pProgress = nullptr)
    {
        CReindexPass own(m_env);
        CReindexPass& pass = pPass != nullptr ? *pPass : own;
        pass.m_fnMessageBox = [this](const std::string& s) { m_arrBoxes.push_back(s); };
        pass.LoadSysSettings();
        MFileFind finder;
        finder.GetIndexer().SetAppMode(1);
        finder.Init(&m_db, &m_log);
        m_pLastFinderStatus.clear();
        bool bDelegated = false;
        CScriptedProgress progress;
        const bool bOk =
            pass.ReindexDb(bDelegated, nMode, finder, pProgress != nullptr ? pProgress : &progress, nPriority, sFolder);
        m_pLastFinderStatus = finder.m_status.sMessage;
        m_nLastFinderCode = finder.m_status.nCode;
        if (pbDelegated != nullptr) {
            *pbDelegated = bDelegated;
        }
        return bOk;
    }

    int64_t Count(const std::string& sSql)
    {
        int64_t n = -1;
        m_db.QueryOneInt64(sSql, n);
        return n;
    }
    std::string Text(const std::string& sSql)
    {
        MLiteStmtPtr p = m_db.StmtGetPtr(sSql);
        return p && p->Step_Row() ? p->GetColumn_Text(0) : std::string("<none>");
    }

    std::string m_sRoot;
    CorpusFixture m_corpus{std::string(getenv("ZUFINDER_HOME")) + "/corpus/", 24, 5};
    CLogMgr m_log;
    MLiteDb m_db;
    CNamedMutex m_mutex{"AppExe__Zu-Finder 26.0-Indexing"}; // the application's, lent to each pass
    CReindexEnv m_env;
    std::vector<std::string> m_arrBoxes;
    std::string m_pLastFinderStatus;
    zu::Status::Code m_nLastFinderCode = zu::Status::kOk;
};

TEST_F(IndexerReindexPassTest, APassWritesItsBookkeepingAndPlannerStatistics)
{
    bool bDelegated = true;
    ASSERT_TRUE(Request(CReindexPass::kModeAuto, "", &bDelegated));
    EXPECT_FALSE(bDelegated);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IndexHistory"), 1);
    EXPECT_EQ(Text("SELECT Result FROM IndexHistory"), "Indexing Successfully Completed");
    EXPECT_EQ(Count("SELECT CtFilesAdded FROM IndexHistory"), m_corpus.FileCount());
    EXPECT_EQ(Text("SELECT RootDirectory FROM IndexHistory"), "");
    EXPECT_NE(Text("SELECT DiagText FROM IndexHistory").find("Indexing Aspect Durations: CacheWords"),
              std::string::npos);
    EXPECT_EQ(Count("SELECT IndexedCountNow FROM IndexInfo"), m_corpus.FileCount());
    EXPECT_FALSE(Text("SELECT CreatedDate FROM IndexInfo").empty());
    EXPECT_FALSE(Text("SELECT LastIndexChange FROM IndexInfo").empty());
    EXPECT_GT(Count("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl='Uri'"), 0);
    EXPECT_GT(Count("SELECT COUNT(*) FROM sqlite_stat4 WHERE tbl='Uri'"), 0);
    // The word partitions have their row counts, but no samples.
    EXPECT_GT(Count("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl='FtsPosting'"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sqlite_stat4 WHERE tbl='FtsPosting' OR tbl GLOB 'FtsWord_[0-9]*' OR "
                    "tbl GLOB 'FtsMeta_[0-9]*'"),
              0);
    EXPECT_EQ(Count("SELECT Value FROM SysSetting WHERE SettingID=5"), 1); // a full pass is done
    // The mutex was let go.
    CNamedMutex other(m_mutex.Name());
    EXPECT_TRUE(other.TryLock());
}

TEST_F(IndexerReindexPassTest, ACancelledPassIsRecordedAsCancelled)
{
    CScriptedProgress progress;
    progress.m_bCancel = true;
    CReindexPass pass(m_env);
    EXPECT_FALSE(Request(CReindexPass::kModeAuto, "", nullptr, -2, &pass, &progress));
    EXPECT_EQ(Text("SELECT Result FROM IndexHistory"), "Indexing Canceled");
    EXPECT_EQ(progress.m_nStopCode, 0);
    EXPECT_EQ(Count("SELECT Value FROM SysSetting WHERE SettingID=17"), 1);              // resumed at the next start
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sqlite_master WHERE name='sqlite_stat1'"), 0); // not analysed
}

TEST_F(IndexerReindexPassTest, AFailedPassIsRecordedAsFailed)
{
    int64_t nPages = 0;
    m_db.QueryOneInt64("PRAGMA page_count", nPages);
    m_db.Exec_NoRowCt(fmt::format("PRAGMA max_page_count={}", nPages));
    EXPECT_FALSE(Request(CReindexPass::kModeAuto, ""));
    m_db.Exec_NoRowCt("PRAGMA max_page_count=4294967294");
    // The history row could not be written on the full database either; the next one is.
    EXPECT_EQ(m_pLastFinderStatus, "Indexing Failed");
    EXPECT_EQ(m_nLastFinderCode, zu::Status::kFailed);
    EXPECT_NE(zu::test::ReadFile(m_log.GetLogFile()).find("Indexing of your computer has failed."), std::string::npos);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IndexHistory WHERE Result='Indexing Successfully Completed'"), 0);
    ASSERT_TRUE(Request(CReindexPass::kModeAuto, ""));
    EXPECT_EQ(Text("SELECT Result FROM IndexHistory ORDER BY IndexHistoryID DESC LIMIT 1"),
              "Indexing Successfully Completed");
}

TEST_F(IndexerReindexPassTest, ARequestIsHandedOverOnlyToAListeningAutoIndexer)
{
    CNamedMutex holder(m_mutex.Name());
    ASSERT_TRUE(holder.TryLock());
    CBroadcastBus bus;
    ASSERT_TRUE(bus.Open(CReindexPass::kAutoIndexerRole));

    // A folder without a Path row: the row is made and its id sent.
    const std::string sFolder = m_sRoot + "sub1";
    bool bDelegated = false;
    EXPECT_FALSE(Request(CReindexPass::kModeAuto, sFolder, &bDelegated));
    EXPECT_TRUE(bDelegated);
    const int nPathID = m_db.QueryPathID(sFolder + "/");
    ASSERT_GT(nPathID, 0);
    // All paths, handed on in mode 2.
    EXPECT_FALSE(Request(CReindexPass::kModeHandOn, "", &bDelegated));
    EXPECT_TRUE(bDelegated);
    std::vector<CBroadcastBus::Message> arr = bus.Receive();
    ASSERT_EQ(arr.size(), 2u);
    EXPECT_EQ(arr[0].sName, CReindexPass::kMsgReindex);
    EXPECT_EQ(arr[0].wParam, 1);
    EXPECT_EQ(arr[0].lParam, nPathID);
    EXPECT_EQ(arr[1].lParam, 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IndexHistory"), 0); // no pass ran here
}

TEST_F(IndexerReindexPassTest, ARequestThatNobodyReceivesRunsHereOnceTheMutexIsFree)
{
    auto pHolder = std::make_unique<CNamedMutex>(m_mutex.Name());
    ASSERT_TRUE(pHolder->TryLock());
    CScriptedProgress progress;
    // The other indexer ends as soon as this request starts to wait for it.
    progress.m_fnOnText = [&](const std::string& s) {
        if (s.find("Waiting for another Zu-Finder indexer") != std::string::npos && pHolder) {
            pHolder->Release();
        }
    };
    CReindexPass pass(m_env);
    bool bDelegated = true;
    EXPECT_TRUE(Request(CReindexPass::kModeAuto, "", &bDelegated, -2, &pass, &progress));
    EXPECT_FALSE(bDelegated);
    EXPECT_EQ(Text("SELECT Result FROM IndexHistory"), "Indexing Successfully Completed");
}

TEST_F(IndexerReindexPassTest, ARequestThatCannotGetTheMutexNeverIndexes)
{
    CNamedMutex holder(m_mutex.Name());
    ASSERT_TRUE(holder.TryLock());
    CReindexPass pass(m_env);
    pass.m_nWaitForMutexMs = 0;
    bool bDelegated = true;
    EXPECT_FALSE(Request(CReindexPass::kModeAuto, "", &bDelegated, -2, &pass));
    EXPECT_FALSE(bDelegated);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IndexHistory"), 0);
}

TEST_F(IndexerReindexPassTest, AMutexThatCannotBeCreatedIsNotAcquired)
{
    // The run-time folder, where the mutexes live, replaced by a plain file.
    const std::string sRuntime = zu::RuntimeFolder();
    fs::remove_all(sRuntime);
    ASSERT_TRUE(zu::test::WriteFile(sRuntime.substr(0, sRuntime.size() - 1), "not a folder"));
    CReindexPass pass(m_env);
    EXPECT_FALSE(pass.AcquireIndexingMutex(false));
    EXPECT_FALSE(pass.HoldsIndexingMutex());
    EXPECT_NE(zu::test::ReadFile(m_log.GetLogFile()).find("cannot be created"), std::string::npos);
    bool bDelegated = true;
    EXPECT_FALSE(Request(CReindexPass::kModeAuto, "", &bDelegated, -2, &pass));
    EXPECT_FALSE(bDelegated);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri"), 0);
}

// The NoSearch clean-up of one folder removes that folder's rows only, whatever its name holds.
TEST_F(IndexerReindexPassTest, TheNoSearchCleanUpOfAFolderMatchesItsExactPath)
{
    struct Case
    {
        const char* pszTarget;
        const char* pszSibling; // matched by the target's name read as a GLOB pattern
    };
    const Case arrCases[] = {{"a*b", "aXXb"}, {"c?d", "cxd"}, {"e[f]g", "efg"}, {"h'i", "h'i2"}};
    for (const Case& c : arrCases) {
        ASSERT_TRUE(zu::test::WriteFile(m_sRoot + c.pszTarget + "/t.nos", "x"));
        ASSERT_TRUE(zu::test::WriteFile(m_sRoot + c.pszSibling + "/t.nos", "x"));
    }
    ASSERT_TRUE(Request(CReindexPass::kModeAuto, ""));
    ASSERT_TRUE(m_db.Exec_NoRowCt("UPDATE Extension SET NoSearch=1 WHERE ExtText='.nos'"));
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.pszTarget);
        ASSERT_TRUE(Request(CReindexPass::kModeAuto, m_sRoot + c.pszTarget));
        EXPECT_EQ(zu::test::IndexedFileID(m_db, m_sRoot + c.pszTarget + "/", "t.nos"), -1);
        EXPECT_GT(zu::test::IndexedFileID(m_db, m_sRoot + c.pszSibling + "/", "t.nos"), 0);
        // The folder with its quote is written to the history unchanged.
        EXPECT_EQ(Text("SELECT RootDirectory FROM IndexHistory ORDER BY IndexHistoryID DESC LIMIT 1"),
                  m_sRoot + c.pszTarget + "/");
    }
}

TEST_F(IndexerReindexPassTest, AnOmittedFolderOrNoIndexPathEndsBeforeTheCrawl)
{
    ASSERT_TRUE(m_db.Add_SettingPath(m_sRoot + "sub2/", false));
    EXPECT_FALSE(Request(CReindexPass::kModeAuto, m_sRoot + "sub2/deeper"));
    ASSERT_EQ(m_arrBoxes.size(), 1u);
    EXPECT_NE(m_arrBoxes[0].find("currently Omitted from the index"), std::string::npos);
    EXPECT_EQ(m_pLastFinderStatus, "No indexing was done.");
    EXPECT_FALSE(m_nLastFinderCode == zu::Status::kOk || m_nLastFinderCode == zu::Status::kCancelled);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri"), 0);

    m_arrBoxes.clear();
    ASSERT_TRUE(m_db.Exec_NoRowCt("DELETE FROM SettingPath"));
    EXPECT_FALSE(Request(CReindexPass::kModeAuto, ""));
    ASSERT_EQ(m_arrBoxes.size(), 1u);
    EXPECT_EQ(m_arrBoxes[0], "Add path(s) before indexing.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri"), 0);
}

TEST_F(IndexerReindexPassTest, TheFirstBuildRegistersTheTagWords)
{
    ASSERT_TRUE(Request(CReindexPass::kModeAuto, "", nullptr, -1));
    CFullTextIo io;
    io.Init4(CFullTextIo::kAllocQuery, &m_db, nullptr);
    for (const auto& sTag : CFullTextTypes::TagWords()) {
        const std::string sKey = zu::LowerText(sTag);
        EXPECT_GE(io.FtsWord_GetWordID4(sKey, m_db.Part_LookupTable5(sKey)), 0) << sTag;
    }
    EXPECT_EQ(CFullTextTypes::TagWords().size(), 22u);
}

TEST_F(IndexerReindexPassTest, TheStatisticsRefreshFollowsItsThresholds)
{
    struct Case
    {
        int nAdds, nDeletes, nModifies;
        bool bCounts, bSize;
    };
    // With 100000 files indexed, the size sum runs when a counter passes 100.
    const Case arrCases[] = {
        {37, 0, 0, true, false}, {36, 480, 480, false, false}, {0, 481, 0, false, true}, {0, 0, 0, false, false}};
    for (const Case& c : arrCases) {
        SCOPED_TRACE(fmt::format("{} {} {}", c.nAdds, c.nDeletes, c.nModifies));
        for (int nId : {1003, 1005, 1007}) {
            m_db.SysSetting_Update(nId, "unset");
        }
        CReindexPass pass(m_env);
        pass.m_nIndexedCountNow = 100000;
        MFileFind finder;
        finder.Init(&m_db, &m_log);
        finder.PrepareReindex(false);
        finder.m_nAddCt = c.nAdds;
        finder.m_nDeleteCt = c.nDeletes;
        finder.m_nModifyCt = c.nModifies;
        pass.DbUpdate_CacheWord(nullptr, &finder, true);
        EXPECT_EQ(Text("SELECT Value FROM SysSetting WHERE SettingID=1005") != "unset", c.bCounts);
        EXPECT_EQ(Text("SELECT Value FROM SysSetting WHERE SettingID=1007") != "unset", c.bCounts);
        EXPECT_EQ(Text("SELECT Value FROM SysSetting WHERE SettingID=1003") != "unset", c.bSize);
    }
}

TEST_F(IndexerReindexPassTest, ThePlannerStatisticsFollowWhatChanged)
{
    using A = CReindexPass::StatsAction;
    struct Case
    {
        bool bInitial;
        int64_t nRowsAtAnalysis, nRowsNow, nChanged;
        A action;
    };
    const Case arrCases[] = {
        {true, 1000, 1000, 0, A::kFull},       // the first index: always in full
        {false, -1, 1000, 0, A::kFull},        // never analysed
        {false, 1000, 1000, 0, A::kNone},      // nothing changed
        {false, 1000, 1010, 10, A::kRefresh},  // a few new files
        {false, 1000, 1000, 400, A::kRefresh}, // many files modified, as many as before
        {false, 1000, 2100, 1100, A::kFull},   // more than doubled
        {false, 1000, 400, 600, A::kFull},     // most removed
        {false, 0, 30, 30, A::kFull},          // analysed while empty
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(fmt::format("{} {} {} {}", c.bInitial, c.nRowsAtAnalysis, c.nRowsNow, c.nChanged));
        EXPECT_EQ(CReindexPass::ChooseStatsAction(c.bInitial, c.nRowsAtAnalysis, c.nRowsNow, c.nChanged), c.action);
    }
}

TEST_F(IndexerReindexPassTest, APassThatChangedNothingRunsNoAnalyze)
{
    ASSERT_TRUE(Request(CReindexPass::kModeAuto, ""));
    ASSERT_GT(Count("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl='Uri'"), 0);
    const std::string sStatsBefore = Text("SELECT group_concat(tbl||idx||stat,';') FROM sqlite_stat1");

    std::vector<std::string> arrAnalyze;
    m_db.SetStatementTrace([&](const std::string& sSql) {
        if (sSql.find("ANALYZE") != std::string::npos || sSql.find("analyze") != std::string::npos ||
            sSql.find("optimize") != std::string::npos) {
            arrAnalyze.push_back(sSql);
        }
    });
    ASSERT_TRUE(Request(CReindexPass::kModeAuto, ""));
    EXPECT_TRUE(arrAnalyze.empty()) << arrAnalyze.front();
    EXPECT_EQ(Text("SELECT CtFilesAdded+CtFilesDeleted+CtFilesModified FROM IndexHistory ORDER BY rowid DESC"), "0");
    EXPECT_EQ(Text("SELECT group_concat(tbl||idx||stat,';') FROM sqlite_stat1"), sStatsBefore);

    // One new file: only what went stale is refreshed, with a limit, never a full ANALYZE.
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "one-more.txt", "wombat\n"));
    ASSERT_TRUE(Request(CReindexPass::kModeAuto, ""));
    m_db.SetStatementTrace({});
    EXPECT_TRUE(std::find(arrAnalyze.begin(), arrAnalyze.end(), "ANALYZE") == arrAnalyze.end());
    EXPECT_TRUE(std::any_of(arrAnalyze.begin(), arrAnalyze.end(),
                            [](const std::string& s) { return s.find("optimize") != std::string::npos; }));
    EXPECT_GT(Count("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl='Uri'"), 0);
}

// An index analysed while the samples of the word partitions were kept sheds them at its next pass, also
// one that changed nothing; its row counts stay.
TEST_F(IndexerReindexPassTest, APassThatChangedNothingDropsThePartitionSamplesOfAnOlderIndex)
{
    ASSERT_TRUE(Request(CReindexPass::kModeAuto, ""));
    const std::string sPartition = Text("SELECT tbl FROM sqlite_stat1 WHERE tbl='FtsPosting' LIMIT 1");
    ASSERT_TRUE(m_db.Exec_NoRowCt("ANALYZE " + sPartition));
    const std::string sSamples = "SELECT COUNT(*) FROM sqlite_stat4 WHERE tbl='" + sPartition + "'";
    ASSERT_GT(Count(sSamples), 0);
    const std::string sStatsBefore = Text("SELECT group_concat(tbl||idx||stat,';') FROM sqlite_stat1");

    ASSERT_TRUE(Request(CReindexPass::kModeAuto, ""));
    EXPECT_EQ(Text("SELECT CtFilesAdded+CtFilesDeleted+CtFilesModified FROM IndexHistory ORDER BY rowid DESC"), "0");
    EXPECT_EQ(Count(sSamples), 0);
    EXPECT_GT(Count("SELECT COUNT(*) FROM sqlite_stat4 WHERE tbl='Uri'"), 0);
    EXPECT_EQ(Text("SELECT group_concat(tbl||idx||stat,';') FROM sqlite_stat1"), sStatsBefore);
}

// A pass that more than doubles the index runs the full analysis, and merges the name index it wrote into
// one segment, so that name searches read one.
TEST_F(IndexerReindexPassTest, APassThatDoublesTheIndexMergesTheNameIndex)
{
    ASSERT_TRUE(Request(CReindexPass::kModeAuto, ""));
    const int64_t nFiles = Count("SELECT COUNT(*) FROM Uri");
    ASSERT_GT(nFiles, 0);
    // Only the pass may merge: SQLite's own merging is off (the setting is stored with the index).
    ASSERT_TRUE(m_db.Exec_NoRowCt("INSERT INTO UriNameTri(UriNameTri,rank) VALUES('automerge',0)"));
    const int64_t nSegmentsBefore = Count("SELECT COUNT(DISTINCT segid) FROM UriNameTri_idx");
    for (int64_t i = 0; i <= nFiles; ++i) {
        ASSERT_TRUE(zu::test::WriteFile(m_sRoot + fmt::format("more/added-{}.txt", i), "numbat\n"));
    }
    ASSERT_TRUE(Request(CReindexPass::kModeAuto, ""));
    ASSERT_GT(Count("SELECT COUNT(*) FROM Uri"), 2 * nFiles);
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT segid) FROM UriNameTri_idx"), 1) << "before the pass: " << nSegmentsBefore;
    // The merged index still agrees with the names it indexes.
    EXPECT_TRUE(m_db.Exec_NoRowCt("INSERT INTO UriNameTri(UriNameTri,rank) VALUES('integrity-check',1)"))
        << m_db.GetLastErrorText();
}

// Another process that makes and drops tables all the time (the query engine's plan tables) changes the
// schema under every open, prepare and step of a pass: none of them may fail for it.
TEST_F(IndexerReindexPassTest, AnotherConnectionChangingTheSchemaNeverFailsAPass)
{
    std::atomic<bool> bStop{false};
    std::atomic<int> nChanges{0};
    // Each change makes every other connection re-read a schema of ~9,000 objects; a bounded number keeps the
    // test's time bounded in a sanitizer build while the pass still meets changes as it runs.
    constexpr int kChanges = 40;
    std::thread churn([&] {
        sqlite3* pDb = nullptr;
        if (sqlite3_open_v2(m_db.GetDbPathFile().c_str(), &pDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(pDb);
            return;
        }
        sqlite3_busy_timeout(pDb, 5000);
        for (int n = 0; !bStop.load() && n < kChanges; ++n) {
            const std::string sSql =
                fmt::format("CREATE TABLE PlanChurn_{0}(x); DROP TABLE PlanChurn_{1};", n, n > 0 ? n - 1 : 0);
            if (sqlite3_exec(pDb, sSql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
                ++nChanges;
            }
            // A busy searcher adds a plan table per new wildcard search: tens a second. Much faster churn only
            // measures how quickly SQLite re-reads a schema of ~9,000 objects (minutes under the sanitizers).
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        sqlite3_close_v2(pDb);
    });
    bool bFirst = false;
    bool bSecond = false;
    bool bReopened = true;
    {
        bFirst = Request(CReindexPass::kModeAuto, "");
        ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "during-churn.txt", "platypus\n"));
        bSecond = Request(CReindexPass::kModeAuto, "");
        for (int i = 0; i < 5 && bReopened; ++i) {
            bReopened = m_db.CloseAndReopen(nullptr) && m_db.Util_Query("SELECT COUNT(*) FROM Uri") != "";
        }
    }
    bStop = true;
    churn.join();
    EXPECT_GT(nChanges.load(), 0);
    EXPECT_TRUE(bFirst) << m_pLastFinderStatus;
    EXPECT_TRUE(bSecond) << m_pLastFinderStatus;
    EXPECT_TRUE(bReopened) << m_db.GetLastErrorText();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri WHERE UriExtText='during-churn.txt'"), 1);
}

// A step after the crawl that cannot be written (here another connection holds the write lock through the
// planner statistics) fails the pass, says which step in its error and on stderr, and is never reported as
// a success; the files it indexed stay.
TEST_F(IndexerReindexPassTest, AStepAfterTheCrawlThatFailsFailsThePassAndSaysWhich)
{
    sqlite3* pOther = nullptr;
    ASSERT_EQ(sqlite3_open_v2(m_db.GetDbPathFile().c_str(), &pOther, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    CReindexPass pass(m_env);
    pass.m_fnPassEnd = [&] {
        m_db.SetBusyTimeout(200);
        sqlite3_exec(pOther, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); // a writer that does not let go
    };
    testing::internal::CaptureStderr();
    const bool bOk = Request(CReindexPass::kModeAuto, "", nullptr, -2, &pass);
    const std::string sErr = testing::internal::GetCapturedStderr();
    sqlite3_exec(pOther, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(pOther);
    m_db.SetBusyTimeout(MLiteDbCore::kDefaultBusyTimeoutMs);
    EXPECT_FALSE(bOk);
    EXPECT_TRUE(pass.m_bStepFailed);
    EXPECT_NE(pass.m_sLastError.find("the planner statistics could not be written"), std::string::npos)
        << pass.m_sLastError;
    EXPECT_NE(sErr.find("the planner statistics could not be written"), std::string::npos) << sErr;
    EXPECT_EQ(m_pLastFinderStatus, "Indexing Successfully Completed");
    EXPECT_GT(Count("SELECT COUNT(*) FROM Uri"), 0);
}

TEST_F(IndexerReindexPassTest, LoadSysSettingsReadsItsIdsOnly)
{
    m_db.Exec_NoRowCt("INSERT OR REPLACE INTO SysSetting(SettingID,Value) VALUES(1,0),(3,1234),(4,0),(9,1),(6,0),"
                      "(10,1),(16,0),(13,1),(14,1),(15,1),(17,1),(2,77),(5,77),(7,77),(8,77),(12,77)");
    CReindexPass pass(m_env);
    ASSERT_TRUE(pass.LoadSysSettings());
    EXPECT_EQ(pass.m_Sys.nNoSearch, 0);
    EXPECT_EQ(pass.m_Sys.nDefaultTextMaxKb, 1234);
    EXPECT_EQ(pass.m_Sys.nVerbs, (std::array<int, 6>{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(pass.m_Sys.nVerbsOrig, pass.m_Sys.nVerbs);
    EXPECT_EQ(pass.m_Sys.nPostInstallDone, 1);
    EXPECT_EQ(pass.m_Sys.nSetting15, 1);
    EXPECT_EQ(pass.m_Sys.nInterruptedIndex, 1);
}

TEST_F(IndexerReindexPassTest, TheCommandLineReindexIndexesOrHandsOver)
{
    bool bExitNow = true;
    bool bDelegated = true;
    EXPECT_EQ(RunCommandLineReindex("", m_env, nullptr, bExitNow, &bDelegated), kReindexExitOk);
    EXPECT_FALSE(bExitNow);
    EXPECT_FALSE(bDelegated);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri"), m_corpus.FileCount());

    CNamedMutex holder(m_mutex.Name());
    ASSERT_TRUE(holder.TryLock());
    CBroadcastBus bus;
    ASSERT_TRUE(bus.Open(CReindexPass::kAutoIndexerRole));
    // Handed over, the request still tells the user where it went.
    CUserMessage::SetTerminalCheck([] { return true; });
    std::ostringstream out;
    CUserMessage::SetPrintStreams(&out, &out);
    EXPECT_EQ(RunCommandLineReindex(m_sRoot + "sub0", m_env, nullptr, bExitNow, &bDelegated), kReindexExitOk);
    CUserMessage::SetTerminalCheck(nullptr);
    CUserMessage::SetPrintStreams(nullptr, nullptr);
    EXPECT_TRUE(bDelegated);
    EXPECT_EQ(out.str(), "The folder \"" + m_sRoot +
                             "sub0\" is re-indexed by the running AutoIndexer; its window shows the progress.\n");
    EXPECT_EQ(bus.Receive().size(), 1u);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IndexHistory"), 1);
}

TEST_F(IndexerReindexPassTest, ACommandLinePassStopsOnExitNowAndKeepsWhatItCommitted)
{
    bool bExitNow = false;
    ASSERT_EQ(RunCommandLineReindex("", m_env, nullptr, bExitNow), kReindexExitOk);
    const int64_t nBefore = Count("SELECT COUNT(*) FROM Uri");
    ASSERT_EQ(nBefore, m_corpus.FileCount());
    constexpr int kLate = 200;
    for (int i = 0; i < kLate; ++i) {
        ASSERT_TRUE(zu::test::WriteFile(m_sRoot + fmt::format("late/f{:03}.txt", i), "latecomer"));
    }
    // "zu-finder /ExitNow" as the pass shows its first count.
    CScriptedProgress display;
    bool bSent = false;
    display.m_fnOnText = [&](const std::string& s) {
        if (!bSent && s.starts_with("Files:")) {
            bSent = CBroadcastBus::Broadcast(zu::kMsgExitNow, 0, 0) > 0;
        }
    };
    CExitNowListener listener(&display, zu::kMsgExitNow);
    ASSERT_TRUE(listener.IsListening());
    EXPECT_EQ(RunCommandLineReindex("", m_env, &listener, bExitNow), kReindexExitCancelled);
    EXPECT_TRUE(bSent);
    EXPECT_TRUE(listener.Heard());
    EXPECT_TRUE(bExitNow);
    const int64_t nAfter = Count("SELECT COUNT(*) FROM Uri");
    EXPECT_GE(nAfter, nBefore);         // nothing committed before is lost
    EXPECT_LT(nAfter, nBefore + kLate); // it stopped before the end
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IndexHistory WHERE Result LIKE 'Indexing Canceled%'"), 1);
    // The next pass completes the index.
    EXPECT_EQ(RunCommandLineReindex("", m_env, nullptr, bExitNow), kReindexExitOk);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri"), nBefore + kLate);
}

} // namespace

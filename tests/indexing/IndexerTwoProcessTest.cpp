// Two processes that ask for a re-index at the same moment: one runs it, the other hands it over or waits
// for it; two passes never overlap.
#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/index/MFileFind.h"
#include "base/log/CLogMgr.h"
#include "indexing/CReindexPass.h"
#include "platform/CNamedMutex.h"
#include "platform/ZuPaths.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Appends one line to the shared journal in a single write.
void Journal(const std::string& sFile, const std::string& sLine)
{
    const int nFd = open(sFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (nFd >= 0) {
        const std::string s = sLine + "\n";
        (void)!write(nFd, s.data(), s.size());
        close(nFd);
    }
}

// The child: waits for the start signal, then asks for a re-index of all paths in mode 0. Its exit code
// says what happened: 0 indexed here, 1 failed.
int ChildMain(const std::string& sHome, const std::string& sGo, const std::string& sJournal)
{
    CLogMgr log;
    log.Init(zu::LogsFolder(), zu::DataFolder(), "", "Zu-Finder");
    MLiteDb db;
    db.SetLogMgr(&log);
    db.PreOpen(zu::DataFolder(), false, "zu-finder");
    if (!db.Open(true)) {
        return 1;
    }
    for (int i = 0; i < 3000 && !fs::exists(sGo); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    CReindexEnv env;
    env.pDb = &db;
    env.pLog = &log;
    env.nThreads = 2;
    CNamedMutex mutex("AppExe__Zu-Finder 26.0-Indexing");
    env.pIndexingMutex = &mutex;
    CReindexPass pass(env);
    pass.m_fnMessageBox = [](const std::string&) {};
    const std::string sMe = std::to_string(getpid());
    pass.m_fnPassBegin = [&] {
        Journal(sJournal, fmt::format("B {}", sMe));
        // The first pass holds on until the other request is waiting for it (bounded), so that the two
        // requests surely meet.
        for (int i = 0; i < 2000; ++i) {
            if (zu::test::ReadFile(log.GetLogFile()).find("No AutoIndexer receives the request") != std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    pass.m_fnPassEnd = [&] { Journal(sJournal, fmt::format("E {}", sMe)); };
    pass.LoadSysSettings();
    MFileFind finder;
    finder.Init(&db, &log);
    bool bDelegated = false;
    std::string sFolder;
    const bool bOk = pass.ReindexDb(bDelegated, CReindexPass::kModeAuto, finder, nullptr, -2, sFolder);
    (void)sHome;
    return bOk ? 0 : 1;
}

TEST(IndexerTwoProcessTest, TwoRequestsAtOnceNeverRunTwoPasses)
{
    const std::string sHome = getenv("ZUFINDER_HOME");
    const std::string sRoot = sHome + "/corpus/";
    zu::test::CorpusFixture corpus(sRoot, 300, 8);
    ASSERT_TRUE(corpus.Build());
    const std::string sGo = sHome + "/go";
    const std::string sJournal = sHome + "/journal";
    {
        // The database exists before the two processes start.
        CIndexSchema::Register();
        MLiteDb db;
        ASSERT_TRUE(zu::test::OpenNewIndex(db));
        ASSERT_TRUE(db.Add_SettingPath(sRoot, true));
    }
    pid_t arrPids[2];
    for (pid_t& nPid : arrPids) {
        nPid = fork();
        ASSERT_GE(nPid, 0);
        if (nPid == 0) {
            _exit(ChildMain(sHome, sGo, sJournal));
        }
    }
    ASSERT_TRUE(zu::test::WriteFile(sGo, "go"));
    int nIndexed = 0;
    for (pid_t nPid : arrPids) {
        int nStatus = 0;
        ASSERT_EQ(waitpid(nPid, &nStatus, 0), nPid);
        ASSERT_TRUE(WIFEXITED(nStatus));
        nIndexed += WEXITSTATUS(nStatus) == 0 ? 1 : 0;
    }
    // Nobody listens for a hand-over here, so the second request waited and then ran: both indexed, one
    // after the other.
    EXPECT_EQ(nIndexed, 2);
    const std::string sAppLog = zu::test::ReadFile(zu::LogsFolder() + "Zu-Finder.log");
    EXPECT_NE(sAppLog.find("No AutoIndexer receives the request"), std::string::npos);
    const std::string sLog = zu::test::ReadFile(sJournal);
    std::vector<std::string> arrLines;
    for (std::size_t nPos = 0; nPos < sLog.size();) {
        const std::size_t nEnd = sLog.find('\n', nPos);
        arrLines.push_back(sLog.substr(nPos, nEnd - nPos));
        nPos = nEnd + 1;
    }
    ASSERT_EQ(arrLines.size(), 4u) << sLog;
    for (std::size_t i = 0; i < arrLines.size(); i += 2) {
        EXPECT_EQ(arrLines[i][0], 'B') << sLog;
        // Each pass ends before the next begins.
        EXPECT_EQ(arrLines[i + 1], fmt::format("E{}", arrLines[i].substr(1))) << sLog;
    }

    MLiteDb db;
    db.PreOpen(zu::DataFolder(), false, "zu-finder");
    ASSERT_TRUE(db.Open(true));
    int64_t nFiles = 0;
    db.QueryOneInt64("SELECT COUNT(*) FROM Uri", nFiles);
    EXPECT_EQ(nFiles, 300);
    int64_t nHistory = 0;
    db.QueryOneInt64("SELECT COUNT(*) FROM IndexHistory WHERE Result='Indexing Successfully Completed'", nHistory);
    EXPECT_EQ(nHistory, 2);
    int64_t nAdded = 0;
    db.QueryOneInt64("SELECT SUM(CtFilesAdded) FROM IndexHistory", nAdded);
    EXPECT_EQ(nAdded, 300); // the second pass found everything in place
}

} // namespace

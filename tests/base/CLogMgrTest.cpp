// CLogMgr: whole lines from several threads and processes, the process line, levels, entries before
// Init, direct text and rotation.
#include "base/log/CLogMgr.h"
#include "base/util/ZuVersion.h"
#include "platform/ZuPaths.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const std::string& sText)
{
    std::vector<std::string> arr;
    std::istringstream in(sText);
    std::string sLine;
    while (std::getline(in, sLine))
        arr.push_back(sLine);
    return arr;
}

// The text after the "<date> <time> [<pid>] " prefix, or "" when the line has no such prefix.
std::string Body(const std::string& sLine, int* pnPid = nullptr)
{
    const size_t nOpen = sLine.find(" [");
    const size_t nClose = sLine.find("] ");
    // An empty result stands for "no whole entry": a line of a WriteDirect block, the tail of a
    // torn entry, or an entry with no text. Only the first "] " counts, so brackets later in the
    // text do not matter.
    if (nOpen != 23 || nClose == std::string::npos) // "2026-01-30 14:05:09.123" is 23 characters
        return {};
    if (pnPid)
        *pnPid = std::atoi(sLine.c_str() + nOpen + 2);
    return sLine.substr(nClose + 2);
}

// One distinctive entry: its writer, its number and a long filler, so that torn writes are seen.
std::string Entry(const std::string& sWho, int i)
{
    // The filler letter repeats after 26 entries, but the number keeps the texts apart: #0 and #26
    // both carry 300 times 'a'. The closing word shows a cut at the end.
    return sWho + " #" + std::to_string(i) + " " + std::string(300, char('a' + i % 26)) + " end";
}

void WriteEntries(CLogMgr& log, const std::string& sWho, int nCount)
{
    for (int i = 0; i < nCount; ++i)
        log.AlwaysLog(Entry(sWho, i));
}

// Every line of the file is a whole entry or a process line, and each expected entry appears once.
void ExpectWholeEntries(const std::string& sText, const std::vector<std::string>& arrWho, int nCount)
{
    // Counts by the whole text, so a line glued from pieces of two entries becomes a key of its
    // own instead of passing as either.
    std::map<std::string, int> mapSeen;
    for (const auto& sLine : Lines(sText)) {
        const std::string sBody = Body(sLine);
        ASSERT_FALSE(sBody.empty()) << "torn line: " << sLine.substr(0, 80);
        if (sBody.rfind("Process, pid ", 0) == 0)
            continue;
        ++mapSeen[sBody];
    }
    for (const auto& sWho : arrWho) {
        for (int i = 0; i < nCount; ++i)
            EXPECT_EQ(mapSeen[Entry(sWho, i)], 1) << sWho << " #" << i;
    }
    // operator[] above has added a key for each missing entry, so the map cannot be smaller than
    // writers times entries, 1600 for four threads with 400 each. A larger map means a line that
    // is nobody's entry.
    EXPECT_EQ(mapSeen.size(), arrWho.size() * size_t(nCount));
}

class CLogMgrTest : public ::testing::Test
{
protected:
    // A failed Init here keeps the test body from running. Text() reads the file afresh while
    // m_log is still alive, so an entry has to be in the file once its log call returns.
    void SetUp() override { ASSERT_TRUE(m_log.Init(zu::LogsFolder(), zu::DataFolder(), "/opt/zu/", "Zu-Finder")); }
    std::string Text() const { return zu::test::ReadFile(m_log.GetLogFile()); }
    CLogMgr m_log;
};

} // namespace

TEST_F(CLogMgrTest, FileInTheLogsFolderStartsWithTheProcessLine)
{
    EXPECT_EQ(m_log.GetLogFile(), zu::LogsFolder() + "Zu-Finder.log");
    EXPECT_EQ(m_log.GetLogPath(), zu::LogsFolder());
    EXPECT_EQ(m_log.GetAppFolder(), "/opt/zu/");
    m_log.AlwaysLog("Startup Zu-Finder...");
    const auto arr = Lines(Text());
    ASSERT_EQ(arr.size(), 2u);
    int nPid = 0;
    const std::string sFirst = Body(arr[0], &nPid);
    EXPECT_EQ(nPid, getpid());
    // rfind with position 0 can match only at the start, so == 0u is a prefix test; the arguments
    // and the version may follow in any order.
    EXPECT_EQ(sFirst.rfind("Process, pid " + std::to_string(getpid()) + ", " + zu::ExecutablePath(), 0), 0u);
    EXPECT_NE(sFirst.find("arguments: "), std::string::npos);
    EXPECT_NE(sFirst.find(std::string("version ") + zu::kVersionText), std::string::npos);
    EXPECT_EQ(Body(arr[1]), "Startup Zu-Finder...");
}

TEST_F(CLogMgrTest, VerboseEntriesOnlyAtLevelTwo)
{
    struct Case
    {
        int nSet;
        int nLevel;
        bool bVerboseWritten;
    };
    // Levels outside 0 to 2 are brought to the nearer end: 7 reads back as 2 and -3 as 0. The set
    // value is part of the text, so a verbose line of an earlier round cannot satisfy a later
    // search.
    for (const Case& c :
         {Case{0, 0, false}, Case{1, 1, false}, Case{2, 2, true}, Case{7, 2, true}, Case{-3, 0, false}}) {
        SCOPED_TRACE(c.nSet);
        m_log.ShowDiag(c.nSet);
        EXPECT_EQ(m_log.GetDiagLevel(), c.nLevel);
        EXPECT_EQ(m_log.IsMin(), c.nLevel >= 1);
        EXPECT_EQ(m_log.IsVerbose(), c.nLevel == 2);
        const std::string sText = "verbose at " + std::to_string(c.nSet);
        m_log.IfVerbose2(sText);
        EXPECT_EQ(Text().find(sText) != std::string::npos, c.bVerboseWritten);
    }
}

TEST_F(CLogMgrTest, AppLogGateDirectTextAndProcessEnd)
{
    // No EnableAppLog yet: the gate starts closed, and the entry is dropped, not held for later,
    // as the search for "gated" shows after the gate has opened.
    m_log.WriteLog("Search Complete (gated)");
    m_log.EnableAppLog(true);
    m_log.WriteLog("Search Complete (on)");
    m_log.WriteDirect("********* CommandLine ****\r\nZu-Finder.exe /Reindex\r\n");
    m_log.LogProcess("Exit", "//Reindex", "0.12 GB");
    const std::string sText = Text();
    EXPECT_EQ(sText.find("gated"), std::string::npos);
    EXPECT_NE(sText.find("] Search Complete (on)\n"), std::string::npos);
    EXPECT_NE(sText.find("\n********* CommandLine ****\nZu-Finder.exe /Reindex\n"), std::string::npos);
    EXPECT_EQ(sText.find('\r'), std::string::npos);
    EXPECT_NE(sText.find("] Exit, pid " + std::to_string(getpid()) + ", //Reindex, peak 0.12 GB\n"), std::string::npos);
}

TEST_F(CLogMgrTest, ControlCharactersOfAnEntryAreEscapedSoNoLineIsForged)
{
    struct Case
    {
        const char* pszWhat;
        std::string sName;
        std::string sLogged;
    };
    // The first name holds what looks like a full log line; written raw it would add a line to the
    // file. C2 9B is U+009B, a C1 control, and is escaped, while C2 A0 is U+00A0, the first
    // character past that range, and stays.
    const Case arrCases[] = {
        {"a line end", "a\n2026-01-30 14:05:09.123 [1] Indexing Completed",
         "a\\n2026-01-30 14:05:09.123 [1] Indexing Completed"},
        {"a lone CR and CR LF", "b\rc\r\nd", "b\\rc\\r\\nd"},
        {"a tab, ESC, DEL", "e\tf\x1B[2Jg\x7Fh", "e\\tf\\x1B[2Jg\\x7Fh"},
        {"a C1 control in UTF-8", "i\xC2\x9Bj", "i\\u009Bj"},
        {"letters beyond ASCII stay", "caf\xC3\xA9 \xC2\xA0k", "caf\xC3\xA9 \xC2\xA0k"},
    };
    for (const Case& c : arrCases) {
        m_log.AlwaysLog("Indexed [" + c.sName + "]");
    }
    // This test never opens the gate, yet the entry is expected in the file, so these arguments
    // get past it.
    m_log.WriteLog("Failed:\n[x\ny]", false, true, false);
    const auto arr = Lines(Text());
    ASSERT_EQ(arr.size(), 1 + std::size(arrCases) + 1) << Text(); // the process line, then one line each
    for (std::size_t i = 0; i < std::size(arrCases); ++i) {
        EXPECT_EQ(Body(arr[i + 1]), "Indexed [" + arrCases[i].sLogged + "]") << arrCases[i].pszWhat;
    }
    EXPECT_EQ(Body(arr.back()), "Failed:\\n[x\\ny]");
    // A block of the program's own keeps its lines; a control character inside a line is escaped.
    m_log.WriteDirect("title\nvalue \x1B[31m\n");
    EXPECT_NE(Text().find("\ntitle\nvalue \\x1B[31m\n"), std::string::npos);
}

TEST(CLogMgrPending, EntriesBeforeInitAreWrittenAtInit)
{
    // Needs a log that has not been initialised, hence no fixture.
    CLogMgr log;
    log.AlwaysLog("early one");
    log.AlwaysLog("early two");
    EXPECT_FALSE(log.IsInit());
    EXPECT_EQ(log.GetLogFile(), "");
    ASSERT_TRUE(log.Init("", "", "", "Zu-Finder")); // default folder: the test's Logs folder
    log.AlwaysLog("after");
    const auto arr = Lines(zu::test::ReadFile(zu::LogsFolder() + "Zu-Finder.log"));
    // The process line, the two held entries in their order, then the new one.
    ASSERT_EQ(arr.size(), 4u);
    EXPECT_EQ(Body(arr[0]).rfind("Process, pid", 0), 0u);
    EXPECT_EQ(Body(arr[1]), "early one");
    EXPECT_EQ(Body(arr[2]), "early two");
    EXPECT_EQ(Body(arr[3]), "after");
}

TEST_F(CLogMgrTest, EntriesOfSeveralThreadsAreWholeLines)
{
    constexpr int kCount = 400;
    std::vector<std::string> arrWho = {"T0", "T1", "T2", "T3"};
    std::vector<std::thread> arrThreads;
    // sWho is copied into the thread because the loop's reference ends with its round; m_log
    // outlives the threads, which are joined before the file is read.
    for (const auto& sWho : arrWho)
        arrThreads.emplace_back([&, sWho] { WriteEntries(m_log, sWho, kCount); });
    for (auto& t : arrThreads)
        t.join();
    ExpectWholeEntries(Text(), arrWho, kCount);
}

TEST_F(CLogMgrTest, EntriesOfSeveralProcessesAreWholeLines)
{
    constexpr int kCount = 400;
    const pid_t nChild = fork();
    if (nChild == 0) {
        CLogMgr logChild; // its own object, as another process has
        int nRc = logChild.Init(zu::LogsFolder(), "", "", "Zu-Finder") ? 0 : 1;
        WriteEntries(logChild, "child", kCount);
        // _exit leaves without running the test framework's and the fixture's endings a second
        // time in the child; the result of Init travels in the exit code.
        _exit(nRc);
    }
    ASSERT_GT(nChild, 0);
    WriteEntries(m_log, "parent", kCount);
    int nStatus = -1;
    ASSERT_EQ(waitpid(nChild, &nStatus, 0), nChild);
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 0);
    const std::string sText = Text();
    ExpectWholeEntries(sText, {"parent", "child"}, kCount);

    // Each process's first line is its process line.
    std::map<int, std::string> mapFirst;
    for (const auto& sLine : Lines(sText)) {
        int nPid = 0;
        const std::string sBody = Body(sLine, &nPid);
        // emplace keeps the value already stored, so later lines of a pid do not replace its
        // first.
        mapFirst.emplace(nPid, sBody);
    }
    ASSERT_EQ(mapFirst.size(), 2u);
    for (const auto& [nPid, sBody] : mapFirst)
        EXPECT_EQ(sBody.rfind("Process, pid " + std::to_string(nPid), 0), 0u) << sBody;
}

TEST_F(CLogMgrTest, LargeFileIsRotatedToPrev)
{
    m_log.SetMaxBytes(4000);
    // An entry takes some 340 bytes with its prefix, so about twelve fill 4000 and forty force
    // several rotations. The size check below leaves 400 bytes for one entry over the limit.
    for (int i = 0; i < 40; ++i)
        m_log.AlwaysLog(Entry("rot", i));
    const std::string sPrev = zu::LogsFolder() + "Zu-Finder-prev.log";
    ASSERT_TRUE(fs::exists(sPrev));
    EXPECT_LT(fs::file_size(m_log.GetLogFile()), 4000u + 400u);
    // The last entry is in the current file, whole.
    const auto arr = Lines(Text());
    ASSERT_FALSE(arr.empty());
    EXPECT_EQ(Body(arr.back()), Entry("rot", 39));
    // A second object on the same file, as another process, follows the rotation.
    CLogMgr logOther;
    ASSERT_TRUE(logOther.Init(zu::LogsFolder(), "", "", "Zu-Finder"));
    logOther.SetMaxBytes(4000);
    for (int i = 0; i < 40; ++i)
        (i % 2 ? logOther : m_log).AlwaysLog(Entry("mix", i));
    const std::string sBoth = zu::test::ReadFile(sPrev) + Text();
    // Only the last ten are looked for: older ones may have gone when a later rotation replaced
    // the -prev file.
    for (int i = 30; i < 40; ++i)
        EXPECT_NE(sBoth.find(Entry("mix", i)), std::string::npos) << i;
}

TEST_F(CLogMgrTest, DbSizeOfTheDataFolder)
{
    std::string sSize;
    EXPECT_EQ(m_log.GetDbSize(sSize, false), -1);
    // 1048576 + 52429 is 1101005 bytes, and divided by 1048576 that is 1.05; without the file the
    // size was -1.
    ASSERT_TRUE(zu::test::WriteFile(zu::DataFolder() + "ZuSl.db", std::string(1048576 + 52429, 'x')));
    EXPECT_EQ(m_log.GetDbSize(sSize, true), 1048576 + 52429);
    EXPECT_EQ(sSize, "1.05 MB");
    EXPECT_NE(Text().find("Database size: 1.05 MB"), std::string::npos);
    EXPECT_EQ(CLogMgr::GetDateTime().size(), 19u);
}

// The built executable on a damaged index, without a display: "/Reindex" says what is wrong and what to
// run, exits non-zero and changes nothing; "/RebuildIndex" keeps the damaged file under a dated name,
// carries the user's settings rows that still read into the new index and builds it; on a healthy index
// it keeps the old file as a copy (".kept-"), and older copies beyond the newest few go, each named. And
// "/Reindex" beside another process that runs wildcard searches all the time: it completes, and a write of
// its crawl that fails is said on stderr with exit code 3.
#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "platform/CSpawn.h"
#include "platform/ZuPaths.h"
#include "query/CQueryEngine.h"
#include "support/CorpusFixture.h"
#include "support/IndexSearch.h"
#include "support/TempHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DamagedIndexProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a window system: nobody could answer a question.
        for (const char* pszVar : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            if (const char* psz = std::getenv(pszVar)) {
                m_arrSaved.emplace_back(pszVar, psz);
            }
            unsetenv(pszVar);
        }
        const char* pszHome = std::getenv("HOME");
        m_sOldHome = pszHome ? pszHome : "";
        m_sUser = zu::WithSlash(std::getenv("ZUFINDER_HOME")) + "user";
        fs::create_directories(m_sUser);
        setenv("HOME", m_sUser.c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [sName, sValue] : m_arrSaved) {
            setenv(sName.c_str(), sValue.c_str(), 1);
        }
        setenv("HOME", m_sOldHome.c_str(), 1);
    }

    static std::string DbPath() { return zu::DataFolder() + "ZuSl.db"; }
    static std::string LogPath() { return zu::LogsFolder() + "Zu-Finder.log"; }

    // Runs the executable; its exit code, its output (stdout and stderr) in sOutput.
    static int RunFinder(const std::vector<std::string>& arrArgs, std::string& sOutput)
    {
        static int s_nRun = 0;
        const std::string sOut = zu::DataFolder() + "child-" + std::to_string(++s_nRun) + ".txt";
        CSpawn child;
        child.SetOutput(sOut);
        if (!child.Start(arrArgs, ZU_FINDER_EXE)) {
            sOutput = child.Error();
            return -1;
        }
        int nExit = -1;
        if (!child.Wait(240000, &nExit)) {
            child.Kill();
            child.Wait(5000);
            sOutput = "the child did not end";
            return -1;
        }
        sOutput = zu::test::ReadFile(sOut);
        return nExit;
    }

    // After an install the program starts its main window, which ends at once without a display; waits
    // (bounded) until the log shows nExits ends, so that nothing outlives the test's folder.
    static void WaitForExits(int nExits)
    {
        for (int nTry = 0; nTry < 400; ++nTry) {
            const std::string sText = zu::test::ReadFile(LogPath());
            int n = 0;
            for (std::size_t nAt = sText.find("] Exit, pid"); nAt != std::string::npos;
                 nAt = sText.find("] Exit, pid", nAt + 1)) {
                ++n;
            }
            if (n >= nExits) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    static int CountExits()
    {
        const std::string sText = zu::test::ReadFile(LogPath());
        int n = 0;
        for (std::size_t nAt = sText.find("] Exit, pid"); nAt != std::string::npos;
             nAt = sText.find("] Exit, pid", nAt + 1)) {
            ++n;
        }
        return n;
    }

    static std::vector<std::string> KeptCopies()
    {
        std::vector<std::string> arr;
        for (const auto& entry : fs::directory_iterator(zu::DataFolder())) {
            const std::string sName = entry.path().filename().string();
            if (sName.rfind("ZuSl.db.damaged-", 0) == 0 && sName.find("-wal") == std::string::npos &&
                sName.find("-shm") == std::string::npos) {
                arr.push_back(entry.path().string());
            }
        }
        return arr;
    }

    std::vector<std::pair<std::string, std::string>> m_arrSaved;
    std::string m_sOldHome;
    std::string m_sUser;
};

// The user's choices written into a healthy index: a second index path, an omitted folder, a domain
// switched off and an extension's own size limit.
void AddUserSettings(const std::string& sExtraPath, const std::string& sOmit)
{
    CIndexSchema::Register();
    MLiteDb db;
    ASSERT_TRUE(db.PreOpen(zu::DataFolder(), false, "indexing_tests") && db.Open(true));
    ASSERT_TRUE(db.Add_SettingPath(sExtraPath, true));
    ASSERT_TRUE(db.Exec_NoRowCt("INSERT INTO SettingPathOmit(IdxPath) VALUES('" + sOmit + "')"));
    ASSERT_TRUE(db.Exec_NoRowCt("UPDATE DomainGroup SET Inc=0 WHERE DgID=(SELECT min(DgID) FROM DomainGroup)"));
    ASSERT_TRUE(db.Exec_NoRowCt("UPDATE Extension SET IsCustomized=1,FtsMaxSizeKb=4321 WHERE ExtText='.txt'"));
    db.Close(nullptr, true);
    fs::remove(zu::DataFolder() + "ZuSl.db-wal");
    fs::remove(zu::DataFolder() + "ZuSl.db-shm");
}

void Overwrite(const std::string& sPath, int64_t nAt, const std::string& sBytes)
{
    std::fstream f(sPath, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(nAt);
    f.write(sBytes.data(), std::streamsize(sBytes.size()));
}

} // namespace

TEST_F(DamagedIndexProcessTest, EachDamageIsSaidAndTheRebuildKeepsTheFileAndTheSettings)
{
    zu::test::CorpusFixture corpus(zu::WithSlash(std::getenv("ZUFINDER_HOME")) + "corpus", 12, 4);
    ASSERT_TRUE(corpus.Build());
    const std::string sExtra = m_sUser + "/extra/";
    fs::create_directories(sExtra);
    std::string sOutput;
    ASSERT_EQ(RunFinder({"/Reindex", corpus.Root()}, sOutput), 0) << sOutput;
    WaitForExits(2);
    AddUserSettings(sExtra, "NoiseOfMine");
    const std::string sHealthy = zu::test::ReadFile(DbPath());
    ASSERT_GT(sHealthy.size(), 65536u);

    // The page of the file table, which every pass reads.
    int nUriPage = 0;
    int nPageSize = 0;
    {
        MLiteDb db;
        ASSERT_TRUE(db.PreOpen(zu::DataFolder(), false, "indexing_tests") && db.Open(false));
        ASSERT_TRUE(db.QueryOneInt("SELECT rootpage FROM sqlite_master WHERE name='Uri'", nUriPage));
        ASSERT_TRUE(db.QueryOneInt("PRAGMA page_size", nPageSize));
        db.Close();
    }
    struct Case
    {
        const char* pszName;
        std::function<void(const std::string&)> fnDamage;
        bool bSettingsRead; // the old index's settings rows still read
        bool bUntouched;    // seen before anything opened it for writing: the file stays as it was
    };
    const Case arrCases[] = {
        {"a page inside overwritten",
         [&](const std::string& sPath) {
             Overwrite(sPath, int64_t(nUriPage - 1) * nPageSize, std::string(size_t(nPageSize), '\x5a'));
         },
         true, false},
        {"a damaged header", [](const std::string& sPath) { Overwrite(sPath, 0, std::string(100, '\x01')); }, false,
         true},
        {"a truncated file", [&](const std::string& sPath) { fs::resize_file(sPath, sHealthy.size() / 2); }, true,
         true},
        {"a text file named ZuSl.db",
         [](const std::string& sPath) { ASSERT_TRUE(zu::test::WriteFile(sPath, "notes of mine\n")); }, false, true},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.pszName);
        for (const auto& entry : fs::directory_iterator(zu::DataFolder())) {
            if (entry.path().filename().string().rfind("ZuSl.db.damaged-", 0) == 0) {
                fs::remove(entry.path());
            }
        }
        ASSERT_TRUE(zu::test::WriteFile(DbPath(), sHealthy));
        c.fnDamage(DbPath());
        const std::string sDamaged = zu::test::ReadFile(DbPath());

        // Without a display: what is wrong and what to run, a non-zero exit, nothing changed.
        EXPECT_NE(RunFinder({"/Reindex"}, sOutput), 0) << sOutput;
        EXPECT_NE(sOutput.find("The search index database is damaged"), std::string::npos) << sOutput;
        EXPECT_NE(sOutput.find("zu-finder /RebuildIndex"), std::string::npos) << sOutput;
        EXPECT_EQ(sOutput.find("answered Yes"), std::string::npos) << sOutput;
        if (c.bUntouched) {
            EXPECT_TRUE(zu::test::ReadFile(DbPath()) == sDamaged);
        }
        EXPECT_TRUE(KeptCopies().empty());

        // The rebuild the message names.
        const int nExits = CountExits();
        ASSERT_EQ(RunFinder({"/RebuildIndex"}, sOutput), 0) << sOutput;
        WaitForExits(nExits + 2);
        EXPECT_NE(sOutput.find("the old file is kept as"), std::string::npos) << sOutput;
        const std::vector<std::string> arrKept = KeptCopies();
        ASSERT_EQ(arrKept.size(), 1u);
        if (c.bUntouched) {
            EXPECT_TRUE(zu::test::ReadFile(arrKept[0]) == sDamaged);
        }
        struct stat st
        {
        };
        ASSERT_EQ(::stat(arrKept[0].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        CIndexSchema::Register();
        MLiteDb db;
        ASSERT_TRUE(db.PreOpen(zu::DataFolder(), false, "indexing_tests") && db.Open(true));
        EXPECT_FALSE(db.SqliteCorruptionDetected());
        int nDone = 0;
        ASSERT_TRUE(db.QueryOneInt("SELECT Value FROM SysSetting WHERE SettingID=14", nDone));
        EXPECT_EQ(nDone, 1);
        int nPaths = 0;
        int nOmit = 0;
        int nDomainOff = 0;
        int nExtKb = 0;
        db.QueryOneInt_s("SELECT count(*) FROM SettingPath WHERE IdxPath=?1", zu::WithSlash(corpus.Root()), nPaths);
        int nExtra = 0;
        db.QueryOneInt_s("SELECT count(*) FROM SettingPath WHERE IdxPath=?1", sExtra, nExtra);
        db.QueryOneInt("SELECT count(*) FROM SettingPathOmit WHERE IdxPath='NoiseOfMine'", nOmit);
        db.QueryOneInt("SELECT Inc FROM DomainGroup WHERE DgID=(SELECT min(DgID) FROM DomainGroup)", nDomainOff);
        db.QueryOneInt("SELECT FtsMaxSizeKb FROM Extension WHERE ExtText='.txt' AND IsCustomized=1", nExtKb);
        if (c.bSettingsRead) {
            EXPECT_EQ(nPaths, 1) << sOutput;
            EXPECT_EQ(nExtra, 1);
            EXPECT_EQ(nOmit, 1);
            EXPECT_EQ(nDomainOff, 0);
            EXPECT_EQ(nExtKb, 4321);
            // The carried index paths were indexed.
            for (int k = 1; k <= corpus.FileCount(); ++k) {
                EXPECT_TRUE(zu::test::IndexedWords(db, corpus.FilePath(k)) == corpus.ExpectedWords(k))
                    << corpus.FilePath(k);
            }
        } else {
            EXPECT_NE(sOutput.find("No settings could be read from the old index"), std::string::npos) << sOutput;
            EXPECT_EQ(nPaths + nExtra + nOmit, 0);
        }
        db.Close();
    }
}

namespace {

// Another process's searches: wildcard patterns never searched before ("a*b", "a*c", ...), each of which
// makes a new wildcard plan and its table, over its own connection, until stopped.
class WildcardSearcher
{
public:
    WildcardSearcher()
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~WildcardSearcher() { Stop(); }
    void Stop()
    {
        m_bStop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    int Searches() const { return m_nSearches.load(); }
    int Failures() const { return m_nFailures.load(); } // searches that did not run, or no connection

private:
    void Run()
    {
        CLogMgr log;
        MLiteDb db;
        db.SetLogMgr(&log);
        if (!log.Init(zu::LogsFolder(), zu::DataFolder(), "", "searcher") ||
            !db.PreOpen(zu::DataFolder(), false, "searcher") || !db.Open(false)) {
            ++m_nFailures;
            return;
        }
        CQueryEngine engine;
        engine.Init(&db, &log);
        for (int n = 0; !m_bStop; ++n) {
            const std::string sPattern = fmt::format("{}*{}", char('a' + n / 26 % 26), char('a' + n % 26));
            const zu::test::CIndexHits hits = zu::test::SearchIndex(engine, sPattern);
            if (!hits.bNothing && !hits.Ran()) {
                ++m_nFailures;
            }
            ++m_nSearches;
        }
        db.Close();
    }

    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nSearches{0};
    std::atomic<int> m_nFailures{0};
    std::thread m_thread;
};

class ReindexBesideSearchesTest : public DamagedIndexProcessTest
{
};

} // namespace

TEST_F(ReindexBesideSearchesTest, AReindexBesideWildcardSearchesCompletesAndAFailedWriteIsExitCode3)
{
    zu::test::CorpusFixture corpus(zu::WithSlash(std::getenv("ZUFINDER_HOME")) + "corpus", 300, 12);
    ASSERT_TRUE(corpus.Build());
    std::string sOutput;
    ASSERT_EQ(RunFinder({"/Reindex", corpus.Root()}, sOutput), 0) << sOutput;
    WaitForExits(2);

    // Beside the searches, a pass with work to do: every file changed.
    {
        WildcardSearcher searcher;
        for (int k = 1; k <= corpus.FileCount(); ++k) {
            ASSERT_TRUE(zu::test::WriteFile(corpus.FilePath(k), corpus.Text(k) + "changed\n"));
        }
        const int nSearchesBefore = searcher.Searches();
        EXPECT_EQ(RunFinder({"/Reindex", corpus.Root()}, sOutput), 0) << sOutput;
        const int nSearchesDuring = searcher.Searches() - nSearchesBefore;
        searcher.Stop();
        EXPECT_GT(nSearchesDuring, 0) << "the searches ran beside the pass";
        EXPECT_EQ(searcher.Failures(), 0);
        EXPECT_EQ(sOutput.find("schema"), std::string::npos) << sOutput;
    }
    {
        CIndexSchema::Register();
        MLiteDb db;
        ASSERT_TRUE(db.PreOpen(zu::DataFolder(), false, "indexing_tests") && db.Open(false));
        int nChanged = 0;
        ASSERT_TRUE(db.QueryOneInt("SELECT COUNT(*) FROM FtsWord_" + std::to_string(db.Part_LookupTable5("changed")) +
                                       " W JOIN fwc" + std::to_string(db.Part_LookupTable5("changed")) +
                                       " C ON C.WordID=W.WordID WHERE W.WordTextLower='changed'",
                                   nChanged));
        EXPECT_EQ(nChanged, corpus.FileCount());
        // A folder whose row cannot be written: the crawl goes on without it, and the pass says so.
        ASSERT_TRUE(db.Exec_NoRowCt("CREATE TRIGGER ForcedFailure BEFORE INSERT ON Path WHEN NEW.Path GLOB "
                                    "'*/refused/' BEGIN SELECT RAISE(ABORT,'forced for the test'); END"));
        db.Close();
    }
    fs::create_directories(corpus.Root() + "/refused");
    ASSERT_TRUE(zu::test::WriteFile(corpus.Root() + "/refused/kept-out.txt", "numbat\n"));
    ASSERT_TRUE(zu::test::WriteFile(corpus.Root() + "/let-in.txt", "wombat\n"));
    {
        WildcardSearcher searcher;
        EXPECT_EQ(RunFinder({"/Reindex", corpus.Root()}, sOutput), 3) << sOutput;
    }
    EXPECT_NE(sOutput.find("The pass did not index everything"), std::string::npos) << sOutput;
    EXPECT_NE(sOutput.find("refused/] could not be added"), std::string::npos) << sOutput;
    EXPECT_NE(sOutput.find("forced for the test"), std::string::npos) << sOutput;
    MLiteDb db;
    ASSERT_TRUE(db.PreOpen(zu::DataFolder(), false, "indexing_tests") && db.Open(false));
    int nLetIn = 0;
    db.QueryOneInt("SELECT COUNT(*) FROM Uri WHERE UriExtText='let-in.txt'", nLetIn);
    EXPECT_EQ(nLetIn, 1) << "the rest of the pass was written";
    db.Close();
}

// A healthy index that "/RebuildIndex" replaces is kept as what it is, and the oldest copies beyond the
// newest three go: the output names each.
TEST_F(DamagedIndexProcessTest, AHealthyIndexIsKeptAsACopyAndOldCopiesAreRemovedAndNamed)
{
    const std::string sDocs = zu::WithSlash(std::getenv("ZUFINDER_HOME")) + "docs/";
    fs::create_directories(sDocs);
    ASSERT_TRUE(zu::test::WriteFile(sDocs + "a.txt", "pelican"));
    std::string sOutput;
    ASSERT_EQ(RunFinder({"/Reindex", sDocs}, sOutput), 0) << sOutput;
    WaitForExits(2);
    for (const char* pszOld : {"kept-20200101-0000", "kept-20210101-0000", "kept-20220101-0000"}) {
        ASSERT_TRUE(zu::test::WriteFile(DbPath() + "." + pszOld, "old"));
    }

    const int nExits = CountExits();
    ASSERT_EQ(RunFinder({"/RebuildIndex"}, sOutput), 0) << sOutput;
    WaitForExits(nExits + 2);
    EXPECT_NE(sOutput.find("the old file is kept as " + DbPath() + ".kept-"), std::string::npos) << sOutput;
    EXPECT_NE(sOutput.find("(it passed an integrity check)"), std::string::npos) << sOutput;
    EXPECT_NE(sOutput.find("older kept copies were removed (the newest 3 of each kind stay): " + DbPath() +
                           ".kept-20200101-0000"),
              std::string::npos)
        << sOutput;
    EXPECT_FALSE(fs::exists(DbPath() + ".kept-20200101-0000"));
    EXPECT_TRUE(fs::exists(DbPath() + ".kept-20210101-0000"));
    EXPECT_TRUE(KeptCopies().empty()); // nothing is called damaged
    int nKept = 0;
    for (const auto& entry : fs::directory_iterator(zu::DataFolder())) {
        const std::string sName = entry.path().filename().string();
        if (sName.starts_with("ZuSl.db.kept-") && sName != "ZuSl.db.kept-20210101-0000" &&
            sName != "ZuSl.db.kept-20220101-0000" && !sName.ends_with("-wal") && !sName.ends_with("-shm")) {
            ++nKept;
            std::string sWhy;
            EXPECT_TRUE(MLiteDb::PassesQuickCheck(entry.path().string(), sWhy)) << sName << ": " << sWhy;
        }
    }
    EXPECT_EQ(nKept, 1);
}

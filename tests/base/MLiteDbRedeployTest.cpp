// MLiteDb::RedeployDb: refused while another process has the index open; otherwise the database, its
// -wal and -shm are replaced by one empty database.
#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "platform/ZuPaths.h"
#include "platform/ZuTime.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A child process that opens the database with SQLite and holds it until told to go (its end of the
// pipe closes). The child opens its own connection; nothing of the parent's SQLite state is used in it.
class HolderProcess
{
public:
    explicit HolderProcess(const std::string& sPath)
    {
        int aReady[2];
        int aGo[2];
        if (pipe(aReady) != 0 || pipe(aGo) != 0)
            return;
        m_nPid = fork();
        if (m_nPid == 0) {
            close(aReady[0]);
            close(aGo[1]);
            sqlite3* pDb = nullptr;
            char c = 'n';
            if (sqlite3_open_v2(sPath.c_str(), &pDb, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                sqlite3_exec(pDb, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK)
                c = 'y';
            (void)!write(aReady[1], &c, 1);
            (void)!read(aGo[0], &c, 1); // returns when the parent closes its end
            sqlite3_close(pDb);
            _exit(0);
        }
        close(aReady[1]);
        close(aGo[0]);
        m_nGoFd = aGo[1];
        char c = 0;
        m_bReady = m_nPid > 0 && read(aReady[0], &c, 1) == 1 && c == 'y';
        close(aReady[0]);
    }

    ~HolderProcess() { Finish(); }

    bool Ready() const { return m_bReady; }
    pid_t Pid() const { return m_nPid; }

    // Lets the child close the database and end, and reaps it.
    void Finish()
    {
        if (m_nGoFd >= 0) {
            close(m_nGoFd);
            m_nGoFd = -1;
        }
        if (m_nPid > 0) {
            int nStatus = 0;
            waitpid(m_nPid, &nStatus, 0);
            m_nPid = 0;
        }
    }

private:
    pid_t m_nPid = 0;
    int m_nGoFd = -1;
    bool m_bReady = false;
};

class MLiteDbRedeployTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MLiteDb::SetSchemaBuilder(nullptr); // a plain database of one table, whatever ran before in this process
        ASSERT_TRUE(m_log.Init(zu::LogsFolder(), zu::DataFolder(), "", "Zu-Finder"));
        m_db.SetLogMgr(&m_log);
        ASSERT_TRUE(m_db.PreOpen(zu::DataFolder(), false, "zu-finder"));
        ASSERT_TRUE(m_db.Open());
        ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE TABLE Uri(FileID INTEGER PRIMARY KEY, Name TEXT);"
                                      "INSERT INTO Uri(Name) VALUES('a'),('b')"));
        m_sPath = m_db.GetDbPathFile();
    }

    std::string LogText() const { return zu::test::ReadFile(m_log.GetLogFile()); }

    CLogMgr m_log;
    MLiteDb m_db;
    std::string m_sPath;
};

} // namespace

TEST_F(MLiteDbRedeployTest, RefusedWhileAnotherProcessHasTheDatabaseOpen)
{
    m_db.Close();
    HolderProcess holder(m_sPath);
    ASSERT_TRUE(holder.Ready());

    EXPECT_FALSE(m_db.RedeployDb());
    const std::string sLog = LogText();
    EXPECT_NE(sLog.find("RedeployDb: refused"), std::string::npos);
    EXPECT_NE(sLog.find(std::to_string(holder.Pid())), std::string::npos);
    holder.Finish();

    // Untouched: the old rows are still there.
    ASSERT_TRUE(m_db.Open(false));
    EXPECT_EQ(m_db.QueryRowCt("Uri"), 2);
    m_db.Close();

    // Once the other process has gone it is done.
    EXPECT_TRUE(m_db.RedeployDb());
}

TEST_F(MLiteDbRedeployTest, ReplacesDatabaseWalAndShmByAnEmptyDatabase)
{
    // A connection of this process that is still open counts as a holder too.
    MLiteDb dbSecond;
    ASSERT_TRUE(dbSecond.Open(false));
    EXPECT_FALSE(m_db.RedeployDb());
    dbSecond.Close();

    // Stale -wal and -shm files beside it must not survive (a stale WAL would be replayed).
    ASSERT_TRUE(zu::test::WriteFile(m_sPath + "-wal", std::string(5000, 'w')));
    ASSERT_TRUE(zu::test::WriteFile(m_sPath + "-shm", std::string(5000, 's')));

    ASSERT_TRUE(m_db.RedeployDb());
    EXPECT_FALSE(m_db.IsOpen());
    EXPECT_FALSE(fs::exists(m_sPath + "-wal"));
    EXPECT_FALSE(fs::exists(m_sPath + "-shm"));
    ASSERT_TRUE(fs::exists(m_sPath)); // start-up looks for the file: it must be there
    EXPECT_NE(LogText().find("RedeployDb: an empty index database replaced"), std::string::npos);
    EXPECT_TRUE(m_db.IsInstallNeeded());

    MLiteDb db;
    db.SetLogMgr(&m_log);
    ASSERT_TRUE(db.PreOpen(zu::DataFolder(), false, "zu-finder"));
    EXPECT_FALSE(db.SqliteCorruptionDetected());
    EXPECT_TRUE(db.IsInstallNeeded()); // no tables: the install has to run
    ASSERT_TRUE(db.Open(false));
    EXPECT_EQ(db.Util_Query("PRAGMA journal_mode"), "wal");
    int nTables = -1;
    ASSERT_TRUE(db.QueryOneInt("SELECT count(*) FROM sqlite_master", nTables));
    EXPECT_EQ(nTables, 0);
}

TEST_F(MLiteDbRedeployTest, ClearsTheCorruptionFlag)
{
    m_db.Close();
    ASSERT_TRUE(zu::test::WriteFile(m_sPath, std::string(8192, 'g')));
    fs::remove(m_sPath + "-wal");
    fs::remove(m_sPath + "-shm");
    MLiteDb db;
    db.SetLogMgr(&m_log);
    ASSERT_TRUE(db.PreOpen(zu::DataFolder(), false, "zu-finder"));
    ASSERT_TRUE(db.SqliteCorruptionDetected());
    EXPECT_FALSE(db.Open());
    ASSERT_TRUE(db.RedeployDb());
    EXPECT_FALSE(db.SqliteCorruptionDetected());
    EXPECT_TRUE(db.Open());
}

TEST_F(MLiteDbRedeployTest, TheIndexAndTheLogAreTheUsersAlone)
{
    m_log.AlwaysLog("a line");
    for (const std::string& sFile : {m_sPath, m_sPath + "-wal", m_log.GetLogFile()}) {
        struct stat st
        {
        };
        ASSERT_EQ(stat(sFile.c_str(), &st), 0) << sFile;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << sFile;
    }
}

TEST_F(MLiteDbRedeployTest, EachRefusalSaysWhyAndLeavesTheIndexAsItWas)
{
    struct Case
    {
        const char* pszName;
        std::string sBlocker; // a folder with a file in it, where the rebuild needs a file of its own
        bool bHolder;         // another process has the index open
        bool bKeepOld;
        zu::Status::Code nCode;
        const char* pszText;
    };
    const Case arrCases[] = {
        {"held open", "", true, true, zu::Status::kBusy, "still has it open (process "},
        {"a WAL that cannot be removed", m_sPath + "-wal", false, false, zu::Status::kIoError, "cannot be removed"},
        {"no room for the new file", m_sPath + ".new", false, true, zu::Status::kIoError, "cannot be made"},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.pszName);
        m_db.Close();
        if (!c.sBlocker.empty()) {
            ASSERT_TRUE(zu::test::WriteFile(c.sBlocker + "/x", "x"));
        }
        std::unique_ptr<HolderProcess> pHolder;
        if (c.bHolder) {
            pHolder = std::make_unique<HolderProcess>(m_sPath);
            ASSERT_TRUE(pHolder->Ready());
        }
        const MLiteDb::RedeployStatus st = m_db.RedeployDb(c.bKeepOld);
        EXPECT_FALSE(st);
        EXPECT_EQ(st.status.nCode, c.nCode);
        EXPECT_NE(st.status.sMessage.find(c.pszText), std::string::npos) << st.status.sMessage;
        if (c.bHolder) {
            EXPECT_NE(st.status.sMessage.find(std::to_string(pHolder->Pid())), std::string::npos) << st.status.sMessage;
        }
        EXPECT_TRUE(st.sKeptAs.empty());
        pHolder.reset();
        if (!c.sBlocker.empty())
            fs::remove_all(c.sBlocker);
        // Nothing was replaced, and nothing was left beside it.
        for (const auto& entry : fs::directory_iterator(zu::DataFolder()))
            EXPECT_EQ(entry.path().filename().string().find("ZuSl.db."), std::string::npos) << entry.path();
        ASSERT_TRUE(m_db.Open(false));
        EXPECT_EQ(m_db.QueryRowCt("Uri"), 2);
    }
}

TEST_F(MLiteDbRedeployTest, KeepsTheOldFilesUnderADatedName)
{
    m_db.Close();
    ASSERT_TRUE(zu::test::WriteFile(m_sPath + "-wal", std::string(5000, 'w')));
    ASSERT_TRUE(zu::test::WriteFile(m_sPath + "-shm", std::string(5000, 's')));
    ::chmod((m_sPath + "-shm").c_str(), 0644);

    const MLiteDb::RedeployStatus st = m_db.RedeployDb(true);
    ASSERT_TRUE(st) << st.status.sMessage;
    // Sound (SQLite passes over a WAL whose header is not its own): kept as a copy, not as damaged.
    EXPECT_EQ(st.sKeptAs.rfind(m_sPath + ".kept-", 0), 0u) << st.sKeptAs;
    EXPECT_FALSE(st.bKeptDamaged);
    EXPECT_EQ(fs::path(st.sKeptAs).filename().string().size(), std::string("ZuSl.db.kept-20261219-1432").size());
    for (const std::string& sFile : {st.sKeptAs, st.sKeptAs + "-wal", st.sKeptAs + "-shm"}) {
        struct stat stFile
        {
        };
        ASSERT_EQ(::stat(sFile.c_str(), &stFile), 0) << sFile;
        EXPECT_EQ(stFile.st_mode & 0777, 0600u) << sFile;
    }
    EXPECT_EQ(zu::test::ReadFile(st.sKeptAs + "-wal"), std::string(5000, 'w'));
    EXPECT_FALSE(fs::exists(m_sPath + "-wal"));
    EXPECT_FALSE(fs::exists(m_sPath + ".new"));

    // The kept copy still holds its rows; the new index is empty.
    sqlite3* pCopy = nullptr;
    ASSERT_EQ(sqlite3_open_v2(st.sKeptAs.c_str(), &pCopy, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* pStmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(pCopy, "SELECT count(*) FROM Uri", -1, &pStmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(pStmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(pStmt, 0), 2);
    sqlite3_finalize(pStmt);
    sqlite3_close(pCopy);
    ASSERT_TRUE(m_db.Open(false));
    EXPECT_EQ(m_db.QueryRowCt("Uri"), -1);

    // A second rebuild in the same minute does not overwrite the first copy.
    const std::time_t tThen = 1'000'000'000;
    const std::string sFirst = MLiteDb::KeptCopyName(m_sPath, tThen);
    EXPECT_EQ(sFirst, m_sPath + ".damaged-" + zu::LocalTimeText("%Y%m%d-%H%M", tThen));
    ASSERT_TRUE(zu::test::WriteFile(sFirst, "kept"));
    EXPECT_EQ(MLiteDb::KeptCopyName(m_sPath, tThen), sFirst + "-2");
    EXPECT_EQ(MLiteDb::KeptCopyName(m_sPath, tThen, false),
              m_sPath + ".kept-" + zu::LocalTimeText("%Y%m%d-%H%M", tThen));
}

// A kept index is named for what it is, checked before it moves (a page of its own overwritten is found
// even though nothing opened it since); older kept copies beyond the newest three of each kind go, with
// their -wal, and only files named as kept copies are touched.
TEST_F(MLiteDbRedeployTest, AKeptIndexIsNamedForWhatItIsAndOldCopiesGo)
{
    int nUriPage = 0;
    int nPageSize = 0;
    ASSERT_TRUE(m_db.QueryOneInt("SELECT rootpage FROM sqlite_master WHERE name='Uri'", nUriPage));
    ASSERT_TRUE(m_db.QueryOneInt("PRAGMA page_size", nPageSize));
    m_db.Close();
    const std::string sHealthy = zu::test::ReadFile(m_sPath);
    const std::string sFolder = zu::DataFolder();
    const struct
    {
        const char* pszName;
        bool bDamage;
    } arrCases[] = {{"healthy", false}, {"a page overwritten", true}};
    for (const auto& c : arrCases) {
        SCOPED_TRACE(c.pszName);
        for (const auto& entry : fs::directory_iterator(sFolder))
            if (entry.path().filename().string().starts_with("ZuSl.db."))
                fs::remove(entry.path());
        std::string sBytes = sHealthy;
        if (c.bDamage)
            sBytes.replace(size_t(nUriPage - 1) * size_t(nPageSize), size_t(nPageSize), size_t(nPageSize), '\x5a');
        ASSERT_TRUE(zu::test::WriteFile(m_sPath, sBytes));
        // Older copies of both kinds, a second one of one minute, a -wal of one, and files of the user's.
        const std::vector<std::string> arrOld = {
            "kept-20200101-0000",     "kept-20200101-0000-2",   "kept-20190505-1200",    "kept-20210101-0930",
            "damaged-20180101-0000",  "damaged-20220101-0000",  "damaged-20230101-0000", "kept-notes",
            "kept-20190505-1200-wal", "damaged-20180101-0000-x"};
        for (const std::string& sOld : arrOld)
            ASSERT_TRUE(zu::test::WriteFile(m_sPath + "." + sOld, "old"));

        const MLiteDb::RedeployStatus st = m_db.RedeployDb(true);
        ASSERT_TRUE(st) << st.status.sMessage;
        EXPECT_EQ(st.bKeptDamaged, c.bDamage);
        EXPECT_EQ(st.sKeptAs.rfind(m_sPath + (c.bDamage ? ".damaged-" : ".kept-"), 0), 0u) << st.sKeptAs;
        EXPECT_TRUE(zu::test::ReadFile(st.sKeptAs) == sBytes);
        // Kept: the new copy and the newest three of each kind besides (the new one counting for its kind).
        std::vector<std::string> arrExpected = {m_sPath + ".kept-20190505-1200", m_sPath + ".kept-20200101-0000"};
        if (c.bDamage) {
            arrExpected = {m_sPath + ".damaged-20180101-0000", m_sPath + ".kept-20190505-1200"};
        }
        std::vector<std::string> arrRemoved = st.arrRemoved;
        std::sort(arrRemoved.begin(), arrRemoved.end());
        EXPECT_EQ(arrRemoved, arrExpected);
        for (const std::string& sGone : arrRemoved)
            EXPECT_FALSE(fs::exists(sGone)) << sGone;
        EXPECT_FALSE(fs::exists(m_sPath + ".kept-20190505-1200-wal"));
        for (const char* pszStays : {"kept-20200101-0000-2", "kept-20210101-0930", "damaged-20220101-0000",
                                     "damaged-20230101-0000", "kept-notes", "damaged-20180101-0000-x"})
            EXPECT_TRUE(fs::exists(m_sPath + "." + pszStays)) << pszStays;
        EXPECT_NE(LogText().find("an older kept copy was removed: " + arrExpected[0]), std::string::npos);
    }
}

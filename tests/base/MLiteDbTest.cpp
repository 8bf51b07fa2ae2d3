// MLiteDb: opening, statements and their cache, one-shot queries, row collectors, transactions, locks
// between connections, checkpoints, export files and diagnostics texts.
#include "base/db/MLiteDb.h"
#include "base/db/sqlite/ZuIntRows.h"
#include "base/log/CLogMgr.h"
#include "platform/ZuPaths.h"
#include "support/TempHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A connection on the test's data folder, logging into the test's Logs folder.
class MLiteDbTest : public ::testing::Test
{
protected:
    // The log is started before the connection, because OpenDb hands the connection a pointer to
    // it. A failed ASSERT in SetUp makes GoogleTest skip the test body, so a test can count on an
    // open database with no tables.
    void SetUp() override
    {
        ASSERT_TRUE(m_log.Init(zu::LogsFolder(), zu::DataFolder(), "", "Zu-Finder"));
        ASSERT_TRUE(OpenDb(m_db));
    }

    // Gives a connection the shared log first, so that what PreOpen and Open report lands there,
    // and opens it only if PreOpen succeeds. Tests call it again for a second connection to the
    // same file. A true PreOpen does not mean a healthy file: damage is reported through
    // SqliteCorruptionDetected.
    bool OpenDb(MLiteDb& db)
    {
        db.SetLogMgr(&m_log);
        return db.PreOpen(zu::DataFolder(), false, "zu-finder") && db.Open();
    }

    // Reads the whole log file afresh at each call, so it returns every line the test has caused
    // so far. A search therefore has to use a text that no earlier step of the same test can have
    // logged.
    std::string LogText() const { return zu::test::ReadFile(m_log.GetLogFile()); }

    // Three rows whose IDs SQLite numbers 1, 2 and 3, with N ten times the ID. Many expected
    // figures below rest on these values. A failed ASSERT here marks the test as failed but
    // returns only from this helper, not from the test that called it.
    void MakeTable()
    {
        ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE TABLE T(ID INTEGER PRIMARY KEY, Name TEXT, N INT)"));
        ASSERT_EQ(m_db.Exec("INSERT INTO T(Name,N) VALUES('a',10),('b',20),('c',30)"), 3);
    }

    CLogMgr m_log;
    MLiteDb m_db; // after m_log: closes before the log goes
};

// Sets the process-wide schema builder for one test and removes it afterwards.
struct SchemaBuilderScope
{
    explicit SchemaBuilderScope(MLiteDb::SchemaBuilder fn) { MLiteDb::SetSchemaBuilder(std::move(fn)); }
    // Runs also when an ASSERT leaves the test early, so a builder holding references to that
    // test's locals cannot be called by a later Open.
    ~SchemaBuilderScope() { MLiteDb::SetSchemaBuilder(nullptr); }
};

// Takes the error_code form of file_size, which reports a missing file instead of throwing. The
// tests pass 0 for nMissing, so a -wal that was truncated and one that was deleted count as the
// same.
int64_t FileSizeOr(const std::string& sPath, int64_t nMissing)
{
    std::error_code ec;
    const auto n = fs::file_size(sPath, ec);
    return ec ? nMissing : int64_t(n);
}

// Waits (bounded) until fnDone is true; false at the bound.
template <typename F> bool WaitUntil(F fnDone, int nMaxMs = 10000)
{
    // The steady clock does not jump when the system time is set. The condition is tested before
    // the time, so one that already holds gives true even with a bound of 0.
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMaxMs);
    while (!fnDone()) {
        if (std::chrono::steady_clock::now() > tEnd)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

// ---- Opening --------------------------------------------------------------------------------------

TEST_F(MLiteDbTest, OpensInWalModeInTheDataFolder)
{
    EXPECT_TRUE(m_db.IsOpen());
    // The file name is fixed by the class: the test passes only the folder and a different text,
    // "zu-finder", to PreOpen.
    EXPECT_EQ(m_db.GetDbPathFile(), zu::DataFolder() + "ZuSl.db");
    EXPECT_TRUE(fs::exists(m_db.GetDbPathFile()));
    EXPECT_EQ(m_db.Util_Query("PRAGMA journal_mode"), "wal");
    EXPECT_TRUE(m_db.IsInstallNeeded()); // a new database
    EXPECT_FALSE(m_db.SqliteCorruptionDetected());
    EXPECT_EQ(m_db.SqliteCorruptionDetected_GetText(), "");
}

TEST_F(MLiteDbTest, SchemaBuilderRunsOnOpenAndItsFailureFailsOpen)
{
    // The fixture's connection was opened with no builder set, so it is closed to let the next
    // Open go through one.
    m_db.Close();
    int nCalls = 0;
    {
        SchemaBuilderScope scope([&](MLiteDb& db) {
            ++nCalls;
            // IF NOT EXISTS is needed because the builder runs at each such open: the reopen below
            // calls it on a file that already has the table.
            return db.Exec_NoRowCt("CREATE TABLE IF NOT EXISTS Made(X)");
        });
        ASSERT_TRUE(m_db.Open());
        EXPECT_EQ(nCalls, 1);
        // 0 means the table exists and is empty; a missing table would give -1.
        EXPECT_EQ(m_db.QueryRowCt("Made"), 0);
        // Reopening goes through the builder like a first Open, which takes the count from 1 to 2.
        // Open(false) further down leaves it at 2.
        EXPECT_TRUE(m_db.CloseAndReopen());
        EXPECT_EQ(nCalls, 2);
        m_db.Close();
        ASSERT_TRUE(m_db.Open(false)); // without the builder
        EXPECT_EQ(nCalls, 2);
        m_db.Close();
    }
    {
        SchemaBuilderScope scope([](MLiteDb&) { return false; });
        // A builder that returns false undoes the open: the call fails and the connection is
        // closed again, not left usable with half a schema.
        EXPECT_FALSE(m_db.Open());
        EXPECT_FALSE(m_db.IsOpen());
        EXPECT_NE(LogText().find("the index schema could not be built"), std::string::npos);
    }
}

TEST_F(MLiteDbTest, PreOpenOfAnExistingDatabaseWithTablesNeedsNoInstall)
{
    MakeTable();
    m_db.Close();
    MLiteDb db;
    db.SetLogMgr(&m_log);
    // A fresh object knows nothing of the table made above, so the answer has to come from the
    // file itself.
    ASSERT_TRUE(db.PreOpen(zu::DataFolder(), false, "zu-finder"));
    EXPECT_FALSE(db.IsInstallNeeded());
    EXPECT_FALSE(db.SqliteCorruptionDetected());
    MLiteDb dbInstall;
    // The second argument asks for an install outright: the same file that needed none a moment
    // ago now reports that it does.
    ASSERT_TRUE(dbInstall.PreOpen(zu::DataFolder(), true, "zu-finder"));
    EXPECT_TRUE(dbInstall.IsInstallNeeded());
}

TEST_F(MLiteDbTest, PreOpenLooksAtTheFile)
{
    MakeTable();
    m_db.Close();
    const std::string sPath = m_db.GetDbPathFile();
    // Read after Close, when SQLite has written the WAL back as its last connection went. Before
    // that the table could still be in the -wal alone, and these bytes would not hold it.
    const std::string sValid = zu::test::ReadFile(sPath);
    MLiteDb dbNoTables;
    ASSERT_TRUE(dbNoTables.Open(false)); // a default-folder connection: the same data folder
    ASSERT_TRUE(dbNoTables.Exec_NoRowCt("DROP TABLE T"));
    dbNoTables.Close();
    const std::string sNoTables = zu::test::ReadFile(sPath);

    struct Case
    {
        const char* pszName;
        // Optional, because no file and a file of zero bytes are separate cases here, and an empty
        // string can stand only for the second.
        std::optional<std::string> osContent; // none: no file
        bool bInstall;
        bool bCorrupt;
    };
    // Both flags start from the file's content and are not set together in these cases: damage is
    // reported as corruption with no install needed, while an absent, empty or table-less database
    // asks for an install. The 50 bytes of garbage are shorter than SQLite's 100-byte header.
    const Case aCases[] = {
        {"absent", std::nullopt, true, false},
        {"zero bytes", std::string(), true, false}, // SQLite's empty database
        {"short garbage", std::string(50, 'q'), false, true},
        {"valid with tables", sValid, false, false},
        {"valid without tables", sNoTables, true, false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Takes away what the previous case left, so the "absent" case really has no file;
        // removing a file that is not there is no error.
        fs::remove(sPath);
        if (c.osContent) {
            ASSERT_TRUE(zu::test::WriteFile(sPath, *c.osContent));
        }
        MLiteDb db;
        db.SetLogMgr(&m_log);
        // PreOpen returns true for all five files, the damaged one included. The verdict is in the
        // two flags, and a caller that looks only at the return value misses it.
        ASSERT_TRUE(db.PreOpen(zu::DataFolder(), false, "zu-finder"));
        EXPECT_EQ(db.IsInstallNeeded(), c.bInstall);
        EXPECT_EQ(db.SqliteCorruptionDetected(), c.bCorrupt);
    }
}

TEST_F(MLiteDbTest, StatementHandedBackAfterReopenIsNotReusedOnTheNewHandle)
{
    const std::string sSql = "SELECT 1";
    // Kept out on purpose while the connection closes and reopens, so that it comes back to a
    // connection whose SQLite handle is no longer the one it was prepared on.
    MLiteStmt* pOld = m_db.StmtGet(sSql);
    ASSERT_NE(pOld, nullptr);
    ASSERT_TRUE(m_db.CloseAndReopen());
    m_db.StmtAutoDone(pOld); // finalized: it belongs to the closed handle
    // The same text as before, so a cache that looked at the text alone would give back the old
    // statement.
    MLiteStmtPtr pNew(m_db.StmtGetPtr(sSql));
    ASSERT_TRUE(pNew);
    // sqlite3_db_handle names the connection a statement was prepared on, which shows directly
    // that this one belongs to the new handle.
    EXPECT_EQ(sqlite3_db_handle(pNew->GetHandle()), m_db.GetHandle());
    ASSERT_TRUE(pNew->Step_Row());
    EXPECT_EQ(pNew->GetColumn_Int(0), 1);
}

// ---- Corruption -----------------------------------------------------------------------------------

class MLiteDbCorruptTest : public MLiteDbTest
{
protected:
    // A database of about 1 MB whose file alone holds it (the WAL written back and truncated).
    void MakeBigDatabase()
    {
        ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE TABLE B(ID INTEGER PRIMARY KEY, Data BLOB)"));
        ASSERT_TRUE(m_db.BeginTrans());
        // The recursion yields i from 1 to 2000, so 2000 blobs of 500 bytes make 1,000,000 bytes
        // of data. Random content makes each row differ.
        ASSERT_EQ(m_db.Exec("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<2000) "
                            "INSERT INTO B(Data) SELECT randomblob(500) FROM c"),
                  2000);
        ASSERT_TRUE(m_db.CommitTrans());
        // The second argument has the WAL written back and emptied, which the next line checks.
        // The tests damage the main file directly, and pages left in a WAL would be read in place
        // of the damaged ones.
        m_db.Close(nullptr, true);
        ASSERT_EQ(FileSizeOr(m_db.GetDbPathFile() + "-wal", 0), 0);
    }
};

TEST_F(MLiteDbCorruptTest, GarbageFileIsCorruptOnPreOpenAndOnOpen)
{
    m_db.Close();
    const std::string sPath = m_db.GetDbPathFile();
    fs::remove(sPath);
    std::string sGarbage;
    // 200 times 31 characters is 6200 bytes, well past the length of SQLite's header, so unlike a
    // short file this one must be recognised by what its first bytes say.
    for (int i = 0; i < 200; ++i)
        sGarbage += "this is not a database at all. ";
    ASSERT_TRUE(zu::test::WriteFile(sPath, sGarbage));

    MLiteDb dbPre;
    dbPre.SetLogMgr(&m_log);
    ASSERT_TRUE(dbPre.PreOpen(zu::DataFolder(), false, "zu-finder"));
    EXPECT_TRUE(dbPre.SqliteCorruptionDetected());
    EXPECT_NE(dbPre.SqliteCorruptionDetected_GetText(), "");

    // Without PreOpen's look, Open itself finds it.
    MLiteDb db;
    db.SetLogMgr(&m_log);
    // A failed Open leaves the connection closed but the corruption flag set, so the caller can
    // still ask why it failed.
    EXPECT_FALSE(db.Open());
    EXPECT_FALSE(db.IsOpen());
    EXPECT_TRUE(db.SqliteCorruptionDetected());
    EXPECT_NE(LogText().find("file is not a database"), std::string::npos);
}

TEST_F(MLiteDbCorruptTest, TruncatedFileIsCorrupt)
{
    MakeBigDatabase();
    const std::string sPath = m_db.GetDbPathFile();
    const int64_t nSize = FileSizeOr(sPath, 0);
    // Makes sure the file is big enough for the cut to matter, so that the test cannot pass on a
    // nearly empty database.
    ASSERT_GT(nSize, 500000);
    // The cut leaves the header whole, but the page count in it now claims about twice the bytes
    // that are there.
    fs::resize_file(sPath, uintmax_t(nSize / 2));

    MLiteDb dbPre;
    dbPre.SetLogMgr(&m_log);
    ASSERT_TRUE(dbPre.PreOpen(zu::DataFolder(), false, "zu-finder"));
    EXPECT_TRUE(dbPre.SqliteCorruptionDetected());

    // A connection that skipped the look meets it when it opens (SQLite compares the size itself).
    MLiteDb db;
    db.SetLogMgr(&m_log);
    EXPECT_FALSE(db.Open(false));
    EXPECT_TRUE(db.SqliteCorruptionDetected());
    EXPECT_NE(LogText().find("database disk image is malformed"), std::string::npos);
}

TEST_F(MLiteDbCorruptTest, DamagedPageIsFoundByAStatement)
{
    MakeBigDatabase();
    const std::string sPath = m_db.GetDbPathFile();
    {
        // Overwrite pages in the middle; the header and the file size stay right.
        std::fstream f(sPath, std::ios::in | std::ios::out | std::ios::binary);
        // The half-way point lies beyond 500,000 bytes, so 64 KiB written there stays inside the
        // file and does not lengthen it. Opening for reading and writing keeps the existing
        // content, and the block's end closes the stream before SQLite opens the file.
        f.seekp(FileSizeOr(sPath, 0) / 2);
        const std::string sJunk(64 * 1024, '\x5a');
        f.write(sJunk.data(), std::streamsize(sJunk.size()));
    }
    MLiteDb db;
    db.SetLogMgr(&m_log);
    ASSERT_TRUE(db.PreOpen(zu::DataFolder(), false, "zu-finder"));
    EXPECT_FALSE(db.SqliteCorruptionDetected()); // the cheap look cannot see inside pages
    ASSERT_TRUE(db.Open(false));
    // No index can serve this query, so the scan walks the table's pages in turn and comes to the
    // overwritten ones.
    MLiteStmtPtr pStmt(db.StmtGetPtr("SELECT length(Data) FROM B"));
    ASSERT_TRUE(pStmt);
    while (pStmt->Step_Row()) {
    }
    // Step_Row returns false both at the end of the rows and on an error, so the loop alone cannot
    // tell them apart. HasError must be asked afterwards, or a scan cut short looks like a
    // complete one.
    EXPECT_TRUE(pStmt->HasError());
    EXPECT_TRUE(db.SqliteCorruptionDetected());
}

// ---- Statements -----------------------------------------------------------------------------------

TEST_F(MLiteDbTest, StatementThatDoesNotPrepareGivesNoneAndLogsTheMessage)
{
    EXPECT_EQ(m_db.StmtGet("SELEC nothing FROM nowhere"), nullptr);
    EXPECT_NE(m_db.GetLastErrorText().find("syntax error"), std::string::npos);
    const std::string sLog = LogText();
    EXPECT_NE(sLog.find("syntax error"), std::string::npos);
    EXPECT_NE(sLog.find("SELEC nothing FROM nowhere"), std::string::npos);

    EXPECT_EQ(m_db.StmtGet_SingleUse("SELECT * FROM NoSuchTable"), nullptr);
    EXPECT_NE(LogText().find("no such table: NoSuchTable"), std::string::npos);

    // Silenced: no line, but the text is kept for the caller.
    m_db.Disable_Sqlite_log(true);
    // The text of the previous failure is cleared first, so what is found below can only come from
    // the silenced statement.
    m_db.ClearLastError();
    EXPECT_EQ(m_db.StmtGet("SELECT * FROM Silent_Missing"), nullptr);
    m_db.Disable_Sqlite_log(false);
    EXPECT_NE(m_db.GetLastErrorText().find("Silent_Missing"), std::string::npos);
    EXPECT_EQ(LogText().find("Silent_Missing"), std::string::npos);

    // Closed connection: none as well.
    m_db.Close();
    EXPECT_EQ(m_db.StmtGet("SELECT 1"), nullptr);
}

TEST_F(MLiteDbTest, StepsBindsAndReadsColumns)
{
    MakeTable();
    // The literal NULL and 2.5 give the column readers a null and a floating value without needing
    // them in the table. With ?1 bound to 20 the rows b and c match.
    MLiteStmt* pStmt = m_db.StmtGet("SELECT ID,Name,N,NULL,2.5 FROM T WHERE N>=?1 ORDER BY ID");
    ASSERT_NE(pStmt, nullptr);
    ASSERT_TRUE(pStmt->Bind_Int(1, 20));
    std::vector<std::string> arrNames;
    while (pStmt->Step_Row()) {
        arrNames.push_back(pStmt->GetColumn_Text(1));
        EXPECT_EQ(pStmt->GetColumn_Int64(0), pStmt->GetColumn_Int(0));
        EXPECT_TRUE(pStmt->GetColumn_IsNull(3));
        // A NULL reads as an empty string, so only GetColumn_IsNull can tell it from a stored
        // empty text.
        EXPECT_EQ(pStmt->GetColumn_Text(3), "");
        EXPECT_DOUBLE_EQ(pStmt->GetColumn_Double(4), 2.5);
    }
    EXPECT_FALSE(pStmt->HasError());
    EXPECT_EQ(arrNames, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(pStmt->GetColumnCount(), 5);
    m_db.StmtAutoDone(pStmt);

    // A bad parameter number is refused and logged.
    MLiteStmtPtr p2(m_db.StmtGetPtr("SELECT ?1"));
    ASSERT_TRUE(p2);
    // The statement has the single parameter ?1, so number 5 is out of range and Bind_Int returns
    // false.
    EXPECT_FALSE(p2->Bind_Int(5, 1));
    EXPECT_NE(LogText().find("bind ?5"), std::string::npos);
}

TEST_F(MLiteDbTest, StmtGetReusesThePreparedStatementWithBindingsCleared)
{
    MakeTable();
    const std::string sSql = "SELECT count(*) FROM T WHERE N>?1";
    MLiteStmt* p1 = m_db.StmtGet(sSql);
    ASSERT_NE(p1, nullptr);
    // The raw SQLite handle serves as the statement's identity: a later StmtGet that shows the
    // same handle has reused it and not prepared the text again.
    sqlite3_stmt* pHandle = p1->GetHandle();
    ASSERT_TRUE(p1->Bind_Int(1, 15));
    ASSERT_TRUE(p1->Step_Row());
    EXPECT_EQ(p1->GetColumn_Int(0), 2);
    // Handing it back is what makes it available for reuse. From here on p1 must not be touched,
    // since the next StmtGet may give it to someone else.
    m_db.StmtAutoDone(p1);

    MLiteStmt* p2 = m_db.StmtGet(sSql);
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(p2->GetHandle(), pHandle);
    MLiteStmt* p3 = m_db.StmtGet(sSql); // the same text while the first is out: a second statement
    ASSERT_NE(p3, nullptr);
    EXPECT_NE(p3->GetHandle(), pHandle);
    ASSERT_TRUE(p2->Step_Row());
    EXPECT_EQ(p2->GetColumn_Int(0), 0); // ?1 is NULL again: N>NULL matches nothing
    m_db.StmtAutoDone(p2);
    m_db.StmtFree(p3);

    // Single-use statements are not kept.
    MLiteStmt* p4 = m_db.StmtGet_SingleUse("SELECT 42");
    ASSERT_NE(p4, nullptr);
    ASSERT_TRUE(p4->Step_Row());
    EXPECT_EQ(p4->GetColumn_Int(0), 42);
    m_db.StmtAutoDone(p4);
    // Both ways of handing back accept null, so a caller can pass on the result of a StmtGet that
    // failed without testing it.
    m_db.StmtAutoDone(nullptr);
    m_db.StmtFree(nullptr);
}

TEST_F(MLiteDbTest, BindTextStaticCopiesTheText)
{
    ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE TABLE S(V TEXT)"));
    MLiteStmtPtr pIns(m_db.StmtGetPtr("INSERT INTO S(V) VALUES(?1)"));
    ASSERT_TRUE(pIns);

    std::string sBuf = "alpha";
    ASSERT_TRUE(pIns->Bind_TextStatic(1, sBuf));
    // Two ways for the caller's text to change after the bind: in place, and by growing so far
    // that the string moves to another buffer. A binding that kept the pointer would store a wrong
    // value or read released memory.
    sBuf[0] = 'X';
    sBuf += std::string(1000, 'y'); // and moved to a new buffer
    ASSERT_TRUE(pIns->ExecSl());

    char aBuf[16];
    std::strcpy(aBuf, "beta");
    // The same rule for a plain character array: overwriting it with "omega" before the execution
    // must still store "beta".
    ASSERT_TRUE(pIns->Bind_TextStatic(1, aBuf));
    std::strcpy(aBuf, "omega");
    ASSERT_TRUE(pIns->ExecSl());

    {
        std::string sTemp = "gamma";
        ASSERT_TRUE(pIns->Bind_TextStatic(1, sTemp));
    } // gone before the execution
    ASSERT_TRUE(pIns->ExecSl());

    MLiteStmtPtr pSel(m_db.StmtGetPtr("SELECT V FROM S ORDER BY rowid"));
    CStringArray arr;
    // A limit of 0 means no limit, so all three rows are collected.
    ASSERT_TRUE(m_db.SelectRows15(pSel.get(), arr, 0));
    EXPECT_EQ(arr, (CStringArray{"alpha", "beta", "gamma"}));
}

TEST_F(MLiteDbTest, ExecSlRunsAgainWithNewBindings)
{
    ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE TABLE Z(FileID INTEGER PRIMARY KEY, UseCt INT)"));
    MLiteStmtPtr p(m_db.StmtGetPtr("INSERT INTO Z(FileID,UseCt)VALUES(?1,?2)"));
    ASSERT_TRUE(p);
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(p->Bind_Int(1, i));
        // From i=1 on the value is over 32 bits, so a 64-bit bind that narrowed it would show in
        // the sum: (1+2+3+4+5) times 10,000,000,000 is 150,000,000,000.
        ASSERT_TRUE(p->Bind_Int64(2, int64_t(i) * 10000000000LL));
        // The next pass binds again with nothing in between. SQLite refuses a bind on a statement
        // that has been stepped and not reset, so ExecSl has to leave the statement reset.
        ASSERT_TRUE(p->ExecSl());
    }
    ASSERT_TRUE(p->Bind_Int(1, 3)); // a duplicate key fails and says so
    EXPECT_FALSE(p->ExecSl());
    EXPECT_NE(LogText().find("UNIQUE constraint failed"), std::string::npos);
    int64_t nSum = 0;
    // The same total as after the five good inserts: the refused duplicate added nothing.
    ASSERT_TRUE(m_db.QueryOneInt64("SELECT sum(UseCt) FROM Z", nSum));
    EXPECT_EQ(nSum, 150000000000LL);
}

// ---- One-shot queries -----------------------------------------------------------------------------

TEST_F(MLiteDbTest, QueryOneIntLeavesTheOutValueUnchangedWithoutARow)
{
    MakeTable();
    struct Case
    {
        const char* pszSql;
        bool bRow;
        int nExpected; // the out value afterwards (preset -5)
    };
    const Case aCases[] = {
        {"SELECT N FROM T WHERE Name='b'", true, 20},
        {"SELECT N FROM T WHERE Name='none'", false, -5},
        {"SELECT MAX(N) FROM T WHERE 0", false, -5}, // one row, but NULL: no value
        {"SELECT count(*) FROM T", true, 3},
        {"SELECT N FROM NoSuchTable", false, -5}, // fails
        {"SELECT 0", true, 0},
    };
    m_db.Disable_Sqlite_log(true);
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszSql);
        // None of the queries gives -5, so finding it afterwards proves that the out value was not
        // written.
        int n = -5;
        EXPECT_EQ(m_db.QueryOneInt(c.pszSql, n, true, -1, nullptr), c.bRow);
        EXPECT_EQ(n, c.nExpected);
        int nSingle = -5;
        // The single-use form has to keep the same contract as the cached one: false for no row, a
        // NULL or an error, with the out value left alone.
        EXPECT_EQ(m_db.QueryOneInt_SingleUse(c.pszSql, nSingle), c.bRow);
        EXPECT_EQ(nSingle, c.nExpected);
    }
    m_db.Disable_Sqlite_log(false);

    int n = -5;
    EXPECT_TRUE(m_db.QueryOneInt_i("SELECT N FROM T WHERE ID=?1", 3, n));
    EXPECT_EQ(n, 30);
    // The apostrophe shows that the text is bound as a parameter and not pasted into the SQL,
    // where it would end the literal. No name matches, so n keeps the 30 of the query before.
    EXPECT_FALSE(m_db.QueryOneInt_s("SELECT N FROM T WHERE Name=?1", "it's", n));
    EXPECT_EQ(n, 30);
    EXPECT_TRUE(m_db.QueryOneInt_ss("SELECT count(*) FROM T WHERE Name IN (?1,?2)", "a", "c", n));
    EXPECT_EQ(n, 2);

    std::string sErr;
    n = 1;
    EXPECT_FALSE(m_db.QueryOneInt("SELECT x FROM Missing2", n, false, -1, &sErr));
    // The caller's string receives SQLite's message, so the reason is at hand without reading the
    // log.
    EXPECT_NE(sErr.find("no such table"), std::string::npos);
    EXPECT_EQ(n, 1);

    EXPECT_EQ(m_db.iStmtQuery_0("SELECT MAX(ID) FROM T"), 3);
    // This form returns the value itself, so a NULL or missing value comes back as 0 and cannot be
    // told from a real 0. Where the difference matters, QueryOneInt is the one to use.
    EXPECT_EQ(m_db.iStmtQuery_0("SELECT MAX(ID) FROM T WHERE 0"), 0);
}

TEST_F(MLiteDbTest, ExecCountsChangedRowsAndFailsNegative)
{
    MakeTable();
    EXPECT_EQ(m_db.Exec("UPDATE T SET N=N+1"), 3);
    EXPECT_EQ(m_db.Exec("UPDATE T SET N=0 WHERE 0"), 0);
    // The count covers the whole batch, one row from each DELETE, and not just the last statement.
    EXPECT_EQ(m_db.Exec("DELETE FROM T WHERE ID=1; DELETE FROM T WHERE ID=2"), 2);
    // SQLite's own change counter is not touched by CREATE TABLE and would still hold the count of
    // an earlier DELETE, so Exec must not simply return it. A caller may read 0 as success with no
    // rows changed; failure is negative.
    EXPECT_EQ(m_db.Exec("CREATE TABLE U(X)"), 0);
    EXPECT_LT(m_db.Exec("UPDATE NoTable SET X=1", true, true), 0);
    EXPECT_TRUE(m_db.Exec_NoRowCt("ANALYZE T", false, false));
    EXPECT_FALSE(m_db.Exec_NoRowCt("ANALYZE NoTable", false, false));
    EXPECT_EQ(m_db.Util_Query("SELECT count(*) FROM T"), "1");
    EXPECT_EQ(m_db.Util_Query("SELECT Name FROM T WHERE 0"), "");
    ASSERT_TRUE(m_db.Exec_NoRowCt("INSERT INTO T(Name,N) VALUES('q',1)"));
    // Only the row with ID 3 is left, and SQLite numbers a new row one above the largest ID
    // present, so this insert gets 4.
    EXPECT_EQ(m_db.QueryIdentity(), 4);
}

TEST_F(MLiteDbTest, RowCountsAndHasRows)
{
    MakeTable();
    ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE TABLE Empty(X); CREATE TABLE \"we\"\"ird\"(X); INSERT INTO \"we\"\"ird\" "
                                  "VALUES(1); CREATE TEMP TABLE zPlanTmp(X); INSERT INTO zPlanTmp VALUES(1)"));
    EXPECT_EQ(m_db.QueryRowCt("T"), 3);
    EXPECT_EQ(m_db.QueryRowCt_s("T"), "3");
    // The caller gives the bare name and QueryRowCt does the quoting. In the CREATE above the same
    // name needs its quote doubled.
    EXPECT_EQ(m_db.QueryRowCt("we\"ird"), 1);
    m_db.Disable_Sqlite_log(true);
    // -1 keeps a missing table apart from an empty one, which gives 0.
    EXPECT_EQ(m_db.QueryRowCt("Missing"), -1);
    m_db.Disable_Sqlite_log(false);

    struct Case
    {
        const char* pszTable;
        bool bHasRows;
    };
    // QueryHasRows compares names without regard to case, finds temporary tables too, and answers
    // false for a missing table as for an empty one. The last case is SQL text passed as a name:
    // it matches no table and, as the count after the loop shows, is not executed.
    for (const Case& c : {Case{"T", true}, Case{"t", true}, Case{"Empty", false}, Case{"Missing", false},
                          Case{"zPlanTmp", true}, Case{"x'; DROP TABLE T; --", false}}) {
        SCOPED_TRACE(c.pszTable);
        EXPECT_EQ(m_db.QueryHasRows(c.pszTable), c.bHasRows);
    }
    EXPECT_EQ(m_db.QueryRowCt("T"), 3);
}

TEST_F(MLiteDbTest, StmtExecForms)
{
    ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE TABLE E(ExtID INTEGER PRIMARY KEY, ExtText TEXT UNIQUE, FtsAppID INT, "
                                  "MaxKb INT)"));
    // The letters of the method's name give the parameter types in the order ?1, ?2, ?3, whatever
    // the order of the columns. Here ?1=700 goes to FtsAppID, ?2=".pdf" to ExtText and ?3=16000 to
    // MaxKb.
    EXPECT_TRUE(m_db.StmtExec_isi("INSERT INTO E(ExtText,FtsAppID,MaxKb)VALUES(?2,?1,?3)", 700, ".pdf", 16000));
    m_db.Disable_Sqlite_log(true);
    // The extension is UNIQUE, so the second insert fails and the form returns false. Only one row
    // exists for the updates that follow.
    EXPECT_FALSE(m_db.StmtExec_isi("INSERT INTO E(ExtText,FtsAppID,MaxKb)VALUES(?2,?1,?3)", 1000, ".pdf", 1));
    m_db.Disable_Sqlite_log(false);
    EXPECT_TRUE(m_db.StmtExec_ii("UPDATE E SET MaxKb=?2 WHERE FtsAppID=?1", 700, 8192));
    EXPECT_TRUE(m_db.StmtExec_i("UPDATE E SET FtsAppID=?1", 5));
    int n = 0;
    ASSERT_TRUE(m_db.QueryOneInt("SELECT MaxKb FROM E WHERE ExtText='.pdf'", n));
    EXPECT_EQ(n, 8192);
    ASSERT_TRUE(m_db.QueryOneInt("SELECT FtsAppID FROM E", n));
    EXPECT_EQ(n, 5);
}

// ---- Row collectors -------------------------------------------------------------------------------

TEST_F(MLiteDbTest, RowCollectorsFillTheirContainers)
{
    ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE TABLE G(DgID INT, Grp TEXT); INSERT INTO G VALUES(1,'Docs'),(2,'Music');"
                                  "CREATE TABLE X(ExtID INT, ExtText TEXT); INSERT INTO X VALUES(7,'.txt'),(8,'.mp3'),"
                                  "(9,'.doc');"
                                  "CREATE TABLE DE(DgID INT, ExtID INT); INSERT INTO DE VALUES(1,7),(1,9),(2,8);"));
    CMapStrToInt mapGroups;
    CMapIntToStr mapReverse;
    // The query gives number then text, but the main map is keyed by the text. The optional last
    // argument collects the same rows the other way round.
    ASSERT_TRUE(m_db.SelectRows32("SELECT DgID,Grp FROM G ORDER BY DgID", mapGroups, 31, false, &mapReverse));
    EXPECT_EQ(mapGroups, (CMapStrToInt{{"Docs", 1}, {"Music", 2}}));
    EXPECT_EQ(mapReverse, (CMapIntToStr{{1, "Docs"}, {2, "Music"}}));

    CMapIntToStringArray mapDomainExts;
    ASSERT_TRUE(m_db.SelectRows4("SELECT DE.DgID,DE.ExtID,X.ExtText FROM DE,X WHERE X.ExtID=DE.ExtID ORDER BY 1,2",
                                 mapDomainExts, 31, false, true, true));
    // Rows with the same first column are gathered under one key, each as "number,text": group 1
    // has extensions 7 and 9, group 2 has 8.
    EXPECT_EQ(mapDomainExts, (CMapIntToStringArray{{1, {"7,.txt", "9,.doc"}}, {2, {"8,.mp3"}}}));

    CMapIntToStr mapExt;
    MLiteStmtPtr p7(m_db.StmtGetPtr("SELECT ExtID,ExtText FROM X"));
    ASSERT_TRUE(m_db.SelectRows7(p7.get(), mapExt));
    EXPECT_EQ(mapExt, (CMapIntToStr{{7, ".txt"}, {8, ".mp3"}, {9, ".doc"}}));

    CMapIntToStr mapExt11;
    MLiteStmtPtr p11(m_db.StmtGetPtr("SELECT ExtText,ExtID FROM X"));
    // This collector expects the text first and the number second, the reverse of SelectRows7, yet
    // fills the same kind of map. Swapping the two calls would read the wrong columns.
    ASSERT_TRUE(m_db.SelectRowsEx11(p11.get(), mapExt11, 31));
    EXPECT_EQ(mapExt11, mapExt);

    CUIntArray arrIds;
    MLiteStmtPtr pA(m_db.StmtGetPtr("SELECT ExtID FROM X ORDER BY ExtID"));
    ASSERT_TRUE(m_db.SelectRowsA(pA.get(), arrIds));
    EXPECT_EQ(arrIds, (CUIntArray{7, 8, 9}));

    // SelectRows15: limit, clearing, duplicates; the statement can run again afterwards.
    MLiteStmtPtr p15(m_db.StmtGetPtr("SELECT ExtText FROM X UNION ALL SELECT '.txt' ORDER BY 1"));
    CStringArray arr{"old"};
    // The query yields .doc, .mp3, .txt, .txt. The limit of 2 counts the rows read and not the
    // size of the array, so "old" stays and two are added.
    ASSERT_TRUE(m_db.SelectRows15(p15.get(), arr, 2, false, false));
    EXPECT_EQ(arr, (CStringArray{"old", ".doc", ".mp3"}));
    // The first call stopped half-way at its limit, so the statement must have been reset for this
    // one to begin at .doc again. The old content goes and the doubled .txt is taken once: four
    // rows give three entries.
    ASSERT_TRUE(m_db.SelectRows15(p15.get(), arr, 0, true, true));
    EXPECT_EQ(arr, (CStringArray{".doc", ".mp3", ".txt"}));

    EXPECT_FALSE(m_db.SelectRows7(nullptr, mapExt));
    m_db.Disable_Sqlite_log(true);
    EXPECT_FALSE(m_db.SelectRows32("SELECT a FROM Missing", mapGroups, 3));
    m_db.Disable_Sqlite_log(false);
}

TEST(MLiteDbCoreText, InClauseAndRowLimit)
{
    // An empty set gives an empty text with nothing put in its place, so the caller has to decide
    // what a query over no IDs means.
    EXPECT_EQ(MLiteDbCore::GenInClause(CIntSet{}), "");
    EXPECT_EQ(MLiteDbCore::GenInClause(CIntSet{12, 3, 7}), "3,7,12");
    // The numbers come out ascending and without repeats even from an array that has neither
    // property: 5,-1,5 becomes -1,5. For a map the keys are listed and the values ignored.
    EXPECT_EQ(MLiteDbCore::GenInClause(CIntArray{5, -1, 5}), "-1,5");
    EXPECT_EQ(MLiteDbCore::GenInClause(CMapIntToInt{{9, 0}, {2, 1}}), "2,9");
    // The text begins with a space so that it can be appended directly to a finished query.
    EXPECT_EQ(MLiteDbCore::Gen_Top(3201), " LIMIT 3201");
}

// ---- Transactions ---------------------------------------------------------------------------------

TEST_F(MLiteDbTest, TransactionsCommitRollBackAndCommitOutsideIsHarmless)
{
    MakeTable();
    EXPECT_FALSE(m_db.IsInTrans());
    EXPECT_TRUE(m_db.CommitTrans()); // nothing open: nothing done
    EXPECT_TRUE(m_db.RollbackTrans());

    ASSERT_TRUE(m_db.BeginTrans());
    EXPECT_TRUE(m_db.IsInTrans());
    // The refused second call leaves the first transaction in force: the DELETE after it still
    // belongs to that transaction and is undone by the rollback.
    EXPECT_FALSE(m_db.BeginTrans()); // one at a time
    ASSERT_EQ(m_db.Exec("DELETE FROM T"), 3);
    ASSERT_TRUE(m_db.RollbackTrans());
    EXPECT_EQ(m_db.QueryRowCt("T"), 3);

    MLiteDb dbOther;
    ASSERT_TRUE(OpenDb(dbOther));
    ASSERT_TRUE(m_db.BeginTrans());
    ASSERT_EQ(m_db.Exec("INSERT INTO T(Name) VALUES('d')"), 1);
    EXPECT_EQ(dbOther.QueryRowCt("T"), 3); // not yet visible
    ASSERT_TRUE(m_db.CommitTrans());
    EXPECT_FALSE(m_db.IsInTrans());
    EXPECT_EQ(dbOther.QueryRowCt("T"), 4);
    EXPECT_TRUE(m_db.CommitTrans());

    // Closing with a transaction open rolls it back and says so.
    ASSERT_TRUE(m_db.BeginTrans());
    ASSERT_EQ(m_db.Exec("DELETE FROM T"), 4);
    m_db.Close();
    // 4 rows seen from another connection show that the DELETE was undone in the database and not
    // merely dropped from view by closing.
    EXPECT_EQ(dbOther.QueryRowCt("T"), 4);
    EXPECT_NE(LogText().find("rolled back"), std::string::npos);
}

// ---- Locks between connections -----------------------------------------------------------------------

TEST_F(MLiteDbTest, LockedDatabaseIsWaitedForUntilReleased)
{
    MakeTable();
    MLiteDb dbOther;
    ASSERT_TRUE(OpenDb(dbOther));
    // Longer than the 10 seconds WaitUntil allows, so the writer is still waiting, not timed out,
    // when the lock is released.
    dbOther.SetBusyTimeout(20000);

    ASSERT_TRUE(m_db.BeginTrans()); // holds the write lock
    ASSERT_EQ(m_db.Exec("INSERT INTO T(Name) VALUES('held')"), 1);

    // Written by the writer thread and read here only after join, which orders the two accesses,
    // so no lock is needed.
    std::optional<int> onResult;
    std::thread writer([&] { onResult = dbOther.Exec("INSERT INTO T(Name) VALUES('waiter')"); });
    // A busy count above 0 proves that the other connection has met the lock; committing earlier
    // could let its insert run without ever waiting. The result is only stored here and asserted
    // after join, because leaving the test with a running thread would end the process.
    const bool bWaiting = WaitUntil([&] { return dbOther.GetBusyWaitCount() > 0; });
    ASSERT_TRUE(m_db.CommitTrans());
    writer.join();
    ASSERT_TRUE(bWaiting);
    ASSERT_TRUE(onResult.has_value());
    EXPECT_EQ(*onResult, 1);
    // The three rows of MakeTable, "held" and "waiter".
    EXPECT_EQ(m_db.QueryRowCt("T"), 5);
}

TEST_F(MLiteDbTest, LockHeldPastTheBusyTimeoutFailsAndLogs)
{
    MakeTable();
    MLiteDb dbOther;
    ASSERT_TRUE(OpenDb(dbOther));
    dbOther.SetBusyTimeout(150);
    ASSERT_TRUE(m_db.BeginTrans());
    ASSERT_EQ(m_db.Exec("INSERT INTO T(Name) VALUES('held')"), 1);

    EXPECT_LT(dbOther.Exec("INSERT INTO T(Name) VALUES('late')"), 0);
    EXPECT_GT(dbOther.GetBusyWaitCount(), 0);
    // Starting a transaction needs the write lock at once, so it fails here and not at the first
    // write inside it.
    EXPECT_FALSE(dbOther.BeginTrans());
    EXPECT_NE(dbOther.GetLastErrorText().find("database is locked"), std::string::npos);
    EXPECT_NE(LogText().find("database is locked"), std::string::npos);
    // A lock is a passing state and must not set the corruption flag, which stays set until
    // something clears it.
    EXPECT_FALSE(dbOther.SqliteCorruptionDetected());

    // Readers are not blocked by the writer in WAL mode.
    EXPECT_EQ(dbOther.QueryRowCt("T"), 3);
    ASSERT_TRUE(m_db.CommitTrans());
    EXPECT_EQ(dbOther.Exec("INSERT INTO T(Name) VALUES('now')"), 1);
}

// ---- Checkpoints ----------------------------------------------------------------------------------

TEST_F(MLiteDbTest, CheckpointIsRateLimitedByTheInterval)
{
    // Closed first so that the connection opens again under the test's clock and takes 1000 as its
    // opening time.
    m_db.Close();
    int64_t nNow = 1000;
    // The lambda reads nNow by reference, so adding to the variable moves the clock without any
    // real waiting.
    m_db.SetTickSource([&] { return nNow; });
    ASSERT_TRUE(m_db.Open());
    MakeTable();
    const std::string sWal = m_db.GetDbPathFile() + "-wal";
    ASSERT_GT(FileSizeOr(sWal, 0), 0);

    EXPECT_FALSE(m_db.DoCheckpoint(true, 600000)); // opened just now
    EXPECT_GT(FileSizeOr(sWal, 0), 0);
    // From 1000 to 601000 is exactly the interval, and the call below succeeds: the checkpoint is
    // due once the interval is reached, not only after it has passed.
    nNow += 600000;
    EXPECT_TRUE(m_db.DoCheckpoint(true, 600000));
    EXPECT_EQ(FileSizeOr(sWal, 0), 0);
    ASSERT_EQ(m_db.Exec("UPDATE T SET N=1"), 3);
    nNow += 10;
    // The successful checkpoint restarted the interval, and only 10 ms have gone by since,
    // although the UPDATE has put new pages into the WAL.
    EXPECT_FALSE(m_db.DoCheckpoint(true, 600000));
    EXPECT_TRUE(m_db.DoCheckpoint(true, 0)); // now, whatever the last one
    EXPECT_TRUE(m_db.DoCheckpoint(false, 0));

    // Inside a transaction nothing is checkpointed and the transaction stays whole.
    ASSERT_TRUE(m_db.BeginTrans());
    ASSERT_EQ(m_db.Exec("DELETE FROM T"), 3);
    // Refused even with an interval of 0, so the open transaction outranks the caller's wish. The
    // rollback then brings back all three rows.
    EXPECT_FALSE(m_db.DoCheckpoint(true, 0));
    EXPECT_TRUE(m_db.IsInTrans());
    ASSERT_TRUE(m_db.RollbackTrans());
    EXPECT_EQ(m_db.QueryRowCt("T"), 3);
}

// The samples of the word partitions' indexes are left out of the statistics (every connection would
// read them all at its first statement); their sqlite_stat1 rows, and the samples of every other table,
// stay. "fwcNotes" is no partition.
TEST_F(MLiteDbTest, AnalysisKeepsNoSamplesOfTheWordPartitions)
{
    ASSERT_TRUE(m_db.Exec_NoRowCt(
        "CREATE TABLE Uri(FileID INTEGER PRIMARY KEY, Name TEXT); CREATE INDEX IDX_Uri_Name ON Uri(Name);"
        "CREATE TABLE fwc3(WordID INT, Fid INT, UseCt INT, PRIMARY KEY(WordID,Fid)) WITHOUT ROWID;"
        "CREATE INDEX IDX_fwc3_Fid ON fwc3(Fid);"
        "CREATE TABLE FtsWord_12(WordID INTEGER PRIMARY KEY, WordTextLower TEXT UNIQUE);"
        "CREATE TABLE FtsMeta_7(WordID INT, WordMeta INT); CREATE INDEX IDX_FtsMeta_7_WordID ON FtsMeta_7(WordID);"
        "CREATE TABLE fwcNotes(N INT); CREATE INDEX IDX_fwcNotes_N ON fwcNotes(N);"
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<60)"
        "  INSERT INTO Uri SELECT i, 'f'||(i%7) FROM c;"
        "INSERT INTO fwc3 SELECT FileID%5, FileID, 1 FROM Uri; INSERT INTO FtsWord_12 SELECT FileID, Name||FileID FROM "
        "Uri;"
        "INSERT INTO FtsMeta_7 SELECT FileID, FileID%3 FROM Uri; INSERT INTO fwcNotes SELECT FileID%4 FROM Uri;"));
    auto count = [&](const std::string& sSql) {
        int n = -1;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // lambda that returns one. A failed query leaves -1, which no count can be.
        EXPECT_TRUE(m_db.QueryOneInt(sSql, n));
        return n;
    };
    auto samples = [&](const char* pszTable) {
        return count(std::string("SELECT COUNT(*) FROM sqlite_stat4 WHERE tbl='") + pszTable + "'");
    };
    ASSERT_TRUE(m_db.AnalyzeDb(false));
    EXPECT_FALSE(m_db.IsInTrans());
    for (const char* psz : {"Uri", "fwc3", "FtsWord_12", "FtsMeta_7", "fwcNotes"}) {
        SCOPED_TRACE(psz);
        EXPECT_GT(count(std::string("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl='") + psz + "'"), 0);
    }
    EXPECT_GT(samples("Uri"), 0);
    EXPECT_GT(samples("fwcNotes"), 0);
    for (const char* psz : {"fwc3", "FtsWord_12", "FtsMeta_7"}) {
        EXPECT_EQ(samples(psz), 0) << psz;
    }

    // An index analysed before kept them: they go, the others stay; a second call finds none.
    ASSERT_TRUE(m_db.Exec_NoRowCt("ANALYZE fwc3; ANALYZE FtsMeta_7"));
    ASSERT_GT(samples("fwc3"), 0);
    const int nUri = samples("Uri");
    int nDropped = -1;
    EXPECT_TRUE(m_db.DropPartitionSamples(&nDropped));
    EXPECT_GT(nDropped, 0);
    EXPECT_EQ(samples("fwc3") + samples("FtsMeta_7"), 0);
    EXPECT_EQ(samples("Uri"), nUri);
    EXPECT_TRUE(m_db.DropPartitionSamples(&nDropped));
    EXPECT_EQ(nDropped, 0);
    // Of the FileIDs 1 to 60, those that leave 2 when divided by 5 are twelve. The connection must
    // still read the table properly after its statistics were changed under it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM fwc3 WHERE WordID=2"), 12); // the connection reads on

    // No sqlite_stat4 at all: nothing to drop.
    ASSERT_TRUE(m_db.Exec_NoRowCt("DROP TABLE sqlite_stat4"));
    EXPECT_TRUE(m_db.DropPartitionSamples(&nDropped));
    EXPECT_EQ(nDropped, 0);
}

// The analysis reads only a few hundred rows of each partition index: a posting table's files per word
// still comes out as a full analysis gives it (taken from its word table's exact count, in either layout
// of the word table), and the other tables are analysed in full.
TEST_F(MLiteDbTest, AnalysisOfThePartitionsGivesTheFullFigures)
{
    // The two layouts differ in where the word table's row count is found. SQLite files the
    // statistics of a WITHOUT ROWID table's primary key under the table's own name, while the
    // other layout has them under its unique index.
    const struct
    {
        const char* pszLayout;
        int nPart;
        const char* pszWordTable; // DDL of FtsWord_<nPart>
        const char* pszWordKey;   // the sqlite_stat1 row of its key on the text
    } arrCases[] = {
        {"clustered on the text", 3,
         "CREATE TABLE FtsWord_3(WordTextLower TEXT NOT NULL PRIMARY KEY, WordID INTEGER NOT NULL) WITHOUT ROWID;",
         "FtsWord_3"},
        {"row ids and a unique index", 4,
         "CREATE TABLE FtsWord_4(WordID INTEGER PRIMARY KEY, WordTextLower TEXT NOT NULL);"
         "CREATE UNIQUE INDEX UDX_FtsWord_4_WordTextLower ON FtsWord_4(WordTextLower);",
         "UDX_FtsWord_4_WordTextLower"},
    };
    // 2900 of the 3000 rows share ExtID 1 and sort before the rest of the index. An analysis that
    // stopped after a few hundred entries would see a single value, so a figure equal to the full
    // one shows this table was read to the end.
    ASSERT_TRUE(m_db.Exec_NoRowCt(
        "CREATE TABLE Uri(FileID INTEGER PRIMARY KEY, ExtID INT); CREATE INDEX IDX_Uri_ExtID ON Uri(ExtID);"
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<3000)"
        "  INSERT INTO Uri SELECT i, CASE WHEN i<=2900 THEN 1 ELSE i END FROM c;"));
    for (const auto& c : arrCases) {
        SCOPED_TRACE(c.pszLayout);
        // Word 0 is in 800 files, words 1 to 200 in one each: the first rows read say little of the rest.
        const std::string sPostings = fmt::format("fwc{}", c.nPart);
        ASSERT_TRUE(m_db.Exec_NoRowCt(
            fmt::format("CREATE TABLE {0}(WordID INT, Fid INT, UseCt INT, PRIMARY KEY(WordID,Fid)) WITHOUT ROWID;",
                        sPostings) +
            c.pszWordTable +
            fmt::format("WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM c WHERE i<999)"
                        "  INSERT INTO {0} SELECT CASE WHEN i<800 THEN 0 ELSE i-799 END, i, 1 FROM c;"
                        "INSERT INTO FtsWord_{1}(WordID,WordTextLower) SELECT DISTINCT WordID, 'w'||WordID FROM {0};",
                        sPostings, c.nPart)))
            << m_db.GetLastErrorText();
        auto stat = [&](const std::string& sIndex) {
            MLiteStmtPtr p = m_db.StmtGetPtr("SELECT stat FROM sqlite_stat1 WHERE idx=?1");
            EXPECT_TRUE(p != nullptr);
            p->Bind_TextStatic(1, sIndex);
            // "(none)" stands for a missing row, so a failed comparison shows that the statistics
            // were absent and not merely different.
            return p->Step_Row() ? p->GetColumn_Text(0) : std::string("(none)");
        };
        ASSERT_TRUE(m_db.AnalyzeDb(false));
        // Saved before the plain ANALYZE below, which overwrites the same rows with the full
        // figures they are compared to.
        const std::string sPostingStat = stat(sPostings);
        const std::string sUri = stat("IDX_Uri_ExtID");
        EXPECT_EQ(stat(c.pszWordKey), "201 1");
        ASSERT_TRUE(m_db.Exec_NoRowCt("ANALYZE"));
        EXPECT_EQ(sPostingStat, stat(sPostings));
        // 1000 postings spread over 201 words are 4.98 files per word, stored as 5; a word and a
        // file together name one row, hence the final 1. Word 0 alone has 800 postings, so the
        // first few hundred entries would suggest a far larger figure.
        EXPECT_EQ(sPostingStat, "1000 5 1");
        EXPECT_EQ(sUri, stat("IDX_Uri_ExtID"));
        int nSamples = 0;
        ASSERT_TRUE(m_db.QueryOneInt("SELECT COUNT(*) FROM sqlite_stat4 WHERE tbl='Uri'", nSamples));
        EXPECT_GT(nSamples, 0);
    }
}

// A statement inside a transaction whose journal outgrows the memory it may take (4 MB) goes on in a
// temporary file; it failed with "database or disk is full" when the journal reached that file.
TEST_F(MLiteDbTest, AStatementWhoseJournalOutgrowsItsMemoryCompletes)
{
    ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE TABLE Big(A BLOB); CREATE INDEX IDX_Big_A ON Big(A);"
                                  "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<40000)"
                                  "  INSERT INTO Big SELECT randomblob(100) FROM c;"));
    // The explicit transaction matters: inside one, SQLite keeps a separate journal so that a
    // failing statement can be undone alone, and that is the journal meant to outgrow its memory
    // here.
    ASSERT_TRUE(m_db.BeginTrans());
    // Each of the 40,000 rows changes in the table and in the index on the same column, about 4 MB
    // of data in each, so the pages to be saved exceed the limit.
    EXPECT_EQ(m_db.Exec("UPDATE Big SET A=randomblob(100)"), 40000) << m_db.GetLastErrorText();
    EXPECT_TRUE(m_db.CommitTrans());
    EXPECT_EQ(m_db.QueryRowCt("Big"), 40000);
}

// zu_int_rows: one statement inserts a batch from memory, every row in its order; a statement without the
// batch bound reads no rows, and the schema cannot name the function (its rows exist only while a statement
// that binds them steps).
TEST_F(MLiteDbTest, IntRowsFeedOneStatementEveryRowOfTheBoundBatch)
{
    ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE TABLE R(Seq INTEGER PRIMARY KEY AUTOINCREMENT, A INT, B INT, C INT)"));
    MLiteStmtPtr p = m_db.StmtGetPtr("INSERT INTO R(A,B,C) SELECT c0,c1,c2 FROM zu_int_rows(?1)");
    ASSERT_TRUE(p) << m_db.GetLastErrorText();
    // A row's values from its number: large, negative and zero values come back as they are.
    auto fnRow = [](const void* pCtx, std::size_t nRow, int64_t* pValues) {
        // The lambda captures nothing; the base number reaches it through the context pointer of
        // the batch.
        const int64_t nBase = *static_cast<const int64_t*>(pCtx);
        const auto n = static_cast<int64_t>(nRow);
        pValues[0] = nBase + n;
        pValues[1] = -n;
        // Every third value is 0 and the others are above 2 to the power 40, so a value cut to 32
        // bits or mistaken for missing would show.
        pValues[2] = n % 3 == 0 ? 0 : (int64_t(1) << 40) + n;
    };
    const int64_t nBase = int64_t(1) << 50;
    for (const std::size_t nRows : {std::size_t(0), std::size_t(1), std::size_t(5000)}) {
        SCOPED_TRACE(nRows);
        ASSERT_TRUE(m_db.Exec_NoRowCt("DELETE FROM R"));
        const zu::IntRows rows{nRows, fnRow, &nBase};
        // The batch is bound by its address, so rows, and nBase behind it, must live until ExecSl
        // has finished. It is bound anew in each pass because rows is a new object each time.
        ASSERT_EQ(zu::BindIntRows(p->GetHandle(), 1, &rows), SQLITE_OK);
        ASSERT_TRUE(p->ExecSl()) << m_db.GetLastErrorText();
        EXPECT_EQ(sqlite3_changes64(m_db.GetHandle()), static_cast<sqlite3_int64>(nRows));
        MLiteStmtPtr pRead = m_db.StmtGetPtr("SELECT A,B,C FROM R ORDER BY Seq");
        ASSERT_TRUE(pRead);
        std::size_t nRead = 0;
        // Seq follows the order of insertion and keeps rising after the DELETE, so the rows are
        // read back in the order they were fed. The expected values are computed again from the
        // row's number.
        for (; pRead->Step_Row(); ++nRead) {
            int64_t arr[3] = {};
            fnRow(&nBase, nRead, arr);
            ASSERT_EQ(pRead->GetColumn_Int64(0), arr[0]) << nRead;
            ASSERT_EQ(pRead->GetColumn_Int64(1), arr[1]) << nRead;
            ASSERT_EQ(pRead->GetColumn_Int64(2), arr[2]) << nRead;
        }
        EXPECT_EQ(nRead, nRows);
    }
    int nUnbound = -1;
    ASSERT_TRUE(m_db.QueryOneInt("SELECT COUNT(*) FROM zu_int_rows(?1)", nUnbound));
    EXPECT_EQ(nUnbound, 0);
    // SQLite accepts the view, since it does not look into its body until the view is used; the
    // refusal comes when a statement on it is prepared.
    ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE VIEW V AS SELECT c0 FROM zu_int_rows(NULL)"));
    EXPECT_FALSE(m_db.StmtGetPtr("SELECT * FROM V", false));
}

TEST_F(MLiteDbTest, MaintenanceAndDiagnostics)
{
    MakeTable();
    // The name of this index is looked for in the query plan further down, as the sign that the
    // plan describes a search on N.
    ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE INDEX IX_T_N ON T(N)"));
    EXPECT_TRUE(m_db.AnalyzeDb(true));
    EXPECT_EQ(m_db.QueryHasRows("sqlite_stat1"), true);
    EXPECT_TRUE(m_db.QueryHasRows("sqlite_stat4"));
    EXPECT_TRUE(m_db.DoOptimize());
    EXPECT_TRUE(m_db.Vacuum());
    ASSERT_TRUE(m_db.BeginTrans());
    // SQLite cannot vacuum inside a transaction. The call reports failure and leaves the
    // transaction open, so the caller can still commit.
    EXPECT_FALSE(m_db.Vacuum());
    EXPECT_TRUE(m_db.IsInTrans());
    ASSERT_TRUE(m_db.CommitTrans());

    EXPECT_EQ(m_db.GetDbmsDesc().rfind("SQLite 3.", 0), 0u);
    const std::string sSettings = m_db.Get_DbSettings();
    EXPECT_NE(sSettings.find("Journal mode: wal\n"), std::string::npos);
    EXPECT_NE(sSettings.find("STAT4: yes\n"), std::string::npos);
    // No time-out was set on this connection, so this is the default.
    EXPECT_NE(sSettings.find("Busy time-out: 10000 ms\n"), std::string::npos);

    const std::string sPeak = MLiteDb::Get_WorkSet_PeakGB();
    // Guards the substr below, whose start would wrap around for a text shorter than three
    // characters.
    ASSERT_GT(sPeak.size(), 3u);
    EXPECT_EQ(sPeak.substr(sPeak.size() - 3), " GB");
    m_db.LogHardwareUtilEx("complete: Part_CrKeys5");
    EXPECT_NE(LogText().find("Hardware, complete: Part_CrKeys5, memory"), std::string::npos);

    // The plan, and with scan status the loops of a statement that ran.
    const std::string sSql = "SELECT Name FROM T WHERE N>?1";
    // Switched on before the statement is prepared and off only after its figures were read,
    // because SQLite gathers them for a statement only while the option is on.
    m_db.EnableScanStatus(true);
    MLiteStmtPtr p(m_db.StmtGetPtr(sSql));
    ASSERT_TRUE(p);
    p->Bind_Int(1, 15);
    p->Timing_Start();
    while (p->Step_Row()) {
    }
    std::string sDiag = "before\r\n";
    // Called before the statement is reset, so that the counters of the run just ended are there
    // to read. The report is appended to the caller's text, which is why "before" must still stand
    // at the front.
    EXPECT_TRUE(m_db.AnalyzeQuery2(sSql, sDiag, p.get(), true));
    p->TimingStop_Reset();
    m_db.EnableScanStatus(false);
    EXPECT_EQ(sDiag.rfind("before\r\nQuery Plan\r\n", 0), 0u);
    EXPECT_NE(sDiag.find("IX_T_N"), std::string::npos);
    EXPECT_NE(sDiag.find("Scan Status\r\n"), std::string::npos);
    // N>15 matches 20 and 30: one pass over the index giving two rows.
    EXPECT_NE(sDiag.find("loops 1, rows 2"), std::string::npos);
    EXPECT_NE(m_db.Timing_GetAll().find("1 x, total"), std::string::npos);
    std::string sBad;
    m_db.Disable_Sqlite_log(true);
    EXPECT_FALSE(m_db.AnalyzeQuery2("SELECT FROM", sBad));
    m_db.Disable_Sqlite_log(false);
}

// ---- Export files ---------------------------------------------------------------------------------

TEST_F(MLiteDbTest, ExportFilePathsAndEmptyFiles)
{
    const std::string sData = zu::DataFolder();
    struct Case
    {
        const char* pszName;
        std::string sExpected;
    };
    // Only a bare file name is accepted. A name with a folder part, "." or ".." gives an empty
    // path, so an export cannot land outside the data folder.
    for (const Case& c : {Case{"SettingExt.cus", sData + "SettingExt.cus"}, Case{"ZuSl.db", sData + "ZuSl.db"},
                          Case{"", ""}, Case{"..", ""}, Case{".", ""}, Case{"../evil.cus", ""}, Case{"a/b", ""}}) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(m_db.ExpFile_BuildPath(c.pszName), c.sExpected);
    }
    // A missing file counts as empty, so this cannot be used to ask whether the file exists.
    EXPECT_TRUE(m_db.ExpFile_IsEmpty("SettingPath2.cus")); // absent
    ASSERT_TRUE(zu::test::WriteFile(sData + "SettingPath2.cus", "x"));
    EXPECT_FALSE(m_db.ExpFile_IsEmpty("SettingPath2.cus"));
    // The file is cut to zero bytes and not deleted, as the check for its existence shows.
    EXPECT_TRUE(m_db.ExpFile_MakeEmpty("SettingPath2.cus"));
    EXPECT_TRUE(m_db.ExpFile_IsEmpty("SettingPath2.cus"));
    EXPECT_TRUE(fs::exists(sData + "SettingPath2.cus"));
    EXPECT_FALSE(m_db.ExpFile_MakeEmpty("../x"));
}

TEST_F(MLiteDbTest, ExportToFileWritesRowsAsCommaLinesAndKeepsTheOldFileOnFailure)
{
    ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE TABLE P(ID INT, Path TEXT, Inc INT); INSERT INTO P VALUES"
                                  "(1,'/home/ann/',1),(2,'/home/o''neil/',0),(3,NULL,-4)"));
    ASSERT_TRUE(m_db.ExportToFile("SettingPath2.cus", "SELECT Path,Inc FROM P ORDER BY ID"));
    const std::string sPath = m_db.ExpFile_BuildPath("SettingPath2.cus");
    // Columns are joined by commas and each line ends in CR LF. The apostrophe is written as it
    // is, and the NULL path becomes an empty field, which leaves the line starting with its comma.
    EXPECT_EQ(zu::test::ReadFile(sPath), "/home/ann/,1\r\n/home/o'neil/,0\r\n,-4\r\n");

    m_db.Disable_Sqlite_log(true);
    EXPECT_FALSE(m_db.ExportToFile("SettingPath2.cus", "SELECT Nope FROM P"));
    m_db.Disable_Sqlite_log(false);
    // The failed query left the earlier export byte for byte, so the old file must not be emptied
    // before the new rows are known to be readable.
    EXPECT_EQ(zu::test::ReadFile(sPath), "/home/ann/,1\r\n/home/o'neil/,0\r\n,-4\r\n");
    EXPECT_FALSE(m_db.ExportToFile("../out.cus", "SELECT 1"));

    ASSERT_TRUE(m_db.ExportToFile("Empty.cus", "SELECT Path FROM P WHERE 0"));
    EXPECT_TRUE(m_db.ExpFile_IsEmpty("Empty.cus"));

    // This form takes finished text instead of a query, writes it into the Exports folder under
    // the data folder and returns the full path. An empty return value is the sign of failure, as
    // for the name with a folder part below.
    const std::string sOut = m_db.ExportToFile2("Report.txt", "hello\n");
    EXPECT_EQ(sOut, zu::DataFolder() + "Exports/Report.txt");
    EXPECT_EQ(zu::test::ReadFile(sOut), "hello\n");
    EXPECT_EQ(m_db.ExportToFile2("a/b.txt", "x"), "");
}

// Bad input loses nothing and stops nothing: odd file names (found and opened again by the same bytes),
// truncated and garbage files, a file of several GB, symbolic links and their loops, an unreadable folder,
// a file that vanishes or grows while the pass runs, a disk that fills during the pass and a process
// killed in the middle of one.
#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/index/MFileFind.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "platform/ZuPaths.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using zu::test::CorpusFixture;

namespace {

// Runs index passes over folders of bad input and then asks the database, by SQL and word lookups,
// what was kept. SetUp gives each test an open, unpatched index and an empty place for its files,
// and Pass indexes that place as often as the test calls it. Faults in mid-pass come from hooks
// that the test sets on the MFileFind before the pass starts. Tests that damage or interrupt a
// pass usually run another one afterwards, and ExpectConsistent checks the tables in between.
class IndexerBadInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sRoot = std::string(getenv("ZUFINDER_HOME")) + "/files/";
        fs::create_directories(m_sRoot);
        ASSERT_TRUE(m_log.Init(zu::LogsFolder(), zu::DataFolder(), "", "Zu-Finder"));
        CIndexSchema::Register();
        m_db.SetLogMgr(&m_log);
        ASSERT_TRUE(zu::test::OpenNewIndex(m_db));
    }

    // Works on the same open database at each call, so a second call is a second pass over an
    // index already filled. fnSetup receives the MFileFind to set hooks and limits on; psStatus,
    // when given, receives the status text.
    int Pass(const std::function<void(MFileFind&)>& fnSetup = {}, std::string* psStatus = nullptr)
    {
        return zu::test::IndexFolder(m_db, m_sRoot, 3, psStatus, fnSetup);
    }

    int64_t Count(const std::string& sSql)
    {
        // No COUNT gives -1, so a query that sets nothing cannot pass for a result of zero.
        int64_t n = -1;
        m_db.QueryOneInt64(sSql, n);
        return n;
    }

    // Content indexing for extensions that a new database (before the program's patch chain) does not
    // text-index yet.
    void EnableContent(const std::vector<std::string>& arrExts)
    {
        // SQLite rejects a column that already exists, so logging is off for this one statement
        // and its result is not looked at.
        m_db.Disable_Sqlite_log(true);
        m_db.Exec_NoRowCt("ALTER TABLE Extension ADD COLUMN IsFtsExt int NOT NULL DEFAULT(0)", false, false);
        m_db.Disable_Sqlite_log(false);
        m_db.Exec_NoRowCt("UPDATE Extension SET IsFtsExt=1 WHERE FtsAppID IN(100,101,801,802,803,1020,1021)");
        for (const auto& s : arrExts) {
            // The extension goes into the SQL text as it is, so it must carry its dot and hold no
            // quote.
            m_db.Exec_NoRowCt("UPDATE Extension SET IsFtsExt=1 WHERE ExtText='" + s + "'");
        }
    }

    // The index is consistent: SQLite's own check, no posting without its file or word, and every file's
    // distinct-word count equal to its postings.
    void ExpectConsistent(MLiteDb& db)
    {
        MLiteStmtPtr p = db.StmtGetPtr("PRAGMA integrity_check");
        ASSERT_TRUE(p && p->Step_Row());
        EXPECT_EQ(p->GetColumn_Text(0), "ok");
        int64_t nPostings = 0;
        // Words and postings are spread over numbered table pairs, fwc and FtsWord with the same
        // number, so orphans are looked for pair by pair while the row counts are added up.
        for (int n = 0; n < zu::kPartitionCount; ++n) {
            int64_t nOrphans = -1;
            db.QueryOneInt64(fmt::format("SELECT COUNT(*) FROM fwc{0} C WHERE NOT EXISTS(SELECT 1 FROM Uri U WHERE "
                                         "U.FileID=C.Fid) OR NOT EXISTS(SELECT 1 FROM FtsWord_{0} W WHERE "
                                         "W.WordID=C.WordID)",
                                         n),
                             nOrphans);
            EXPECT_EQ(nOrphans, 0) << n;
            int64_t nRows = 0;
            db.QueryOneInt64(fmt::format("SELECT COUNT(*) FROM fwc{}", n), nRows);
            nPostings += nRows;
        }
        int64_t nDistinct = -1;
        // The totals are compared, not file by file: two files with 3 and 2 distinct words need 5
        // posting rows over all partitions. SUM is NULL on an empty table, and IFNULL makes that 0
        // to match no postings.
        db.QueryOneInt64("SELECT IFNULL(SUM(IdxWords_Distinct),0) FROM Uri", nDistinct);
        EXPECT_EQ(nDistinct, nPostings);
        int64_t nNoPath = -1;
        db.QueryOneInt64("SELECT COUNT(*) FROM Uri U WHERE NOT EXISTS(SELECT 1 FROM Path P WHERE P.PathID=U.PathID)",
                         nNoPath);
        EXPECT_EQ(nNoPath, 0);
    }

    // Holds the messages of earlier passes too, so finding a line shows that it was logged, not
    // which pass logged it.
    std::string LogText() { return zu::test::ReadFile(m_log.GetLogFile()); }

    std::string m_sRoot;
    // Declared before m_db, which gets its address in SetUp: members are destroyed in reverse
    // order, so the log outlives the database.
    CLogMgr m_log;
    MLiteDb m_db;
};

TEST_F(IndexerBadInputTest, OddNamesAreIndexedAndFoundByTheSameBytes)
{
    // The names mix SQL quotes, wildcards, shell characters, control characters, a leading dash
    // and bytes that are not valid UTF-8.
    const std::vector<std::string> arrNames = {
        "with blank.txt", "quote'one.txt", "dq\"x.txt", "br[ack]et.txt",    "star*name.txt",         "q?mark.txt",
        "new\nline.txt",  "tab\tname.txt", "%pct%.txt", "\xff\xfe raw.txt", "\xc3\xa9t\xc3\xa9.txt", "-dash.txt"};
    const std::string sFolder = m_sRoot + "dir 'q' [x]*?\n/";
    for (std::size_t i = 0; i < arrNames.size(); ++i) {
        // The number in the marker word ties a content to its name, so a mix-up between two files
        // would show below.
        ASSERT_TRUE(zu::test::WriteFile(sFolder + arrNames[i], fmt::format("content marker{}\n", i)));
    }
    ASSERT_EQ(Pass(), MFileFind::kResultOk);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri"), static_cast<int64_t>(arrNames.size()));
    for (std::size_t i = 0; i < arrNames.size(); ++i) {
        SCOPED_TRACE(arrNames[i]);
        const int64_t nId = zu::test::IndexedFileID(m_db, sFolder, arrNames[i]);
        ASSERT_GT(nId, 0);
        const auto mapWords = zu::test::IndexedWords(m_db, sFolder + arrNames[i]);
        EXPECT_EQ(mapWords.count(fmt::format("marker{}", i)), 1u);
        // Opened again from the stored bytes.
        MLiteStmtPtr p = m_db.StmtGetPtr("SELECT P.Path||U.UriExtText FROM Uri U,Path P WHERE P.PathID=U.PathID AND "
                                         "U.FileID=?1");
        p->Bind_Int64(1, nId);
        ASSERT_TRUE(p->Step_Row());
        // The path is put together from the two stored columns; the read gives the right marker
        // only if these are the very bytes of the name on disk.
        EXPECT_EQ(zu::test::ReadFile(p->GetColumn_Text(0)), fmt::format("content marker{}\n", i));
    }
    // The second pass sees every one of them unchanged: nothing is handed to the extraction pool.
    int nJobs = 0;
    ASSERT_EQ(Pass([&](MFileFind& f) { f.m_fnBeforeJob = [&](const std::string&) { ++nJobs; }; }),
              MFileFind::kResultOk);
    EXPECT_EQ(nJobs, 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri"), static_cast<int64_t>(arrNames.size()));
    // ModGen still at 0 in the highest row shows that the second pass marked no file as modified.
    EXPECT_EQ(Count("SELECT MAX(ModGen) FROM Uri"), 0);
}

TEST_F(IndexerBadInputTest, TruncatedAndGarbageFilesAreIndexedByName)
{
    // Has to come before the pass: with content indexing off for a format, its damaged files would
    // be indexed by name without testing their extraction.
    EnableContent({".pdf", ".docx", ".rtf", ".msg", ".zip", ".odt"});
    std::string sRandom;
    for (int i = 0; i < 6000; ++i) {
        // A fixed formula gives the same bytes on each run: 13 for i = 0, 252 for i = 1. The
        // factor is odd, so all 256 byte values occur.
        sRandom += static_cast<char>((i * 7919 + 13) % 256);
    }
    struct Case
    {
        const char* pszName;
        std::string sBytes;
    };
    // Some cases begin with their format's real signature and then break off; others are arbitrary
    // bytes, markup that is never closed, or nothing at all. Lengths are given where the literal
    // is meant as raw bytes.
    const std::vector<Case> arrCases = {
        {"trunc.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R"},
        {"garbage.pdf", sRandom},
        {"garbage.docx", sRandom},
        {"header.zip", std::string("PK\x03\x04", 4) + "truncated"},
        {"bad.odt", "PK\x05\x06"},
        {"open.rtf", "{\\rtf1 {{{{{{\\b bold"},
        {"bad.msg", std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + sRandom.substr(0, 100)},
        {"binary.txt", sRandom},
        {"empty.txt", ""},
        {"unclosed.xml", "<a><b attr='x"},
        {"body.html", "<html><body><p>visible words"},
    };
    for (const auto& c : arrCases) {
        ASSERT_TRUE(zu::test::WriteFile(m_sRoot + c.pszName, c.sBytes));
    }
    ASSERT_EQ(Pass(), MFileFind::kResultOk);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri"), static_cast<int64_t>(arrCases.size()));
    for (const auto& c : arrCases) {
        const auto mapWords = zu::test::IndexedWords(m_db, m_sRoot + c.pszName);
        // The whole file name in lower case is itself an index word, so this holds even where no
        // content could be read.
        EXPECT_EQ(mapWords.count(zu::LowerText(c.pszName)), 1u) << c.pszName;
    }
    // Unclosed markup still gives up the text before the break.
    EXPECT_EQ(zu::test::IndexedWords(m_db, m_sRoot + "body.html").count("visible"), 1u);
    EXPECT_EQ(Count("SELECT TagNoData FROM Uri WHERE UriExtText='empty.txt'"), 1);
    ExpectConsistent(m_db);
}

TEST_F(IndexerBadInputTest, AFileOfSeveralGigabytesIsTaggedTooBigAndNotRead)
{
    const std::string sHuge = m_sRoot + "huge.txt";
    {
        const int nFd = open(sHuge.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(nFd, 0);
        // The LL suffix makes the product 64-bit; 5 GiB does not fit in an int.
        ASSERT_EQ(ftruncate(nFd, 5LL * 1024 * 1024 * 1024), 0); // sparse: nothing is written
        close(nFd);
    }
    ASSERT_EQ(Pass(), MFileFind::kResultOk);
    EXPECT_EQ(Count("SELECT TagTooBig FROM Uri WHERE UriExtText='huge.txt'"), 1);
    // The size is 5368709120, above the 32-bit range, so a truncated value would show here.
    EXPECT_EQ(Count("SELECT SizeBytes FROM Uri WHERE UriExtText='huge.txt'"), 5LL * 1024 * 1024 * 1024);
    EXPECT_EQ(zu::test::IndexedWords(m_db, sHuge).count("huge.txt"), 1u);
}

TEST_F(IndexerBadInputTest, SymbolicLinksAndTheirLoopsArePassedOver)
{
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "real/file.txt", "alpha"));
    fs::create_directory_symlink(m_sRoot + "real", m_sRoot + "real/loop"); // a folder link into itself
    fs::create_directory_symlink(m_sRoot, m_sRoot + "up");                 // and one to the root
    // A link may be made before its target exists, so l1 can name l2 first and the next line
    // closes the loop.
    fs::create_symlink(m_sRoot + "l2", m_sRoot + "l1");                    // a file link loop
    fs::create_symlink(m_sRoot + "l1", m_sRoot + "l2");
    fs::create_symlink(m_sRoot + "real/file.txt", m_sRoot + "link.txt"); // a link to a file
    fs::create_symlink(m_sRoot + "missing.txt", m_sRoot + "dangling.txt");
    ASSERT_EQ(Pass(), MFileFind::kResultOk);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri"), 2); // real/file.txt and link.txt
    EXPECT_GT(zu::test::IndexedFileID(m_db, m_sRoot, "link.txt"), 0);
    // The root and real/ have a row each; following loop or up would have added more folders.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Path"), 2);
    EXPECT_NE(LogText().find("Symbolic link loop passed over"), std::string::npos);
}

TEST_F(IndexerBadInputTest, AnUnreadableFolderKeepsItsRowsAndTheRestCompletes)
{
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "locked/a.txt", "alpha"));
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "locked/deep/b.txt", "bravo"));
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "open/c.txt", "charlie"));
    ASSERT_EQ(Pass(), MFileFind::kResultOk);
    ASSERT_EQ(Count("SELECT COUNT(*) FROM Uri"), 3);

    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "open/d.txt", "delta"));
    const std::string sLocked = m_sRoot + "locked/";
    ASSERT_EQ(Pass([&](MFileFind& f) {
                  // The hook fails in the way open does, with -1 and errno set. Permission bits
                  // would not do for this test when it runs as root, who can read the folder
                  // regardless.
                  f.m_fnOpenFolder = [sLocked](const std::string& s) {
                      if (s == sLocked) {
                          errno = EACCES;
                          return -1;
                      }
                      // Other folders are opened normally, with O_NOFOLLOW so that a symbolic link
                      // in the last part of the path is refused.
                      return open(s.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                  };
              }),
              MFileFind::kResultOk);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri"), 4); // the locked folder's two files kept, d.txt added
    // The folder deep/ is reachable only through the locked one, so its rows must be kept although
    // the pass could not list it.
    EXPECT_GT(zu::test::IndexedFileID(m_db, sLocked + "deep/", "b.txt"), 0);
    EXPECT_NE(LogText().find("Cannot read folder [" + sLocked + "]"), std::string::npos);

    // Once the folder is gone for real, its rows go too.
    fs::remove_all(sLocked);
    ASSERT_EQ(Pass(), MFileFind::kResultOk);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri"), 2);
    // Only open/ is left, with c.txt and d.txt; the root holds no file of its own and has no row.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Path"), 1);
    ExpectConsistent(m_db);
}

TEST_F(IndexerBadInputTest, FilesThatVanishOrGrowDuringThePass)
{
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "stay.txt", "alpha"));
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "vanish.txt", "bravo"));
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "grow.txt", "charlie"));
    ASSERT_EQ(Pass([&](MFileFind& f) {
                  // The hook runs after the folder was listed and before the file is read, so the
                  // pass already holds the old size of both files.
                  f.m_fnBeforeJob = [&](const std::string& sPath) {
                      if (sPath == m_sRoot + "vanish.txt") {
                          fs::remove(sPath);
                      } else if (sPath == m_sRoot + "grow.txt") {
                          // The temporary stream is closed at the end of the statement, so the
                          // file has grown from 7 to 13 bytes before the job reads it.
                          std::ofstream(sPath, std::ios::app) << " delta";
                      }
                  };
              }),
              MFileFind::kResultOk);
    EXPECT_EQ(zu::test::IndexedFileID(m_db, m_sRoot, "vanish.txt"), -1);
    EXPECT_NE(LogText().find("File vanished while being indexed, passed over: [" + m_sRoot + "vanish.txt]"),
              std::string::npos);
    EXPECT_GT(zu::test::IndexedFileID(m_db, m_sRoot, "grow.txt"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri"), 2);
    // The next pass sees the grown file as changed (its size differs from the one listed), the one after
    // sees nothing to do.
    int nModified = 0;
    ASSERT_EQ(Pass([&](MFileFind& f) { f.m_fnBeforeJob = [&](const std::string&) { ++nModified; }; }),
              MFileFind::kResultOk);
    EXPECT_EQ(nModified, 1); // only the grown file was handed to the pool
    EXPECT_EQ(zu::test::IndexedWords(m_db, m_sRoot + "grow.txt").count("delta"), 1u);
    nModified = 0;
    ASSERT_EQ(Pass([&](MFileFind& f) { f.m_fnBeforeJob = [&](const std::string&) { ++nModified; }; }),
              MFileFind::kResultOk);
    EXPECT_EQ(nModified, 0);
}

TEST_F(IndexerBadInputTest, ADiskThatFillsStopsThePassAndTheNextPassCompletes)
{
    CorpusFixture corpus(m_sRoot + "corpus/", 30, 6);
    ASSERT_TRUE(corpus.Build());
    ASSERT_EQ(Pass(), MFileFind::kResultOk);
    // Many new files whose postings need pages that the full "disk" does not have.
    for (int k = 0; k < 400; ++k) {
        std::string sText;
        for (int w = 0; w < 60; ++w) {
            // No word occurs in two of these files, so 400 files of 60 words bring 24000 new
            // words, far more than the spare pages below can take.
            sText += fmt::format("w{}x{} ", k, w);
        }
        ASSERT_TRUE(zu::test::WriteFile(fmt::format("{}more/m{}.txt", m_sRoot, k), sText));
    }
    int64_t nPages = 0;
    m_db.QueryOneInt64("PRAGMA page_count", nPages);
    // SQLite reports a full disk once the database would pass this page count. The cap belongs to
    // the connection, so it has to be set on m_db, which the pass uses; 20 pages let it begin
    // before it fails.
    m_db.Exec_NoRowCt(fmt::format("PRAGMA max_page_count={}", nPages + 20));
    std::string sStatus;
    EXPECT_EQ(Pass([](MFileFind& f) { f.m_nMaxPendingRows = 2000; }, &sStatus), MFileFind::kResultFailed);
    EXPECT_NE(sStatus.find("Indexing Failed"), std::string::npos) << sStatus;
    // Checked before the cap is lifted, so it shows what the failed pass itself left behind and
    // not what the next one repaired.
    ExpectConsistent(m_db);

    // Lifts the cap to the highest page count SQLite accepts.
    m_db.Exec_NoRowCt("PRAGMA max_page_count=4294967294");
    ASSERT_EQ(Pass(), MFileFind::kResultOk);
    // 30 corpus files and 400 new ones.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri"), 430);
    EXPECT_EQ(zu::test::IndexedWords(m_db, m_sRoot + "more/m399.txt").count("w399x59"), 1u);
    ExpectConsistent(m_db);
}

TEST_F(IndexerBadInputTest, AProcessKilledMidPassLeavesAConsistentIndexThatTheNextPassCompletes)
{
    CorpusFixture corpus(m_sRoot, 600, 10);
    ASSERT_TRUE(corpus.Build());
    // The marker lies beside the indexed folder, not in it, so it does not add a file to the
    // counts.
    const std::string sMarker = std::string(getenv("ZUFINDER_HOME")) + "/committed";
    // An open SQLite connection must not be carried across a fork, so the parent closes its own
    // and the child opens a new one.
    m_db.Close();

    const pid_t nPid = fork();
    ASSERT_GE(nPid, 0);
    if (nPid == 0) {
        // The child indexes with small transactions and tells the parent once the first one is in.
        MLiteDb db;
        db.PreOpen(zu::DataFolder(), false, "zu-finder");
        if (!db.Open(true)) {
            // Leaves without running destructors or the test framework's exit code, which belong
            // to the parent; the child's normal end below does the same.
            _exit(2);
        }
        // A second connection sees only what the pass has committed.
        MLiteDb dbWatch;
        dbWatch.PreOpen(zu::DataFolder(), false, "zu-finder");
        bool bMarked = false;
        zu::test::IndexFolder(db, m_sRoot, 2, nullptr, [&](MFileFind& f) {
            f.m_nMaxPendingRows = 200;
            f.m_fnBeforeJob = [&](const std::string&) {
                int64_t n = 0;
                // The watching connection is opened at the first job, and once the marker is
                // written bMarked ends the queries. A count above 0 means that a transaction with
                // files has been committed.
                if (!bMarked && (dbWatch.IsOpen() || dbWatch.Open(false)) &&
                    dbWatch.QueryOneInt64("SELECT COUNT(*) FROM Uri", n, false) && n > 0) {
                    bMarked = true;
                    zu::test::WriteFile(sMarker, "1");
                }
                // Once committed, the pass slows down so that the kill surely lands in its middle.
                if (bMarked) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            };
        });
        // Reached only if the pass ends before the kill; the exit is then a normal one and the
        // parent's WIFSIGNALED check fails.
        _exit(0);
    }
    // Wait (bounded) for the child's first commit, then kill it.
    for (int i = 0; i < 3000 && !fs::exists(sMarker); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(sMarker)) << "the child never committed";
    // SIGKILL cannot be caught, so the child gets no chance to close the database or roll back.
    kill(nPid, SIGKILL);
    int nStatus = 0;
    // Waiting for the child's end before the database is opened again makes sure that its file
    // locks are gone.
    waitpid(nPid, &nStatus, 0);
    ASSERT_TRUE(WIFSIGNALED(nStatus)) << "the child finished before the kill";

    MLiteDb db;
    db.PreOpen(zu::DataFolder(), false, "zu-finder");
    ASSERT_TRUE(db.Open(true));
    int64_t nPartial = 0;
    db.QueryOneInt64("SELECT COUNT(*) FROM Uri", nPartial);
    EXPECT_GT(nPartial, 0);
    // Together with the check above, this proves that the kill came in mid-pass: some files are
    // in, but not all 600.
    EXPECT_LT(nPartial, 600);
    // Must run before the next pass, which could otherwise hide damage left by the kill.
    ExpectConsistent(db);
    ASSERT_EQ(zu::test::IndexFolder(db, m_sRoot, 3), MFileFind::kResultOk);
    int64_t nAll = 0;
    db.QueryOneInt64("SELECT COUNT(*) FROM Uri", nAll);
    EXPECT_EQ(nAll, 600);
    for (int k : {1, 299, 600}) {
        // Compares the complete word maps of the first, a middle and the last file, so a file left
        // with part of its words would fail.
        EXPECT_EQ(zu::test::IndexedWords(db, corpus.FilePath(k)), corpus.ExpectedWords(k)) << k;
    }
    ExpectConsistent(db);
}

} // namespace

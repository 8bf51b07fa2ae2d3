// Hostile input, all at once: a tree of hostile names and contents (control characters, bytes that are no
// UTF-8, format directives, deep nesting, FIFOs, sockets, device and loop links, links out of the folder)
// indexed with no crash or hang, every readable file found by a word of its name and of its content and
// nothing from outside the folder; and documents that expand to hundreds of MB (a PDF page, a docx's XML,
// several copies in one folder) indexed within bounded time and memory, with the file beside them
// searchable afterwards. The core tests run this again under the sanitizers.
#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/index/MFileFind.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "platform/ZuPaths.h"
#include "support/CorpusFixture.h"
#include "support/HostileFiles.h"
#include "support/TempHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class IndexerHostileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string sHome = std::getenv("ZUFINDER_HOME");
        m_sRoot = sHome + "/files/";
        m_sOutside = sHome + "/outside/";
        fs::create_directories(m_sRoot);
        fs::create_directories(m_sOutside);
        ASSERT_TRUE(m_log.Init(zu::LogsFolder(), zu::DataFolder(), "", "Zu-Finder"));
        CIndexSchema::Register();
        m_db.SetLogMgr(&m_log);
        ASSERT_TRUE(zu::test::OpenNewIndex(m_db));
        // Content indexing for the document types, which a new database leaves to the program's patches.
        m_db.Disable_Sqlite_log(true);
        m_db.Exec_NoRowCt("ALTER TABLE Extension ADD COLUMN IsFtsExt int NOT NULL DEFAULT(0)", false, false);
        m_db.Disable_Sqlite_log(false);
        m_db.Exec_NoRowCt("UPDATE Extension SET IsFtsExt=1 WHERE FtsAppID IN(100,101,801,802,803,1020,1021) OR "
                          "ExtText IN('.pdf','.docx','.rtf')");
    }

    int64_t Count(const std::string& sSql)
    {
        int64_t n = -1;
        m_db.QueryOneInt64(sSql, n);
        return n;
    }

    std::string m_sRoot;
    std::string m_sOutside;
    CLogMgr m_log;
    MLiteDb m_db;
};

TEST_F(IndexerHostileTest, AHostileTreeIsIndexedWholeAndNothingFromOutsideIt)
{
    // Each readable file: "nameN <hostile part>" holding "contentN" among hostile bytes.
    const std::string sDeep = [] {
        std::string s;
        for (int i = 0; i < 40; ++i) {
            s += "d" + std::to_string(i) + "/";
        }
        return s;
    }();
    struct Entry
    {
        std::string sRel;     // path below the root
        std::string sContent; // "contentN" is added
    };
    const std::string sBinary("\x00\x01\xff\xfe\x00\x00\x7f", 7);
    const std::vector<Entry> arrFiles = {
        {"name0 new\nline.txt", "plain"},
        {"name1 \x1b[31mred\x1b[0m.txt", "\x1b]0;title\x07"},
        {"name2 \xff\xfe\xc0\xaf.txt", "broken \xff\xfe\xfd utf8 \xc0\xaf"},
        {"name3 %s%n%x.txt", "%s%s%s%n {0} {}"},
        {"-name4 --help.txt", "dash"},
        {"name5 \xe2\x80\xae"
         "fdp.exe.txt",
         "right to left"},
        {"name6 '; DROP TABLE Uri; --.txt", "'); DELETE FROM Uri; --"},
        {"name7 [x]*?{a,b}.txt", "*?[[]"},
        {"name8 " + std::string(230, 'n') + ".txt", "long name"},
        {sDeep + "name9 deep.txt", "deep"},
        {"name10 nul.txt", sBinary + " between " + sBinary},
        {"name11 word.txt", std::string(300000, 'w')}, // one word far past any word length
        {"name12 unclosed.html", "<html><body><p>never <b><i><table><tr><td>"},
        {"name13 nested.xml", std::string(20000, '<') + "a>"},
        {"name14 crlf\r.txt", "\r\r\r\n\n"},
        {"name15 bom.txt", "\xef\xbb\xbf"
                           "bom"},
    };
    for (std::size_t i = 0; i < arrFiles.size(); ++i) {
        ASSERT_TRUE(
            zu::test::WriteFile(m_sRoot + arrFiles[i].sRel, arrFiles[i].sContent + fmt::format(" content{} ", i)))
            << i;
    }
    // Entries that are no readable file of the folder.
    ASSERT_EQ(mkfifo((m_sRoot + "fifo.txt").c_str(), 0644), 0);
    {
        const int nSock = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string sSock = m_sRoot + "s.sock";
        if (sSock.size() < sizeof addr.sun_path) {
            std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sSock.c_str());
            EXPECT_EQ(bind(nSock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        }
        close(nSock);
    }
    ASSERT_TRUE(zu::test::WriteFile(m_sOutside + "secret.txt", "outsidesecretword"));
    ASSERT_TRUE(zu::test::WriteFile(m_sOutside + "sub/other.txt", "outsidefolderword"));
    fs::create_symlink(m_sOutside + "secret.txt", m_sRoot + "linkout.txt");      // a file outside: its name only
    fs::create_directory_symlink(m_sOutside + "sub", m_sRoot + "linkdir");       // a folder outside: not followed
    fs::create_symlink(m_sRoot + "name0 new\nline.txt", m_sRoot + "linkin.txt"); // inside: read
    fs::create_symlink("/dev/zero", m_sRoot + "zero.txt");
    fs::create_symlink("loop.txt", m_sRoot + "loop.txt");
    fs::create_symlink(m_sRoot + "nowhere.txt", m_sRoot + "dangling.txt");
    fs::create_symlink("../outside/secret.txt", m_sRoot + "relout.txt");

    ASSERT_EQ(zu::test::IndexFolder(m_db, m_sRoot, 3), MFileFind::kResultOk);

    for (std::size_t i = 0; i < arrFiles.size(); ++i) {
        SCOPED_TRACE(fmt::format("file {}", i));
        const auto mapWords = zu::test::IndexedWords(m_db, m_sRoot + arrFiles[i].sRel);
        EXPECT_EQ(mapWords.count(fmt::format("name{}", i)), 1u);
        EXPECT_EQ(mapWords.count(fmt::format("content{}", i)), 1u);
    }
    // A link inside the folder is read; the links out are there by name alone.
    EXPECT_EQ(zu::test::IndexedWords(m_db, m_sRoot + "linkin.txt").count("content0"), 1u);
    for (const char* pszLink : {"linkout.txt", "relout.txt"}) {
        SCOPED_TRACE(pszLink);
        const auto mapWords = zu::test::IndexedWords(m_db, m_sRoot + pszLink);
        EXPECT_EQ(mapWords.count(pszLink), 1u);
        EXPECT_EQ(mapWords.count("outsidesecretword"), 0u);
    }
    // Nothing else: no FIFO, socket, device, loop or dangling link, no folder outside, no word from outside.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri"), static_cast<int64_t>(arrFiles.size()) + 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Path WHERE substr(Path,1," + std::to_string(m_sRoot.size()) + ")<>'" +
                    m_sRoot + "'"),
              0);
    for (const char* pszWord : {"outsidesecretword", "outsidefolderword"}) {
        MLiteStmtPtr p = m_db.StmtGetPtr(
            fmt::format("SELECT COUNT(*) FROM FtsWord_{} WHERE WordTextLower=?1", zu::WordPartition(pszWord)));
        ASSERT_TRUE(p);
        p->Bind_TextStatic(1, pszWord);
        ASSERT_TRUE(p->Step_Row());
        EXPECT_EQ(p->GetColumn_Int(0), 0) << pszWord;
    }
}

TEST_F(IndexerHostileTest, DocumentsThatExpandToHundredsOfMegabytesHoldNeitherThePassNorTheMemory)
{
    // Two PDFs whose second page inflates to 400 MB, six docx files whose XML is 48 MB, a plain file beside.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(zu::test::WriteFile(m_sRoot + fmt::format("bomb{}.pdf", i),
                                        zu::test::PdfWithInflatingPage("pdfleadword", 400LL << 20)));
    }
    const std::string sDocx = zu::test::DocxWithLargeXml("docxleadword", 48LL << 20);
    EXPECT_LT(sDocx.size(), 1u << 20);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(zu::test::WriteFile(m_sRoot + fmt::format("bomb{}.docx", i), sDocx));
    }
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "beside.txt", "besideword"));

    zu::test::ResetPeakResident();
    const int64_t nBase = zu::test::PeakResidentBytes();
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(zu::test::IndexFolder(m_db, m_sRoot, 4, nullptr,
                                    [&](MFileFind& f) {
                                        f.GetIndexer().m_nFileTimeLimitMs = 2000;
                                        f.GetIndexer().m_nFileMemLimitBytes = 256LL << 20;
                                    }),
              MFileFind::kResultOk);
    const auto nSec = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t0).count();
    const int64_t nGrowth = zu::test::PeakResidentBytes() - nBase;
    EXPECT_LT(nSec, 120); // bounded: in this process the PDF pages alone would take many minutes
    if (!kSanitized) {
        // Each docx read whole would hold its 48 MB of XML and a parsed tree several times that, four at
        // once; bounded, two at once of a capped member.
        EXPECT_LT(nGrowth, 400LL << 20) << nGrowth;
    }

    EXPECT_EQ(zu::test::IndexedWords(m_db, m_sRoot + "beside.txt").count("besideword"), 1u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::string sName = fmt::format("bomb{}.pdf", i);
        EXPECT_EQ(Count("SELECT TagTooBig FROM Uri WHERE UriExtText='" + sName + "'"), 1);
        EXPECT_EQ(zu::test::IndexedWords(m_db, m_sRoot + sName).count("pdfleadword"), 1u); // the page before
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(zu::test::IndexedWords(m_db, m_sRoot + fmt::format("bomb{}.docx", i)).count("docxleadword"), 1u) << i;
    }
    const std::string sLog = zu::test::ReadFile(m_log.GetLogFile());
    EXPECT_NE(sLog.find("Gave up reading [" + m_sRoot + "bomb0.pdf]"), std::string::npos);
    EXPECT_NE(sLog.find("Gave up reading [" + m_sRoot + "bomb1.pdf]"), std::string::npos);

    // The next pass does not stall on them again: they are indexed as they are.
    int nJobs = 0;
    ASSERT_EQ(zu::test::IndexFolder(m_db, m_sRoot, 4, nullptr,
                                    [&](MFileFind& f) { f.m_fnBeforeJob = [&](const std::string&) { ++nJobs; }; }),
              MFileFind::kResultOk);
    EXPECT_EQ(nJobs, 0);
}

} // namespace

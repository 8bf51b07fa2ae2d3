// The text cache through the pass and phrase verification: the pass keeps the texts of documents (not of
// plain text) under their FileIDs, drops them with their files, and phrase searches list the same rows with
// the cache, without it, and after a document changed behind the index's back (a stale entry is never
// read).
#include "base/db/MLiteDb.h"
#include "base/index/CTextCache.h"
#include "base/index/MFileFind.h"
#include "base/log/CLogMgr.h"
#include "indexing/EndToEnd.h"
#include "indexing/FormatFixtures.h"
#include "query/CQueryEngine.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sys/time.h>

namespace fs = std::filesystem;

namespace {

class TextCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sRoot = std::string(std::getenv("ZUFINDER_HOME")) + "/docs/";
        fs::create_directories(m_sRoot);
        zu::test::OpenPatchedIndex(m_db, m_log);
        ASSERT_FALSE(HasFatalFailure());
        m_sCache = CTextCache::FileBeside(m_db.GetDbPathFile());
    }

    // A document's text: filler lines, and sPhraseLine among them.
    static std::string Text(const std::string& sPhraseLine)
    {
        std::string s;
        for (int i = 0; i < 40; ++i) {
            s += "filler line number " + std::to_string(i) + " of the document\n";
            if (i == 20) {
                s += sPhraseLine + "\n";
            }
        }
        return s;
    }

    void Write(const std::string& sName, const std::string& sPhraseLine, long nMTime)
    {
        const std::string sPath = m_sRoot + sName;
        const std::string sExt = fs::path(sName).extension().string();
        ASSERT_TRUE(zu::test::WriteFormatFile(sExt, sPath, Text(sPhraseLine))) << sName;
        struct timeval tv[2] = {{nMTime, 0}, {nMTime, 0}};
        ASSERT_EQ(::utimes(sPath.c_str(), tv), 0);
    }

    void Index()
    {
        std::string sStatus;
        ASSERT_EQ(zu::test::IndexFolder(m_db, m_sRoot, 2, &sStatus), MFileFind::kResultOk) << sStatus;
    }

    // FileID -> Path of every kept text.
    std::map<int64_t, std::string> Entries()
    {
        std::map<int64_t, std::string> map;
        sqlite3* pDb = nullptr;
        if (sqlite3_open_v2(m_sCache.c_str(), &pDb, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* p = nullptr;
            if (sqlite3_prepare_v2(pDb, "SELECT FileID,Path FROM TextCache", -1, &p, nullptr) == SQLITE_OK) {
                while (sqlite3_step(p) == SQLITE_ROW) {
                    map[sqlite3_column_int64(p, 0)] = reinterpret_cast<const char*>(sqlite3_column_text(p, 1));
                }
            }
            sqlite3_finalize(p);
        }
        sqlite3_close(pDb);
        return map;
    }

    std::map<int64_t, std::string> Expected(const std::vector<std::string>& arrNames)
    {
        std::map<int64_t, std::string> map;
        for (const auto& sName : arrNames) {
            map[zu::test::IndexedFileID(m_db, m_sRoot, sName)] = m_sRoot + sName;
        }
        return map;
    }

    // The names a search lists, and the text cache's hits in it.
    std::set<std::string> Search(const std::string& sText, int64_t* pnHits = nullptr)
    {
        CQueryEngine engine;
        engine.Init(&m_db, &m_log);
        const auto setNames = zu::test::SearchNames(engine, sText);
        if (pnHits != nullptr) {
            *pnHits = engine.pTextCache ? engine.pTextCache->m_nHits.load() : -1;
        }
        return {setNames.begin(), setNames.end()};
    }

    std::string m_sRoot;
    std::string m_sCache;
    CLogMgr m_log;
    MLiteDb m_db;
};

TEST_F(TextCacheTest, ThePassKeepsDocumentTextsAndDropsThemWithTheirFiles)
{
    Write("a.pdf", "the quick brown fox", 1000000);
    Write("b.pages", "the quick brown fox", 1000000);
    Write("c.odt", "slow brown fox", 1000000);
    Write("d.txt", "the quick brown fox", 1000000);
    Index();
    // Documents only: plain text is read again faster than its entry.
    EXPECT_EQ(Entries(), Expected({"a.pdf", "b.pages", "c.odt"}));

    // Removed: its entry goes in the same pass. Changed: the new FileID's entry replaces the old one's.
    fs::remove(m_sRoot + "b.pages");
    Write("c.odt", "slow brown fox jumps", 2000000);
    Index();
    EXPECT_EQ(Entries(), Expected({"a.pdf", "c.odt"}));

    // A missing cache fills again from the files the pass reads.
    fs::remove(m_sCache);
    Write("a.pdf", "the quick brown fox again", 3000000);
    Index();
    EXPECT_EQ(Entries(), Expected({"a.pdf"}));
}

TEST_F(TextCacheTest, PhraseSearchesListTheSameRowsWithAndWithoutTheCache)
{
    Write("a.pdf", "the quick brown fox", 1000000);
    Write("b.pages", "quick and brown fox", 1000000);
    Write("c.odt", "a quick brown fox", 1000000);
    Write("d.msg", "quick brown", 1000000);
    Write("e.txt", "the quick brown fox", 1000000);
    Index();
    ASSERT_EQ(Entries().size(), 4u);
    const std::vector<std::pair<std::string, std::set<std::string>>> arrCases = {
        {"\"quick brown\"", {"a.pdf", "c.odt", "d.msg", "e.txt"}},
        {"\"quick brown fox\"", {"a.pdf", "c.odt", "e.txt"}},
        {"\"the quick\" fox", {"a.pdf", "e.txt"}},
        {"\"brown quick\"", {}},
    };
    for (const auto& [sQuery, setExpected] : arrCases) {
        int64_t nHits = 0;
        EXPECT_EQ(Search(sQuery, &nHits), setExpected) << sQuery;
        EXPECT_GT(nHits, 0) << sQuery << ": the documents came from the cache";
    }
    // Without the cache every document is extracted again: the same rows. The verifier keeps what it read.
    fs::remove(m_sCache);
    for (const auto& [sQuery, setExpected] : arrCases) {
        EXPECT_EQ(Search(sQuery), setExpected) << sQuery << " without the cache";
    }
    EXPECT_EQ(Entries().size(), 4u) << "kept again by the verifier";

    // A document changed since the pass: its entry is stale and never read; the file's text decides.
    Write("a.pdf", "the quick red fox", 5000000);
    Write("c.odt", "the slow brown fox", 5000000);
    EXPECT_EQ(Search("\"quick brown\""), (std::set<std::string>{"d.msg", "e.txt"}));
}

} // namespace

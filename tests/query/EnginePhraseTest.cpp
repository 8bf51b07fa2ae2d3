// Phrase verification: the phrase matcher (boundaries at both ends, every occurrence, white space runs
// and line breaks, letter case) and the verification of listed rows against real files (exact paths with
// capitals, vanished files, phrases in the path, the count filter, the progress report and its cancel).
#include "base/db/MLiteDb.h"
#include "platform/ZuPaths.h"
#include "query/CPhraseVerifier.h"
#include "query/CQuery.h"
#include "query/CResultRows.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(EnginePhraseMatchTest, BoundariesAndOccurrences)
{
    struct Case
    {
        const char* pszText;
        const char* pszPhrase;
        int nCount;
    } aCases[] = {
        {"big red", "big red", 1},                    // the whole text: start and end of the text
        {"big red and big red", "big red", 2},        // at the start and at the end
        {"the big\nred fox", "big red", 1},           // split across a line break
        {"the big \r\n\t  red fox", "big red", 1},    // any run of white space
        {"The BIG Red", "big red", 1},                // letter case
        {"abig red", "big red", 0},                   // inside a longer word at the start
        {"big redwood", "big red", 0},                // ... at the end
        {"big redwood, then big red.", "big red", 1}, // a later occurrence still counts
        {"bigred", "big red", 0},
        {"big red, big-red", "big red", 1},          // punctuation is not white space
        {"c++ code", "c++", 1},                      // no word boundary needed after a non-word character
        {"\xC3\xA9t\xC3\xA9 big red", "big red", 1}, // UTF-8 before the phrase
        {"\xC3\xA9"
         "big red",
         "big red", 0}, // a letter right before it
        {"", "big red", 0},
    };
    for (const Case& c : aCases) {
        EXPECT_EQ(CPhraseVerifier::CountPhrase(CPhraseVerifier::NormalizeText(c.pszText),
                                               CPhraseVerifier::NormalizeText(c.pszPhrase), false),
                  c.nCount)
            << "[" << c.pszText << "] / [" << c.pszPhrase << "]";
    }
    EXPECT_EQ(CPhraseVerifier::CountPhrase("big red big red", "big red", true), 1);
}

// Records what the verification shows; cancels at the n-th file.
class FakeProgress : public CQueryProgress
{
public:
    explicit FakeProgress(int* pnBegun, int nCancelAt) : m_pnBegun(pnBegun), m_nCancelAt(nCancelAt) {}
    void Begin(const std::string& sCaption, bool, int nRange) override
    {
        ++*m_pnBegun;
        EXPECT_EQ(sCaption, "Zu-Finder 26.0 - Deep Searching...");
        EXPECT_EQ(nRange, 1000);
    }
    void Show(const std::string&) override { ++m_nShown; }
    void Step(int nPos) override
    {
        EXPECT_GE(nPos, m_nLast);
        m_nLast = nPos;
    }
    bool Cancelled() override { return m_nCancelAt > 0 && m_nShown >= m_nCancelAt; }
    void End() override {}

private:
    int* m_pnBegun;
    int m_nCancelAt;
    int m_nShown = 0;
    int m_nLast = 0;
};

class EnginePhraseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_db.PreOpen(zu::DataFolder(), false, "zu-finder"));
        ASSERT_TRUE(m_db.Open(false));
        m_sRoot = std::string(std::getenv("ZUFINDER_HOME")) + "/Docs/";
    }
    void TearDown() override { m_db.Close(); }

    // Writes the files (folder below the root, name, text) and loads one row for each, ranked by count,
    // with the score 1.
    void Rows(const std::vector<std::array<std::string, 3>>& arrFiles, int nRankMode = CResultRows::kRankCount)
    {
        std::string sSql;
        m_mapPaths.clear();
        int nId = 0;
        for (const auto& f : arrFiles) {
            ++nId;
            const std::string sFolder = m_sRoot + f[0];
            if (f[2] != "<missing>") {
                ASSERT_TRUE(zu::test::WriteFile(sFolder + f[1], f[2]));
            }
            m_mapPaths[nId] = sFolder;
            if (!sSql.empty()) {
                sSql += " UNION ALL ";
            }
            sSql += "SELECT " + std::to_string(nId) + ",0,'" + f[1] + "'," + std::to_string(nId) + ",10,0,0,0,10,0,0,1";
        }
        MLiteStmt* p = m_db.StmtGet(sSql);
        bool bLoader = false;
        ASSERT_TRUE(m_rows.LoadAdoRecord_ZuFinderResults2(nRankMode, false, nullptr, nullptr, nullptr, m_mapPaths,
                                                          &m_db, p, bLoader, false));
        m_db.StmtAutoDone(p);
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> arr;
        for (int i = 0; i < m_rows.GetItemCount(); ++i) {
            arr.push_back(m_rows.Row(i).sName);
        }
        std::sort(arr.begin(), arr.end());
        return arr;
    }
    void Phrases(std::initializer_list<const char*> arr)
    {
        m_query.caQuote.clear();
        for (const char* psz : arr) {
            m_query.caQuote.push_back(psz);
        }
    }

    MLiteDb m_db;
    std::string m_sRoot;
    CMapIntToStr m_mapPaths;
    CResultRows m_rows;
    CQuery m_query;
    CPhraseVerifier m_verifier;
};

TEST_F(EnginePhraseTest, KeepsTheFilesThatHoldThePhraseOpenedByTheirExactPath)
{
    Rows({
        {"", "split.txt", "the big\nred fox"},
        {"", "ends.txt", "big red is here and so is big red"},
        {"", "inside.txt", "the bigred fox and abig redness"},
        {"Mixed Case/", "Report.TXT", "a BIG RED one"},
        {"", "gone.txt", "<missing>"},
        {"big red/", "name-only.bin", "nothing here"},
    });
    Phrases({"big red"});
    CMapIntToInt mapRemoved;
    EXPECT_TRUE(m_verifier.Verify(m_rows, m_query, &mapRemoved));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Report.TXT", "ends.txt", "name-only.bin", "split.txt"}));
    EXPECT_EQ(mapRemoved, (CMapIntToInt{{3, 3}, {5, 5}}));
}

TEST_F(EnginePhraseTest, EncodingsReadAsTheIndexerReadsThem)
{
    const std::string sUtf16 = std::string("\xFF\xFE") + std::string("b\0i\0g\0 \0r\0e\0d\0", 14);
    Rows({
        {"", "utf8.txt", "caf\xC3\xA9 big red \xC3\xA9t\xC3\xA9"}, // UTF-8, read as it stands
        {"", "utf8-glued.txt",
         "\xC3\xA9"
         "big red"},                                       // a letter right before: no match
        {"", "latin1.txt", "caf\xE9 big red"},             // a legacy code page: decoded
        {"", "utf16.txt", sUtf16},                         // UTF-16 with its byte order mark
        {"", "kelvin.txt", "big red \xE2\x84\xAAilo"},     // KELVIN SIGN lower-cases to 'k'
        {"", "control.txt", std::string("big\x01red", 7)}, // a control byte reads as a blank
    });
    Phrases({"big red"});
    m_verifier.Verify(m_rows, m_query, nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"control.txt", "kelvin.txt", "latin1.txt", "utf16.txt", "utf8.txt"}));

    Rows({{"", "kelvin.txt", "big red \xE2\x84\xAAilo"}});
    Phrases({"red kilo"});
    m_verifier.Verify(m_rows, m_query, nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"kelvin.txt"}));
}

TEST_F(EnginePhraseTest, AChangedFileIsReadAgain)
{
    Phrases({"big red"});
    Rows({{"", "a.txt", "a big red one"}});
    m_verifier.Verify(m_rows, m_query, nullptr);
    EXPECT_EQ(m_rows.GetItemCount(), 1);
    // The same file, changed: the counts remembered from the first search must not be used.
    Rows({{"", "a.txt", "a small blue one, no longer"}});
    m_verifier.Verify(m_rows, m_query, nullptr);
    EXPECT_EQ(m_rows.GetItemCount(), 0);
    Rows({{"", "a.txt", "big red big red"}});
    m_verifier.Verify(m_rows, m_query, nullptr);
    ASSERT_EQ(m_rows.GetItemCount(), 1);
    EXPECT_EQ(m_rows.Row(0).nScore, 2);
}

TEST_F(EnginePhraseTest, EveryPhraseMustBeThere)
{
    Rows({{"", "both.txt", "big red fox; small blue cat"}, {"", "one.txt", "big red fox"}});
    Phrases({"big red", "blue cat"});
    EXPECT_TRUE(m_verifier.Verify(m_rows, m_query, nullptr));
    EXPECT_EQ(Names(), (std::vector<std::string>{"both.txt"}));
}

TEST_F(EnginePhraseTest, CountsRankTheRowsAndFeedTheCountFilter)
{
    Rows({{"", "once.txt", "big red"},
          {"", "thrice.txt", "big red big red big red"},
          {"", "twice.txt", "big red, big red"}});
    Phrases({"big red"});
    // Ranked by count: the phrase count is the score.
    EXPECT_FALSE(m_verifier.Verify(m_rows, m_query, nullptr));
    ASSERT_EQ(m_rows.GetItemCount(), 3);
    EXPECT_EQ(m_rows.Row(0).sName, "thrice.txt");
    EXPECT_EQ(m_rows.GetItemText(0, CResultRows::kColScore), "3");
    EXPECT_EQ(m_rows.Row(2).sName, "once.txt");
    EXPECT_TRUE(m_rows.bUpdated);

    // At least twice; exactly twice; at most once.
    struct Case
    {
        int nMode, nMin;
        std::vector<std::string> arrNames;
    } aCases[] = {{0, 2, {"thrice.txt", "twice.txt"}}, {1, 2, {"twice.txt"}}, {2, 1, {"once.txt"}}};
    for (const Case& c : aCases) {
        Rows({{"", "once.txt", "big red"},
              {"", "thrice.txt", "big red big red big red"},
              {"", "twice.txt", "big red, big red"}},
             CResultRows::kRankRelevance);
        m_verifier.nCountMode = c.nMode;
        m_verifier.nCountMin = c.nMin;
        m_verifier.Verify(m_rows, m_query, nullptr);
        EXPECT_EQ(Names(), c.arrNames) << c.nMode << "," << c.nMin;
    }
}

TEST_F(EnginePhraseTest, AFifoAmongTheFilesDoesNotHoldTheSearch)
{
    // A FIFO has no content to read: it stays only where the phrase is in its path, and the search must
    // never wait for a writer to open it.
    struct Case
    {
        const char* pszFifo;
        bool bCounts; // ranked by count: every file's content is read
        std::vector<std::string> arrNames;
    } arrCases[] = {
        {"pipe", false, {"a.txt"}},
        {"big red pipe", false, {"a.txt", "big red pipe"}},
        {"big red pipe", true, {"a.txt", "big red pipe"}},
    };
    for (const Case& c : arrCases) {
        std::filesystem::remove_all(m_sRoot);
        Rows({{"", "a.txt", "a big red one"}, {"", c.pszFifo, "<missing>"}},
             c.bCounts ? CResultRows::kRankCount : CResultRows::kRankRelevance);
        const std::string sFifo = m_sRoot + c.pszFifo;
        ASSERT_EQ(::mkfifo(sFifo.c_str(), 0600), 0);
        Phrases({"big red"});
        auto future = std::async(std::launch::async, [&] { return m_verifier.Verify(m_rows, m_query, nullptr); });
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Let a reader that waits in open() go, so that the test ends.
            const int nFd = ::open(sFifo.c_str(), O_WRONLY | O_NONBLOCK);
            ADD_FAILURE() << "the verification waits on the FIFO " << c.pszFifo;
            future.wait();
            if (nFd >= 0) {
                ::close(nFd);
            }
        }
        EXPECT_EQ(Names(), c.arrNames) << c.pszFifo << ", counts " << c.bCounts;
    }
}

TEST_F(EnginePhraseTest, ReadersInParallelListWhatOneReaderLists)
{
    // Plain text stops at the first match of each phrase: long files with a late or early match, the
    // match across a read step, files without it; several phrases; more files than readers.
    std::vector<std::array<std::string, 3>> arrFiles;
    const std::string sFill(300 * 1024, 'x');
    for (int i = 0; i < 60; ++i) {
        std::string sText;
        switch (i % 5) {
        case 0:
            sText = "big red fox and blue cat " + sFill;
            break;
        case 1:
            sText = sFill + " big red and blue cat";
            break;
        case 2:
            sText = std::string(256 * 1024 - 4, 'y') + " big\n\n red blue cat";
            break;
        case 3:
            sText = "big red " + sFill + " bluecat";
            break;
        default:
            sText = std::string(256 * 1024 - 3, ' ') + "big redwood blue cat";
            break;
        }
        arrFiles.push_back({"", "f" + std::to_string(100 + i) + ".txt", sText});
    }
    std::vector<std::string> arrNames[2];
    for (int nPass = 0; nPass < 2; ++nPass) {
        CPhraseVerifier verifier;
        verifier.nThreads = nPass == 0 ? 1 : 6;
        Rows(arrFiles, CResultRows::kRankRelevance);
        Phrases({"big red", "blue cat"});
        verifier.Verify(m_rows, m_query, nullptr);
        arrNames[nPass] = Names();
    }
    EXPECT_EQ(arrNames[0], arrNames[1]);
    EXPECT_EQ(arrNames[0].size(), 36u); // the files of kinds 0, 1 and 2
}

TEST_F(EnginePhraseTest, ProgressAbove36RowsAndCancelRemovesTheRowsNotChecked)
{
    auto fnFiles = [](int n) {
        std::vector<std::array<std::string, 3>> arr;
        for (int i = 0; i < n; ++i) {
            arr.push_back({"", "f" + std::to_string(100 + i) + ".txt", "big red"});
        }
        return arr;
    };
    int nBegun = 0;
    m_verifier.fnMakeProgress = [&] { return std::make_unique<FakeProgress>(&nBegun, 0); };
    Phrases({"big red"});
    Rows(fnFiles(36));
    m_verifier.Verify(m_rows, m_query, nullptr);
    EXPECT_EQ(nBegun, 0);
    EXPECT_EQ(m_rows.GetItemCount(), 36);
    Rows(fnFiles(37));
    m_verifier.Verify(m_rows, m_query, nullptr);
    EXPECT_EQ(nBegun, 1);
    EXPECT_EQ(m_rows.GetItemCount(), 37);

    // Cancelled at the 11th file: the 10 checked rows stay.
    m_verifier.fnMakeProgress = [&] { return std::make_unique<FakeProgress>(&nBegun, 11); };
    Rows(fnFiles(40));
    CMapIntToInt mapRemoved;
    int nChecked = 0;
    EXPECT_TRUE(m_verifier.Verify(m_rows, m_query, &mapRemoved, &nChecked));
    EXPECT_EQ(nChecked, 10);
    EXPECT_EQ(m_rows.GetItemCount(), 10);
    EXPECT_EQ(mapRemoved.size(), 30u);
}

} // namespace

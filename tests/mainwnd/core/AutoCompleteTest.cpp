// Auto-complete without widgets: the word under the caret, the plan of a word lookup, token replacement,
// and the lookups themselves on an index that the crawler builds from a few files; the worker that runs
// them off the window thread.
#include "base/db/MLiteDb.h"
#include "mainwnd/CAutoComplete.h"
#include "mainwnd/CSuggestWorker.h"
#include "mainwnd/ZuAutoText.h"
#include "platform/ZuPaths.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

using namespace zu::mainwnd;
using Strings = std::vector<std::string>;

namespace {

TEST(AutoText, WordAtCaretAndFirstDifference)
{
    const struct
    {
        const char* pszText;
        int nPos;
        const char* pszWord;
        int nStart;
    } cases[] = {
        {"walrus", 0, "walrus", 0},
        {"walrus", 5, "walrus", 0},
        {"walrus", 6, "", -1}, // past the end
        {"walrus", -1, "", -1},
        {"a big-walrus", 4, "big", 2},
        {"a big-walrus", 5, "", -1}, // on '-'
        {"a big-walrus", 6, "walrus", 6},
        {"x.y_z#1 q", 3, "x.y_z#1", 0},  // '.', '_', '#', digits are word chars
        {"\"say\" it", 1, "\"say\"", 0}, // quotes too
        {"(ab)", 0, "", -1},
        {"a/b:c", 4, "c", 4},
    };
    for (const auto& c : cases) {
        std::string sWord = "junk";
        EXPECT_EQ(GetWordAtCaret(c.pszText, sWord, c.nPos), c.nStart) << c.pszText << " @" << c.nPos;
        EXPECT_EQ(sWord, c.pszWord) << c.pszText << " @" << c.nPos;
    }
    int n = -7;
    EXPECT_FALSE(FindFirstDifference("abc", "abcd", n));
    EXPECT_EQ(n, -7);
    EXPECT_TRUE(FindFirstDifference("abXd", "abcd", n));
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(FindFirstDifference("Abc", "abc", n)); // exact case
    EXPECT_EQ(n, 0);
}

TEST(AutoText, PlanOfTheWordLookup)
{
    const struct
    {
        const char* pszText;
        const char* pszLast;
        int nStart;
        const char* pszLowered; // "" nothing looked up
        const char* pszRest;
        int nLimit;
    } cases[] = {
        {"walr", "wal", 0, "walr", "", 20},
        {"foo Walr", "foo Wal", 4, "walr", "foo ", 20},
        {"wal ", "wal", 0, "wal", " ", 20},             // a blank typed behind a word completes that word
        {"fooo bar", "foo bar", 0, "fooo", " bar", 20}, // changed in the middle: the word there
        {"foo bar", "fooo bar", 0, "foo", " bar", 20},  // a deletion
        {".net", "", 1, "net", ".", 20},                // the leading full stop is left out, the start moves
        {"don't", "don'", 0, "dont", "", 20},           // apostrophes left out of the pattern
        {"ab**", "ab*", 0, "ab*", "", 20},              // two stars count as one
        {"#to", "#t", 0, "#to", "", 50},                // a '#' word: 50 rows
        {"x ", "x", 0, "", "", 0},                      // one character: the cleaner rejects it
        {"   ", "  ", -1, "", "", 0},                   // no word near the change
    };
    for (const auto& c : cases) {
        const CWordLookup plan = PlanWordLookup(c.pszText, c.pszLast, 20);
        SCOPED_TRACE(std::string(c.pszText) + " <- " + c.pszLast);
        EXPECT_TRUE(plan.bChanged);
        EXPECT_EQ(plan.nStart, c.nStart);
        EXPECT_EQ(plan.sLowered, c.pszLowered);
        if (*c.pszLowered) {
            EXPECT_EQ(plan.sRest, c.pszRest);
            EXPECT_EQ(plan.sPattern, plan.sLowered + "*");
            EXPECT_EQ(plan.nLimit, c.nLimit);
            EXPECT_FALSE(plan.sTable.empty());
        } else {
            EXPECT_FALSE(plan.Wanted());
        }
    }
    EXPECT_FALSE(PlanWordLookup("same", "same", 20).bChanged);
    const CWordLookup tags = PlanWordLookup("a #", "a ", 20);
    EXPECT_TRUE(tags.bTags && tags.Wanted());
    EXPECT_EQ(tags.nStart, 2);
    EXPECT_EQ(tags.sRest, "a ");
}

// A suggestion replaces the token it names, never the same letters inside another word.
TEST(AutoText, ReplaceTokenReplacesTheWholeToken)
{
    const struct
    {
        const char* pszText;
        const char* pszWord;
        const char* pszWith;
        const char* pszOut;
    } cases[] = {
        {"teh", "teh", "the", "the"},
        {"tehran teh", "teh", "the", "tehran the"},   // not the first substring
        {"-teh x", "teh", "the", "-the x"},           // the omit mark stays
        {"\"teh cat\"", "teh", "the", "\"the cat\""}, // quotes bound a token
        {"xteh tehx", "teh", "the", "xteh tehx the"}, // no whole token: appended
        {"", "teh", "the", "the"},
        {"a b", "", "c", "a b c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplaceToken(c.pszText, c.pszWord, c.pszWith), c.pszOut) << c.pszText;
    }
}

class AutoCompleteIndexTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pHome = new zu::test::TempHome();
        s_sDocs = std::string(std::getenv("ZUFINDER_HOME")) + "/docs/";
        const std::map<std::string, std::string> files = {
            {"Report.txt", "walrus walnut Wallaby wall"},
            {"annual_report.md", "walking"},
            {"notes.txt", "Walter"},
            {"O'Brien.txt", "brine"},
            {"[draft].txt", "draft"},
            {"Projects/plan.txt", "plan"},
            {"Projects Old/plan.txt", "plan"},
            {"photos [2019]/beach.txt", "sand"},
        };
        for (const auto& [sName, sText] : files) {
            ASSERT_TRUE(zu::test::WriteFile(s_sDocs + sName, sText));
        }
        s_pDb = new MLiteDb();
        ASSERT_EQ(zu::test::IndexFolder(*s_pDb, s_sDocs, 2), 1);
    }
    static void TearDownTestSuite()
    {
        delete s_pDb;
        s_pDb = nullptr;
        delete s_pHome;
        s_pHome = nullptr;
    }

    static zu::test::TempHome* s_pHome;
    static MLiteDb* s_pDb;
    static std::string s_sDocs;
};

zu::test::TempHome* AutoCompleteIndexTest::s_pHome = nullptr;
MLiteDb* AutoCompleteIndexTest::s_pDb = nullptr;
std::string AutoCompleteIndexTest::s_sDocs;

TEST_F(AutoCompleteIndexTest, WordsForTypedPrefixes)
{
    CAutoComplete ac(s_pDb);
    const struct
    {
        const char* pszText;
        const char* pszLast;
        Strings arrExpected;
    } cases[] = {
        {"wal", "wa", {"walking", "wall", "Wallaby", "walnut", "walrus", "Walter"}}, // sorted without case
        {"WALL", "WAL", {"wall", "Wallaby"}},
        {"sea wall", "sea wal", {"wall", "Wallaby"}},
        {"wal*us", "wal*u", {"walrus"}}, // a typed star is a wildcard
        {"zzz", "zz", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ac.SuggestWords(PlanWordLookup(c.pszText, c.pszLast, 20)), c.arrExpected) << c.pszText;
    }
    EXPECT_EQ(ac.SuggestWords(PlanWordLookup("wal", "wa", 2)).size(), 2u); // AutoWordsNum bounds the rows
    EXPECT_NE(ac.LastWordSql().find("LIMIT 2 "), std::string::npos);

    const Strings arrTags = ac.SuggestWords(PlanWordLookup("#", "", 4)); // every tag, whatever the limit
    ASSERT_EQ(arrTags.size(), 22u);
    EXPECT_EQ((Strings{arrTags[0], arrTags[1], arrTags[2]}), (Strings{"#ApplePages", "#Archive", "#Docx"}));
    EXPECT_EQ(ac.LastWordSql(), "");
}

TEST_F(AutoCompleteIndexTest, FileNamesThenExtensionsThenNamesContainingTheText)
{
    CAutoComplete ac(s_pDb);
    EXPECT_EQ(ac.SuggestFileNames("rep", 20), (Strings{"annual_report.md", "Report.txt"}));
    EXPECT_EQ(ac.SuggestFileNames("o'b", 20), (Strings{}));              // apostrophes left out: "ob" is in no name
    EXPECT_EQ(ac.SuggestFileNames("[dr", 20), (Strings{"[draft].txt"})); // '[' is literal
    EXPECT_EQ(ac.SuggestFileNames("p*n", 20), (Strings{"plan.txt"}));    // one name, listed once

    // ".md": no name begins with it, the extension does, a name contains it.
    const Strings arr = ac.SuggestFileNames(".md", 20);
    EXPECT_NE(std::find(arr.begin(), arr.end(), ".md"), arr.end());
    EXPECT_NE(std::find(arr.begin(), arr.end(), "annual_report.md"), arr.end());
    // With room for one entry the extension comes before the name that contains the text.
    EXPECT_EQ(ac.SuggestFileNames(".md", 1), (Strings{".md"}));
    EXPECT_EQ(ac.SuggestFileNames("", 20), (Strings{}));
}

TEST_F(AutoCompleteIndexTest, PathsBeginningWithThenContainingTheText)
{
    CAutoComplete ac(s_pDb);
    const std::string d = s_sDocs;
    EXPECT_EQ(ac.SuggestPaths(d + "pro", 20), (Strings{d + "Projects Old/", d + "Projects/"}));
    EXPECT_EQ(ac.SuggestPaths(d + "photos [", 20), (Strings{d + "photos [2019]/"}));
    EXPECT_EQ(ac.SuggestPaths("ects o", 20), (Strings{d + "Projects Old/"})); // contained
    EXPECT_EQ(ac.SuggestPaths("projects", 1).size(), 1u);
    CAutoComplete none(nullptr);
    EXPECT_EQ(none.SuggestPaths(d, 20), (Strings{}));
}

// A burst of requests costs at most one lookup per request and the newest is always answered, on a
// connection of the worker's own.
TEST_F(AutoCompleteIndexTest, TheWorkerAnswersTheNewestRequest)
{
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<CSuggestWorker::CResult> arrResults;
    {
        CSuggestWorker worker(CSuggestWorker::OpenIndexIn(s_pDb->GetDataFolder()), [&](CSuggestWorker::CResult&& r) {
            std::lock_guard<std::mutex> lock(mutex);
            arrResults.push_back(std::move(r));
            cv.notify_all();
        });
        uint64_t nLast = 0;
        for (const char* psz : {"w", "wa", "wal", "walr"}) {
            CSuggestWorker::CRequest request;
            request.eKind = CSuggestWorker::EKind::Words;
            request.sText = psz;
            request.plan = PlanWordLookup(psz, std::string(psz).substr(0, std::strlen(psz) - 1), 20);
            nLast = worker.Submit(request);
        }
        CSuggestWorker::CRequest paths;
        paths.eKind = CSuggestWorker::EKind::Paths;
        paths.sText = s_sDocs + "projects o";
        nLast = worker.Submit(paths);
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20),
                                [&] { return !arrResults.empty() && arrResults.back().request.nSeq == nLast; }));
        EXPECT_LE(arrResults.size(), 5u);
        EXPECT_EQ(arrResults.back().arrList, (Strings{s_sDocs + "Projects Old/"}));
    }
    for (std::size_t i = 1; i < arrResults.size(); ++i) {
        EXPECT_LT(arrResults[i - 1].request.nSeq, arrResults[i].request.nSeq);
    }
}

TEST(SuggestWorker, WithoutAnIndexEveryLookupFindsNothing)
{
    zu::test::TempHome home;
    std::mutex mutex;
    std::condition_variable cv;
    bool bDone = false;
    Strings arr = {"x"};
    CSuggestWorker worker(CSuggestWorker::OpenIndexIn(zu::DataFolder()), [&](CSuggestWorker::CResult&& r) {
        std::lock_guard<std::mutex> lock(mutex);
        arr = r.arrList;
        bDone = true;
        cv.notify_all();
    });
    CSuggestWorker::CRequest request;
    request.eKind = CSuggestWorker::EKind::FileNames;
    request.sText = "abc";
    worker.Submit(request);
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return bDone; }));
    EXPECT_TRUE(arr.empty());
}

} // namespace

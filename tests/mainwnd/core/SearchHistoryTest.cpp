// The search history store without a window: the file's round trip and its repairs, recording and
// trimming, the orderings, the match figures of the adaptive ranking, and the atomic save.
#include "mainwnd/CSearchHistory.h"

#include "platform/ZuPaths.h"
#include "support/TempHome.h"
#include "support/ThreadGate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

// Sets the text alone and leaves the other fields at a new item's defaults, so two items made from
// the same word are the same search to AddOrUpdate.
CSearchHistoryItem Item(const std::string& sText)
{
    CSearchHistoryItem item;
    item.sText = sText;
    return item;
}

// A store on the data folder whose clock is a plain variable the tests move forward. fnNow
// captures this, so a Store must stay where it was built: a copy's clock would go on reading the
// first object's tNow.
struct Store
{
    CSearchHistory history;
    std::time_t tNow = 1714572180; // 2024-05-01 14:03 UTC
    Store()
    {
        // The folder has to exist before a test lists it: directory_iterator throws on a missing
        // folder. create_directories accepts one that is already there.
        history.SetFolder(zu::DataFolder());
        std::filesystem::create_directories(zu::DataFolder());
        history.fnNow = [this] { return tNow; };
    }
};

} // namespace

// The text holds the field separator, a single backslash and a backslash followed by p; the last
// has to come back as those two characters and not be read as an escape.
TEST(SearchHistory, TextsSurviveTheFileWithTheirEscapes)
{
    Store s;
    CSearchHistoryItem item = Item("a|b\\c \\p end\r\nnext");
    item.sPath = "/home/ann/|x|/";
    item.sDomainName = "Docs";
    item.nDomainID = 3;
    item.nDateMode = 8;
    item.bAfterOn = true;
    item.sAfterText = "5/1/2024 02:03pm";
    // IDs start at 1, which leaves 0 free to mean "not recorded". Without background saving the
    // file is already written when this returns, so a second store can read it straight away.
    const int nID = s.history.AddOrUpdate(item);
    ASSERT_EQ(nID, 1);
    // Reading into a second store proves the values come from the file and not from memory.
    CSearchHistory reread;
    reread.SetFilePath(s.history.FilePath());
    ASSERT_TRUE(reread.Load());
    ASSERT_EQ(reread.Items().size(), 1u);
    const CSearchHistoryItem& back = *reread.Items()[0];
    EXPECT_EQ(back.sText, "a|b\\c \\p endnext"); // line breaks are dropped, the rest stays
    EXPECT_EQ(back.sPath, "/home/ann/|x|/");
    EXPECT_EQ(back.sDomainName, "Docs");
    EXPECT_EQ(back.sAfterText, "5/1/2024 02:03pm");
    EXPECT_TRUE(back.bAfterOn);
    EXPECT_EQ(back.nUseCount, 1);
    EXPECT_EQ(reread.NextID(), 2);
    // Comparing whole lines covers the fields with no check of their own and shows that writing a
    // reread item gives the same text again.
    EXPECT_EQ(back.ToLine(), s.history.Items()[0]->ToLine());
}

TEST(SearchHistory, LinesFromOlderFilesAreRepaired)
{
    struct Case
    {
        // fnCheck stays null for a line that must be refused.
        const char* pszLine;
        bool bLoads;
        std::function<void(const CSearchHistoryItem&)> fnCheck;
    };
    // Eleven fields are enough for a line to load, five are not. Gaps inside a long enough line
    // are repaired: in the second case the empty first-used stamp is taken from the last-used one.
    const Case arr[] = {
        {"1|0|x|||0|3|0.5|150|2024-01-01 10:00|2024-01-02 10:00", true,
         [](const CSearchHistoryItem& i) {
             EXPECT_EQ(i.nSizeUnit, 2); // fields beyond the 11th take a new item's values
             EXPECT_EQ(i.nEngine, 1);
             EXPECT_EQ(i.nResultLimit, 150);
             // The line has both a first and a last use, but the repair counts one use and lists
             // only the last stamp.
             EXPECT_EQ(i.nUseCount, 1); // use data repaired from the last use
             ASSERT_EQ(i.arrUseTimes.size(), 1u);
             EXPECT_EQ(i.arrUseTimes[0], "2024-01-02 10:00");
         }},
        {"1|0|x|||0|3|0.5|150||2024-01-02 10:00", true,
         [](const CSearchHistoryItem& i) { EXPECT_EQ(i.sFirstUsed, "2024-01-02 10:00"); }},
        {"2|1|y|||0|0|0|0|||||0||0|-3||0|0|0|0|0|||0|7|0|", true,
         [](const CSearchHistoryItem& i) {
             EXPECT_TRUE(i.bFavorite);
             // The -3 in the line is raised to 0, while the first case, whose line lacks the
             // field, gets 2: holding to the range and filling in a missing value give different
             // results.
             EXPECT_EQ(i.nSizeUnit, 0); // held to its range
             EXPECT_EQ(i.nEngine, 1);
         }},
        {"3|0|too|few|fields", false, nullptr},
    };
    for (const Case& c : arr) {
        // A new item for each line, so no value can be left over from the line before.
        CSearchHistoryItem item;
        EXPECT_EQ(item.FromLine(c.pszLine), c.bLoads) << c.pszLine;
        if (c.fnCheck) {
            c.fnCheck(item);
        }
    }
}

// The first line of the file is the version and the second the next ID. Version 3 loads, even with
// nothing after it; 4 and plain text are refused and leave an empty store. In the last case the
// file says 5 but holds item 12, so the next ID becomes 13: a stored number that is too low must
// not lead to an ID being given twice.
TEST(SearchHistory, VersionAndNextIdLines)
{
    Store s;
    struct Case
    {
        const char* pszFile;
        bool bLoads;
        std::size_t nItems;
        int nNextID;
    };
    const Case arr[] = {
        {"4\r\n1\r\n", false, 0, 1},
        {"text\r\n", false, 0, 1},
        {"3\r\n", true, 0, 1},
        {"3\r\n5\r\n7|0|a|||0|0|0|0|||\r\n12|0|b|||0|0|0|0|||\r\n", true, 2, 13},
    };
    for (const Case& c : arr) {
        ASSERT_TRUE(zu::test::WriteFile(s.history.FilePath(), c.pszFile));
        EXPECT_EQ(s.history.Load(), c.bLoads) << c.pszFile;
        EXPECT_EQ(s.history.Items().size(), c.nItems) << c.pszFile;
        EXPECT_EQ(s.history.NextID(), c.nNextID) << c.pszFile;
    }
}

// "Invoice" and "invoice" are one search: letter case, domain name and result count do not tell
// searches apart. The repeat raises the use count and takes over the new result count, while the
// first domain name, the favourite mark and the first-used stamp stay.
TEST(SearchHistory, SameCriteriaUpdateTheSavedSearch)
{
    Store s;
    CSearchHistoryItem item = Item("Invoice");
    item.sDomainName = "first";
    item.nResultCount = 3;
    const int nID = s.history.AddOrUpdate(item);
    s.history.Items()[0]->bFavorite = true;
    // An hour later, so the first-used and last-used stamps have to differ.
    s.tNow += 3600;
    CSearchHistoryItem again = Item("invoice");
    again.sDomainName = "second";
    again.nResultCount = 9;
    EXPECT_EQ(s.history.AddOrUpdate(again), nID);
    ASSERT_EQ(s.history.Items().size(), 1u);
    const CSearchHistoryItem& saved = *s.history.Items()[0];
    EXPECT_EQ(saved.nUseCount, 2);
    EXPECT_EQ(saved.nResultCount, 9);
    EXPECT_EQ(saved.sDomainName, "first");
    EXPECT_TRUE(saved.bFavorite);
    EXPECT_NE(saved.sFirstUsed, saved.sLastUsed);
    // A search with no criterion is not recorded and the file is not written.
    std::filesystem::remove(s.history.FilePath());
    // The file was removed just before, so finding one afterwards would prove that this call wrote
    // it.
    EXPECT_EQ(s.history.AddOrUpdate(CSearchHistoryItem()), 0);
    EXPECT_FALSE(std::filesystem::exists(s.history.FilePath()));
}

TEST(SearchHistory, TrimKeepsTheNewSearchEvenWhenAllOthersAreFavourites)
{
    for (bool bAllFavourites : {false, true}) {
        Store s;
        for (int i = 0; i < CSearchHistory::kMaxItems; ++i) {
            // Each search gets its own minute, so "earliest used" names exactly one item.
            s.tNow += 60;
            s.history.AddOrUpdate(Item("word" + std::to_string(i)));
            // A new search goes to the end of the list, so back() is the one just added. Filling
            // up to kMaxItems trims nothing yet; the search after the loop is the one that goes
            // over.
            s.history.Items().back()->bFavorite = bAllFavourites || i != 7;
        }
        s.tNow += 60;
        const int nNew = s.history.AddOrUpdate(Item("newest"));
        ASSERT_EQ(s.history.Items().size(), static_cast<std::size_t>(CSearchHistory::kMaxItems));
        // With all the others marked, the new search is the only non-favourite, so a trim that
        // simply drops non-favourites first would remove the search just made.
        EXPECT_NE(s.history.Find(nNew), nullptr) << bAllFavourites;
        // The one to go: the only non-favourite, or (all favourites) the earliest used.
        const std::string sGone = bAllFavourites ? "word0" : "word7";
        for (const auto& p : s.history.Items()) {
            // The whole text is compared, so "word70" is not mistaken for "word7".
            EXPECT_NE(p->sText, sGone) << bAllFavourites;
        }
    }
}

TEST(SearchHistory, SaveReplacesTheFileWholeAndKeepsAnUnreadableOne)
{
    Store s;
    s.history.AddOrUpdate(Item("first"));
    const std::string sBefore = zu::test::ReadFile(s.history.FilePath());
    // The temporary file cannot be written (a folder is in its place): the save fails and the old file
    // stays as it was.
    const std::string sTemp = s.history.FilePath() + ".tmp" + std::to_string(::getpid());
    std::filesystem::create_directory(sTemp);
    // Recording saves too, and that save fails as well, so "second" is in memory only. The
    // explicit Save is there for its return value.
    s.history.AddOrUpdate(Item("second"));
    EXPECT_FALSE(s.history.Save());
    // The folder's name begins with the history file's name, so it has to go before the files are
    // counted.
    std::filesystem::remove(sTemp);
    EXPECT_EQ(zu::test::ReadFile(s.history.FilePath()), sBefore);
    // No temporary file is left beside it.
    int nFiles = 0;
    for (const auto& e : std::filesystem::directory_iterator(zu::DataFolder())) {
        // A prefix test that adds 0 or 1. It would also count a leftover ".tmp" or ".bad" file, so
        // a total of 1 means the history file alone.
        nFiles += e.path().filename().string().rfind(CSearchHistory::kFileName, 0) == 0;
    }
    EXPECT_EQ(nFiles, 1);

    // A file that does not load is copied aside before the next save replaces it.
    ASSERT_TRUE(zu::test::WriteFile(s.history.FilePath(), "9\r\nnot a history\r\n"));
    EXPECT_FALSE(s.history.Load());
    s.history.AddOrUpdate(Item("third"));
    EXPECT_EQ(zu::test::ReadFile(s.history.FilePath() + ".bad"), "9\r\nnot a history\r\n");
    CSearchHistory reread;
    reread.SetFilePath(s.history.FilePath());
    EXPECT_TRUE(reread.Load());
    // Only "third" is left: the failed Load emptied the store, so "first" and "second" are not
    // written again.
    EXPECT_EQ(reread.Items().size(), 1u);
}

TEST(SearchHistory, BackgroundSavesKeepTheirOrderWhileTheCallerGoesOn)
{
    auto pGate = std::make_shared<zu::test::ThreadGate>();
    // The gate is static and holds the writes of every store in the process, so it is set before
    // the first save and taken off once the writes are done.
    CHistoryFileWriter::SetWriteGate(zu::test::ThreadGate::Hook(pGate));
    Store s;
    s.history.SetBackgroundSave(true);
    // The first write is held on the writer's thread; the searches go on being recorded.
    s.history.AddOrUpdate(Item("first"));
    // The first write must have reached the gate before more searches are recorded. Otherwise a
    // later state could replace it while it waits, and one write would be counted instead of two.
    ASSERT_TRUE(pGate->WaitArrived(1));
    s.history.AddOrUpdate(Item("second"));
    s.tNow += 60;
    s.history.AddOrUpdate(Item("first")); // used again
    s.history.AddOrUpdate(Item("third"));
    EXPECT_FALSE(std::filesystem::exists(s.history.FilePath()));
    EXPECT_FALSE(s.history.WaitForSaves(std::chrono::milliseconds(1))); // bounded, and the writes are held
    pGate->Release();
    ASSERT_TRUE(s.history.WaitForSaves(std::chrono::seconds(10)));
    CHistoryFileWriter::SetWriteGate(nullptr);
    // The held write, then the newest waiting one: the file holds the store as it is now.
    EXPECT_EQ(pGate->Arrived(), 2);
    CSearchHistory reread;
    reread.SetFilePath(s.history.FilePath());
    ASSERT_TRUE(reread.Load());
    ASSERT_EQ(reread.Items().size(), 3u);
    // Using a search again raises its count in place and does not move it in the list.
    EXPECT_EQ(reread.Items()[0]->sText, "first");
    EXPECT_EQ(reread.Items()[0]->nUseCount, 2);
    EXPECT_EQ(reread.Items()[2]->sText, "third");
    EXPECT_EQ(reread.NextID(), 4);
}

TEST(SearchHistory, TheStoresEndWaitsForTheLastBackgroundSaveAndAnUnreadableFileIsKept)
{
    Store s;
    ASSERT_TRUE(zu::test::WriteFile(s.history.FilePath(), "9\r\nnot a history\r\n"));
    {
        // Leaving this block destroys the store, which has to finish its queued write first. The
        // checks below read the files at once, with no WaitForSaves.
        CSearchHistory history;
        history.SetFilePath(s.history.FilePath());
        EXPECT_FALSE(history.Load());
        history.SetBackgroundSave(true);
        history.AddOrUpdate(Item("kept"));
    }
    EXPECT_EQ(zu::test::ReadFile(s.history.FilePath() + ".bad"), "9\r\nnot a history\r\n");
    CSearchHistory reread;
    reread.SetFilePath(s.history.FilePath());
    ASSERT_TRUE(reread.Load());
    ASSERT_EQ(reread.Items().size(), 1u);
    EXPECT_EQ(reread.Items()[0]->sText, "kept");
}

TEST(SearchHistory, DescribeAndTokenScores)
{
    CSearchHistoryItem item = Item("invoice");
    item.sPath = "C:\\Docs";
    item.sSizeText = "10";
    item.nDateMode = 4;
    item.nRankMode = 1;
    item.nEngine = 0;
    // Only what differs from a new item is named, besides the text and the path. Engine 0 shows as
    // v1, while the default engine adds nothing, as rankOnly shows. The size has no unit set and
    // reads as MB.
    EXPECT_EQ(item.Describe(), "invoice | @C:\\Docs | size over 10 MB | past week | rank:count | engine:v1");
    CSearchHistoryItem rankOnly;
    rankOnly.nRankMode = 1;
    EXPECT_EQ(rankOnly.Describe(), "rank:count");
    EXPECT_EQ(CSearchHistoryItem().Describe(), "(empty search)");

    struct Case
    {
        const char* pszQuery;
        const char* pszText;
        double dScore;
    };
    // The closer the match, the higher the score: the same text 1.0, a whole word of a longer text
    // 0.95, a beginning 0.86, a run inside a word 0.72 or 0.64, letters in order with gaps 0.5. An
    // empty query scores 0.
    const Case arr[] = {{"inv", "invoice", 0.86}, {"invoice", "invoice", 1.0}, {"in", "main", 0.64},
                        {"ivc", "invoice", 0.5},  {"abcde", "invoice", 0.0},   {"engine", "engine v2", 0.95},
                        {"voi", "invoice", 0.72}, {"", "invoice", 0.0}};
    for (const Case& c : arr) {
        EXPECT_DOUBLE_EQ(zu::TokenMatchScore(c.pszQuery, c.pszText), c.dScore) << c.pszQuery << " / " << c.pszText;
    }
}

TEST(SearchHistory, AdaptiveRankingMatchesRecencyAndUse)
{
    Store s;
    s.history.AddOrUpdate(Item("budget meeting"));
    // Twenty days make the budget search the older one; it is also used less, so recency and use
    // both put the travel report first.
    s.tNow += 86400 * 20;
    s.history.AddOrUpdate(Item("travel report"));
    s.history.AddOrUpdate(Item("travel report")); // used twice
    s.tNow += 60;
    std::vector<CSearchHistoryRanker::Entry> arr;
    CSearchHistoryRanker ranker(30);
    // Each call refills arr, so one vector serves all the queries. The entries point to the
    // store's items.
    ranker.GetAdaptive(&s.history, "", arr);
    ASSERT_EQ(arr.size(), 2u);
    EXPECT_EQ(arr[0].pItem->sText, "travel report");
    // Every typed word must match something: "budget zebra" keeps the budget search out.
    ranker.GetAdaptive(&s.history, "budget zebra", arr);
    EXPECT_TRUE(arr.empty());
    ranker.GetAdaptive(&s.history, "budg", arr);
    ASSERT_EQ(arr.size(), 1u);
    EXPECT_EQ(arr[0].pItem->sText, "budget meeting");
    // Separator characters alone count as no text.
    ranker.GetAdaptive(&s.history, " -.; ", arr);
    EXPECT_EQ(arr.size(), 2u);
    // Recency halves after 14 days and is 0 for a stamp that is not a date.
    CSearchHistoryItem item;
    item.sLastUsed = "2024-05-01 14:03";
    const std::time_t tUse = s.history.fnNow();
    (void)tUse;
    // The clock is on a whole minute here, so a stamp without seconds loses nothing and the score
    // can be held to 1e-9.
    item.sLastUsed = CSearchHistory::FormatStamp(s.tNow - 14 * 86400);
    EXPECT_NEAR(item.RecencyScore(s.tNow), 0.5, 1e-9);
    // mktime would turn 31 February into 2 March, which would still score above 0. The stamp has
    // to be refused, not carried over into the next month.
    item.sLastUsed = "2024-02-31 10:00";
    EXPECT_EQ(item.RecencyScore(s.tNow), 0.0);
    item.sLastUsed.clear();
    EXPECT_EQ(item.RecencyScore(s.tNow), 0.0);
}

// The history screens' logic without a widget: the Home list per mode with its right-hand texts and
// welcome texts, the last-use texts, the Home layout for two window widths, and the Recent Searches
// filter.
#include "mainwnd/CHistoryScreens.h"

#include "mainwnd/CSearchHistory.h"
#include "platform/ZuPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace zu::history;

namespace {

struct Store
{
    CSearchHistory history;
    std::time_t tNow = 1714572180;
    Store()
    {
        history.SetFolder(zu::DataFolder());
        std::filesystem::create_directories(zu::DataFolder());
        history.fnNow = [this] { return tNow; };
    }
    // Records a search nRuns times, the last one nMinutesAgo before now.
    CSearchHistoryItem* Add(const std::string& sText, int nRuns = 1, int nMinutesAgo = 0)
    {
        CSearchHistoryItem item;
        item.sText = sText;
        int nID = 0;
        for (int i = 0; i < nRuns; ++i) {
            const std::time_t t = tNow;
            tNow -= nMinutesAgo * 60;
            nID = history.AddOrUpdate(item);
            tNow = t;
        }
        return history.Find(nID);
    }
    std::string Stamp(int nMinutesAgo) const { return CSearchHistory::FormatStamp(tNow - nMinutesAgo * 60); }
};

} // namespace

TEST(HistoryScreens, LastUseTexts)
{
    Store s;
    struct Case
    {
        std::string sStamp;
        const char* pszExpected;
    };
    const Case arr[] = {
        {s.Stamp(59), "(LastUse: 59 minutes ago)"},
        {s.Stamp(61), "(LastUse: 1 hour ago)"},
        {s.Stamp(47 * 60), "(LastUse: 1 day ago)"},
        {s.Stamp(3 * 1440), "(LastUse: 3 days ago)"},
        {s.Stamp(0), "(LastUse: 1 minute ago)"},    // seconds ago count as one minute
        {"2024-04-31 10:00", "(LastUse: unknown)"}, // no such day
        {"1899-12-31 10:00", "(LastUse: unknown)"},
        {"garbage", "(LastUse: unknown)"},
        {"", "(LastUse: unknown)"},
    };
    for (const Case& c : arr) {
        CSearchHistoryItem item;
        item.sLastUsed = c.sStamp;
        EXPECT_EQ(LastUseText(item, s.tNow), c.pszExpected) << c.sStamp;
    }
    // Without a last use the first use counts.
    CSearchHistoryItem item;
    item.sFirstUsed = s.Stamp(120);
    EXPECT_EQ(LastUseText(item, s.tNow), "(LastUse: 2 hours ago)");
}

TEST(HistoryScreens, HomeListModesAndWelcomeTexts)
{
    Store s;
    CHomeList list = BuildHomeList(&s.history, kModeAdaptive, "", s.tNow);
    EXPECT_TRUE(list.arrRows.empty());
    EXPECT_EQ(list.sWelcome, kWelcome);
    EXPECT_FALSE(list.bHeading);
    EXPECT_EQ(BuildHomeList(nullptr, kModeRecent, "x", s.tNow).sWelcome, kWelcome);

    s.Add("rust toolchain", 3, 10);
    s.Add("pdf logs", 1, 90);
    // A saved search without any criterion (only its rank mode set), as an older file may hold one,
    // stays out of Recent and Often Used.
    CSearchHistoryItem bare;
    bare.nID = 3;
    bare.nRankMode = 1;
    bare.RecordUse(s.Stamp(1));
    {
        std::ofstream(s.history.FilePath(), std::ios::app | std::ios::binary) << bare.ToLine() << "\r\n";
    }
    ASSERT_TRUE(s.history.Load());
    ASSERT_EQ(s.history.Items().size(), 3u);

    list = BuildHomeList(&s.history, kModeRecent, "", s.tNow);
    ASSERT_EQ(list.arrRows.size(), 2u);
    EXPECT_EQ(list.arrRows[0].sText, s.history.Find(1)->Describe());
    EXPECT_EQ(list.arrRows[0].sRight, "(LastUse: 10 minutes ago)");
    EXPECT_EQ(list.arrRows[1].sRight, "(LastUse: 1 hour ago)");
    EXPECT_TRUE(list.sWelcome.empty());
    EXPECT_TRUE(list.bHeading);

    list = BuildHomeList(&s.history, kModeOftenUsed, "", s.tNow);
    ASSERT_EQ(list.arrRows.size(), 2u);
    EXPECT_EQ(list.arrRows[0].sRight, "(3 times, last 30 days)");
    EXPECT_EQ(list.arrRows[1].sRight, "(1 time, last 30 days)");

    // A typed text keeps the searches that match it.
    list = BuildHomeList(&s.history, kModeRecent, "pdf", s.tNow);
    ASSERT_EQ(list.arrRows.size(), 1u);
    EXPECT_EQ(list.arrRows[0].nID, 2);
    list = BuildHomeList(&s.history, kModeAdaptive, "pdf", s.tNow);
    ASSERT_FALSE(list.arrRows.empty());
    EXPECT_EQ(list.arrRows[0].nID, 2);
    EXPECT_EQ(list.arrRows[0].sRight, "");

    list = BuildHomeList(&s.history, kModeRecent, "zebra", s.tNow);
    EXPECT_TRUE(list.arrRows.empty());
    EXPECT_EQ(list.sWelcome, kNoMatch);
    EXPECT_TRUE(list.bHeading);
}

TEST(HistoryScreens, HomeListShowsAtMostTenRows)
{
    Store s;
    for (int i = 0; i < 14; ++i) {
        s.Add("search number " + std::to_string(i), 1, 14 - i);
    }
    for (int nMode : {kModeAdaptive, kModeRecent, kModeOftenUsed}) {
        EXPECT_EQ(BuildHomeList(&s.history, nMode, "", s.tNow).arrRows.size(), 10u) << nMode;
    }
}

TEST(HistoryScreens, HomeLayoutForTwoWidths)
{
    // 1000 px: content 480 wide at 260, the pill 520 at 240, buttons 98 wide beside the heading.
    CHomeLayout lay = LayoutHome(1000, 700, 18, 30, true, 200, 40);
    EXPECT_EQ(lay.nContentWidth, 480);
    EXPECT_EQ(lay.nContentLeft, 260);
    EXPECT_EQ(lay.rcPill.x, 240);
    EXPECT_EQ(lay.rcPill.w, 520);
    EXPECT_EQ(lay.rcPill.y, 76);
    EXPECT_EQ(lay.rcTitle.x, 240 + (520 - 200) / 2);
    EXPECT_EQ(lay.rcTitle.y, 76 - 40 - 18);
    EXPECT_FALSE(lay.bButtonsStacked);
    const int R = 76 + 30 + 24;
    EXPECT_EQ(lay.arrModeButtons[0].w, 98);
    EXPECT_EQ(lay.arrModeButtons[0].y, R);
    EXPECT_EQ(lay.arrModeButtons[0].x, 260 + 136 + 12);
    EXPECT_EQ(lay.arrModeButtons[1].x, lay.arrModeButtons[0].x + 98 + 8);
    EXPECT_EQ(lay.arrRows[0].y, R + 24 + 16);
    EXPECT_EQ(lay.arrRows[0].w, 480 - 24);
    EXPECT_EQ(lay.arrRows[1].y - lay.arrRows[0].y, 27 + 7);

    // 300 px: content 252 at 24, buttons 140 wide one below the other.
    lay = LayoutHome(300, 700, 18, 30, true, 100, 40);
    EXPECT_EQ(lay.nContentWidth, 252);
    EXPECT_EQ(lay.nContentLeft, 24);
    EXPECT_TRUE(lay.bButtonsStacked);
    EXPECT_EQ(lay.arrModeButtons[0].w, 140);
    EXPECT_EQ(lay.arrModeButtons[1].y - lay.arrModeButtons[0].y, 32);
    EXPECT_EQ(lay.arrModeButtons[0].x, (300 - 140) / 2);

    // A short window squeezes the rows (gap 4, at least 20 high).
    lay = LayoutHome(1000, 400, 18, 30, false, 100, 40);
    const int T0 = 76 + 30 + 24 + 24 + 16;
    EXPECT_EQ(lay.arrRows[0].y, T0);
    EXPECT_EQ(lay.arrRows[0].h, std::max((400 - T0 - 16 - 36) / 10, 20));
    EXPECT_EQ(lay.arrRows[1].y - lay.arrRows[0].y, lay.arrRows[0].h + 4);
    EXPECT_EQ(lay.arrModeButtons[0].w, 0);
}

TEST(HistoryScreens, RecentSearchesFilterNeedsEveryWordInAnyCase)
{
    Store s;
    CSearchHistoryItem* pBoth = s.Add("PDF Logs");
    CSearchHistoryItem* pOne = s.Add("pdf manuals");
    CSearchHistoryItem* pFav = s.Add("kernel logs pdf");
    pFav->bFavorite = true;
    const auto arrTokens = FilterTokens("  pdf\tlogs ");
    ASSERT_EQ(arrTokens, (std::vector<std::string>{"pdf", "logs"}));
    EXPECT_TRUE(MatchesHistoryFilter(*pBoth, arrTokens));
    EXPECT_FALSE(MatchesHistoryFilter(*pOne, arrTokens));
    EXPECT_TRUE(MatchesHistoryFilter(*pFav, arrTokens));
    EXPECT_TRUE(MatchesHistoryFilter(*pFav, FilterTokens("FAVORITE kernel")));
    EXPECT_FALSE(MatchesHistoryFilter(*pBoth, FilterTokens("favorite")));
    EXPECT_TRUE(MatchesHistoryFilter(*pOne, {}));
}

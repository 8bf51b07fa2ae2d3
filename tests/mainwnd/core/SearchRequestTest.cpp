// The search request built from the filter panel's values, the status-line texts and the timers' tables,
// without any widget.
#include "mainwnd/CMainTimers.h"
#include "mainwnd/CSearchHistoryItem.h"
#include "mainwnd/CSearchRequestBuilder.h"
#include "mainwnd/ZuStatusText.h"

#include <gtest/gtest.h>

namespace {

// Local wall-clock time, as the expected texts are local too. struct tm counts years from 1900 and
// months from 0, so May 2024 is 124 and 4; tm_isdst at -1 lets mktime work out daylight saving for
// that day.
std::time_t LocalTime(int nYear, int nMon, int nDay, int nHour, int nMin)
{
    std::tm tm{};
    tm.tm_year = nYear - 1900;
    tm.tm_mon = nMon - 1;
    tm.tm_mday = nDay;
    tm.tm_hour = nHour;
    tm.tm_min = nMin;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Given to Build as its file check. Answering false for every path makes "/data/logs" a folder on
// any machine, whatever is on its disk.
bool NeverAFile(const std::string&)
{
    return false;
}

} // namespace

// Each case changes a default set of panel values, builds the request from it and checks the
// request and the texts for the panel.
TEST(SearchRequest, PanelValuesBecomeTheRequestAsTyped)
{
    struct Case
    {
        const char* pszName;
        std::function<void(CFilterValues&)> fnSet;
        std::function<void(const CSearchRequest&, const CSearchRequestBuilder::Result&)> fnCheck;
    };
    const Case arr[] = {
        {"a folder gets its slash", [](CFilterValues& v) { v.sPath = " /data/logs "; },
         [](const CSearchRequest& r, const CSearchRequestBuilder::Result& res) {
             // The blanks around the path are cut and the closing slash is added both in the
             // request and in the text handed back for the field.
             EXPECT_EQ(r.sPath, "/data/logs/");
             EXPECT_EQ(res.sPathField, "/data/logs/");
         }},
        // A folder name without a root is every folder of that name; the field keeps the text as typed.
        {"an unrooted folder name matches that folder anywhere", [](CFilterValues& v) { v.sPath = " git "; },
         [](const CSearchRequest& r, const CSearchRequestBuilder::Result& res) {
             EXPECT_EQ(r.sPath, "*/git/");
             // Here the request and the field part ways: only the blanks are cut from the field
             // text, and bUnrootedPath reports that the request was widened.
             EXPECT_EQ(res.sPathField, "git");
             EXPECT_TRUE(res.bUnrootedPath);
         }},
        {"an unrooted run of folders", [](CFilterValues& v) { v.sPath = "src/app"; },
         [](const CSearchRequest& r, const CSearchRequestBuilder::Result&) { EXPECT_EQ(r.sPath, "*/src/app/"); }},
        {"a wildcard path stays as typed", [](CFilterValues& v) { v.sPath = "/data/*.log"; },
         [](const CSearchRequest& r, const CSearchRequestBuilder::Result&) { EXPECT_EQ(r.sPath, "/data/*.log"); }},
        // Quotes and '?' go through once, unchanged: the SQL builders escape them.
        {"quotes and question marks are not rewritten",
         [](CFilterValues& v) {
             v.sFileName = "it's?.txt";
             v.sPath = "/home/o'brien";
         },
         [](const CSearchRequest& r, const CSearchRequestBuilder::Result&) {
             EXPECT_EQ(r.sFileName, "it's?.txt");
             EXPECT_EQ(r.sPath, "/home/o'brien/");
         }},
        {"a fractional size moves to bytes",
         [](CFilterValues& v) {
             v.sSizeText = "0.5";
             v.nSizeOp = 2;
             v.nSizeUnit = 3;
         },
         [](const CSearchRequest& r, const CSearchRequestBuilder::Result&) {
             // 0.5 GB is 0.5 * 1024 * 1024 * 1024 = 536870912 bytes. The fraction would be lost in
             // a whole number of GB, so the value goes down to unit 0, bytes.
             EXPECT_EQ(r.nSize, 536870912);
             EXPECT_EQ(r.nSizeUnit, 0);
             EXPECT_EQ(r.nSizeCompare, CSearchRequest::kCompareUnder);
         }},
        {"a whole size keeps its unit, separators dropped",
         [](CFilterValues& v) {
             v.sSizeText = "1,500";
             v.nSizeUnit = 1;
         },
         [](const CSearchRequest& r, const CSearchRequestBuilder::Result&) {
             // The comma is a thousands separator and not a decimal point, so "1,500" is a whole
             // number and stays in KB.
             EXPECT_EQ(r.nSize, 1500);
             EXPECT_EQ(r.nSizeUnit, CSearchRequest::kUnitKB);
             // nSizeOp was not set: "over" is the default comparison.
             EXPECT_EQ(r.nSizeCompare, CSearchRequest::kCompareOver);
         }},
        {"a fractional duration moves to milliseconds",
         [](CFilterValues& v) {
             v.sDurText = "1.25";
             v.nDurUnit = 1;
             v.nDurOp = 1;
         },
         [](const CSearchRequest& r, const CSearchRequestBuilder::Result&) {
             // 1.25 seconds * 1000 = 1250 in unit 0, milliseconds, by the same rule as for a
             // fractional size.
             EXPECT_EQ(r.nIdxDur, 1250);
             EXPECT_EQ(r.nIdxDurUnit, 0);
             EXPECT_EQ(r.nIdxDurCompare, CSearchRequest::kCompareIs);
         }},
        {"no size, no duration", [](CFilterValues&) {},
         [](const CSearchRequest& r, const CSearchRequestBuilder::Result&) {
             // -1 stands for "no filter" in both fields.
             EXPECT_EQ(r.nSize, -1);
             EXPECT_EQ(r.nIdxDur, -1);
             EXPECT_EQ(r.nMaxRows, 5000);
             EXPECT_TRUE(r.bUseV2); // SearchEngine 1
         }},
        {"Simple mode reads only the text and the favourite folder",
         [](CFilterValues& v) {
             v.nMode = 1;
             v.sFileName = "*.txt";
             v.sSizeText = "4";
             v.sFavFolder = "/fav/";
         },
         [](const CSearchRequest& r, const CSearchRequestBuilder::Result&) {
             // The file name and the size are dropped although they are filled in, so values left
             // over from the other mode cannot narrow a Simple search.
             EXPECT_EQ(r.sFileName, "");
             EXPECT_EQ(r.nSize, -1);
             // The path comes from the favourite folder in this mode, and the row limit falls from
             // 5000 to 150.
             EXPECT_EQ(r.sPath, "/fav/");
             EXPECT_EQ(r.nMaxRows, 150);
             EXPECT_TRUE(r.bSimpleLayout);
         }},
        {"a count and its comparison are the word-count filter",
         [](CFilterValues& v) {
             v.sCountText = " 3 ";
             v.nCountOp = 1;
         },
         [](const CSearchRequest& r, const CSearchRequestBuilder::Result& res) {
             EXPECT_EQ(r.nCountMin, 3);
             EXPECT_EQ(r.nCountMode, 1);
             EXPECT_TRUE(res.bCountGiven);
         }},
        // The comparison field keeps what it showed for the search before; without a count it filters
        // nothing ("exactly 1" would drop every file that holds a word twice).
        {"an empty count field is no count filter", [](CFilterValues& v) { v.nCountOp = 1; },
         [](const CSearchRequest& r, const CSearchRequestBuilder::Result& res) {
             // No count gives a minimum of 1 and comparison 0, although the field still says 1.
             // bCountGiven is how a caller tells this from a typed count.
             EXPECT_EQ(r.nCountMin, 1);
             EXPECT_EQ(r.nCountMode, 0);
             EXPECT_FALSE(res.bCountGiven);
         }},
        {"a count below 1 counts as 1",
         [](CFilterValues& v) {
             v.sCountText = "0";
             v.nCountOp = 2;
         },
         [](const CSearchRequest& r, const CSearchRequestBuilder::Result&) {
             EXPECT_EQ(r.nCountMin, 1);
             // Unlike an empty field, a typed 0 keeps the chosen comparison; only the number is
             // raised to 1.
             EXPECT_EQ(r.nCountMode, 2);
         }},
        {"Simple mode reads the count too",
         [](CFilterValues& v) {
             v.nMode = 1;
             v.sCountText = "2";
         },
         [](const CSearchRequest& r, const CSearchRequestBuilder::Result&) {
             EXPECT_EQ(r.nCountMin, 2);
             EXPECT_EQ(r.nCountMode, 0);
         }},
        {"custom range without a ticked box sets no date", [](CFilterValues& v) { v.nDateMode = 8; },
         [](const CSearchRequest& r, const CSearchRequestBuilder::Result&) {
             // Mode 8 takes its bounds from the ticked boxes. With neither ticked both stay 0,
             // which is no bound.
             EXPECT_EQ(r.nModAfter, 0);
             EXPECT_EQ(r.nModBefore, 0);
         }},
    };
    for (const Case& c : arr) {
        CFilterValues v;
        c.fnSet(v);
        CSearchRequest request;
        CSearchRequestBuilder::Result result;
        // The current time is passed in, so the result does not depend on the day the test runs.
        CSearchRequestBuilder::Build(v, CSearchSettings(), LocalTime(2024, 5, 1, 15, 30), request, result, NeverAFile);
        c.fnCheck(request, result);
        // HasFailure covers the whole test so far and stays true after one failure. Returning here
        // puts the name on the case that failed; going on would report every later case as well.
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << c.pszName;
            return;
        }
    }
    // The table runs with default settings, which choose engine 1, so engine 0 needs a build of
    // its own.
    CSearchSettings v1;
    v1.nSearchEngine = 0;
    CSearchRequest request;
    CSearchRequestBuilder::Result result;
    CSearchRequestBuilder::Build(CFilterValues(), v1, LocalTime(2024, 5, 1, 15, 30), request, result, NeverAFile);
    EXPECT_FALSE(request.bUseV2) << "SearchEngine 0 is the first-generation generator";
}

TEST(SearchRequest, PastHoursTellTheirOwnTimeAndDay)
{
    struct Case
    {
        // Mode 1 is the past hour, 2 the past four hours and 4 the past seven days. At 02:00 four
        // hours back is 10pm on 30 April, so both the date and am/pm differ from the current
        // time's.
        int nMode;
        int nHour, nMin;
        const char* pszText;
    };
    // The bound's own hour gives am/pm, and "Today" only when the bound lies on today.
    const Case arr[] = {
        {2, 15, 30, "5/1/2024 11:30am Today"}, {1, 13, 10, "5/1/2024 12:10pm Today"}, {2, 2, 0, "4/30/2024 10:00pm"},
        {1, 0, 30, "4/30/2024 11:30pm"},       {4, 15, 30, "4/24/2024 03:30pm"},
    };
    for (const Case& c : arr) {
        const std::time_t tNow = LocalTime(2024, 5, 1, c.nHour, c.nMin);
        CFilterValues v;
        v.nDateMode = c.nMode;
        CSearchRequest request;
        CSearchRequestBuilder::Result result;
        CSearchRequestBuilder::Build(v, CSearchSettings(), tNow, request, result, NeverAFile);
        // Searched for inside the summary, which may hold more than the date part.
        EXPECT_NE(result.sSummary.find(std::string("Modified After [") + c.pszText + "]"), std::string::npos)
            << result.sSummary;
        // The filter has to use the same bound that the text shows, turned into the request's tick
        // unit.
        EXPECT_EQ(request.nModAfter, CSearchRequestBuilder::ModTicks(CSearchRequestBuilder::PastBound(c.nMode, tNow)));
    }
}

TEST(SearchRequest, PickerTimesReadBackAndHistoryItemsNormalise)
{
    // A whole minute, because the picker text has no seconds and could not bring them back.
    const std::time_t t = LocalTime(2024, 5, 1, 14, 3);
    std::time_t tBack = 0;
    ASSERT_TRUE(zu::ParsePickerTime(zu::FormatPickerTime(t), tBack));
    EXPECT_EQ(tBack, t);
    ASSERT_TRUE(zu::ParsePickerTime("5/1/2024 14:03", tBack)); // a 24-hour text written before
    EXPECT_EQ(tBack, t);
    // Month 31 is refused and not carried over into a later year.
    EXPECT_FALSE(zu::ParsePickerTime("31/31/2024", tBack));

    CFilterValues v;
    v.sText = "";
    v.sCountText = "3";
    v.nDateMode = 8;
    v.sSizeText = "";
    v.nSizeUnit = 4;
    CSearchHistoryItem item;
    // Only values that had an effect are recorded. The count, the date mode and the size unit set
    // above each lack what they depend on, so the saved search gets the defaults in their place.
    v.FillHistoryItem(item);
    EXPECT_EQ(item.sCountText, ""); // no count without a text
    EXPECT_EQ(item.nDateMode, 0);   // Custom Range without a ticked box is no date
    EXPECT_EQ(item.nSizeUnit, 2);   // no size: the default unit
    CFilterValues simple;
    simple.nMode = 1;
    simple.sText = "x";
    simple.sPath = "/hidden/";
    CSearchHistoryItem simpleItem;
    simple.FillHistoryItem(simpleItem);
    // The path is dropped because Simple mode does not use that field; recording it would save a
    // criterion that never took part in the search.
    EXPECT_EQ(simpleItem.sPath, "");
    CSearchHistoryItem saved;
    saved.nEngine = 5;
    saved.nSizeUnit = -3;
    CFilterValues applied;
    applied.ApplyHistoryItem(saved);
    // A saved item can hold numbers the panel has no entry for: engine 5 becomes 1, and unit -3
    // with no size text becomes 2, the same unit as for "no size" above.
    EXPECT_EQ(applied.nEngine, 1);
    EXPECT_EQ(applied.nSizeUnit, 2);
}

TEST(StatusText, SearchCompletionDiagnostics)
{
    // The block is compared whole, as the padded labels and the CRLF after each line are part of
    // it.
    EXPECT_EQ(zu::SearchCompletionDiag("998 word partitions", true, 12, 3),
              "********* Search Completion *************************\r\n"
              "Engine Details     =998 word partitions\r\n"
              "Engine             =v2\r\n"
              "Duration Search    =12\r\n"
              "Duration DeepSearch=3\r\n");
    // Empty details still give a block, so only the engine line is looked at here.
    EXPECT_NE(zu::SearchCompletionDiag("", false, 0, 0).find("Engine             =v1\r\n"), std::string::npos);
}

TEST(StatusText, LinesOfARun)
{
    struct Case
    {
        CStatusInputs in;
        const char* pszLine;
    };
    // The arguments are positional and several are plain ints, so swapping two of them still
    // compiles; keep the order in step with the assignments below.
    auto make = [](int nResult, bool bRan, int nRows, int nMax, int nFound, int nIndexed, bool bSimple, double dSec) {
        CStatusInputs in;
        in.nResult = nResult;
        in.bQueryRan = bRan;
        in.nListRows = nRows;
        in.nMaxRows = nMax;
        in.nFound = nFound;
        in.nIndexed = nIndexed;
        in.bSimple = bSimple;
        in.dSeconds = dSec;
        return in;
    };
    // Simple mode shortens the file total and cuts it instead of rounding: 45678 is "45 thousand".
    // The other layout writes 45,678. With 5001 rows for a limit of 5000 the line shows 5,000 as
    // returned beside the number found. Result 4 reads as a failed search, and when no query ran
    // the word "Searched" is left out. The unit is "second" for 0.25 and "seconds" for 1.5.
    const Case arr[] = {
        {make(1, true, 1, 5000, 1, 1, false, 0.25), "1 File  (Searched 1 file in 0.250 second)"},
        {make(1, true, 25, 5000, 25, 1200000, true, 0.153), "25 Files  (Searched 1.2 million files in 0.153 second)"},
        {make(1, true, 3, 150, 3, 45678, true, 1.5), "3 Files  (Searched 45 thousand files in 1.500 seconds)"},
        {make(1, true, 5001, 5000, 5001, 45678, false, 2),
         "5,000 returned / 5,001 found Files  (Searched 45,678 files in 2.000 seconds)"},
        {make(4, true, 0, 5000, 0, 10, false, 0.01),
         "Search failed after 0 Files  (Searched 10 files in 0.010 second)"},
        {make(2, false, 0, 5000, 0, 10, false, 0), "0 Files  ( 10 files in 0.000 second)"},
    };
    for (const Case& c : arr) {
        EXPECT_EQ(zu::BuildStatusLine(c.in), c.pszLine);
    }
    EXPECT_EQ(zu::FilteredStatus(12, ".pdf"), "Filtered 12 .pdf Files");
    EXPECT_EQ(zu::FilteredStatus(3, ""), "Filtered 3 Files");
    // The path is named only when the flag says it is not indexed; otherwise the list is simply
    // without matches.
    EXPECT_EQ(zu::EmptyListMessage("/mnt/x/", false, 2), "Path is not indexed: /mnt/x/");
    EXPECT_EQ(zu::EmptyListMessage("Logs", true, 2), "No Matches Found");
    // The result sounds: none in Simple mode or when off; a click for rows, a clunk for none.
    EXPECT_EQ(zu::ResultSoundName(false, true, 3), "Click.wav");
    EXPECT_EQ(zu::ResultSoundName(false, true, 0), "Clunk.wav");
    EXPECT_EQ(zu::ResultSoundName(true, true, 3), "");
    EXPECT_EQ(zu::ResultSoundName(false, false, 3), "");
}

TEST(MainTimers, PeriodsDeadlinesAndPollState)
{
    using namespace zu::mainwnd;
    const struct
    {
        int nSpeed;
        // Speeds 0 to 4 have their own rows; 7 and -1 lie outside and get the values of speed 4.
        // In each row the idle time is 120 ms longer than the poll period.
        unsigned nPoll, nIdle, nAuto;
    } arr[] = {{0, 365, 485, 970}, {1, 325, 445, 667}, {2, 285, 405, 540}, {3, 255, 375, 437},
               {4, 225, 345, 379}, {7, 225, 345, 379}, {-1, 225, 345, 379}};
    for (const auto& c : arr) {
        const CTypingSpeed s = TypingSpeed(c.nSpeed);
        EXPECT_EQ(s.nPollMs, c.nPoll) << c.nSpeed;
        EXPECT_EQ(s.nIdleMs, c.nIdle) << c.nSpeed;
        EXPECT_EQ(s.nAutoSearchMs, c.nAuto) << c.nSpeed;
    }
    // A burst of events moves the deadline; the tick before it does nothing. 64-bit ticks past 2^32.
    CDeadline dl;
    // Cut to 32 bits this tick would be 100, so a deadline kept in a narrower type would fail the
    // checks below.
    const int64_t nBase = (int64_t{1} << 32) + 100;
    dl.Arm(nBase, kFolderChangeMs);
    dl.Arm(nBase + 1000, kFolderChangeMs);
    // The period now runs from the second event at +1000, so only 500 ms of it have passed.
    EXPECT_FALSE(dl.TakeIfDue(nBase + 1500));
    EXPECT_TRUE(dl.TakeIfDue(nBase + 2500));
    // Taking the deadline also clears it: it stays quiet however late the next tick comes, until
    // it is armed again.
    EXPECT_FALSE(dl.TakeIfDue(nBase + 9000)); // taken once
    CKeyPollState poll;
    poll.BeginTick();
    EXPECT_TRUE(poll.IsRunning());
    // The reset falls inside a running tick. EndTick(true) still has the last word and leaves the
    // poll timer's ID as the value, so polling goes on after the tick.
    poll.Reset();
    EXPECT_EQ(poll.Value(), CKeyPollState::kStopped);
    poll.EndTick(true);
    EXPECT_EQ(poll.Value(), kTimerKeyPoll);
}

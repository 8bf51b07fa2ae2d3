// Search within the listed results on a small fixture list: the content mode's buckets, report and row
// filters, the paths mode's non-matches, the compare mode's actions, and the bucket cutter's choices.
#include "support/TempHome.h"
#include "tools/CSearchWithin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// ZUFINDER_HOME has to be set before a test calls this: a std::string cannot be built from the
// null pointer getenv returns for a missing variable.
std::string Home()
{
    return std::getenv("ZUFINDER_HOME");
}

// Five listed files: two hold "error", one twice on one line; two are copies of each other.
std::vector<CSearchWithin::Row> Fixture()
{
    // The folders keep their closing slash because a row holds folder and name apart, and the full
    // path is the two joined as they stand.
    const std::string sA = Home() + "/logs/a/";
    const std::string sB = Home() + "/logs/b/";
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which a function returning
    // a vector cannot do.
    EXPECT_TRUE(zu::test::WriteFile(sA + "one.log", "start\nerror: disk full\nend\n"));
    EXPECT_TRUE(zu::test::WriteFile(sA + "two.log", "ERROR: disk full error again\nok\n"));
    EXPECT_TRUE(zu::test::WriteFile(sB + "three.log", "all fine\n"));
    EXPECT_TRUE(zu::test::WriteFile(sB + "copy1.txt", "same bytes\n"));
    EXPECT_TRUE(zu::test::WriteFile(sB + "copy2.txt", "same bytes\n"));
    // The order matters: the tests expect arrRemove to hold positions in this list, with one.log
    // 0, two.log 1, three.log 2, copy1.txt 3 and copy2.txt 4.
    return {{sA, "one.log"}, {sA, "two.log"}, {sB, "three.log"}, {sB, "copy1.txt"}, {sB, "copy2.txt"}};
}

// Runs the bucket cutter alone, without files or a report, and flattens the bucket map to
// "bucket=count;" pieces in the map's own order, so that one string comparison checks both texts
// and counts.
std::string Cut(int nBuck, const std::string& sInput, const std::string& sSearch, int nPos = 4)
{
    CTtRequest req;
    req.m_eMode = ttmContent;
    req.m_nFileBuck = nBuck;
    req.m_nFileBuckLinePos = nPos;
    req.m_sInput = sInput;
    req.m_sSearch = sSearch;
    CTtResponse resp;
    CTextTool::BucketizeText(req, resp);
    std::string s;
    for (const auto& [b, n] : resp.m_mapBuckets) {
        s += b + "=" + std::to_string(n) + ";";
    }
    return s;
}

} // namespace

TEST(SearchWithinTest, BucketChoicesCutAroundTheText)
{
    const std::string sText = "alpha Beta_1 gamma\nbeta two\nnothing";
    // The search for "beta" also finds "Beta". Choices 0, 1, 2, 4, 5 and 6 need a hit, so the line
    // "nothing" gives them no bucket; 3, 7 and 8 cut every line. With position 4, choice 6 takes
    // the 4 characters before the hit plus the hit, "pha Beta", and choice 7 the first 4 of the
    // line, "alph". Choice 4 takes what precedes the hit, which for "beta two" is nothing and is
    // counted as "(Empty)".
    const struct
    {
        int nBuck;
        const char* pszWant;
    } arrCases[] = {
        {0, "alpha Beta_1 gamma=1;beta two=1;"},
        {1, "Beta_1 gamma=1;beta two=1;"},
        {2, "Beta=1;beta=1;"},                 // 4 characters from the text
        {3, " two=1;a Beta_1 gamma=1;ing=1;"}, // every line from character 4 on
        {4, "(Empty)=1;alpha =1;"},
        {5, "Beta_1=1;beta=1;"},
        {6, "beta=1;pha Beta=1;"},
        {7, "alph=1;beta=1;noth=1;"},
        {8, "alpha Beta_1 gamma=1;beta two=1;nothing=1;"},
    };
    for (const auto& c : arrCases) {
        EXPECT_EQ(Cut(c.nBuck, sText, "beta"), c.pszWant) << c.nBuck;
    }
    EXPECT_EQ(Cut(0, sText, "absent"), "");
}

TEST(SearchWithinTest, ContentModeReportsBucketsAndFiltersRows)
{
    const auto arrRows = Fixture();
    CTtRequest req;
    req.m_sFileSearch = "error";
    req.m_bShowNonMatch = true;
    req.m_bSortByFrequency = true;
    // Lower case applies to the bucket text as well: the line "ERROR: disk full error again" is
    // looked up below in small letters.
    req.m_bBuckLowerCase = true;
    CTtResponse resp;
    const CSearchWithin::Outcome out = CSearchWithin::Content(req, resp, arrRows, nullptr, {});
    EXPECT_EQ(out.nCount, 2);
    EXPECT_TRUE(out.arrRemove.empty());
    EXPECT_EQ(resp.m_mapBuckets.at("error: disk full"), 1);
    EXPECT_EQ(resp.m_mapBuckets.at("error: disk full error again"), 1); // one line, counted once
    // Counted per file, not per line: three.log and the two copies. The lines "start" and "end" of
    // one.log add nothing, because that file has a match.
    EXPECT_EQ(resp.m_mapBuckets.at(CSearchWithin::kNoMatch), 3);
    const std::string sReport = CSearchWithin::Report(req, resp, false, out.nCount, out.arrNonMatch);
    // rfind from position 0 can only match at the very start, so this is a "begins with" check.
    // Three buckets are the two error lines and the no-match one, which comes first because its 3
    // is the highest frequency.
    EXPECT_EQ(sReport.rfind("Findwell\n\nBucketize lower case: True (May decrease buckets)\n"
                            "Search file content for: \"error\"\nInclude 1 newline(s)\n"
                            "Count: Included Files=2\nCount: Output Buckets=3\n\n<" +
                                std::string(38, '-') + "Line" + std::string(38, '-') + ">\n" + std::string(14, ' ') +
                                "No Match (Search Text Not Found)\n",
                            0),
              0u)
        << sReport;
    // The report numbers the non-matches by path and not by row: copy1.txt is row 3 but comes
    // first, three.log is row 2 but comes last.
    EXPECT_NE(sReport.find("Non-match File #1: " + Home() + "/logs/b/copy1.txt\n"), std::string::npos) << sReport;
    EXPECT_NE(sReport.find("Non-match File #3: " + Home() + "/logs/b/three.log\n"), std::string::npos);

    // Remove matching rows, then the non-matching ones: highest row first.
    req.m_nFileAction = 1;
    CTtResponse r1;
    // Highest first lets a caller erase the rows one by one: taking out row 1 leaves row 0 where
    // it was, while the other order would shift the rows still to go.
    EXPECT_EQ(CSearchWithin::Content(req, r1, arrRows, nullptr, {}).arrRemove, (std::vector<int>{1, 0}));
    req.m_nFileAction = 2;
    CTtResponse r2;
    EXPECT_EQ(CSearchWithin::Content(req, r2, arrRows, nullptr, {}).arrRemove, (std::vector<int>{4, 3, 2}));

    // A list where nothing matches: one bucket, no included file.
    req.m_nFileAction = 0;
    req.m_sFileSearch = "absent";
    req.m_bShowNonMatch = false;
    req.m_bBuckLowerCase = false;
    CTtResponse r3;
    const auto none = CSearchWithin::Content(req, r3, arrRows, nullptr, {});
    const std::string sNone = CSearchWithin::Report(req, r3, false, none.nCount, none.arrNonMatch);
    EXPECT_NE(sNone.find("Count: Included Files=0\nCount: Output Buckets=1\n"), std::string::npos);
    // The prefix frequency: the count in 12 columns, then the bucket after 14 blanks.
    req.m_bPrefixFrequency = true;
    req.m_bAppendFrequency = true;
    // Report reads its layout choices from the request at the time of the call, so the buckets
    // already in r3 can be written again in another form without a new search. The 5 is one for
    // each listed file.
    const std::string sPrefixed = CSearchWithin::Report(req, r3, false, 0, {});
    EXPECT_NE(sPrefixed.find("<Frequency>   <" + std::string(38, '-') + "Line (Frequency)"), std::string::npos);
    EXPECT_NE(
        sPrefixed.find("5" + std::string(11, ' ') + std::string(14, ' ') + "No Match (Search Text Not Found) (5)\n"),
        std::string::npos)
        << sPrefixed;
    // No buckets at all means no text, not even the heading. A search without a hit differs: it
    // still has its no-match bucket.
    EXPECT_EQ(CSearchWithin::Report(req, CTtResponse{}, false, 0, {}), "");

    // Cancelled before the first row: nothing is read, nothing removed.
    std::stop_source stop;
    stop.request_stop();
    req.m_nFileAction = 1;
    CTtResponse r4;
    const auto canceled = CSearchWithin::Content(req, r4, arrRows, nullptr, stop.get_token());
    EXPECT_TRUE(canceled.status.IsCancelled());
    EXPECT_TRUE(canceled.arrRemove.empty());
    // Had the rows been searched, "absent" would have left a no-match bucket here, as in r3.
    EXPECT_TRUE(r4.m_mapBuckets.empty());
}

TEST(SearchWithinTest, ContentBucketsOfSeveralLinesAreWrittenIndented)
{
    const auto arrRows = Fixture();
    CTtRequest req;
    req.m_sFileSearch = "start";
    req.m_nBuckLines = 2;
    CTtResponse resp;
    const auto out = CSearchWithin::Content(req, resp, arrRows, nullptr, {});
    // A bucket of two lines is the line with the hit and the one after it, kept as one key with
    // the newline inside; "end" is left out.
    EXPECT_EQ(resp.m_mapBuckets.count("start\nerror: disk full"), 1u);
    const std::string sReport = CSearchWithin::Report(req, resp, false, out.nCount, {});
    EXPECT_NE(sReport.find("Include 2 newline(s)\n"), std::string::npos);
    // The first line of the bucket starts at the left edge and only the line that continues it is
    // indented.
    EXPECT_NE(sReport.find("\nstart\n" + std::string(14, ' ') + "error: disk full\n"), std::string::npos) << sReport;
}

TEST(SearchWithinTest, PathsModeListsEachNonMatchingFolderOnce)
{
    const auto arrRows = Fixture();
    CTtRequest req;
    req.m_eMode = ttmPaths;
    req.m_sPathSearch = "/a/";
    req.m_bShowNonMatch = true;
    CTtResponse resp;
    auto out = CSearchWithin::Paths(req, resp, arrRows);
    EXPECT_EQ(out.nCount, 2);
    // Three rows lie in logs/b, yet the folder appears once, whereas the bucket below counts rows
    // and gives 2 for logs/a.
    EXPECT_EQ(out.arrNonMatch, (std::vector<std::string>{Home() + "/logs/b/"}));
    EXPECT_EQ(resp.m_mapBuckets.at(Home() + "/logs/a/"), 2);
    // The third argument switches the report to the path wording: "Search path for" and "Non-match
    // Path" instead of the file ones.
    const std::string sReport = CSearchWithin::Report(req, resp, true, out.nCount, out.arrNonMatch);
    EXPECT_NE(sReport.find("Search path for: \"/a/\"\nInclude occurrences(s) of [/a/]\n"), std::string::npos);
    EXPECT_NE(sReport.find("Non-match Path #1: " + Home() + "/logs/b/\n"), std::string::npos);
    // Choices that cut without the search text leave an empty line in its place.
    req.m_nPathBuck = 8;
    CTtResponse r8;
    CSearchWithin::Paths(req, r8, arrRows);
    // Report prints the count it is handed; the 5 is passed in here and not taken from the run
    // above.
    EXPECT_NE(CSearchWithin::Report(req, r8, true, 5, {}).find("Findwell\n\n\nCount: Included Files=5"),
              std::string::npos);
    // Remove non-matching rows; a row without a folder is skipped.
    req.m_nPathBuck = 0;
    req.m_nPathAction = 2;
    std::vector<CSearchWithin::Row> arrWithEmpty = arrRows;
    arrWithEmpty.push_back({"", "nofolder"});
    CTtResponse r2;
    // The added row would be number 5. Its empty folder does not contain "/a/" either, so only the
    // skipping keeps it out of the list.
    EXPECT_EQ(CSearchWithin::Paths(req, r2, arrWithEmpty).arrRemove, (std::vector<int>{4, 3, 2}));
}

TEST(SearchWithinTest, CompareModeGroupsCopiesAndFiltersByAction)
{
    const auto arrRows = Fixture();
    CTtRequest req;
    req.m_eMode = ttmCompare;
    auto out = CSearchWithin::Compare(req, arrRows, nullptr, {});
    EXPECT_EQ(out.nCount, 5);
    EXPECT_TRUE(out.arrRemove.empty());
    const std::string sCopies = "    " + Home() + "/logs/b/copy1.txt\n    " + Home() + "/logs/b/copy2.txt\n";
    EXPECT_NE(out.sReport.find("Findwell\n\nDiff File Content:"), std::string::npos);
    // The group's number is left out of the search text, so its place among the four groups stays
    // open. Four groups are the pair of copies plus three files that stand alone.
    EXPECT_NE(out.sReport.find(": (2 Files)\n" + sCopies), std::string::npos) << out.sReport;
    EXPECT_NE(out.sReport.find("Total Files: 5\nTotal Groups: 4\n"), std::string::npos) << out.sReport;
    // Unique files not listed.
    req.m_nDupAction = 1;
    out = CSearchWithin::Compare(req, arrRows, nullptr, {});
    EXPECT_NE(out.sReport.find("Group 1: (2 Files)\n" + sCopies), std::string::npos) << out.sReport;
    EXPECT_EQ(out.sReport.find("one.log"), std::string::npos);
    // Keep only the rows with a copy; remove every copy but the first.
    req.m_nDupAction = 3;
    out = CSearchWithin::Compare(req, arrRows, nullptr, {});
    EXPECT_TRUE(out.status.Ok()) << out.status.sMessage;
    // Rows 0 to 2 have no copy. An action that removes rows gives back their numbers and no
    // report.
    EXPECT_EQ(out.arrRemove, (std::vector<int>{2, 1, 0}));
    EXPECT_TRUE(out.sReport.empty());
    req.m_nDupAction = 4;
    // Row 3 stays as the first of its group and only row 4 goes; the files without a copy are kept
    // too.
    EXPECT_EQ(CSearchWithin::Compare(req, arrRows, nullptr, {}).arrRemove, (std::vector<int>{4}));
    // Cancelled: nothing but the flag.
    std::stop_source stop;
    stop.request_stop();
    // Action 0 wrote a full report at the start of this test, so the empty one below comes from
    // the cancelling and not from the action.
    req.m_nDupAction = 0;
    out = CSearchWithin::Compare(req, arrRows, nullptr, stop.get_token());
    EXPECT_TRUE(out.status.IsCancelled());
    EXPECT_TRUE(out.arrRemove.empty());
    EXPECT_TRUE(out.sReport.empty());
}

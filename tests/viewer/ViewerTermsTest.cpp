// The viewer's term lists, tab paths, ruler clicks and loads, without a window.
#include "base/index/CTextCache.h"
#include "viewer/CViewerLoad.h"
#include "viewer/CViewerTab.h"
#include "viewer/CViewerTermList.h"

#include "support/HostileFiles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unordered_map>

namespace {

TEST(ViewerTerms, SearchTermsTakeVariantsAndCutOffs)
{
    struct Case
    {
        CStringArray arrIn;
        int nDiag;
        CStringArray arrTerms;
        CStringArray arrTabTerms;
    };
    const Case cases[] = {
        {{"alpha", "beta^2"}, 0, {"alpha", "beta"}, {}},
        // A doubled apostrophe (as the query text quotes it) is one; the two variants come first.
        {{"don''t"}, 0, {"don`t", "don\xE2\x80\x99t", "don't"}, {}},
        {{"a", "", "c"}, 1, {"a", "c"}, {"C0", "C2", "Duration"}},
        {{}, 1, {}, {}},
    };
    for (const auto& c : cases) {
        CViewerTermList t;
        t.bookmarks = {"old"};
        t.SetSearchTerms(c.arrIn, c.nDiag);
        EXPECT_EQ(t.searchTerms, c.arrTerms);
        EXPECT_EQ(t.textTabTerms, c.arrTabTerms);
        EXPECT_TRUE(t.bookmarks.empty());
    }
}

// With a run's alias map the diagnostics tab marks the names the statement joined, in the order of their
// numbers, an alias and its table under one number (and so one colour); without diagnostics none.
TEST(ViewerTerms, TheDiagnosticsTabMarksTheRunsAliasMap)
{
    struct Case
    {
        const char* pszName;
        CStringArray arrIn;
        CMapStrToInt mapAlias;
        int nDiag;
        CStringArray arrTabTerms;
    };
    const Case cases[] = {
        {"two terms, an omitted one between",
         {"alpha", "gamma"},
         {{"C0", 0}, {"fwc12", 0}, {"C2", 2}, {"fwc40", 2}, {"C1", 1}, {"fwc7", 1}},
         1,
         {"C0", "fwc12", "C1", "fwc7", "C2", "fwc40", "Duration"}},
        {"a wildcard's plan", {"al*"}, {{"C0", 0}, {"zPlan_5", 0}}, 2, {"C0", "zPlan_5", "Duration"}},
        {"no statement ran", {"alpha"}, {}, 1, {"Duration"}},
        {"no diagnostics", {"alpha"}, {{"C0", 0}, {"fwc12", 0}}, 0, {}},
    };
    for (const auto& c : cases) {
        CViewerTermList t;
        t.SetSearchTerms(c.arrIn, c.mapAlias, c.nDiag);
        EXPECT_EQ(t.searchTerms, c.arrIn) << c.pszName;
        EXPECT_EQ(t.textTabTerms, c.arrTabTerms) << c.pszName;
        for (const auto& [sName, nId] : c.nDiag > 0 ? c.mapAlias : CMapStrToInt()) {
            EXPECT_EQ(t.textTabIds.at(sName), nId) << c.pszName << " " << sName;
            EXPECT_EQ(t.textTabIds.at(CTermMarkup::TermKey(sName, false)), nId) << c.pszName << " " << sName;
        }
    }
    // The markup gives the names of one number one colour.
    CViewerTermList t;
    t.SetSearchTerms({"alpha", "beta"}, {{"C0", 0}, {"fwc12", 0}, {"C1", 1}, {"fwc3", 1}}, 1);
    CTermMarkup markup;
    markup.termIds = t.textTabIds;
    for (const std::string& sName : t.textTabTerms) {
        markup.termModes[sName] = zu::viewer::kModeSubstring;
    }
    markup.SetTextUtf8("SELECT C0.FileID FROM fwc12 C0 JOIN fwc3 C1 -- Duration");
    markup.FindOccurrences(false);
    EXPECT_EQ(markup.GetTermColor("c0"), markup.GetTermColor("fwc12"));
    EXPECT_EQ(markup.GetTermColor("c1"), markup.GetTermColor("fwc3"));
    EXPECT_NE(markup.GetTermColor("c0"), markup.GetTermColor("c1"));
    EXPECT_EQ(markup.matchCounts.at("fwc12"), 1);
    EXPECT_EQ(markup.matchCounts.at("c0"), 2);
}

TEST(ViewerTerms, TermModesOverTheFilesWords)
{
    const std::unordered_map<std::string, int> words = {{"report", 1}, {"reports", 1}, {"rapport", 1}, {"zebra", 1}};
    struct Case
    {
        const char* pszName;
        CStringArray arrTerms;
        bool bWholeWord;
        CMapStrToInt mapExpect;
    };
    const Case cases[] = {
        {"plain terms", {"alpha", "beta"}, false, {{"alpha", -2}, {"beta", -2}}},
        {"plain terms, whole word", {"alpha"}, true, {{"alpha", -3}}},
        // A trailing star marks the words that begin with its stem, with whole words on or off.
        {"prefix", {"rep*"}, true, {{"rep", zu::viewer::kModeWordPrefix}}},
        {"prefix, substrings", {"rep*"}, false, {{"rep", zu::viewer::kModeWordPrefix}}},
        // With a '?' term present, a plain term counts only when the file holds it; the words a wildcard
        // matched are marked as whole words.
        {"question mark expands", {"missing", "r?port"}, false, {{"report", -3}}},
        {"inner star expands", {"r*t"}, false, {{"report", -3}, {"rapport", -3}}},
        {"plain term among the words", {"zebra", "r?port"}, true, {{"zebra", -3}, {"report", -3}}},
    };
    for (const auto& c : cases) {
        CMapStrToInt m;
        CViewerTermList::BuildTermModes(c.arrTerms, &words, c.bWholeWord, m);
        EXPECT_EQ(m, c.mapExpect) << c.pszName;
    }
    // The search's terms mark whole words, typed ones follow the option; without the file's words a
    // plain term is kept beside a wildcard one.
    CMapStrToInt m;
    const CStringArray arrSearch = {"der"};
    CViewerTermList::BuildTermModes<decltype(words)>({"der", "und", "spin*"}, nullptr, false, m, &arrSearch);
    EXPECT_EQ(m, (CMapStrToInt{{"der", -3}, {"und", -2}, {"spin", zu::viewer::kModeWordPrefix}}));
    EXPECT_FALSE(CViewerTermList::NeedsWordMap({"rep*", "plain"}));
    EXPECT_TRUE(CViewerTermList::NeedsWordMap({"r?p"}));
    EXPECT_TRUE(CViewerTermList::NeedsWordMap({"*rep"}));
}

// A button's term stands for the keys it marks: itself, a prefix's stem, a wildcard's expanded words.
TEST(ViewerTerms, AButtonsTermStandsForTheWordsItMarks)
{
    const CMapStrToInt modes = {{"report", -3}, {"rapport", -3}, {"rep", zu::viewer::kModeWordPrefix}, {"zebra", -3}};
    EXPECT_EQ(CViewerTermList::MarkKeys("Zebra", modes, false), (std::vector<std::string>{"zebra"}));
    EXPECT_EQ(CViewerTermList::MarkKeys("rep*", modes, false), (std::vector<std::string>{"rep"}));
    EXPECT_EQ(CViewerTermList::MarkKeys("r*t", modes, false), (std::vector<std::string>{"rapport", "report"}));
    EXPECT_TRUE(CViewerTermList::MarkKeys("x?z", modes, false).empty());
}

TEST(ViewerTerms, ButtonLabelsAndRulerLines)
{
    EXPECT_EQ(CViewerTermList::TermButtonLabel("alpha", 3), "alpha (3)");
    const std::string s50(50, 'x');
    EXPECT_EQ(CViewerTermList::TermButtonLabel(s50, 0), std::string(40, 'x') + "... (0)");
    // Cut by characters: 45 two-byte letters keep 40 of them whole.
    std::string sWide;
    for (int i = 0; i < 45; ++i) {
        sWide += "\xC3\xA9";
    }
    EXPECT_EQ(CViewerTermList::TermButtonLabel(sWide, 1).size(), 80u + 3 + 4);

    struct Ruler
    {
        int nLines, nY, nTop, nHeight, nExpect;
    };
    const Ruler rulers[] = {
        {100, 10, 10, 200, 0},
        {100, 110, 10, 200, 50},
        {100, 210, 10, 200, 99}, // the very bottom row: the last
                                 // line, not one past it
        {100, 211, 10, 200, -1},
        {100, 9, 10, 200, -1},
        {0, 50, 10, 200, -1},
        {1, 210, 10, 200, 0},
    };
    for (const auto& r : rulers) {
        EXPECT_EQ(CViewerTermList::RulerLineFromY(r.nLines, r.nY, r.nTop, r.nHeight), r.nExpect) << r.nY;
    }
}

TEST(ViewerTabs, PathsOfTabs)
{
    struct Case
    {
        std::string sIn, sOut;
    };
    const Case cases[] = {
        {"/a/b/../c", "/a/c"},  {"/a/b/c/../../d/", "/a/d/"},
        {"/../x/", "/../x/"}, // nothing before it: stays, and the call returns
        {"a/../b", "a/../b"}, // no separator before the folder: stays
        {"/plain/", "/plain/"},
    };
    for (const auto& c : cases) {
        std::string s = c.sIn;
        zu::viewer::CollapseParentRefs(s);
        EXPECT_EQ(s, c.sOut) << c.sIn;
    }
    CViewerTab tab;
    tab.folder = "/docs/";
    tab.name = "report.txt->Line Frequency";
    tab.isTextTab = true;
    EXPECT_EQ(zu::viewer::CurrentFilePath(tab), "/docs/report.txt");
    tab.isTextTab = false;
    tab.name = "12 > notes.txt";
    tab.lineHint = 3;
    EXPECT_EQ(zu::viewer::CurrentFilePath(tab), "/docs/notes.txt");
}

// The sizes in the load notes: bytes below 1 KB, then the program's one size text with one decimal.
TEST(ViewerLoad, SizesInTheNotes)
{
    const std::pair<int64_t, const char*> arrCases[] = {
        {0, "0 bytes"},          {1023, "1023 bytes"},           {1024, "1.0 KB"},
        {1536, "1.5 KB"},        {1024 * 1024 - 1, "1024.0 KB"}, // rounded, still under 1 MB
        {1024 * 1024, "1.0 MB"}, {5LL << 30, "5.0 GB"},          {3LL << 40, "3.0 TB"},
    };
    for (const auto& [nBytes, pszText] : arrCases) {
        EXPECT_EQ(zu::viewer::FormatBytes(nBytes), pszText) << nBytes;
    }
}

TEST(ViewerLoad, FirstLoadIsCappedAndEntireLoadIsWhole)
{
    const std::string sPath = std::string(std::getenv("ZUFINDER_HOME")) + "/big.txt";
    std::string sText;
    for (int i = 0; i < 5000; ++i) {
        sText += "line " + std::to_string(i) + " of the file\n";
    }
    std::ofstream(sPath, std::ios::binary) << sText;

    const auto first = zu::viewer::LoadViewerText(100, sPath, 1000, false);
    EXPECT_TRUE(first.status.Ok()) << first.status.sMessage;
    EXPECT_EQ(first.nLoadState, 1);
    EXPECT_LE(first.sText.size(), 1000u);
    EXPECT_EQ(sText.compare(0, first.sText.size(), first.sText), 0);
    EXPECT_NE(first.sNote.find("load the entire file"), std::string::npos);

    const auto all = zu::viewer::LoadViewerText(100, sPath, 1000, true);
    EXPECT_EQ(all.nLoadState, 2);
    // The whole text (the extractor drops the final line end).
    EXPECT_TRUE(all.sText == sText.substr(0, sText.size() - 1)) << all.sText.size() << " of " << sText.size();
    EXPECT_TRUE(all.sNote.empty());

    const auto missing = zu::viewer::LoadViewerText(100, sPath + ".none", 1000, false);
    EXPECT_EQ(missing.status.nCode, zu::Status::kIoError);
    EXPECT_FALSE(missing.status.sMessage.empty());
}

TEST(ViewerLoad, AKeptTextIsShownWhileItsFileIsUnchanged)
{
    const std::string sHome = std::string(std::getenv("ZUFINDER_HOME")) + "/";
    CTextCache cache(CTextCache::FileFor(sHome));
    std::string sKept;
    for (int i = 0; i < 300; ++i) {
        sKept += "kept line " + std::to_string(i) + "\n";
    }
    sKept.pop_back();
    // The files are not documents at all: only the cache can give them this text.
    const std::string sDoc = sHome + "manual.pdf";
    const std::string sPage = sHome + "page.html";
    std::ofstream(sDoc, std::ios::binary) << std::string(5000, 'x');
    std::ofstream(sPage, std::ios::binary) << std::string(5000, 'y');
    CTextCache::CKey docKey;
    CTextCache::CKey pageKey;
    ASSERT_TRUE(CTextCache::CKey::Of(sDoc, 1000, docKey));
    ASSERT_TRUE(CTextCache::CKey::Of(sPage, 101, pageKey));
    ASSERT_TRUE(cache.Store(1, docKey, sKept, 0));
    ASSERT_TRUE(cache.Store(2, pageKey, sKept, 4));

    struct Case
    {
        const char* pszWhat;
        std::string sPath;
        int nLoader;
        int64_t nFirst;
        bool bEntire;
        bool bFromCache;
        int nLoadState;
        std::size_t nChars; // of the text shown, when from the cache
    };
    const Case arrCases[] = {
        {"a document, whole", sDoc, 1000, 100000, false, true, 2, sKept.size()},
        // Cut as the extractor cuts a document's text: at the cap, trailing white space dropped.
        {"a document, first part", sDoc, 1000, 1000, false, true, 1, sKept.substr(0, 1000).find_last_not_of('\n') + 1},
        {"a document, entire", sDoc, 1000, 1000, true, true, 2, sKept.size()},
        // A text loader reads a prefix of the file: the whole text stands for it only when the file fits.
        {"a page read whole", sPage, 101, 100000, false, true, 2, sKept.size()},
        {"a page read in part", sPage, 101, 1000, false, false, 1, 0},
        {"a page, entire", sPage, 101, 1000, true, true, 2, sKept.size()},
        {"another loader", sDoc, 800, 100000, false, false, 0, 0},
    };
    for (const Case& c : arrCases) {
        const auto r = zu::viewer::LoadViewerText(c.nLoader, c.sPath, c.nFirst, c.bEntire, &cache);
        EXPECT_EQ(r.bFromCache, c.bFromCache) << c.pszWhat;
        if (c.bFromCache) {
            EXPECT_TRUE(r.status.Ok()) << c.pszWhat;
            EXPECT_EQ(r.nLoadState, c.nLoadState) << c.pszWhat;
            EXPECT_EQ(r.sText, sKept.substr(0, c.nChars)) << c.pszWhat;
            EXPECT_EQ(r.nEncoding, c.sPath == sPage ? 4 : 0) << c.pszWhat;
            EXPECT_EQ(r.sNote.empty(), c.nLoadState == 2) << c.pszWhat;
        }
    }
    // Changed since it was kept: extracted again (this "PDF" has no text).
    std::ofstream(sDoc, std::ios::binary | std::ios::app) << "more";
    const auto changed = zu::viewer::LoadViewerText(1000, sDoc, 100000, false, &cache);
    EXPECT_FALSE(changed.bFromCache);
    EXPECT_EQ(changed.sText.find("kept line"), std::string::npos);
}

// A PDF whose second page inflates to hundreds of MB is read in the indexer's limited child process: past
// the time limit the load ends with the first page's text and a note that says the reader gave up; a load
// that its caller cancels ends at once.
TEST(ViewerLoad, AReaderThatGivesUpKeepsWhatItReadAndACancelledLoadEndsAtOnce)
{
    const std::string sPath = std::string(std::getenv("ZUFINDER_HOME")) + "/bomb.pdf";
    std::ofstream(sPath, std::ios::binary) << zu::test::PdfWithInflatingPage("walrus", 600LL * 1024 * 1024);
    CViewerLoadLimits limits;
    EXPECT_EQ(limits.nTimeLimitMs, 60000); // the indexer's
    limits.nTimeLimitMs = 1500;
    for (const bool bEntire : {false, true}) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto r = zu::viewer::LoadViewerText(1000, sPath, 0, bEntire, nullptr, limits);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
        EXPECT_TRUE(r.status.Ok()) << r.status.sMessage;
        EXPECT_NE(r.sText.find("walrus"), std::string::npos);
        EXPECT_EQ(r.nLoadState, 2); // asking for the entire file would give up the same way
        EXPECT_NE(r.sNote.find("gave up (it passed the time limit of 1 s)"), std::string::npos) << r.sNote;
    }

    limits.nTimeLimitMs = 60000;
    std::atomic<bool> bCancel{false};
    limits.pCancel = &bCancel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        bCancel = true;
    });
    const auto t0 = std::chrono::steady_clock::now();
    zu::viewer::LoadViewerText(1000, sPath, 0, false, nullptr, limits);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    canceller.join();
}

} // namespace

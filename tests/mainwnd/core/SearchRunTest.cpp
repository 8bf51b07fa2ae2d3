// The main window's search run without a window: a request in, an outcome out, over an index of the obvious
// corpus (file k holds word i, i + 1 times, when bit i of k is set). What the request says reaches the
// engine on every run (generator, word-count filter, nothing kept from the run before), what the run found
// is in the outcome (rows, extension counts, timing, the missing word and its suggestions, the terms and
// phrases for the viewer, the joined tables), the extension filter over the outcome's rows, and a run that
// cannot start or fails says so.
#include "mainwnd/CSearchRun.h"

#include "query/CQuery.h"
#include "query/CQueryEngine.h"
#include "support/CorpusIndexTest.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace zu::test {
namespace {

class SearchRunTest : public CorpusIndexTest
{
protected:
    SearchRunTest() : CorpusIndexTest(12, 3) {}

    void SetUp() override
    {
        CorpusIndexTest::SetUp();
        m_engine.Init(&m_db, &m_log);
    }

    static CSearchRequest Request(const std::string& sText)
    {
        CSearchRequest request;
        request.sText = sText;
        request.nIndexedFiles = 12;
        request.sDiagHead = "head:";
        return request;
    }

    // The corpus numbers of the listed files.
    std::set<int> Listed(const CSearchOutcome& outcome) const
    {
        std::set<int> set;
        for (int i = 0; i < outcome.rows.GetItemCount(); ++i) {
            set.insert(std::atoi(outcome.rows.Row(i).sName.c_str() + 1)); // "f<k>.txt"
        }
        return set;
    }

    CQueryEngine m_engine;
    CQuery m_query;
};

TEST_F(SearchRunTest, ARunListsItsFilesAndCarriesWhatItFound)
{
    CResultRows callersRows; // the request's own pointers are not the run's
    CSearchRequest request = Request("bravo");
    request.pRows = &callersRows;
    const CSearchOutcome outcome = CSearchRun::Run(m_engine, m_query, request);
    EXPECT_EQ(outcome.eResult, ESearchResult::Ran) << outcome.sDiag;
    EXPECT_TRUE(outcome.bQueryRan);
    EXPECT_FALSE(outcome.bNothing);
    EXPECT_EQ(Listed(outcome), m_corpus.FilesWithBit(1));
    EXPECT_EQ(callersRows.GetItemCount(), 0);
    ASSERT_EQ(outcome.mapExtRows.size(), 1u);
    EXPECT_EQ(outcome.mapExtRows.begin()->second, outcome.rows.GetItemCount());
    EXPECT_EQ(outcome.timing.nRowsListed, outcome.rows.GetItemCount());
    EXPECT_EQ(outcome.timing.nIndexedFiles, 12);
    EXPECT_GT(outcome.timing.dSeconds, 0.0);
    EXPECT_EQ(outcome.sDiag.rfind("head:", 0), 0u) << outcome.sDiag;
    EXPECT_EQ(outcome.mapAlias.count("C0"), 1u);
    EXPECT_TRUE(outcome.sUnknownWord.empty());
}

TEST_F(SearchRunTest, TheRequestsGeneratorAndCountFilterReachTheEngineOnEveryRun)
{
    // "bravo" is used twice, "charlie" three times, in every file that holds it.
    struct Case
    {
        const char* pszText;
        int nCountMode; // 0 at least, 1 exactly, 2 at most
        int nCountMin;
        int nBit; // the files of this bit are listed; -1: none
    };
    const Case arr[] = {
        {"bravo", 0, 1, 1},   {"bravo", 1, 2, 1},    {"bravo", 0, 3, -1},  {"bravo", 2, 1, -1},
        {"charlie", 2, 3, 2}, {"charlie", 1, 2, -1}, {"charlie", 0, 1, 2}, // the filter of the run before is gone
    };
    for (const bool bV2 : {true, false}) {
        for (const Case& c : arr) {
            SCOPED_TRACE(std::string(c.pszText) + " mode " + std::to_string(c.nCountMode) + " count " +
                         std::to_string(c.nCountMin) + (bV2 ? " v2" : " v1"));
            CSearchRequest request = Request(c.pszText);
            request.bUseV2 = bV2;
            request.nCountMode = c.nCountMode;
            request.nCountMin = c.nCountMin;
            request.nDiagLevel = 1;
            const CSearchOutcome outcome = CSearchRun::Run(m_engine, m_query, request);
            ASSERT_EQ(outcome.eResult, ESearchResult::Ran) << outcome.sDiag;
            EXPECT_EQ(Listed(outcome), c.nBit < 0 ? std::set<int>() : m_corpus.FilesWithBit(c.nBit));
        }
    }
}

TEST_F(SearchRunTest, AWordTheIndexLacksRunsNothingAndIsNamedWithSuggestions)
{
    const CSearchOutcome outcome = CSearchRun::Run(m_engine, m_query, Request("bravo Bravx"));
    EXPECT_EQ(outcome.eResult, ESearchResult::Nothing);
    EXPECT_FALSE(outcome.bQueryRan);
    EXPECT_TRUE(outcome.bNothing);
    EXPECT_EQ(outcome.rows.GetItemCount(), 0);
    EXPECT_EQ(outcome.timing.nRowsListed, 0);
    EXPECT_EQ(outcome.sUnknownWord, "Bravx");
    EXPECT_EQ(outcome.saSuggestions, m_engine.Suggestions());
    EXPECT_EQ(outcome.sDiag, "head:");
}

TEST_F(SearchRunTest, ARunWithoutCompileSearchesTheQueryCompiledBefore)
{
    bool bNothing = false;
    m_engine.CompileQuery("alpha", m_query, 0, bNothing);
    CSearchRequest request = Request("charlie");
    request.bCompile = false;
    const CSearchOutcome outcome = CSearchRun::Run(m_engine, m_query, request);
    ASSERT_EQ(outcome.eResult, ESearchResult::Ran) << outcome.sDiag;
    EXPECT_EQ(Listed(outcome), m_corpus.FilesWithBit(0));
}

TEST_F(SearchRunTest, TheViewerGetsTheIncludeTermsAndThePhrases)
{
    struct Case
    {
        const char* pszText;
        CStringArray arrTerms;
        CStringArray arrPhrases;
    };
    const Case arr[] = {
        {"alpha -bravo", {"alpha"}, {}},
        {"\"alpha bravo\" char*", {"alpha", "bravo", "char*"}, {"alpha bravo"}},
        {"*", {}, {}}, // a search of everything marks nothing
    };
    for (const Case& c : arr) {
        SCOPED_TRACE(c.pszText);
        const CSearchOutcome outcome = CSearchRun::Run(m_engine, m_query, Request(c.pszText));
        EXPECT_EQ(outcome.saMarkTerms, c.arrTerms);
        EXPECT_EQ(outcome.saPhrases, c.arrPhrases);
    }
}

// The extension filter lists the run's rows of one extension, ranked over them alone: the same rows in
// the same order with the same figures as a run that asked for that extension by its file-name filter;
// no extension gives the run's own list back.
TEST_F(SearchRunTest, TheExtensionFilterListsTheRunsRowsOfOneExtension)
{
    const std::string sExtra = m_corpus.Root() + "extra/";
    // Notes of different ages and lengths, so that the relevance of each differs from its figure over
    // every listed file.
    const char* arrNotes[][2] = {{"n1.md", "bravo\nbravo\nbravo\nbravo\n"},
                                 {"n2.MD", "bravo one two three four five six\n"},
                                 {"n3.md", "bravo bravo\n"}};
    for (const auto& note : arrNotes) {
        ASSERT_TRUE(WriteFile(sExtra + note[0], note[1]));
    }
    ASSERT_EQ(IndexFolder(m_db, m_corpus.Root(), 2), MFileFind::kResultOk);

    for (const int nRankMode : {CResultRows::kRankRelevance, CResultRows::kRankCount}) {
        SCOPED_TRACE(nRankMode);
        CSearchRequest request = Request("bravo");
        request.nRankMode = nRankMode;
        const CSearchOutcome outcome = CSearchRun::Run(m_engine, m_query, request);
        ASSERT_EQ(outcome.eResult, ESearchResult::Ran) << outcome.sDiag;
        ASSERT_EQ(outcome.mapExtRows.at(".md"), 3);
        request.sFileName = "*.md";
        const CSearchOutcome notes = CSearchRun::Run(m_engine, m_query, request);
        ASSERT_EQ(notes.rows.GetItemCount(), 3);

        for (const std::string& sExt : {std::string(".md"), std::string(".MD")}) {
            const CResultRows filtered = CSearchRun::RowsOfExt(outcome.rows, &sExt, nRankMode, false);
            ASSERT_EQ(filtered.GetItemCount(), 3) << sExt;
            for (int i = 0; i < 3; ++i) {
                for (int nCol : {CResultRows::kColName, CResultRows::kColScore, CResultRows::kColFolder}) {
                    EXPECT_EQ(filtered.GetItemText(i, nCol), notes.rows.GetItemText(i, nCol)) << i << " " << nCol;
                }
            }
        }
        const CResultRows all = CSearchRun::RowsOfExt(outcome.rows, nullptr, nRankMode, false);
        EXPECT_EQ(all.FileIDs(), outcome.rows.FileIDs());
        EXPECT_EQ(all.nMaxRows, outcome.rows.nMaxRows);
        for (int i = 0; i < all.GetItemCount(); ++i) {
            EXPECT_EQ(all.GetItemText(i, CResultRows::kColScore), outcome.rows.GetItemText(i, CResultRows::kColScore));
        }
        const std::string sNone = ".pdf";
        EXPECT_EQ(CSearchRun::RowsOfExt(outcome.rows, &sNone, nRankMode, false).GetItemCount(), 0);
    }
}

TEST_F(SearchRunTest, ARunThatCannotStartOrFailsSaysSo)
{
    // Not started (the window's choice: a text too short, the index closed): nothing of a run, and the last
    // compile's missing word.
    CSearchRun::Run(m_engine, m_query, Request("Bravx"));
    const CSearchOutcome notRun = CSearchRun::NotRun(m_engine, m_query, Request("b"));
    EXPECT_FALSE(notRun.bQueryRan);
    EXPECT_EQ(notRun.eResult, ESearchResult::Nothing);
    EXPECT_EQ(notRun.rows.GetItemCount(), 0);
    EXPECT_EQ(notRun.sUnknownWord, "Bravx");
    EXPECT_EQ(notRun.sDiag, "head:");

    // An engine without its log cannot search: a failure, not an empty result.
    CQueryEngine noLog;
    noLog.Init(&m_db, nullptr);
    const CSearchOutcome failed = CSearchRun::Run(noLog, m_query, Request("bravo"));
    EXPECT_EQ(failed.eResult, ESearchResult::Failed);
    EXPECT_TRUE(failed.bQueryRan);
}

} // namespace
} // namespace zu::test

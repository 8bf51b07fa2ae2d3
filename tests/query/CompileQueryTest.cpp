// Tests of the query compiler on a real index: a table of search texts against the canonical description
// of the parsed query, its explanation and the nothing-searchable flag; the diagnostics text; the
// unknown-word report.
#include "QueryIndexFixture.h"

#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "query/CClauseList.h"
#include "query/CQuery.h"
#include "query/ZuSqlClauses.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

class CompileQueryTest : public zu::test::QueryIndexFixture
{
protected:
    void SetUp() override
    {
        BuildIndex({{"a.txt", "apple pie cat big red budget memo not stop don't O'Brien mail robot robots robotics "
                              "running end 3.14 SupercalifragilisticexpialidociousXXXXXX"},
                    {"b.txt", "apple cat"}});
    }
};

TEST_F(CompileQueryTest, SearchTextsAgainstTheirParsedQuery)
{
    struct Case
    {
        const char* pszText;
        const char* pszDescription; // "{word}" stands for the word's id, "{ids:a,b}" for the sorted ids
        const char* pszExplanation;
        bool bNothingSearchable;
    };
    const Case cases[] = {
        {"", "", "]\r\n", false},
        {"   ", "", "]\r\n", false}, // white space alone is an empty text
        // Omit words.
        {"not apple", "-apple(word,id={apple}) | omit", "Omit [apple]\r\n", false},
        {"NOT -apple", "-apple(word,id={apple}) | omit", "Omit [apple]\r\n", false},
        {"not", "", "", true},
        {"\"not apple\"", "+not(word,id={not},phrase) +apple(word,id={apple},phrase) \"not apple\"",
         "Include [not apple]\r\n", false},
        {"-apple", "-apple(word,id={apple}) | omit", "Omit [apple]\r\n", false}, // omit-only
        {"apple -pie", "+apple(word,id={apple}) -pie(word,id={pie}) | omit", "Include [apple]\r\nOmit [pie]\r\n",
         false},
        {"apple--pie", "+apple(word,id={apple}) -pie(word,id={pie}) | omit", "Include [apple]\r\nOmit [pie]\r\n",
         false},
        {"-foo-bar", "-foo-bar(word,id=-1) | omit", "", true}, // one omit word the index lacks
        // Weights.
        {"cat cat^3 -cat", "+cat(word,w=4,id={cat}) -cat(word,id={cat}) | omit", "Include [cat]\r\nOmit [cat]\r\n",
         false},
        {"budget^x", "", "Words Not Found [budget^x]\r\n", true},
        {"w^5", "", "Words Not Found [w^5]\r\n", true},
        {"budget^0", "+budget(word,id={budget})", "Include [budget]\r\n", false},
        {"budget^12 memo", "+budget(word,w=12,id={budget}) +memo(word,id={memo})", "Include [budget memo]\r\n", false},
        {"apple^99999999999", "+apple(word,w=1000000,id={apple})", "Include [apple]\r\n", false}, // capped
        {"Apple APPLE apple", "+apple(word,w=3,id={apple})", "Include [apple]\r\n", false},
        // Phrases.
        {"\"Big Red\"", "+big(word,id={big},phrase) +red(word,id={red},phrase) \"big red\"", "Include [big red]\r\n",
         false},
        {"\"big red", "+big(word,id={big}) +red(word,id={red})", "Include [big red]\r\n", false}, // unmatched quote
        {"big \"red", "+big(word,id={big}) +red(word,id={red})", "Include [big red]\r\n", false},
        {"\"don't stop\"", "+dont(word,id={dont},phrase) +stop(word,id={stop},phrase) \"don't stop\"",
         "Include [dont stop]\r\n", false},
        {"apple \"pie cat\" apple",
         "+apple(word,w=2,id={apple}) +pie(word,id={pie},phrase) +cat(word,id={cat},phrase) \"pie cat\"",
         "Include [apple pie cat]\r\n", false},
        {"\"cat\" cat", "+cat(word,w=2,id={cat}) \"cat\"", "Include [cat]\r\n", false}, // no longer only in a phrase
        {"\"\"", "", "", true},
        // Apostrophes: the index stores words without them.
        {"O'Brien", "+obrien(word,id={obrien})", "Include [obrien]\r\n", false},
        // Long words: looked up by 29 characters and '#', the whole word verified in the files.
        {"SupercalifragilisticexpialidociousXXXXXX",
         "+supercalifragilisticexpialido#(word,id={supercalifragilisticexpialido#},long) "
         "\"supercalifragilisticexpialidociousxxxxxx\"",
         "Include [supercalifragilisticexpialido#]\r\n", false},
        // Noise and unknown words.
        {"a b", "", "Noise Words [a b]\r\n", true},
        {"apple zzqx", "+apple(word,id={apple})", "Include [apple]\r\nWords Not Found [zzqx]\r\n", true},
        {"ÄPFEL", "", "Words Not Found [äpfel]\r\n", true},
        // Separators and hyphens.
        {"apple,pie;cat/big", "+apple(word,id={apple}) +pie(word,id={pie}) +cat(word,id={cat}) +big(word,id={big})",
         "Include [apple pie cat big]\r\n", false},
        {"apple\tpie", "+apple(word,id={apple}) +pie(word,id={pie})", "Include [apple pie]\r\n", false},
        {"e-mail", "+mail(word,id={mail})", "Include [mail]\r\nNoise Words [e]\r\n", false},
        {"3.14 end.", "+3.14(word,id={3.14}) +end(word,id={end})", "Include [3.14 end]\r\n", false},
        // Wildcards: leading, trailing, single character, no match.
        {"*otics", "+*otics(lead,words=1,ids={ids:robotics}) | wild=1 lead=1", "Include [*otics]\r\n", false},
        {"rob*", "+rob*(wild,words=3,ids={ids:robot,robots,robotics}) | wild=1", "Include [rob*]\r\n", false},
        {"robot?", "+robot?(wild,words=1,ids={ids:robots}) | wild=1", "Include [robot?]\r\n", false},
        {"zzq*", "| wild=1", "Words Not Found [zzq*]\r\n", true},
        {"apple -rob*", "+apple(word,id={apple}) -rob*(wild,words=3,ids={ids:robot,robots,robotics}) | omit wild=1",
         "Include [apple]\r\nOmit [rob*]\r\n", false},
        // Tags.
        {"#pdf", "+#pdf(type=1000,id={#pdf}) | tags", "Include [#pdf]\r\n", false},
        {"#NoData", "+#nodata(word,id={#nodata})", "Include [#nodata]\r\n", false},
        {"#TextUnicode16", "", "Words Not Found [#textunicode16]\r\n", true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Compile(c.pszText)) << c.pszText;
        EXPECT_EQ(m_query.Describe(), Expand(c.pszDescription)) << "text: " << c.pszText;
        EXPECT_EQ(m_query.sExplanation, c.pszExplanation) << "text: " << c.pszText;
        EXPECT_EQ(m_bNothing, c.bNothingSearchable) << "text: " << c.pszText;
        EXPECT_TRUE(m_query.bCompiled);
    }
}

TEST_F(CompileQueryTest, DiagnosticsAndUnknownWords)
{
    ASSERT_TRUE(Compile("a apple -pie"));
    EXPECT_EQ(m_query.sDiagnostics, "apple pie\r\nNoise Words        =a\r\n");
    EXPECT_TRUE(m_query.bHasTerms);

    ASSERT_TRUE(Compile("apple Zzqx Yyqx"));
    EXPECT_EQ(m_query.sDiagnostics, "apple\r\nWords Not Found    =zzqx, yyqx\r\n");
    EXPECT_EQ(m_query.sExplanation, "Include [apple]\r\nWords Not Found [zzqx, yyqx]\r\n");
    EXPECT_EQ(m_engine.UnknownWord(), "Zzqx"); // the first missing word, as typed
    EXPECT_TRUE(m_bNothing);

    // With a diagnostics level the compile time closes the text.
    bool bNothing = false;
    ASSERT_TRUE(m_engine.CompileQuery("apple", m_query, 1, bNothing));
    EXPECT_EQ(m_query.sDiagnostics.rfind("apple\r\nDuration Compile   =", 0), 0u) << m_query.sDiagnostics;
    EXPECT_EQ(m_query.sDiagnostics.back(), '\n');

    // Reset keeps the caller's flag and the compiled flag.
    m_query.bCallerFlag = true;
    m_query.Reset();
    EXPECT_TRUE(m_query.bCallerFlag);
    EXPECT_TRUE(m_query.bCompiled);
    EXPECT_EQ(m_query.TermCount(), 0u);
    EXPECT_EQ(m_query.Describe(), "");
}

TEST_F(CompileQueryTest, WordIdsAreCachedAndAMissingWordIsLookedUpAgain)
{
    ASSERT_TRUE(Compile("apple zzqx"));
    EXPECT_EQ(m_engine.mapWordIds.at("apple"), WordId("apple"));
    EXPECT_EQ(m_engine.mapWordIds.at("zzqx"), -1);
    EXPECT_EQ(m_engine.mapWordTexts.at(WordId("apple")), "apple");

    // The word arrives in the index: the next compile finds it.
    AddFileAndReindex("c.txt", "zzqx");
    ASSERT_TRUE(Compile("zzqx"));
    EXPECT_EQ(m_query.Describe(), Expand("+zzqx(word,id={zzqx})"));
    EXPECT_FALSE(m_bNothing);
}

TEST_F(CompileQueryTest, OnlyTheFirstMissingWordGetsSuggestions)
{
    // The indexer filed the sound key "APL" for "apple" in the partition of "ap".
    m_engine.fnMetaphone = [](const std::string& sWord, std::string& sPrimary, std::string& sAlternate) {
        sPrimary = sWord.rfind("ap", 0) == 0 ? "APL" : "";
        sAlternate = sWord.rfind("ap", 0) == 0 ? "APL" : ""; // both keys: the word comes twice
    };
    ASSERT_TRUE(Compile("Aple apxl"));
    EXPECT_EQ(m_engine.Suggestions(), (CStringArray{"apple", "apple"}));
    EXPECT_EQ(m_engine.UnknownWord(), "Aple");
    EXPECT_TRUE(m_bNothing);

    ASSERT_TRUE(Compile("apple"));
    EXPECT_TRUE(m_engine.Suggestions().empty());
    EXPECT_EQ(m_engine.UnknownWord(), "");
}

TEST_F(CompileQueryTest, ASearchHoldsAtMostItsTermsAndSaysSo)
{
    struct Case
    {
        std::string sText;
        std::size_t nTerms;
        int nLeftOut;
    };
    std::string sManyWords;
    std::string sManyWildcards;
    for (int i = 0; i < 40; ++i) {
        sManyWords += "w" + std::to_string(1000 + i) + " ";
    }
    for (int i = 0; i < 12; ++i) {
        sManyWildcards += "*w" + std::to_string(100 + i) + " ";
    }
    const Case arrCases[] = {
        {sManyWords, CQueryEngine::kMaxTerms, 40 - CQueryEngine::kMaxTerms},
        {sManyWildcards, CQueryEngine::kMaxWildcardTerms, 12 - CQueryEngine::kMaxWildcardTerms},
        {sManyWildcards + "apple", CQueryEngine::kMaxWildcardTerms + 1, 12 - CQueryEngine::kMaxWildcardTerms},
        {"apple apple cat", 2, 0}, // a repeated word adds no term
    };
    for (const Case& c : arrCases) {
        bool bNothing = false;
        CQuery query;
        m_engine.CompileQuery(c.sText, query, 0, bNothing);
        // Words missing from the index leave the terms afterwards: what was left out is counted.
        EXPECT_EQ(query.nTermsLeftOut, c.nLeftOut) << c.sText;
        const bool bNote =
            query.sExplanation.find("Note: A search holds at most 32 terms, 8 of them with wildcards; " +
                                    std::to_string(c.nLeftOut) + " more were left out.") != std::string::npos;
        EXPECT_EQ(bNote, c.nLeftOut > 0) << query.sExplanation;
        if (c.nLeftOut == 0) {
            EXPECT_EQ(query.TermCount(), c.nTerms) << c.sText;
        }
    }
}

TEST_F(CompileQueryTest, AMisspeltWordGetsTheIndexedWordsThatSoundLikeIt)
{
    // "smyth" sounds like "smith" and "smooth" (keys SM0 and XMT); "smart" does not; "schmidt" has the
    // key XMT too but lives in another partition than "smyth".
    AddFileAndReindex("s.txt", "smith smooth smart schmidt");
    ASSERT_TRUE(Compile("smyth"));
    EXPECT_EQ(m_query.sExplanation, "Words Not Found [smyth]\r\n");
    // Under the primary key, then under the alternate one.
    EXPECT_EQ(m_engine.Suggestions(), (CStringArray{"smith", "smooth", "smith", "smooth"}));
    EXPECT_EQ(m_engine.UnknownWord(), "smyth");
}

// A word cut short while typing is completed from the index's words first (in order, at most 10), and
// the sound-alikes follow.
TEST_F(CompileQueryTest, AWordCutShortIsCompletedBeforeTheSoundAlikes)
{
    AddFileAndReindex("l.txt", "lighthouse Lighthouses lightly light lit");
    ASSERT_TRUE(Compile("lightho"));
    ASSERT_GE(m_engine.Suggestions().size(), 2u);
    EXPECT_EQ(m_engine.Suggestions()[0], "lighthouse");
    EXPECT_EQ(m_engine.Suggestions()[1], "Lighthouses");
    EXPECT_EQ(m_engine.UnknownWord(), "lightho");
}

// A word row keeps the word as first met only where it is not its key, and then as the mask of its upper-case
// letters; an older index holds the text, or the key, there. The suggestions show the word as first met
// either way.
TEST_F(CompileQueryTest, SuggestionsShowEachWordAsFirstMetHoweverItsRowStoresIt)
{
    AddFileAndReindex("m.txt", "Marmalade marmot Smith smooth");
    const auto stored = [this](const std::string& sKey) {
        MLiteStmtPtr p = m_db.StmtGetPtr(
            fmt::format("SELECT typeof(WordTextCase)||' '||hex(WordTextCase) FROM FtsWord_{} WHERE WordTextLower=?1",
                        zu::WordPartition(sKey)));
        return p && p->Bind_TextStatic(1, sKey) && p->Step_Row() ? p->GetColumn_Text(0) : std::string("(none)");
    };
    EXPECT_EQ(stored("marmalade"), "blob 01");
    EXPECT_EQ(stored("marmot"), "text ");
    EXPECT_EQ(stored("smith"), "blob 01");
    EXPECT_EQ(stored("smooth"), "text ");

    const struct
    {
        const char* pszText;
        CStringArray arrFirst;
    } cases[] = {
        {"marm", {"Marmalade", "marmot"}},                 // completed, in key order
        {"smyth", {"Smith", "smooth", "Smith", "smooth"}}, // the sound-alikes, in the order of the text shown
    };
    for (const char* pszRows : {"as written now", "as an older index wrote them"}) {
        for (const auto& c : cases) {
            ASSERT_TRUE(Compile(c.pszText));
            CStringArray arr = m_engine.Suggestions();
            arr.resize(std::min(arr.size(), c.arrFirst.size()));
            EXPECT_EQ(arr, c.arrFirst) << c.pszText << ", rows " << pszRows;
        }
        for (const char* pszWord : {"marmot", "smooth", "Marmalade", "Smith"}) {
            const std::string sKey = zu::LowerText(pszWord);
            ASSERT_TRUE(m_db.Exec_NoRowCt(fmt::format("UPDATE FtsWord_{} SET WordTextCase='{}' WHERE "
                                                      "WordTextLower='{}'",
                                                      zu::WordPartition(sKey), pszWord, sKey)));
        }
    }
}

TEST_F(CompileQueryTest, LogsTagNarrowsToTheLogFolderAlone)
{
    CLogMgr log;
    ASSERT_TRUE(log.Init(m_sDocs + "Logs/", m_sDocs, m_sDocs, "Zu-Finder"));
    ASSERT_TRUE(Compile("#logs #NoData"));
    const CTagFlags flags = zu::ParseTagTerms(m_query);
    EXPECT_TRUE(flags.bLogs && flags.bNoData);

    CClauseList withoutFolder; // the log folder is not indexed: the other tags apply
    zu::AddTagClauses(withoutFolder, flags, &m_db, &log);
    EXPECT_EQ(withoutFolder.ToWhere(), "WHERE U.TagNoData=1");

    ASSERT_TRUE(m_db.Path_Insert(log.GetLogPath()));
    const int nPathID = m_db.QueryPathID(log.GetLogPath());
    ASSERT_GT(nPathID, 0);
    CClauseList withFolder;
    zu::AddTagClauses(withFolder, flags, &m_db, &log);
    EXPECT_EQ(withFolder.ToWhere(), "WHERE U.PathID=" + std::to_string(nPathID));
}

TEST(CompileQueryNoIndex, CompilesWithoutADatabase)
{
    CQueryEngine engine;
    CQuery query;
    bool bNothing = false;
    ASSERT_TRUE(engine.CompileQuery("apple -pie rob* \"big red\"", query, 0, bNothing));
    EXPECT_EQ(query.Describe(), "-pie(word,id=-1) \"big red\" | omit wild=1");
    EXPECT_EQ(query.sExplanation, "Noise Words [rob*(NoQueryPlan)]\r\nWords Not Found [apple, big, red]\r\n");
    EXPECT_TRUE(bNothing);
}

} // namespace

// The SQL that the v2 generator builds, checked as text on hand-made queries over an empty index with a
// few posting rows put in by hand (so that the row counts the planner reads are known): the file clause,
// the word joins (order, driving word, weights, omits, count filter), the plan choices the counts lead
// to, the "SQL Meta" line, and a statement that does not prepare.
#include "EmptyIndexFixture.h"

#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "platform/ZuPaths.h"
#include "query/CQuery.h"
#include "query/CQueryEngineV2.h"
#include "query/CSearchRequest.h"
#include "support/TempHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The tests share one engine, m_v2, bound to the fixture's database and log. A test puts in
// posting or file rows, builds a CQuery term by term without the query compiler, and then calls
// either the join builder (with a shape the test fixes itself), the planner, or Execute, which
// gives a prepared statement. The row helpers must run before the engine is asked, since the
// counts it reads decide the join order and the plan. A word's text picks its partition both for
// the rows and for the query term, so the two meet in the same fwc table. The expected SQL is
// compared down to its spaces, so a change in layout fails here as well as a change in meaning.
class EngineV2SqlTest : public zu::test::EmptyIndexFixture
{
protected:
    // The base set-up opens the index that m_v2 then points to. A fatal failure there ends this
    // method before the pointers are set.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(EmptyIndexFixture::SetUp());
        m_v2.pDb = &m_db;
        m_v2.pLog = &m_log;
    }

    // n posting rows of a word (file ids 1..n) in the word's partition table.
    void AddPostings(const std::string& sWord, int nWordID, int nRows)
    {
        const int nPart = zu::WordPartition(sWord);
        ASSERT_NO_FATAL_FAILURE(RegisterWord(sWord, nWordID));
        // The recursion yields 1 first and goes on while x is below nRows, so 3 gives the file ids
        // 1, 2, 3, and 0 would still give one row. Each row has a UseCt of 1. No Uri rows are
        // made: the counts need postings only.
        ASSERT_TRUE(m_db.Exec_NoRowCt("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<" +
                                      std::to_string(nRows) + ") INSERT OR IGNORE INTO fwc" + std::to_string(nPart) +
                                      "(WordID,Fid,UseCt) SELECT " + std::to_string(nWordID) + ",x,1 FROM c"));
    }
    // n files of an extension id.
    void AddFiles(int nExtID, int nFiles, int nFirstID)
    {
        // The ids run from nFirstID to nFirstID+nFiles-1: 300 files from 1 end at 300, as the
        // recursion stops once x<300 fails. The names are f1, f2 and so on without an extension,
        // so only ExtID ties these files to one.
        ASSERT_TRUE(m_db.Exec_NoRowCt(
            "WITH RECURSIVE c(x) AS (SELECT " + std::to_string(nFirstID) + " UNION ALL SELECT x+1 FROM c WHERE x<" +
            std::to_string(nFirstID + nFiles - 1) +
            ") INSERT INTO Uri(FileID,PathID,UriExtText,UriExtTextLower,UriExtTextLowerReverse,ExtID) SELECT "
            "x,1,'f'||x,'f'||x,'x'||'f'," +
            std::to_string(nExtID) + " FROM c"));
    }

    // Touches the query only. A word without AddPostings is still valid in a join, because its id
    // and partition are all that the SQL needs. The returned reference points into an object owned
    // through a unique_ptr, so it survives later growth of aTerms.
    static CQueryTerm& AddWord(CQuery& q, const std::string& sText, int nWordID, int nWeight = 1, bool bOmit = false)
    {
        auto p = std::make_unique<CQueryTerm>();
        p->sText = p->sTyped = sText;
        p->nWordID = nWordID;
        p->nWeight = nWeight;
        p->bOmit = bOmit;
        p->nPartition = zu::WordPartition(sText);
        q.aTerms.push_back(std::move(p));
        // The flag is only ever raised here, so an include word added after an omitted one leaves
        // it set.
        if (bOmit) {
            q.bOmitTerms = true;
        }
        q.bHasTerms = true;
        return *q.aTerms.back();
    }
    // Sets no partition: a test that wants an estimate sets nTablePartition on the returned term,
    // and one without a stored plan table passes -1 as nPlanID and fills mapPartitionIds. Omitted
    // wildcards count in nWildcardTerms too.
    static CQueryTerm& AddWild(CQuery& q, const std::string& sText, int nPlanID, int nComplexity, bool bOmit = false)
    {
        auto p = std::make_unique<CQueryTerm>();
        p->sText = p->sTyped = sText;
        p->nWeight = 1;
        p->nWildcard = CQueryTerm::kWildcard;
        p->nPlanID = nPlanID;
        p->nPlanComplexity = nComplexity;
        p->bOmit = bOmit;
        q.aTerms.push_back(std::move(p));
        ++q.nWildcardTerms;
        if (bOmit) {
            q.bOmitTerms = true;
        }
        q.bHasTerms = true;
        return *q.aTerms.back();
    }

    struct Joins
    {
        std::string sJoins, sOmits, sScore;
        // Holds two kinds of key for a term, its alias and its table name. Both lead to the term's
        // position in the query.
        CMapStrToInt mapAlias;
        CStringArray saTables;
    };
    // Goes past _ChoosePlan, so the join shape is the test's choice and not a result of the
    // counts. The counts still set the order of the joins, and they come through the engine's own
    // cache, which lives on between calls in one test.
    Joins BuildJoins(CQuery& q, bool bWordFirst, bool bForceCross = false, int nCountMode = 0, int nCountMin = 1)
    {
        Joins j;
        CQueryEngineV2::CJoinShape shape;
        shape.bForceCross = bForceCross;
        shape.bWordFirst = bWordFirst;
        m_v2._BuildWordJoins(q, j.sJoins, j.sOmits, j.sScore, j.mapAlias, j.saTables, m_db, false, nCountMode,
                             nCountMin, shape, m_v2.countCache);
        return j;
    }

    static std::string P(const std::string& sWord) { return std::to_string(zu::WordPartition(sWord)); }

    CQueryEngineV2 m_v2;
};

TEST_F(EngineV2SqlTest, MetaHashIsFnv1aOfSignedBytes)
{
    // No byte is mixed in, so the FNV-1a start value comes back unchanged.
    EXPECT_EQ(CQueryEngineV2::MetaHash(""), 2166136261u);
    // Independent reference: xor with the byte as int16 widened to uint16, then multiply.
    auto fnRef = [](const std::string& s) {
        uint32_t h = 2166136261u;
        for (unsigned char b : s) {
            // A byte from 0x80 up is sign-extended to 16 bits: 0xC3 enters as 0xFFC3 and so flips
            // bits 8 to 15 as well. Plain FNV-1a would xor 0xC3 alone, and the two differ for any
            // text beyond ASCII.
            h ^= b >= 0x80 ? 0xFF00u + b : b;
            h *= 16777619u;
        }
        return h;
    };
    // A fixed literal, so that the engine and the reference above cannot both be wrong in the same
    // way. For ASCII text the hash is the standard 32-bit FNV-1a.
    EXPECT_EQ(CQueryEngineV2::MetaHash("a"), 0xE40C292Cu);
    EXPECT_EQ(CQueryEngineV2::MetaHash("SELECT 1"), fnRef("SELECT 1"));
    EXPECT_EQ(CQueryEngineV2::MetaHash("caf\xC3\xA9"), fnRef("caf\xC3\xA9"));
    EXPECT_NE(CQueryEngineV2::MetaHash("caf\xC3\xA9"), fnRef("caf\x43\x29")); // the 0xFF00 part counts
}

TEST_F(EngineV2SqlTest, FileClauseForms)
{
    const int nPdf = m_db.Get_ExtID(".pdf");
    const int nTxt = m_db.Get_ExtID(".txt");
    ASSERT_GT(nPdf, 0);
    ASSERT_GT(nTxt, 0);
    const std::string sPdf = std::to_string(nPdf);
    // The IN list is written in the order of this array, .txt before .pdf, not sorted by id.
    CUIntArray arrDomain{static_cast<unsigned>(nTxt), static_cast<unsigned>(nPdf)};
    // A single leading star lets the pattern be turned round: *2024 becomes 4202* on the reversed
    // name, a prefix match that an index can serve. *20*24 has a second star and stays a GLOB on
    // the plain name. A known extension after a pattern that is not turned round adds an ExtID
    // test. The blanks at the end of the expected texts are part of the clause.
    struct Case
    {
        const char* pszPattern;
        bool bDomain;
        std::string sExpected;
    } aCases[] = {
        {"", false, ""},
        {".pdf", false, "U.ExtID=" + sPdf},  // an extension alone is the shortcut
        {"*.PDF", false, "U.ExtID=" + sPdf}, // lower-cased first
        {"report*.pdf", false, "U.UriExtTextLower GLOB'report*.pdf'  AND U.ExtID=" + sPdf},
        {"report.pdf", false, "U.UriExtTextLower ='report.pdf'  AND U.ExtID=" + sPdf},
        {"*2024", false, "U.UriExtTextLowerReverse GLOB'4202*' "},
        {"*20*24", false, "U.UriExtTextLower GLOB'*20*24' "},
        {"*report.pdf", false, "U.UriExtTextLowerReverse GLOB'fdp.troper*' "},
        {"o'neil*.zzqq", false, "U.UriExtTextLower GLOB'o''neil*.zzqq' "}, // unknown extension, quote doubled
        {"photo [1]*", false, "U.UriExtTextLower GLOB'photo [[]1]*' "},    // '[' is literal
        {"", true, "U.ExtID IN(" + std::to_string(nTxt) + "," + sPdf + ")"},
        {"*.pdf", true, "U.ExtID=" + sPdf + " AND U.ExtID IN(" + std::to_string(nTxt) + "," + sPdf + ")"},
        // A reversed pattern fixes the extension, so a domain holding it is dropped.
        {"*x.pdf", true, "U.UriExtTextLowerReverse GLOB'fdp.x*' "},
    };
    for (const Case& c : aCases) {
        CSearchRequest request;
        // A null pointer means no domain. The request only points at arrDomain, which outlives the
        // loop.
        request.pDomainExtIds = c.bDomain ? &arrDomain : nullptr;
        EXPECT_EQ(CQueryEngineV2::BuildFileClause(c.pszPattern, request, &m_db), c.sExpected)
            << c.pszPattern << (c.bDomain ? " + domain" : "");
    }
}

TEST_F(EngineV2SqlTest, WordFirstStartsFromTheRarestWordInQueryOrderAliases)
{
    AddPostings("budget", 41, 900);
    AddPostings("memo", 7, 40);
    CQuery q;
    AddWord(q, "budget", 41);
    AddWord(q, "memo", 7);
    Joins j = BuildJoins(q, true);
    // memo has 40 rows against 900, so it drives although it stands second in the query. Aliases
    // follow the query position, hence C1 comes before C0. SQLite does not reorder the tables of a
    // CROSS JOIN, which keeps the rare word outermost.
    EXPECT_EQ(j.sJoins, "FROM (SELECT Fid,UseCt FROM fwc" + P("memo") + " WHERE WordID=7) C1 " +
                            "\r\n   CROSS JOIN fwc" + P("budget") + " C0" + "  ON C0.Fid=C1.Fid AND C0.WordID=41 " +
                            "\r\n   CROSS JOIN Uri AS U ON U.FileID=C1.Fid ");
    // The score terms and the table list follow the join order, not the query order.
    EXPECT_EQ(j.sScore, "C1.UseCt+C0.UseCt");
    EXPECT_EQ(j.saTables, (CStringArray{"fwc" + P("memo"), "fwc" + P("budget")}));
    EXPECT_EQ(j.mapAlias["C1"], 1);
    EXPECT_EQ(j.mapAlias["fwc" + P("budget")], 0);

    // Without WordFirst the joins hang off Uri, still rarest first.
    j = BuildJoins(q, false);
    // Both words now join on U.FileID instead of on the driving word, and INNER JOIN leaves SQLite
    // free to choose another order.
    EXPECT_EQ(j.sJoins, "FROM Uri AS U \r\n   INNER JOIN fwc" + P("memo") + " C1  ON C1.Fid=U.FileID AND C1.WordID=7 " +
                            "\r\n   INNER JOIN fwc" + P("budget") + " C0  ON C0.Fid=U.FileID AND C0.WordID=41 ");
}

TEST_F(EngineV2SqlTest, WordFirstDrivesFromTheRarerWordOfOnePartition)
{
    // "budget" and "bulk" share a partition, so its row count cannot tell them apart: the word's own
    // count decides, whichever comes first in the query. Without WordFirst the order stays the query's.
    ASSERT_EQ(P("budget"), P("bulk"));
    AddPostings("budget", 41, 900);
    AddPostings("bulk", 42, 30);
    // The first pass has budget as C0 and bulk as C1, the second the reverse. Word id 42 with its
    // 30 rows must drive in both, so nRare is 1 and then 0.
    for (bool bRareFirst : {false, true}) {
        CQuery q;
        AddWord(q, bRareFirst ? "bulk" : "budget", bRareFirst ? 42 : 41);
        AddWord(q, bRareFirst ? "budget" : "bulk", bRareFirst ? 41 : 42);
        const int nRare = bRareFirst ? 0 : 1;
        Joins j = BuildJoins(q, true);
        // rfind with start 0 can only match at the very beginning, so this is a test for a prefix.
        EXPECT_EQ(
            j.sJoins.rfind(fmt::format("FROM (SELECT Fid,UseCt FROM fwc{} WHERE WordID=42) C{} ", P("bulk"), nRare), 0),
            0u)
            << j.sJoins;
        // The note shows that the rows of the single word were counted, not just those of the
        // table.
        EXPECT_NE(m_v2.countCache.sPlannerNotes.find("WordRows("), std::string::npos);
        j = BuildJoins(q, false);
        // Both words get the same partition count here, and a tie leaves C0 before C1.
        EXPECT_LT(j.sJoins.find(" C0 "), j.sJoins.find(" C1 ")) << j.sJoins;
    }
}

TEST_F(EngineV2SqlTest, WordFirstExcludesOmittedWordsBeforeReadingFiles)
{
    AddPostings("budget", 41, 900);
    CQuery q;
    AddWord(q, "budget", 41);
    AddWord(q, "memo", 7, 1, true);
    AddWild(q, "draft*", 9, 2, true);
    Joins j = BuildJoins(q, true);
    // The omit joins stand before Uri and hang off C0.Fid, so a file that holds an omitted word
    // can be dropped before its Uri row is read. An fwc table names its file column Fid, a plan
    // table FileID.
    EXPECT_EQ(j.sJoins, "FROM (SELECT Fid,UseCt FROM fwc" + P("budget") + " WHERE WordID=41) C0 " +
                            "\r\n   LEFT JOIN fwc" + P("memo") + " C1" + "  ON C1.Fid=C0.Fid AND C1.WordID=7 " +
                            "\r\n   LEFT JOIN zPlan_9 C2  ON C2.FileID=C0.Fid " +
                            "\r\n   CROSS JOIN Uri AS U ON U.FileID=C0.Fid ");
    // A LEFT JOIN without a match gives null columns, so these tests keep just the files that have
    // neither omitted term.
    EXPECT_EQ(j.sOmits, "C1.Fid IS NULL AND C2.FileID IS NULL");

    // The planner takes that form for a word with omitted words and no filters.
    CSearchRequest request;
    CMapStrToInt mapAlias;
    CStringArray saTables;
    m_v2._ChoosePlan(q, request, "", mapAlias, saTables, &m_db, &m_log, false, 0, 1, m_v2.countCache);
    EXPECT_TRUE(m_v2.bPlanWordFirst);
}

TEST_F(EngineV2SqlTest, WordFirstNeverStartsFromAWildcardPlan)
{
    AddPostings("budget", 41, 900);
    CQuery q;
    AddWord(q, "budget", 41);
    AddWild(q, "me*", 5, 3).nTablePartition = zu::WordPartition("me"); // its partition is empty: estimate 0
    Joins j = BuildJoins(q, true);
    // The estimate of 0 for the wildcard is below the 900 of budget, so ordering by estimate alone
    // would put zPlan_5 first. The driving SELECT needs a word with its own WordID in an fwc
    // table.
    EXPECT_EQ(j.sJoins.rfind("FROM (SELECT Fid,UseCt FROM fwc" + P("budget") + " WHERE WordID=41) C0 ", 0), 0u)
        << j.sJoins;
    EXPECT_NE(j.sJoins.find("CROSS JOIN zPlan_5 C1  ON C1.FileID=C0.Fid "), std::string::npos) << j.sJoins;
}

TEST_F(EngineV2SqlTest, JoinEdgeCases)
{
    {
        // Only omitted words: all files but those.
        CQuery q;
        AddWord(q, "memo", 7, 1, true);
        AddWild(q, "bud*", 9, 2, true);
        Joins j = BuildJoins(q, false);
        // With no include term there are no postings to start from, so Uri has to be the outer
        // table.
        EXPECT_EQ(j.sJoins, "FROM Uri AS U \r\n   LEFT JOIN fwc" + P("memo") +
                                " C0  ON C0.Fid=U.FileID AND C0.WordID=7 " +
                                "\r\n   LEFT JOIN zPlan_9 C1  ON C1.FileID=U.FileID ");
        EXPECT_EQ(j.sOmits, "C0.Fid IS NULL AND C1.FileID IS NULL");
        // Nothing is left to add up, and the constant keeps the score a valid expression.
        EXPECT_EQ(j.sScore, "0");
    }
    {
        // Equal estimates keep the query order; a weight multiplies; one word under forced CROSS JOINs
        // has the plain condition.
        CQuery q;
        AddWord(q, "alpha", 1, 3);
        AddWord(q, "zulu", 2);
        Joins j = BuildJoins(q, false);
        EXPECT_LT(j.sJoins.find(" C0 "), j.sJoins.find(" C1 "));
        // A weight of 1 is left out of the text. With UseCt 2 and 5 the score is 2*3+5 = 11.
        EXPECT_EQ(j.sScore, "(C0.UseCt*3)+C1.UseCt");

        CQuery q1;
        AddWord(q1, "alpha", 1);
        // The unary plus keeps SQLite from using an index on C0.Fid for this term, so the postings
        // are found by WordID and Uri is then looked up by FileID.
        EXPECT_EQ(BuildJoins(q1, false).sJoins,
                  "FROM Uri AS U \r\n   INNER JOIN fwc" + P("alpha") + " C0  ON +C0.Fid=U.FileID AND C0.WordID=1 ");
        // Here CROSS JOIN makes Uri the outer table, and the lookup by Fid must stay open to an
        // index, so the plus is gone.
        EXPECT_EQ(BuildJoins(q1, false, true).sJoins,
                  "FROM Uri AS U \r\n   CROSS JOIN fwc" + P("alpha") + " C0" + "  ON C0.Fid=U.FileID AND C0.WordID=1 ");
    }
    {
        // The count filter goes into every include join, never into an omit join.
        CQuery q;
        AddWord(q, "alpha", 1);
        AddWild(q, "br*", 4, 2);
        AddWord(q, "memo", 7, 1, true);
        // Mode 1 with a value of 2 writes "UseCt = 2". The mode 0 of the other calls writes no
        // filter.
        Joins j = BuildJoins(q, false, false, 1, 2);
        EXPECT_NE(j.sJoins.find("C0.WordID=1  AND C0.UseCt = 2 "), std::string::npos) << j.sJoins;
        EXPECT_NE(j.sJoins.find("C1.FileID=U.FileID  AND C1.UseCt = 2 "), std::string::npos) << j.sJoins;
        const std::size_t nLeft = j.sJoins.find("LEFT JOIN");
        // Without this check a missing omit join would make the search below start at npos, find
        // nothing and pass.
        ASSERT_NE(nLeft, std::string::npos);
        EXPECT_EQ(j.sJoins.find("UseCt", nLeft), std::string::npos) << j.sJoins;
    }
    {
        // A file-type tag joins nothing and scores 1.
        CQuery q;
        AddWord(q, "alpha", 1);
        // AddWord knows nothing of tags, so nTypeID and the query's bTypeTags are set by hand. The
        // one table left in saTables is that of alpha.
        CQueryTerm& tag = AddWord(q, "#pdf", 55);
        tag.nTypeID = 1000;
        q.bTypeTags = true;
        Joins j = BuildJoins(q, false);
        EXPECT_EQ(j.sScore, "C0.UseCt+1");
        EXPECT_EQ(j.saTables.size(), 1u);
    }
    {
        // A wildcard whose plan has no stored table reads its words' postings directly.
        CQuery q;
        CQueryTerm& t = AddWild(q, "al*", -1, 2);
        // The key is the partition, the value its word ids with a comma after the last one too.
        // That comma must not reach the IN list: "5,6," becomes IN(5,6).
        t.mapPartitionIds[12] = "5,6,";
        Joins j = BuildJoins(q, false);
        // The grouping gives one row a file even where it holds both words: uses of 2 and 3 become
        // one row with 5. Naming the column FileID lets the join be written as for a plan table.
        EXPECT_NE(j.sJoins.find("(SELECT Fid AS FileID,SUM(UseCt) AS UseCt FROM (SELECT Fid,UseCt FROM fwc12 WHERE "
                                "WordID IN(5,6)) GROUP BY Fid) C0"),
                  std::string::npos)
            << j.sJoins;
        EXPECT_TRUE(j.saTables.empty());
    }
}

TEST_F(EngineV2SqlTest, PlanChoicesFromTheCounts)
{
    AddPostings("alpha", 1, 2000);
    AddPostings("zulu", 2, 2000);
    const int nTxt = m_db.Get_ExtID(".txt");
    AddFiles(nTxt, 300, 1);
    CSearchRequest request;
    const std::string sTxt = "U.ExtID=" + std::to_string(nTxt);
    CMapStrToInt mapAlias;
    CStringArray saTables;
    // Takes request by reference, so the changes made to it further down act on the next call. The
    // alias map and the table list are emptied first, as they are outputs of one planning run.
    auto fnPlan = [&](CQuery& q, const std::string& sClause) {
        mapAlias.clear();
        saTables.clear();
        const std::string sSql =
            m_v2._ChoosePlan(q, request, sClause, mapAlias, saTables, &m_db, &m_log, false, 0, 1, m_v2.countCache);
        return m_v2.sPlanName + (m_v2.bPlanWordFirst ? "+WordFirst" : "") +
               (m_v2.bPlanPayloadLate ? "+PayloadLate" : "");
    };
    CQuery q2;
    AddWord(q2, "alpha", 1);
    AddWord(q2, "zulu", 2);
    CQuery q1;
    AddWord(q1, "alpha", 1);

    // 300 files of the extension against 2000 postings: 300 x 10 > 2000 with two words, 300 x 4 <= 2000
    // with one.
    EXPECT_EQ(fnPlan(q2, sTxt), "FwcDriven");
    EXPECT_NE(m_v2.sPlannerStats.find("ExtGuard(ext" + std::to_string(nTxt) + "=300,fwc=2000)"), std::string::npos);
    // 300 x 4 = 1200 stays within 2000, so the files of the extension drive; with two words 300 x
    // 10 = 3000 did not.
    EXPECT_EQ(fnPlan(q1, sTxt), "ExtPrefilter");
    // Two words, no filters: from the rarest word's postings.
    EXPECT_EQ(fnPlan(q2, ""), "FwcDriven+WordFirst");
    // A path filter that matches no folder: driven by the (no) folders.
    request.sPath = "/nowhere/";
    EXPECT_EQ(fnPlan(q1, ""), "PathPrefilter");
    EXPECT_NE(m_v2.sPlannerStats.find("Plan=PathPrefilter pathCt=0"), std::string::npos) << m_v2.sPlannerStats;
    request.nSize = 10;
    request.nSizeUnit = 0;
    request.nSizeCompare = CSearchRequest::kCompareOver;
    // The same path with a size filter beside it changes the plan from PathPrefilter to
    // PathDriven.
    EXPECT_EQ(fnPlan(q1, ""), "PathDriven");
    // Drops the path and size filters, which would otherwise still steer the next choice.
    request = CSearchRequest();
    // A reversed name pattern.
    EXPECT_EQ(fnPlan(q1, "U.UriExtTextLowerReverse GLOB'txt.*' "), "ReverseGlob+PayloadLate");
}

TEST_F(EngineV2SqlTest, P4TempForAnInnerPatternAgainstAVeryCommonWord)
{
    // Only the count matters to the planner, so these postings refer to files that have no Uri
    // row.
    AddPostings("alpha", 1, 600000);
    // The names abc1 to abc60000 all match *abc*. They go into the table of distinct names alone,
    // the one whose matches the planner weighs.
    ASSERT_TRUE(
        m_db.Exec_NoRowCt("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<60000) "
                          "INSERT INTO UriDistinct(UriExtTextLower,UriExtText) SELECT 'abc'||x,'abc'||x FROM c"));
    CQuery q;
    AddWord(q, "alpha", 1);
    CSearchRequest request;
    CMapStrToInt mapAlias;
    CStringArray saTables;
    m_v2._ChoosePlan(q, request, "U.UriExtTextLower GLOB'*abc*' ", mapAlias, saTables, &m_db, &m_log, false, 0, 1,
                     m_v2.countCache);
    EXPECT_EQ(m_v2.sPlanName, "P4Temp");
    // 60000 matching names are too many for the names table: the file clause itself fills the table.
    EXPECT_NE(m_v2.sPrefilterScript.find("INSERT INTO _tfP4 SELECT U.FileID FROM Uri U WHERE U.UriExtTextLower GLOB"),
              std::string::npos)
        << m_v2.sPrefilterScript;
    // The "uri" in the note tells that the temporary table is filled from Uri and not by way of
    // the distinct names.
    EXPECT_NE(m_v2.sPlannerStats.find("P4Temp(fwc=600000,uri)"), std::string::npos) << m_v2.sPlannerStats;
}

TEST_F(EngineV2SqlTest, ExecuteReportsTheStatementAndItsMetaLine)
{
    CQuery q;
    AddWord(q, "alpha", 1);
    CSearchRequest request;
    CMapStrToInt mapAlias;
    CStringArray saTables;
    CMapIntToStr mapPaths;
    std::string sDiag;
    // Starts as true so that the check for false below proves that Execute has set it.
    bool bLoader = true;
    MLiteStmt* pStmt = nullptr;
    ASSERT_EQ(m_v2.Execute(mapAlias, request, q, sDiag, bLoader, "", pStmt, mapPaths, saTables, 1, false, 0, 1),
              EBuildResult::Ran);
    ASSERT_NE(pStmt, nullptr);
    EXPECT_FALSE(bLoader);
    // The 11 result columns and the score after them. The query without terms further down has 11.
    EXPECT_EQ(pStmt->GetColumnCount(), 12);
    const std::string& sSql = pStmt->GetSql();
    EXPECT_NE(sSql.find("SELECT " + std::string(CQueryEngineV2::kResultColumns) + " , (C0.UseCt) "), std::string::npos)
        << sSql;
    // The text " LIMIT 5001" is 11 characters long, so the limit must be the very end of the
    // statement.
    EXPECT_EQ(sSql.substr(sSql.size() - 11), " LIMIT 5001");
    char szMeta[96];
    // Length and hash are taken from the statement that was prepared, so the line in the
    // diagnostics must describe exactly that text, limit included.
    std::snprintf(szMeta, sizeof(szMeta), "SQL Meta: len=%d, hash=0x%08X, limit=5001\r\n",
                  static_cast<int>(sSql.size()), CQueryEngineV2::MetaHash(sSql));
    EXPECT_NE(sDiag.find(szMeta), std::string::npos) << sDiag;
    EXPECT_NE(sDiag.find("Plan=FwcDriven"), std::string::npos);
    EXPECT_NE(sDiag.find("********* Row Counts ******************************\r\n Table fwc"), std::string::npos);
    // The statement is finished before pStmt is overwritten by the next Execute; the same holds
    // for the two below.
    m_db.StmtAutoDone(pStmt);

    // A query without terms: the filter SELECT, no score column; with a path, the Path join.
    CQuery qNone;
    request.sPath = "/data/";
    sDiag.clear();
    ASSERT_EQ(m_v2.Execute(mapAlias, request, qNone, sDiag, bLoader, "", pStmt, mapPaths, saTables, 0, false, 0, 1),
              EBuildResult::Ran);
    EXPECT_EQ(pStmt->GetColumnCount(), 11);
    // The path becomes a prefix GLOB on the lower-cased folder. INNER JOIN leaves it to SQLite
    // whether to start from the folders or from the files.
    EXPECT_EQ(pStmt->GetSql(), "SELECT " + std::string(CQueryEngineV2::kResultColumns) +
                                   " FROM Uri AS U INNER JOIN Path P ON P.PathID=U.PathID WHERE P.PathLower "
                                   "GLOB'/data/*' LIMIT 5001");
    m_db.StmtAutoDone(pStmt);
    ASSERT_EQ(m_v2.Execute(mapAlias, request, qNone, sDiag, bLoader, "U.UriExtTextLowerReverse GLOB'txt.*' ", pStmt,
                           mapPaths, saTables, 0, false, 0, 1),
              EBuildResult::Ran);
    // With a reversed name pattern the join is a CROSS JOIN, which holds Uri outermost: the name
    // pattern picks the files and Path is looked up for each.
    EXPECT_NE(pStmt->GetSql().find("CROSS JOIN Path P ON P.PathID=U.PathID"), std::string::npos);
    m_db.StmtAutoDone(pStmt);
}

TEST_F(EngineV2SqlTest, StatementThatDoesNotPrepareFailsWithTheErrorShown)
{
    // A plan table that is not there.
    CQuery q;
    AddWild(q, "al*", 987654, 2);
    CSearchRequest request;
    CMapStrToInt mapAlias;
    CStringArray saTables;
    CMapIntToStr mapPaths;
    // The error must be shown with the diagnostics level at 0 as well as at 1. The locals are new
    // in each pass, so text from the first cannot satisfy the second.
    for (int nDiag : {0, 1}) {
        std::string sDiag;
        bool bLoader = true;
        MLiteStmt* pStmt = nullptr;
        EXPECT_EQ(m_v2.Execute(mapAlias, request, q, sDiag, bLoader, "", pStmt, mapPaths, saTables, nDiag, false, 0, 1),
                  EBuildResult::Failed)
            << nDiag;
        EXPECT_EQ(pStmt, nullptr);
        EXPECT_NE(sDiag.find("********* Search Error"), std::string::npos) << sDiag;
        // The builder writes the table name from the plan id without looking for the table, so its
        // absence comes out only when SQLite prepares the statement.
        EXPECT_NE(sDiag.find("no such table: zPlan_987654"), std::string::npos) << sDiag;
        EXPECT_NE(sDiag.find("zPlan_987654 C0"), std::string::npos) << "the statement is shown: " << sDiag;
    }
    EXPECT_NE(zu::test::ReadFile(m_log.GetLogFile()).find("v2 statement does not prepare"), std::string::npos);

    // A leading wildcard is not planned here.
    CQuery qLead;
    // AddWild marks an ordinary wildcard and counts only nWildcardTerms, so the kind and the
    // leading count are both set by hand.
    AddWild(qLead, "*ing", 3, 2).nWildcard = CQueryTerm::kLeadingWildcard;
    qLead.nLeadingWildcards = 1;
    std::string sDiag;
    bool bLoader = true;
    MLiteStmt* pStmt = nullptr;
    // NothingToRun is kept apart from Failed: the engine declines the query, and no error has
    // occurred.
    EXPECT_EQ(m_v2.Execute(mapAlias, request, qLead, sDiag, bLoader, "", pStmt, mapPaths, saTables, 0, false, 0, 1),
              EBuildResult::NothingToRun);
}

} // namespace

// The SQL that the v1 builder makes, checked as text on hand-made queries over an empty index: the
// file-name pattern (extension shortcut, extension id beside a name pattern, unknown extensions), quoting
// and GLOB escaping of names and paths, the filter-only forms, the joins in query order with their
// scores, omit and count conditions, the tags, the leading-wildcard rule, the diagnostics and a statement
// that does not prepare. Every statement built here is also prepared, so each expected text is valid SQL.
#include "EmptyIndexFixture.h"

#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "base/util/ZuStrings.h"
#include "platform/ZuPaths.h"
#include "query/CQuery.h"
#include "query/CQueryEngineV1.h"
#include "query/CSearchRequest.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Expected texts take the column list from the builder itself, so a changed column shows up in the
// column counts checked below (11, or 12 with a score) and not in the SQL comparisons.
const std::string C = CQueryEngineV1::kResultColumns;

// Holds a v1 builder wired to the fixture's database and log, plus helpers that fill a CQuery by
// hand where the engine would compile it from text. A test adds terms, calls Build and compares
// the SQL, spaces and line ends included. Table names come from WordPartition and extension ids
// from the database, so neither is a fixed number in the expected texts.
class V1SqlTest : public zu::test::EmptyIndexFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure inside a called function leaves just that function; the wrapper makes
        // this SetUp stop too, before m_db is used.
        ASSERT_NO_FATAL_FAILURE(EmptyIndexFixture::SetUp());
        m_v1.pDb = &m_db;
        m_v1.pLog = &m_log;
        ASSERT_TRUE(m_db.Extension_Insert(".pdf"));
        ASSERT_TRUE(m_db.Extension_Insert(".txt"));
        m_nPdf = m_db.Get_ExtID(".pdf");
        m_nTxt = m_db.Get_ExtID(".txt");
        // The builder writes -1 for an unknown extension, so these ids must be positive for the
        // known and unknown cases to differ.
        ASSERT_GT(m_nPdf, 0);
        ASSERT_GT(m_nTxt, 0);
    }

    // Appends a word term and brings the query's flags up to date. The term lives on the heap
    // behind a smart pointer, so the returned reference stays valid when later terms make the list
    // grow. A word id of -1 stands for a word that the index does not hold.
    static CQueryTerm& AddWord(CQuery& q, const std::string& sText, int nWordID, int nWeight = 1, bool bOmit = false)
    {
        auto p = std::make_unique<CQueryTerm>();
        p->sText = p->sTyped = sText;
        p->nWordID = nWordID;
        p->nWeight = nWeight;
        p->bOmit = bOmit;
        // The builder derives the posting table's name from this number, which is why the expected
        // texts can use "fwc" + P(word).
        p->nPartition = zu::WordPartition(sText);
        q.aTerms.push_back(std::move(p));
        // The flag is or-ed, so an included word added after an omitted one does not clear it.
        q.bOmitTerms = q.bOmitTerms || bOmit;
        q.bHasTerms = true;
        return *q.aTerms.back();
    }
    // Appends a wildcard term as it would look after planning. The first character decides between
    // leading and inner wildcard: "*ing" is leading, "me*" is not. nPlanID names the table
    // zPlan_<id>, with -1 for no stored plan, and a complexity of 0 means that no word matched.
    static CQueryTerm& AddWild(CQuery& q, const std::string& sText, int nPlanID, int nComplexity, bool bOmit = false)
    {
        auto p = std::make_unique<CQueryTerm>();
        p->sText = p->sTyped = sText;
        p->nWeight = 1;
        p->bOmit = bOmit;
        p->nWildcard = (sText[0] == '*' || sText[0] == '?') ? CQueryTerm::kLeadingWildcard : CQueryTerm::kWildcard;
        p->nPlanID = nPlanID;
        p->nPlanComplexity = nComplexity;
        // Both values are non-empty on purpose of the check on leading wildcards, which treats an
        // empty sPlanTables as a plan that is not there; LeadingWildcardNeedsPlanTables clears the
        // field to get that result.
        p->sPlanTables = nComplexity > 0 ? "1;" : "-";
        q.aTerms.push_back(std::move(p));
        // The counters must match the terms, because the builder gets the query without a compile
        // step that would count them.
        ++q.nWildcardTerms;
        if (q.aTerms.back()->nWildcard == CQueryTerm::kLeadingWildcard) {
            ++q.nLeadingWildcards;
        }
        q.bOmitTerms = q.bOmitTerms || bOmit;
        q.bHasTerms = true;
        return *q.aTerms.back();
    }
    // A tag is a word term with word id -1 and lower-case text, so "#TextUnicode" reaches the
    // builder as "#textunicode". A type id of 0 or more makes it a file-type tag: 801 becomes
    // U.FtsAppID=801. The default of -1 leaves it a fixed tag, recognised by its text.
    static CQueryTerm& AddTag(CQuery& q, const std::string& sText, int nTypeID = -1)
    {
        CQueryTerm& t = AddWord(q, zu::LowerText(sText), -1);
        t.nTypeID = nTypeID;
        q.bTypeTags = q.bTypeTags || nTypeID >= 0;
        return t;
    }

    // Keeps copies of what a test compares, since the statement itself is gone by the time Build
    // returns. The result starts as Failed, so a builder that set nothing could not pass for a
    // success.
    struct Run
    {
        EBuildResult nResult = EBuildResult::Failed;
        std::string sSql; // the prepared statement's text
        std::string sDiag;
        CMapStrToInt mapAlias;
        CStringArray saTables;
        int nColumns = 0;
    };
    // BuildAndPrepare; the statement goes back to the database at once.
    Run Build(CQuery& q, const CSearchRequest& request, const std::string& sPattern = "", int nDiag = 0,
              int nCountMode = 0, int nCountMin = 1)
    {
        Run r;
        bool bLoader = true;
        MLiteStmt* pStmt = nullptr;
        // The pattern is lower-cased here, as the builder expects: ".PDF" arrives as ".pdf". The
        // path goes in as typed, and the expected texts show that the builder lowers it. Both maps
        // belong to the fixture, so paths and extension ids found by one build are still there for
        // the next build of the same test.
        r.nResult = m_v1.BuildAndPrepare(r.mapAlias, request, q, r.sDiag, bLoader, pStmt, m_mapPaths, m_mapExtIds,
                                         r.saTables, nDiag, false, nCountMode, nCountMin, zu::LowerText(sPattern));
        // The flag goes in as true, so this proves that the builder cleared it, on failed builds
        // as well.
        EXPECT_FALSE(bLoader);
        if (pStmt) {
            // Text and column count have to be read before StmtAutoDone, after which the statement
            // is no longer ours to use.
            r.sSql = pStmt->GetSql();
            r.nColumns = pStmt->GetColumnCount();
            m_db.StmtAutoDone(pStmt);
        }
        // A statement comes back exactly when the result is Ran; NothingToRun and Failed must both
        // leave the pointer null, or the caller would lose a statement.
        EXPECT_EQ(pStmt != nullptr, r.nResult == EBuildResult::Ran) << r.sDiag;
        return r;
    }

    // Gives the table number of a word as text, from the same function that AddWord uses, so the
    // tests hold whatever number a word hashes to.
    static std::string P(const std::string& sWord) { return std::to_string(zu::WordPartition(sWord)); }

    CQueryEngineV1 m_v1;
    // Empty at the start of each test, because the framework makes a new fixture object per test;
    // the diagnostics test relies on that to see the paths loaded once.
    CMapIntToStr m_mapPaths;
    CMapStrToInt m_mapExtIds;
    int m_nPdf = 0;
    int m_nTxt = 0;
};

// Without terms the statement has no joins, no score and no line breaks. The first condition
// present must open the WHERE and the later ones follow with AND, so the cases combine filters in
// different ways to catch a missing or doubled keyword.
TEST_F(V1SqlTest, FilterOnlyStatements)
{
    const std::string sPdf = std::to_string(m_nPdf);
    const std::string sTxt = std::to_string(m_nTxt);
    struct Case
    {
        const char* pszLabel;
        std::string sPattern;
        std::string sPath;
        // A date of 0 means not set, while the size uses -1 for that, because 0 MB is itself a
        // size one can ask for.
        int64_t nModAfter, nModBefore, nSizeMB;
        std::vector<unsigned> arrDomain; // empty: no domain
        std::string sExpected;           // after "SELECT <columns> FROM Uri AS U"
    };
    const Case cases[] = {
        {"nothing set", "", "", 0, 0, -1, {}, "  LIMIT 5001"},
        {"star extension", "*.pdf", "", 0, 0, -1, {}, " WHERE U.ExtID=" + sPdf + " LIMIT 5001"},
        {"dot extension", ".PDF", "", 0, 0, -1, {}, " WHERE U.ExtID=" + sPdf + " LIMIT 5001"},
        // No file of the index has an extension the Extension table lacks.
        {"unknown extension", "*.wsdl", "", 0, 0, -1, {}, " WHERE U.ExtID=-1 LIMIT 5001"},
        {"name and extension",
         "rep*.pdf",
         "",
         0,
         0,
         -1,
         {},
         " WHERE U.UriExtTextLower GLOB'rep*.pdf'  AND U.ExtID=" + sPdf + " LIMIT 5001"},
        {"name and unknown extension",
         "rep*.wsdl",
         "",
         0,
         0,
         -1,
         {},
         " WHERE U.UriExtTextLower GLOB'rep*.wsdl'  AND U.ExtID=-1 LIMIT 5001"},
        {"two characters", "a*", "", 0, 0, -1, {}, " WHERE U.UriExtTextLower GLOB'a*'  LIMIT 5001"},
        {"plain name", "Report.TXT", "", 0, 0, -1, {}, " WHERE U.UriExtTextLower ='report.txt'  LIMIT 5001"},
        // A name without wildcards is compared as it stands: quotes doubled, brackets literal.
        {"quote and bracket, no wildcard",
         "x'y [1].txt",
         "",
         0,
         0,
         -1,
         {},
         " WHERE U.UriExtTextLower ='x''y [1].txt'  LIMIT 5001"},
        // In a GLOB the '[' of a name is escaped and the quote doubled exactly once.
        {"quote and bracket in a GLOB",
         "O'B*[1].txt",
         "",
         0,
         0,
         -1,
         {},
         " WHERE U.UriExtTextLower GLOB'o''b*[[]1].txt'  AND U.ExtID=" + sTxt + " LIMIT 5001"},
        {"percent reads as star", "%.pdf", "", 0, 0, -1, {}, " WHERE U.ExtID=" + sPdf + " LIMIT 5001"},
        {"an extension with a wildcard is no extension",
         "*.p?f",
         "",
         0,
         0,
         -1,
         {},
         " WHERE U.UriExtTextLower GLOB'*.p?f'  LIMIT 5001"},
        {"date and size", "", "", 100, 0, 5, {}, " WHERE   U.ModN > 100 AND  (SizeBytes / 1048576) >= 5  LIMIT 5001"},
        {"both dates after the extension",
         "*.pdf",
         "",
         100,
         200,
         -1,
         {},
         " WHERE U.ExtID=" + sPdf + "  AND  U.ModN > 100  AND  U.ModN < 200 LIMIT 5001"},
        {"domain of several",
         "*.pdf",
         "",
         0,
         0,
         -1,
         {3, 5},
         " WHERE U.ExtID=" + sPdf + " AND U.ExtID IN(3,5) LIMIT 5001"},
        // One star at the end of a filter-only path, the folder's quote doubled once and '[' escaped.
        {"path",
         "",
         "/Home/Ann's [x]/docs*",
         0,
         0,
         -1,
         {},
         ",Path AS P WHERE P.PathID=U.PathID  AND P.PathLower GLOB'/home/ann''s [[]x]/docs*'  LIMIT 5001"},
        {"path with filters",
         "",
         "/d/",
         0,
         200,
         5,
         {3},
         ",Path AS P WHERE P.PathID=U.PathID AND   U.ModN < 200 AND U.ExtID=3 AND P.PathLower GLOB'/d/*'  AND  "
         "(SizeBytes / 1048576) >= 5   LIMIT 5001"},
    };
    // Query and request are new for each case, so no filter leaks into the next one. The extension
    // map is shared: ".pdf" is looked up for the first case that names it and can be reused
    // afterwards.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        CQuery q;
        CSearchRequest request;
        request.sPath = c.sPath;
        request.nModAfter = c.nModAfter;
        request.nModBefore = c.nModBefore;
        if (c.nSizeMB >= 0) {
            request.nSize = c.nSizeMB;
            request.nSizeUnit = CSearchRequest::kUnitMB;
            // "Over" includes the limit, and the division drops the remainder: with 5 MB, a file
            // of 5242880 bytes gives 5 and is listed, one of 5242879 bytes gives 4 and is not.
            request.nSizeCompare = CSearchRequest::kCompareOver;
        }
        // The request keeps a pointer to this array, so it must outlive the Build call below. An
        // empty array is not passed at all; one id gives "=3", several give "IN(3,5)".
        CUIntArray arrDomain(c.arrDomain.begin(), c.arrDomain.end());
        if (!arrDomain.empty()) {
            request.pDomainExtIds = &arrDomain;
        }
        const Run r = Build(q, request, c.sPattern);
        ASSERT_EQ(r.nResult, EBuildResult::Ran) << r.sDiag;
        EXPECT_EQ(r.sSql, "SELECT " + C + " FROM Uri AS U" + c.sExpected);
        EXPECT_EQ(r.nColumns, 11) << "no score column without terms";
    }
}

// Caching a failed lookup would hide an extension that a later indexing run adds, so just the
// found id may stay in the map.
TEST_F(V1SqlTest, ExtensionIdsAreCachedOnlyWhenFound)
{
    CQuery q;
    CSearchRequest request;
    Build(q, request, "*.pdf");
    Build(q, request, "*.wsdl");
    EXPECT_EQ(m_mapExtIds.count(".pdf"), 1u);
    EXPECT_EQ(m_mapExtIds.count(".wsdl"), 0u) << "asked again on the next search";

    // A cached id is used without asking the database.
    m_mapExtIds[".xyz"] = 77;
    // The Extension table has no ".xyz", so 77 can come from nowhere but the map.
    EXPECT_EQ(Build(q, request, "*.xyz").sSql, "SELECT " + C + " FROM Uri AS U WHERE U.ExtID=77 LIMIT 5001");

    std::string sPattern = "*.pdf";
    std::string sId;
    // The shortcut works in place: on success it empties the pattern, so that no name condition is
    // built, and hands over the id as text.
    EXPECT_TRUE(m_v1._ExtensionShortcut(sPattern, sId, m_mapExtIds));
    EXPECT_EQ(sPattern, "");
    EXPECT_EQ(sId, std::to_string(m_nPdf));
    // Refused patterns must leave both arguments as they were, since the caller then goes on with
    // the pattern as a file name. "*.wsdl" has the right form but no id, and is refused too; the
    // ExtID=-1 seen in the filter cases is added outside this method.
    for (std::string s : {"*.pdf.txt", "**.pdf", "?.pdf", "a.pdf", "*.wsdl", "."}) {
        std::string sCopy = s;
        // The call that succeeded above left an id here, which would make the emptiness check
        // fail.
        sId.clear();
        EXPECT_FALSE(m_v1._ExtensionShortcut(sCopy, sId, m_mapExtIds)) << s;
        EXPECT_EQ(sCopy, s);
        EXPECT_EQ(sId, "");
    }
    // The case is kept, so a caller that wants to match the stored lower-case extensions has to
    // lower the pattern first, as Build does.
    EXPECT_EQ(CQueryEngineV1::PatternExtension("rep*.PDF"), ".PDF");
    EXPECT_EQ(CQueryEngineV1::PatternExtension("rep.p*"), "");
    EXPECT_EQ(CQueryEngineV1::PatternExtension("x.my file"), "") << "the indexer reads no extension with a blank";
    // The dot counts: 17 letters and the dot make 18 characters, one more than the limit.
    EXPECT_EQ(CQueryEngineV1::PatternExtension("x.abcdefghijklmnopq"), "") << "longer than 17 characters";
    EXPECT_EQ(CQueryEngineV1::PatternExtension("noext*"), "");
}

// A term's alias is C plus its position in the query, even if an earlier term joins nothing. An
// included term is an INNER JOIN and adds to the score; an omitted one is a LEFT JOIN whose
// missing row is then required with IS NULL.
TEST_F(V1SqlTest, TermsJoinInQueryOrder)
{
    const std::string sBudget = "fwc" + P("budget");
    const std::string sMemo = "fwc" + P("memo");
    const std::string sHead = "SELECT " + C + ", ";
    // Preparing fails on a missing table, so the plan table that the wildcard cases name must
    // exist, though it stays empty.
    ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE TABLE zPlan_3(FileID INTEGER PRIMARY KEY, UseCt INTEGER NOT NULL)"));

    struct Case
    {
        const char* pszLabel;
        std::function<void(CQuery&)> fnQuery;
        // Mode 0 asks for at least nCountMin and mode 1 for exactly that count: 0 with 3 gives ">=
        // 3", 1 with 2 gives "= 2". Mode 0 with 1 adds no condition, because a posting row already
        // means one use.
        int nCountMode, nCountMin;
        std::string sPath;
        std::string sExpected;
    };
    const Case cases[] = {
        {"word and omitted word",
         [](CQuery& q) {
             AddWord(q, "budget", 41);
             AddWord(q, "memo", 7, 1, true);
         },
         0, 1, "",
         sHead + "(C0.UseCt) \r\nFROM Uri AS U INNER JOIN " + sBudget + " C0  ON C0.Fid=U.FileID AND C0.WordID=41 " +
             "LEFT JOIN " + sMemo +
             " C1  ON C1.Fid=U.FileID AND C1.WordID=7 \r\nWHERE  C1.Fid IS NULL \r\n LIMIT 5001"},
        // One term: the unary plus keeps the database from using the Fid index.
        {"one word", [](CQuery& q) { AddWord(q, "budget", 41, 3); }, 0, 1, "",
         sHead + "(C0.UseCt*3) \r\nFROM Uri AS U INNER JOIN " + sBudget +
             " C0  ON +C0.Fid=U.FileID AND C0.WordID=41 \r\n LIMIT 5001"},
        // The count filter is on every included word, never on an omitted one.
        {"count filter",
         [](CQuery& q) {
             AddWord(q, "budget", 41);
             AddWord(q, "memo", 7, 1, true);
         },
         1, 2, "",
         sHead + "(C0.UseCt) \r\nFROM Uri AS U INNER JOIN " + sBudget +
             " C0  ON C0.Fid=U.FileID AND C0.WordID=41  AND C0.UseCt = 2 LEFT JOIN " + sMemo +
             " C1  ON C1.Fid=U.FileID AND C1.WordID=7 \r\nWHERE  C1.Fid IS NULL \r\n LIMIT 5001"},
        {"two omitted words, no score",
         [](CQuery& q) {
             // With nothing included there is no score expression, and the select list ends after
             // the result columns.
             AddWord(q, "budget", 41, 1, true);
             AddWord(q, "memo", 7, 1, true);
         },
         0, 1, "",
         "SELECT " + C + " \r\nFROM Uri AS U LEFT JOIN " + sBudget + " C0  ON C0.Fid=U.FileID AND C0.WordID=41 " +
             "LEFT JOIN " + sMemo +
             " C1  ON C1.Fid=U.FileID AND C1.WordID=7 \r\nWHERE  C0.Fid IS NULL \r\n AND  C1.Fid IS NULL \r\n LIMIT "
             "5001"},
        // An omitted word the index does not hold excludes nothing and joins nothing.
        {"omitted word not in the index",
         [](CQuery& q) {
             // Just one table is joined here, yet the unary plus is missing: the rule looks at the
             // number of terms in the query, not at the number of joins.
             AddWord(q, "budget", 41);
             AddWord(q, "zzzz", -1, 1, true);
         },
         0, 1, "",
         sHead + "(C0.UseCt) \r\nFROM Uri AS U INNER JOIN " + sBudget +
             " C0  ON C0.Fid=U.FileID AND C0.WordID=41 \r\n LIMIT 5001"},
        {"omitted word and a file-type tag",
         [](CQuery& q) {
             AddWord(q, "memo", 7, 1, true);
             // A file-type tag has no use count, so it adds a constant 1 to the score. The '+' in
             // front is harmless when no item precedes it, being read as a sign.
             AddTag(q, "#pdf", 801);
         },
         0, 1, "",
         sHead + "+(1) \r\nFROM Uri AS U LEFT JOIN " + sMemo +
             " C0  ON C0.Fid=U.FileID AND C0.WordID=7 \r\nWHERE  C0.Fid IS NULL \r\n AND U.FtsAppID=801\r\n LIMIT "
             "5001"},
        {"fixed tag alone: WHERE form, no score", [](CQuery& q) { AddTag(q, "#TextUnicode"); }, 0, 1, "",
         "SELECT " + C + " \r\nFROM Uri AS U \r\n WHERE u.TagEncoding>1  LIMIT 5001"},
        {"fixed tag after a condition: AND form",
         [](CQuery& q) {
             AddWord(q, "memo", 7, 1, true);
             AddTag(q, "#TextUnicode");
             // The expected text has TagNoData before TagEncoding although the tags were added the
             // other way round: fixed tags come out in the builder's own order.
             AddTag(q, "#NODATA");
         },
         0, 1, "",
         "SELECT " + C + " \r\nFROM Uri AS U LEFT JOIN " + sMemo +
             " C0  ON C0.Fid=U.FileID AND C0.WordID=7 \r\nWHERE  C0.Fid IS NULL \r\n AND u.TagNoData=1  AND "
             "u.TagEncoding>1  LIMIT 5001"},
        {"wildcard joins its plan table on FileID",
         [](CQuery& q) {
             // The count filter falls on both joins, so a wildcard is measured by its plan table's
             // UseCt, and a file needs 3 uses of "budget" and 3 of "me*".
             AddWord(q, "budget", 41);
             AddWild(q, "me*", 3, 2);
         },
         0, 3, "",
         sHead + "(C0.UseCt)+(C1.UseCt) \r\nFROM Uri AS U INNER JOIN " + sBudget +
             " C0  ON C0.Fid=U.FileID AND C0.WordID=41  AND C0.UseCt >= 3 INNER JOIN zPlan_3 C1  ON C1.FileID=U.FileID "
             " AND C1.UseCt >= 3 \r\n LIMIT 5001"},
        // A plan that matched no word still has a plan table (empty); its join is on FileID.
        {"wildcard without words", [](CQuery& q) { AddWild(q, "zz*", 3, 0); }, 0, 1, "",
         sHead + "(C0.UseCt) \r\nFROM Uri AS U INNER JOIN zPlan_3 C0  ON C0.FileID=U.FileID \r\n LIMIT 5001"},
        // Omitted, it excludes nothing and joins nothing; the score item of the next term keeps its '+'.
        {"omitted wildcard without words",
         [](CQuery& q) {
             AddWild(q, "zz*", 3, 0, true);
             AddWord(q, "budget", 41);
         },
         0, 1, "",
         sHead + "+(C1.UseCt) \r\nFROM Uri AS U INNER JOIN " + sBudget +
             " C1  ON C1.Fid=U.FileID AND C1.WordID=41 \r\n LIMIT 5001"},
        {"omitted wildcard", [](CQuery& q) { AddWild(q, "me*", 3, 2, true); }, 0, 1, "",
         "SELECT " + C +
             " \r\nFROM Uri AS U LEFT JOIN zPlan_3 C0  ON C0.FileID=U.FileID \r\nWHERE  C0.FileID IS "
             "NULL \r\n LIMIT 5001"},
        // Two stars at the end of a path with terms (GLOB reads them as one).
        {"path with terms", [](CQuery& q) { AddWord(q, "budget", 41); }, 0, 1, "/D'x [1]*",
         sHead + "(C0.UseCt) \r\nFROM Uri AS U INNER JOIN " + sBudget +
             " C0  ON +C0.Fid=U.FileID AND C0.WordID=41  INNER JOIN Path P ON P.PathID=U.PathID \r\nWHERE  "
             "P.PathLower GLOB'/d''x [[]1]**' LIMIT 5001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        CQuery q;
        // The function fills a query made in this round, so flags and counters start from their
        // defaults for every case.
        c.fnQuery(q);
        CSearchRequest request;
        request.sPath = c.sPath;
        const Run r = Build(q, request, "", 0, c.nCountMode, c.nCountMin);
        ASSERT_EQ(r.nResult, EBuildResult::Ran) << r.sDiag;
        EXPECT_EQ(r.sSql, c.sExpected);
    }
}

// Fixes the order in which filters follow the omit condition: date, name pattern, extension id,
// then size. Whichever comes first opens the WHERE if no omit condition has done so, which the two
// shorter searches at the end check.
TEST_F(V1SqlTest, FiltersFollowTheJoins)
{
    const std::string sBudget = "fwc" + P("budget");
    CQuery q;
    AddWord(q, "budget", 41);
    AddWord(q, "memo", 7, 1, true);
    CSearchRequest request;
    request.nModAfter = 100;
    request.nSize = 2;
    request.nSizeUnit = CSearchRequest::kUnitKB;
    // In KB the builder adds 1 after dividing: below 2 KB, a file of 1023 bytes gives 0+1=1 and is
    // listed, one of 1024 bytes gives 1+1=2 and is not. The MB form in the filter-only cases has
    // no such addition.
    request.nSizeCompare = CSearchRequest::kCompareUnder;
    const Run r = Build(q, request, "rep*.pdf");
    ASSERT_EQ(r.nResult, EBuildResult::Ran) << r.sDiag;
    // The eleven result columns and the score.
    EXPECT_EQ(r.nColumns, 12);
    EXPECT_EQ(r.sSql, "SELECT " + C + ", (C0.UseCt) \r\nFROM Uri AS U INNER JOIN " + sBudget +
                          " C0  ON C0.Fid=U.FileID AND C0.WordID=41 LEFT JOIN fwc" + P("memo") +
                          " C1  ON C1.Fid=U.FileID AND C1.WordID=7 \r\nWHERE  C1.Fid IS NULL \r\n AND   U.ModN > 100 "
                          "AND U.UriExtTextLower GLOB'rep*.pdf'  AND U.ExtID=" +
                          std::to_string(m_nPdf) + " AND  ((SizeBytes / 1024)+1) < 2   LIMIT 5001");
    // The map takes both the alias and the table name to the term's position, so either name leads
    // back to the search word.
    EXPECT_EQ(r.mapAlias.at("C0"), 0);
    EXPECT_EQ(r.mapAlias.at(sBudget), 0);
    EXPECT_EQ(r.mapAlias.at("C1"), 1);

    // Only a filter after the joins: the WHERE text is the filter.
    CQuery q1;
    AddWord(q1, "budget", 41);
    CSearchRequest r1;
    EXPECT_EQ(Build(q1, r1, "*.pdf").sSql, "SELECT " + C + ", (C0.UseCt) \r\nFROM Uri AS U INNER JOIN " + sBudget +
                                               " C0  ON +C0.Fid=U.FileID AND C0.WordID=41 \r\nWHERE U.ExtID=" +
                                               std::to_string(m_nPdf) + " LIMIT 5001");
    // Only a numeric filter: its own WHERE.
    r1.nIdxDur = 3;
    // Whole seconds are compared after dividing milliseconds by 1000, so "is 3" accepts 3000 to
    // 3999. The request is the one used just above; the extension is gone because the pattern was
    // an argument of that call.
    r1.nIdxDurUnit = CSearchRequest::kUnitSeconds;
    r1.nIdxDurCompare = CSearchRequest::kCompareIs;
    EXPECT_EQ(Build(q1, r1).sSql, "SELECT " + C + ", (C0.UseCt) \r\nFROM Uri AS U INNER JOIN " + sBudget +
                                      " C0  ON +C0.Fid=U.FileID AND C0.WordID=41 \r\n WHERE  (IdxDur_MS / 1000) == 3   "
                                      "LIMIT 5001");
}

TEST_F(V1SqlTest, LogsTagKeepsTheSizeFilter)
{
    const std::string sLogs = m_log.GetLogPath();
    ASSERT_FALSE(sLogs.empty());
    // The tag is turned into a PathID condition, which needs a Path row for the log folder.
    ASSERT_TRUE(m_db.Path_Insert(sLogs));
    const int nPathID = m_db.QueryPathID(sLogs);
    ASSERT_GT(nPathID, 0);
    CQuery q;
    AddTag(q, "#Logs");
    AddTag(q, "#NoData");
    CSearchRequest request;
    request.nSize = 10;
    // Unit 0 is plain bytes, so SizeBytes is compared without a division.
    request.nSizeUnit = 0;
    request.nSizeCompare = CSearchRequest::kCompareOver;
    const Run r = Build(q, request);
    ASSERT_EQ(r.nResult, EBuildResult::Ran) << r.sDiag;
    // The log folder replaces the other tags; the size filter the user set still holds.
    EXPECT_EQ(r.sSql, "SELECT " + C + " \r\nFROM Uri AS U \r\n WHERE u.PathID=" + std::to_string(nPathID) +
                          "  AND  SizeBytes >= 10   LIMIT 5001");

    // Without the log folder's Path row the other tags apply.
    m_v1.pLog = nullptr;
    // The Path row is still in the database; with no log manager the builder has no folder to look
    // it up by, and #NoData takes effect.
    EXPECT_EQ(Build(q, request).sSql,
              "SELECT " + C + " \r\nFROM Uri AS U \r\n WHERE u.TagNoData=1  AND  SizeBytes >= 10   LIMIT 5001");
}

TEST_F(V1SqlTest, WildcardWithoutStoredPlanReadsItsWordsPostings)
{
    CQuery q;
    CQueryTerm& t = AddWild(q, "me*", -1, 3);
    // Without a plan table the builder reads the postings directly: key 12 becomes fwc12 and
    // "5,6," becomes IN(5,6), the last comma dropped. Grouping by Fid gives one row per file;
    // otherwise a file with two of the words would be listed twice. UNION ALL keeps equal rows
    // apart, so two words used 4 times each sum to 8.
    t.mapPartitionIds = {{12, "5,6,"}, {40, "81,"}};
    // No plan and no words: the derived table has the right columns but no row, so the INNER JOIN
    // lets no file through.
    AddWild(q, "zz*", -1, 0);
    const Run r = Build(q, CSearchRequest());
    ASSERT_EQ(r.nResult, EBuildResult::Ran) << r.sDiag;
    EXPECT_EQ(r.sSql,
              "SELECT " + C +
                  ", (C0.UseCt)+(C1.UseCt) \r\nFROM Uri AS U INNER JOIN (SELECT Fid AS FileID,SUM(UseCt) AS UseCt "
                  "FROM (SELECT Fid,UseCt FROM fwc12 WHERE WordID IN(5,6) UNION ALL SELECT Fid,UseCt FROM fwc40 "
                  "WHERE WordID IN(81)) GROUP BY Fid) C0  ON C0.FileID=U.FileID INNER JOIN (SELECT 0 AS "
                  "FileID,0 AS UseCt WHERE 0) C1  ON C1.FileID=U.FileID \r\n LIMIT 5001");
    EXPECT_EQ(r.mapAlias.count("C0"), 1u);
    EXPECT_EQ(r.mapAlias.size(), 2u) << "a derived table is no table name";
}

TEST_F(V1SqlTest, LeadingWildcardNeedsPlanTables)
{
    // The table exists from the start, so the first result below comes from the empty sPlanTables
    // and not from a missing table.
    ASSERT_TRUE(m_db.Exec_NoRowCt("CREATE TABLE zPlan_9(FileID INTEGER PRIMARY KEY, UseCt INTEGER NOT NULL)"));
    CQuery q;
    AddWord(q, "budget", 41);
    CQueryTerm& t = AddWild(q, "*ing", 9, 2);
    t.sPlanTables.clear();
    // Diagnostics are on so that the missing "Search Query" section means something; at level 0 it
    // would be absent from a successful build as well.
    Run r = Build(q, CSearchRequest(), "", 1);
    EXPECT_EQ(r.nResult, EBuildResult::NothingToRun);
    EXPECT_EQ(r.sSql, "");
    EXPECT_EQ(r.sDiag.find("Search Query"), std::string::npos) << "nothing was prepared";

    // With its tables it joins its plan table like any wildcard.
    t.sPlanTables = "1;2;";
    r = Build(q, CSearchRequest());
    ASSERT_EQ(r.nResult, EBuildResult::Ran) << r.sDiag;
    EXPECT_NE(r.sSql.find("INNER JOIN zPlan_9 C1  ON C1.FileID=U.FileID "), std::string::npos) << r.sSql;

    // The plan term is the first leading wildcard of two or more characters, else the last term.
    CQuery q2;
    // "?" is a single character and is passed over in spite of its plan tables. The choice falls
    // on "budget", whose sPlanTables is empty, so nothing is run.
    AddWild(q2, "?", 9, 0).sPlanTables = "5;";
    AddWord(q2, "budget", 41);
    q2.nLeadingWildcards = 1;
    EXPECT_EQ(Build(q2, CSearchRequest()).nResult, EBuildResult::NothingToRun) << "the last term has no plan";
}

TEST_F(V1SqlTest, DiagnosticsLevels)
{
    ASSERT_TRUE(m_db.Path_Insert("/data/"));
    ASSERT_NO_FATAL_FAILURE(RegisterWord("budget", 41));
    // Two posting rows for "budget", in files 1 and 2, are what the row count at level 2 must
    // report.
    ASSERT_TRUE(m_db.Exec_NoRowCt("INSERT INTO fwc" + P("budget") + "(WordID,Fid,UseCt) VALUES(41,1,1),(41,2,1)"));
    CQuery q;
    AddWord(q, "budget", 41);
    AddWord(q, "memo", 7, 1, true);

    Run r1 = Build(q, CSearchRequest(), "", 1);
    ASSERT_EQ(r1.nResult, EBuildResult::Ran);
    EXPECT_NE(r1.sDiag.find("********* One time LoadPaths ******************************\r\nDuration LoadPaths ="),
              std::string::npos)
        << r1.sDiag;
    EXPECT_EQ(m_mapPaths.size(), 1u);
    EXPECT_NE(r1.sDiag.find("********* Search Query ******************************\r\n" + r1.sSql + "\r\n"),
              std::string::npos);
    // The prepared text has its joins within a line, so this match can come only from a second,
    // reformatted copy in the report.
    EXPECT_NE(r1.sDiag.find("\r\n   INNER JOIN"), std::string::npos) << "joins on their own lines";
    EXPECT_NE(r1.sDiag.find("Query Plan"), std::string::npos);
    EXPECT_TRUE(r1.saTables.empty());
    EXPECT_EQ(r1.sDiag.find("Row Counts"), std::string::npos);
    // Scan statistics are a setting of the connection, so a diagnosed build must not leave them on
    // for later statements.
    EXPECT_FALSE(m_db.IsScanStatusEnabled());

    // Level 2 names the posting tables and counts their rows once (the paths are not loaded again).
    Run r2 = Build(q, CSearchRequest(), "", 2);
    ASSERT_EQ(r2.nResult, EBuildResult::Ran);
    EXPECT_EQ(r2.sDiag.find("LoadPaths"), std::string::npos);
    // The tables are listed in the order of the terms, the omitted word's table included.
    ASSERT_EQ(r2.saTables.size(), 2u);
    EXPECT_EQ(r2.saTables[0], "fwc" + P("budget"));
    EXPECT_EQ(r2.saTables[1], "fwc" + P("memo"));
    std::string sName = "fwc" + P("budget");
    // The report pads the table name to 7 characters and sets the number right-aligned in 13:
    // twelve blanks and "2".
    sName.resize(7, ' ');
    const std::string sLine = " Table " + sName + " " + std::string(12, ' ') + "2 rows (SearchTerm: budget)\r\n";
    EXPECT_NE(r2.sDiag.find("********* Row Counts ******************************\r\n" + sLine), std::string::npos)
        << r2.sDiag;
    EXPECT_NE(r2.sDiag.find("Duration RowCounts ="), std::string::npos);
    EXPECT_EQ(m_v1.mapTableRows.at("fwc" + P("budget")), 2);

    // The counts are kept: a row added later is not counted again.
    ASSERT_TRUE(m_db.Exec_NoRowCt("INSERT INTO fwc" + P("budget") + "(WordID,Fid,UseCt) VALUES(41,3,1)"));
    // The table now has three rows, but the line still says 2, which shows that mapTableRows
    // answered.
    EXPECT_NE(Build(q, CSearchRequest(), "", 2).sDiag.find(sLine), std::string::npos);

    EXPECT_EQ(zu::GroupThousands(0), "0");
    EXPECT_EQ(zu::GroupThousands(999), "999");
    EXPECT_EQ(zu::GroupThousands(1234567), "1,234,567");
    // The sign is no digit of a group: -1000 has four digits and gets one comma.
    EXPECT_EQ(zu::GroupThousands(-1000), "-1,000");
}

TEST_F(V1SqlTest, StatementThatDoesNotPrepareFails)
{
    CQuery q;
    // nTablePartition takes precedence over the nPartition that AddWord computed, which is how the
    // statement comes to name a table that does not exist.
    AddWord(q, "budget", 41).nTablePartition = 5000; // no such posting table
    // The failed statement and its error are reported at level 0 too, where a successful build
    // would say nothing of its SQL.
    for (int nDiag : {0, 1}) {
        SCOPED_TRACE(nDiag);
        const Run r = Build(q, CSearchRequest(), "", nDiag);
        EXPECT_EQ(r.nResult, EBuildResult::Failed);
        EXPECT_NE(r.sDiag.find("********* Search Query ******************************\r\nSELECT"), std::string::npos)
            << r.sDiag;
        EXPECT_NE(r.sDiag.find("fwc5000 C0"), std::string::npos) << r.sDiag;
        EXPECT_NE(r.sDiag.find("********* Search Error ******************************\r\n"), std::string::npos);
        EXPECT_NE(r.sDiag.find("no such table: fwc5000"), std::string::npos) << r.sDiag;
        // The failure path has to restore the setting as well, since level 1 may have turned it on
        // before the prepare.
        EXPECT_FALSE(m_db.IsScanStatusEnabled());
    }
    EXPECT_NE(zu::test::ReadFile(m_log.GetLogFile()).find("v1 statement does not prepare"), std::string::npos);

    // A closed database fails at once.
    m_db.Close();
    // This has to stay at the end of the test, because no build can succeed once the database is
    // closed. The error must still be reported in the diagnostics, with a null statement.
    const Run r = Build(q, CSearchRequest());
    EXPECT_EQ(r.nResult, EBuildResult::Failed);
    EXPECT_NE(r.sDiag.find("Search Error"), std::string::npos);
}

} // namespace

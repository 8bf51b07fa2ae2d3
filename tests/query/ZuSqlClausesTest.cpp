// Tests of the search request and the single-condition SQL builders: each builder's text for a table of
// filters, and what the conditions match when SQLite runs them over a few rows (names with quotes,
// brackets, '*' and '?').
#include "query/ZuSqlClauses.h"
#include "query/CClauseList.h"
#include "query/CQuery.h"
#include "query/CSearchRequest.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

namespace {

// An in-memory database with the Uri and Path columns the conditions name.
class ClauseDb
{
public:
    // Each ClauseDb gets its own private in-memory database, so rows from one test can't reach
    // another. The constructor runs the schema through Exec, whose assertion reports SQLite's
    // message along with the statement text.
    ClauseDb()
    {
        sqlite3_open(":memory:", &m_pDb);
        // The DEFAULT 0 columns let a test insert only the values it compares. Names and folders
        // have separate lower-case columns because the conditions compare against those.
        // UriExtTextLower must be inserted already lower-cased, since the literal clause keeps the
        // case it is given.
        Exec("CREATE TABLE Path(PathID INTEGER PRIMARY KEY, PathLower TEXT NOT NULL, Path TEXT NOT NULL);"
             "CREATE TABLE Uri(FileID INTEGER PRIMARY KEY, PathID INTEGER, UriExtText TEXT, UriExtTextLower TEXT,"
             " UriExtTextLowerReverse TEXT, ExtID INTEGER DEFAULT 0, SizeBytes INTEGER DEFAULT 0,"
             " IdxDur_MS INTEGER DEFAULT 0, ModN INTEGER DEFAULT 0, TagNoData INTEGER DEFAULT 0,"
             " TagNoOpen INTEGER DEFAULT 0, TagTooBig INTEGER DEFAULT 0, TagHasHighAscii INTEGER DEFAULT 0,"
             " TagPathTooLong INTEGER DEFAULT 0, TagEncoding INTEGER DEFAULT 0);");
    }
    // sqlite3_close refuses to close while a statement is still open, so every helper here that
    // prepares a statement also finalizes it before returning.
    ~ClauseDb() { sqlite3_close(m_pDb); }

    // Takes several statements separated by semicolons and stops at the first that fails.
    // ASSERT_EQ needs a void function and leaves only Exec, so the calling test carries on after a
    // failure.
    void Exec(const std::string& sSql)
    {
        char* pszErr = nullptr;
        ASSERT_EQ(sqlite3_exec(m_pDb, sSql.c_str(), nullptr, nullptr, &pszErr), SQLITE_OK)
            << (pszErr ? pszErr : "") << "\n"
            << sSql;
    }

    // True when sSql prepares; sErr gets SQLite's message otherwise.
    bool Prepares(const std::string& sSql, std::string& sErr)
    {
        sqlite3_stmt* pStmt = nullptr;
        const int rc = sqlite3_prepare_v2(m_pDb, sSql.c_str(), static_cast<int>(sSql.size()), &pStmt, nullptr);
        sErr = rc == SQLITE_OK ? "" : sqlite3_errmsg(m_pDb);
        sqlite3_finalize(pStmt);
        return rc == SQLITE_OK;
    }

    // Column 0 of every row of sSql, as integers.
    std::set<int> Ids(const std::string& sSql)
    {
        // A set, because the conditions promise no row order and the tests compare only which
        // files match.
        std::set<int> setIds;
        sqlite3_stmt* pStmt = nullptr;
        // EXPECT rather than ASSERT, as this function returns a value. After a failed prepare
        // pStmt stays null, the loop below is skipped and the caller gets an empty set.
        EXPECT_EQ(sqlite3_prepare_v2(m_pDb, sSql.c_str(), -1, &pStmt, nullptr), SQLITE_OK)
            << sqlite3_errmsg(m_pDb) << "\n"
            << sSql;
        while (pStmt && sqlite3_step(pStmt) == SQLITE_ROW) {
            setIds.insert(sqlite3_column_int(pStmt, 0));
        }
        sqlite3_finalize(pStmt);
        return setIds;
    }

private:
    sqlite3* m_pDb = nullptr;
};

// Takes the pattern by value because MakeLiteralClause rewrites its second argument as well as
// filling the first. The result is only an operator and a quoted literal, so the caller has to put
// the column name in front of it.
std::string Literal(std::string sPattern)
{
    std::string sOut;
    zu::MakeLiteralClause(sOut, sPattern);
    EXPECT_EQ(sPattern, sOut); // the pattern variable now holds the clause
    return sOut;
}

// A negative size or duration, an empty path, a zero date and a null extension list all mean "no
// filter", and each builder answers with an empty string. Only the limit is always written, one
// above nMaxRows: 5000 gives 5001.
TEST(SearchRequest, DefaultsGiveNoFilterAndTheDefaultLimit)
{
    CSearchRequest request;
    EXPECT_EQ(request.nSize, -1);
    EXPECT_EQ(request.nIdxDur, -1);
    EXPECT_EQ(request.nMaxRows, 5000);
    EXPECT_EQ(request.pDomainExtIds, nullptr);
    EXPECT_EQ(zu::NumericCompareClause(request), "");
    EXPECT_EQ(zu::PathGlobClause(request.sPath), "");
    EXPECT_EQ(zu::ModifiedRangeClause(request.nModAfter, request.nModBefore), "");
    EXPECT_EQ(zu::DomainClause(request), "");
    EXPECT_EQ(zu::LimitClause(request), " LIMIT 5001");
}

// A wildcard in the pattern selects GLOB, otherwise the clause is an equality. The order of the
// steps shows in "a%%b": '%' first becomes '*', giving "a**b", and then the pair shrinks to "a*b".
// For "''" each quote is doubled, which with the enclosing pair makes six.
TEST(SqlClauses, LiteralClauseTable)
{
    struct Case
    {
        const char* pszPattern;
        const char* pszClause;
    };
    const Case cases[] = {
        {"%.PDF", "GLOB'*.PDF' "},   // '%' is '*'; case kept (callers lower-case)
        {"x'y.txt", "='x''y.txt' "}, // no wildcard: equality, the quote doubled once
        {"***", "GLOB'**' "},        // one pass of "**" -> "*"
        {"a%b", "GLOB'a*b' "},
        {"a%%b", "GLOB'a*b' "},
        {"report.txt", "='report.txt' "},
        {"a?c.txt", "GLOB'a?c.txt' "},
        {"it's*", "GLOB'it''s*' "},
        {"photos [2019]*", "GLOB'photos [[]2019]*' "}, // '[' escaped inside GLOB only
        {"photos [2019].jpg", "='photos [2019].jpg' "},
        {"]x[*", "GLOB']x[[]*' "},
        {"''", "='''''' "},
        {"", "='' "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Literal(c.pszPattern), c.pszClause) << c.pszPattern;
    }
}

// The size condition comes before the duration condition, and compare codes 0, 1 and 2 give <, ==
// and >=. Kilobytes with "is" add one after the integer division, so 2 KB covers 1024 to 2047
// bytes. The nine-billion row needs the 64-bit nSize.
TEST(SqlClauses, NumericCompareTable)
{
    struct Case
    {
        int64_t nSize;
        int nSizeUnit;
        int nSizeCompare;
        int64_t nIdxDur;
        int nIdxDurUnit;
        int nIdxDurCompare;
        const char* pszClause;
    };
    const Case cases[] = {
        {-1, 2, 0, -1, 0, 0, ""},
        {-7, 3, 2, -1, 1, 2, ""},                           // any negative value: none
        {0, 2, 0, -1, 0, 0, " (SizeBytes / 1048576) < 0 "}, // matches nothing, as asked
        {5, 2, 2, 200, 0, 0, " (SizeBytes / 1048576) >= 5  AND  IdxDur_MS < 200 "},
        {2, 1, 1, -1, 0, 0, " ((SizeBytes / 1024)+1) == 2 "},
        {3, 3, 2, -1, 0, 0, " (SizeBytes / 1073741824) >= 3 "},
        {1, 4, 0, -1, 0, 0, " (SizeBytes / 1099511627776) < 1 "},
        {100, 0, 7, -1, 0, 0, " SizeBytes == 100 "}, // unknown unit: bytes; unknown compare: is
        {-1, 0, 0, 3, 1, 2, " (IdxDur_MS / 1000) >= 3 "},
        {-1, 0, 0, 0, 0, 1, " IdxDur_MS == 0 "},
        {9000000000LL, 0, 2, -1, 0, 0, " SizeBytes >= 9000000000 "},
    };
    for (const Case& c : cases) {
        // A fresh request for each row, so no value carries over from the row before.
        CSearchRequest request;
        request.nSize = c.nSize;
        request.nSizeUnit = c.nSizeUnit;
        request.nSizeCompare = c.nSizeCompare;
        request.nIdxDur = c.nIdxDur;
        request.nIdxDurUnit = c.nIdxDurUnit;
        request.nIdxDurCompare = c.nIdxDurCompare;
        EXPECT_EQ(zu::NumericCompareClause(request), c.pszClause) << c.nSize << " " << c.nIdxDur;
    }
}

TEST(SqlClauses, PathDateDomainAndLimitTable)
{
    struct PathCase
    {
        const char* pszPath;
        const char* pszClause;
    };
    // A plain folder gets a '/' if it lacks one and then a '*', so everything below it matches. In
    // "/data/%/x", which already holds a wildcard, the star follows the x directly with no slash
    // between. Lower-casing covers letters beyond ASCII, as the 'Ä' row shows.
    const PathCase paths[] = {
        {"", ""},
        {"/home/Ann/Docs/", "P.PathLower GLOB'/home/ann/docs/*'"},
        {"/home/Ann/Docs", "P.PathLower GLOB'/home/ann/docs/*'"}, // a folder ends with '/', never a prefix
        {"/data/O'Brien/", "P.PathLower GLOB'/data/o''brien/*'"},
        {"/Photos [2019]/", "P.PathLower GLOB'/photos [[]2019]/*'"},
        {"/data/*", "P.PathLower GLOB'/data/*'"}, // no double star at the end
        {"/data/%/x", "P.PathLower GLOB'/data/*/x*'"},
        {"/a?b/", "P.PathLower GLOB'/a?b/*'"},
        {"/ÄRGER/", "P.PathLower GLOB'/ärger/*'"},
    };
    for (const PathCase& c : paths) {
        EXPECT_EQ(zu::PathGlobClause(c.pszPath), c.pszClause) << c.pszPath;
    }

    // Zero leaves that end of the range open. Both bounds are exclusive: 5 and 9 admit 6 to 8.
    EXPECT_EQ(zu::ModifiedRangeClause(0, 0), "");
    EXPECT_EQ(zu::ModifiedRangeClause(5, 0), "U.ModN > 5");
    EXPECT_EQ(zu::ModifiedRangeClause(0, 9), "U.ModN < 9");
    EXPECT_EQ(zu::ModifiedRangeClause(5, 9), "U.ModN > 5 AND U.ModN < 9");

    CSearchRequest request;
    CUIntArray arrIds;
    // The request keeps a pointer, so later changes to arrIds show in the next clause and the list
    // must outlive its use. A null pointer means no filter, but an empty list gives IN(), which
    // SQLite accepts and which matches no row.
    request.pDomainExtIds = &arrIds;
    EXPECT_EQ(zu::DomainClause(request), "U.ExtID IN()");
    arrIds = {7};
    EXPECT_EQ(zu::DomainClause(request), "U.ExtID=7");
    arrIds = {9, 7, 12};
    EXPECT_EQ(zu::DomainClause(request), "U.ExtID IN(9,7,12)");

    // Zero and negative limits are both treated as zero before the one is added. Without that, -3
    // would become LIMIT -2, and SQLite reads a negative limit as no limit at all.
    request.nMaxRows = 0;
    EXPECT_EQ(zu::LimitClause(request), " LIMIT 1");
    request.nMaxRows = -3;
    EXPECT_EQ(zu::LimitClause(request), " LIMIT 1");

    std::string sDiag = "x";
    zu::AppendDiagBanner(sDiag, "Search Query");
    EXPECT_EQ(sDiag, "x********* Search Query ******************************\r\n");
}

// Empty conditions are dropped by Add, so a builder's "no filter" result can be added without a
// check. An empty list gives no WHERE keyword. Texts are joined unchanged, which is why the
// padding of " a = 1 " leaves two spaces after WHERE.
TEST(SqlClauses, ClauseListJoinsNonEmptyConditions)
{
    CClauseList list;
    EXPECT_EQ(list.ToWhere(), "");
    list.Add("");
    list.Add(" a = 1 ");
    list.Add("b");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.ToWhere(), "WHERE  a = 1  AND b");
}

TEST(SqlClauses, TagsParsedFromTerms)
{
    // Builds a query whose terms carry only their text, the part these cases vary, and returns the
    // flags parsed from it.
    auto flagsOf = [](std::vector<std::string> arrTexts) {
        CQuery query;
        for (const std::string& s : arrTexts) {
            auto pTerm = std::make_unique<CQueryTerm>();
            pTerm->sText = s;
            query.aTerms.push_back(std::move(pTerm));
        }
        return zu::ParseTagTerms(query);
    };
    // The general tag sets a flag of its own, while the specific encoding tags below set nEncoding
    // to a number.
    EXPECT_TRUE(flagsOf({"#textunicode"}).bAnyUnicode);
    EXPECT_FALSE(flagsOf({"#textunicode16"}).Any()); // longer than a tag: no tag
    EXPECT_FALSE(flagsOf({"#textunicod"}).Any());
    EXPECT_FALSE(flagsOf({"#"}).Any());
    EXPECT_EQ(flagsOf({"#textascii", "#textunicode8"}).nEncoding, 4); // the last encoding wins
    EXPECT_EQ(flagsOf({"#textunicode16l"}).nEncoding, 3);
    EXPECT_EQ(flagsOf({"#textunicode16b"}).nEncoding, 2);
    EXPECT_EQ(flagsOf({"#textasciibinary"}).nEncoding, 5);
    // Tags are recognised whatever their case, as #NOOPEN shows, and the ordinary word among them
    // sets nothing.
    const CTagFlags f = flagsOf({"#nodata", "#NOOPEN", "#toobig", "#highascii", "#pathtoolong", "word"});
    EXPECT_TRUE(f.bNoData && f.bNoOpen && f.bTooBig && f.bHighAscii && f.bPathTooLong);
    EXPECT_FALSE(f.bLogs);

    CClauseList list;
    CTagFlags all = f;
    all.bLogs = true; // no database: "#Logs" finds no folder and the other tags apply
    // A specific encoding and the general flag do not replace each other: both conditions are
    // written, in the builder's fixed order.
    all.nEncoding = 4;
    all.bAnyUnicode = true;
    zu::AddTagClauses(list, all, nullptr, nullptr);
    EXPECT_EQ(list.ToWhere(), "WHERE U.TagNoData=1 AND U.TagNoOpen=1 AND U.TagTooBig=1 AND U.TagHasHighAscii=1 AND "
                              "U.TagPathTooLong=1 AND U.TagEncoding=4 AND U.TagEncoding>1");
}

// A tag typed as an omitted word keeps the files without it, never the files with it.
TEST(SqlClauses, OmittedTagsExcludeTheirFiles)
{
    CQuery query;
    for (const char* psz : {"word", "#nodata", "#textunicode", "#toobig"}) {
        auto pTerm = std::make_unique<CQueryTerm>();
        pTerm->sText = psz;
        // Only #nodata and #textunicode are omitted, so the query mixes an ordinary word, two
        // negated tags and one positive tag.
        pTerm->bOmit = std::string(psz) != "word" && std::string(psz) != "#toobig";
        query.aTerms.push_back(std::move(pTerm));
    }
    const CTagFlags flags = zu::ParseTagTerms(query);
    // An omitted tag sets a separate "not" flag and leaves the positive one clear. Any() has to
    // count the "not" flags too, or a query with only omitted tags would seem to have none. Each
    // becomes the opposite condition: =1 turns into =0, and >1 into <=1.
    EXPECT_FALSE(flags.bNoData);
    EXPECT_TRUE(flags.bNotNoData && flags.bNotAnyUnicode && flags.bTooBig);
    EXPECT_TRUE(flags.Any());
    CClauseList list;
    zu::AddTagClauses(list, flags, nullptr, nullptr);
    EXPECT_EQ(list.ToWhere(), "WHERE U.TagNoData=0 AND U.TagEncoding<=1 AND U.TagTooBig=1");
}

// What the conditions match: names and folders with quotes, brackets, '*' and '?' find themselves.
TEST(SqlClauses, ConditionsMatchTheNamesTheyDescribe)
{
    ClauseDb db;
    // The rows sit on the edges the checks probe: 1023 and 1024 bytes around a kilobyte, exactly
    // one megabyte, and names holding a real '*' or '['. Files 5 and 6 share folder 5, so a match
    // on that folder returns both.
    db.Exec("INSERT INTO Path VALUES(1,'/photos [2019]/','/Photos [2019]/'),(2,'/photos 2/','/Photos 2/'),"
            "(3,'/data/o''brien/','/data/O''Brien/'),(4,'/data/a*b/','/data/a*b/'),(5,'/data/axb/','/data/axb/');"
            "INSERT INTO Uri(FileID,PathID,UriExtTextLower,SizeBytes,ModN) VALUES"
            "(1,1,'photos [2019].jpg',0,10),(2,2,'photos 2.jpg',1023,20),(3,3,'x''y.txt',1024,30),"
            "(4,4,'a*b.txt',5000,40),(5,5,'axb.txt',1048576,50),(6,5,'a[b.txt',0,60);");
    auto nameIds = [&](const char* pszPattern) {
        return db.Ids("SELECT FileID FROM Uri AS U WHERE U.UriExtTextLower " + Literal(pszPattern));
    };
    // Unescaped, "[2019]" would stand for a single character out of 2, 0, 1 and 9: the pattern
    // would find "photos 2.jpg" and miss the file it names.
    EXPECT_EQ(nameIds("photos [2019]*"), (std::set<int>{1}));
    EXPECT_EQ(nameIds("photos [2019].jpg"), (std::set<int>{1}));
    EXPECT_EQ(nameIds("x'y.txt"), (std::set<int>{3}));
    EXPECT_EQ(nameIds("x'y*"), (std::set<int>{3}));
    EXPECT_EQ(nameIds("a*b.txt"), (std::set<int>{4, 5, 6})); // the typed '*' is a wildcard
    EXPECT_EQ(nameIds("a?b.txt"), (std::set<int>{4, 5, 6}));
    // An unescaped '[' with no closing bracket would make GLOB match nothing.
    EXPECT_EQ(nameIds("a[b*"), (std::set<int>{6}));
    EXPECT_EQ(nameIds("%.jpg"), (std::set<int>{1, 2}));

    // The clause names the alias P, so the query must join Path under that name. It also follows
    // an AND, so the path passed in must not be empty.
    auto pathIds = [&](const char* pszPath) {
        return db.Ids("SELECT U.FileID FROM Uri AS U, Path AS P WHERE P.PathID=U.PathID AND " +
                      zu::PathGlobClause(pszPath));
    };
    EXPECT_EQ(pathIds("/Photos [2019]/"), (std::set<int>{1}));
    EXPECT_EQ(pathIds("/Photos"), (std::set<int>{})); // a folder of its own, not a prefix of its siblings
    EXPECT_EQ(pathIds("/Photos 2"), (std::set<int>{2}));
    EXPECT_EQ(pathIds("/Photos*"), (std::set<int>{1, 2})); // a typed star is a prefix
    EXPECT_EQ(pathIds("/data/O'Brien/"), (std::set<int>{3}));
    EXPECT_EQ(pathIds("/data/a?b"), (std::set<int>{4, 5, 6}));
    // In GLOB a '*' also runs across '/', so this finds files at any depth below a subfolder of
    // /data.
    EXPECT_EQ(pathIds("/data/%/"), (std::set<int>{3, 4, 5, 6}));

    // Whole kilobytes plus one: 0 and 1023 bytes are 1 KB, 1024 bytes 2 KB.
    CSearchRequest request;
    request.nSize = 1;
    request.nSizeUnit = CSearchRequest::kUnitKB;
    request.nSizeCompare = CSearchRequest::kCompareIs;
    EXPECT_EQ(db.Ids("SELECT FileID FROM Uri AS U WHERE " + zu::NumericCompareClause(request)),
              (std::set<int>{1, 2, 6}));
    // "Over" includes the limit itself: 1048576 bytes divide to 1, and 1 >= 1 holds, while 5000
    // bytes divide to 0.
    request.nSize = 1;
    request.nSizeUnit = CSearchRequest::kUnitMB;
    request.nSizeCompare = CSearchRequest::kCompareOver;
    EXPECT_EQ(db.Ids("SELECT FileID FROM Uri AS U WHERE " + zu::NumericCompareClause(request)), (std::set<int>{5}));

    // Files 2 and 5 lie exactly on the bounds 20 and 50 and are left out.
    EXPECT_EQ(db.Ids("SELECT FileID FROM Uri AS U WHERE " + zu::ModifiedRangeClause(20, 50)), (std::set<int>{3, 4}));

    CUIntArray arrIds;
    // The list is empty but not null, so the condition is written and excludes every file.
    request.pDomainExtIds = &arrIds;
    EXPECT_EQ(db.Ids("SELECT FileID FROM Uri AS U WHERE " + zu::DomainClause(request)), (std::set<int>{}));
}

} // namespace

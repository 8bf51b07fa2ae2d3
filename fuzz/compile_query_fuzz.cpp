// A libFuzzer target over the query compiler and the SQL clause helpers. Each input gives a search text,
// a file-name pattern, a path and the numeric filters. The compiler runs against a small real index (word
// look-ups, wildcard plans and their zPlan tables included), and then:
// - the parsed query must be well formed (every term has a text, a weight from 1 up, a known kind, a
//   partition in range) and describe itself;
// - every zPlan table of a term must join;
// - one SELECT made of every clause the helpers build must prepare in SQLite;
// - each literal must match the text it was made from (quotes and '[' escaped, wildcards kept).
// Any failure aborts, which the fuzzer reports with the input.
//
// Not part of the program's build: fuzz/run.sh builds it with clang in its own folder and runs it.
#include "base/db/CIndexSchema.h"
#include "base/db/CResetCache.h"
#include "base/db/MLiteDb.h"
#include "base/index/CFullTextIo.h"
#include "base/text/ZuText.h"
#include "query/CClauseList.h"
#include "query/CQuery.h"
#include "query/CQueryEngine.h"
#include "query/CSearchRequest.h"
#include "query/ZuSqlClauses.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

MLiteDb* g_pDb = nullptr;
CQueryEngine* g_pEngine = nullptr;
long g_nRuns = 0;

[[noreturn]] void Fail(const std::string& sWhat, const std::string& sDetail)
{
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n%s\n", sWhat.c_str(), sDetail.c_str());
    std::abort();
}

void Check(bool bOk, const std::string& sWhat, const std::string& sDetail = "")
{
    if (!bOk) {
        Fail(sWhat, sDetail);
    }
}

// Prepares sSql on the index connection (its whole length, so an embedded NUL would show).
bool Prepares(const std::string& sSql, std::string& sErr)
{
    sqlite3_stmt* pStmt = nullptr;
    const char* pTail = nullptr;
    const int rc = sqlite3_prepare_v2(g_pDb->GetHandle(), sSql.data(), static_cast<int>(sSql.size()), &pStmt, &pTail);
    sErr = rc == SQLITE_OK ? "" : sqlite3_errmsg(g_pDb->GetHandle());
    const bool bWhole = pTail == sSql.data() + sSql.size();
    sqlite3_finalize(pStmt);
    if (rc == SQLITE_OK && !bWhole) {
        sErr = "statement text not used to its end";
    }
    return rc == SQLITE_OK && bWhole;
}

// The one integer of SELECT <sExpr> with ?1 bound to sText; -1 when it does not run.
int EvalWithText(const std::string& sSql, const std::string& sText)
{
    sqlite3_stmt* pStmt = nullptr;
    if (sqlite3_prepare_v2(g_pDb->GetHandle(), sSql.data(), static_cast<int>(sSql.size()), &pStmt, nullptr) !=
        SQLITE_OK) {
        return -1;
    }
    sqlite3_bind_text(pStmt, 1, sText.data(), static_cast<int>(sText.size()), SQLITE_TRANSIENT);
    int nOut = -1;
    if (sqlite3_step(pStmt) == SQLITE_ROW) {
        nOut = sqlite3_column_int(pStmt, 0);
    }
    sqlite3_finalize(pStmt);
    return nOut;
}

std::string WithoutNul(const std::string& s)
{
    std::string sOut;
    for (char ch : s) {
        if (ch != '\0') {
            sOut += ch;
        }
    }
    return sOut;
}

// A small index: a few words (with apostrophes, long words, tags, digits) in a few files.
void SeedIndex(MLiteDb& db)
{
    CFullTextIo io;
    io.Init4(CFullTextIo::kAllocWriter, &db, nullptr);
    const std::vector<std::string> arrWords = {"apple",
                                               "pie",
                                               "cat",
                                               "big",
                                               "red",
                                               "robot",
                                               "robots",
                                               "robotics",
                                               "running",
                                               "dont",
                                               "obrien",
                                               "3.14",
                                               "#pdf",
                                               "#nodata",
                                               "photos",
                                               "2019",
                                               "supercalifragilisticexpialido#",
                                               "mail",
                                               "e",
                                               "not",
                                               "stop",
                                               "über"};
    db.BeginTrans();
    db.Exec_NoRowCt("INSERT OR IGNORE INTO Path(PathID,PathLower,Path) VALUES(1,'/data/photos [2019]/',"
                    "'/data/Photos [2019]/'),(2,'/data/o''brien/','/data/O''Brien/')");
    std::vector<int64_t> arrIds;
    for (const std::string& sWord : arrWords) {
        const std::string sKey = zu::IndexWordKey(sWord);
        arrIds.push_back(io.Auto_WordText4(sWord, sKey, zu::WordPartition(sKey)));
    }
    for (int nFile = 0; nFile < 8; ++nFile) {
        const int64_t nFileID = io.NewId();
        const std::string sName = "file" + std::to_string(nFile) + (nFile % 2 ? ".txt" : ".pdf");
        db.Exec_NoRowCt("INSERT INTO Uri(FileID,PathID,UriExtText,UriExtTextLower,UriExtTextLowerReverse,SizeBytes) "
                        "VALUES(" +
                        std::to_string(nFileID) + "," + std::to_string(1 + nFile % 2) + ",'" + sName + "','" + sName +
                        "','" + zu::ReverseText(sName) + "'," + std::to_string(nFile * 1000) + ")");
        for (std::size_t i = 0; i < arrIds.size(); ++i) {
            if (arrIds[i] >= 0 && ((nFile + static_cast<int>(i)) % 3) == 0) {
                const std::string sKey = zu::IndexWordKey(arrWords[i]);
                db.Exec_NoRowCt("INSERT OR IGNORE INTO fwc" + std::to_string(zu::WordPartition(sKey)) +
                                "(WordID,Fid,UseCt) VALUES(" + std::to_string(arrIds[i]) + "," +
                                std::to_string(nFileID) + "," + std::to_string(1 + nFile) + ")");
            }
        }
    }
    io.SaveIdSequence();
    db.CommitTrans();
}

void CheckQuery(const CQuery& query, const std::string& sText)
{
    Check(query.bCompiled, "compiled flag", sText);
    for (const auto& pTerm : query.aTerms) {
        const CQueryTerm& t = *pTerm;
        const std::string sWhy = "text [" + sText + "] term [" + t.sText + "]";
        Check(!t.sText.empty(), "term text empty", sWhy);
        Check(t.nWeight >= 1 && t.nWeight <= CQueryEngine::kMaxWeight, "weight out of range", sWhy);
        Check(t.nWildcard >= 0 && t.nWildcard <= 2, "wildcard kind", sWhy);
        Check((t.nWildcard != 0) == (t.sText.find_first_of("*?") != std::string::npos), "wildcard kind vs text", sWhy);
        const int nPart = zu::WordPartition(t.sText);
        Check(nPart >= -1 && nPart < zu::kPartitionCount, "partition range", sWhy);
        Check(t.sText.find(' ') == std::string::npos, "blank in a term", sWhy);
        if (t.nPlanID >= 0 && t.nPlanComplexity >= 0) {
            std::string sErr;
            const std::string sJoin = "SELECT U.FileID FROM Uri AS U INNER JOIN zPlan_" + std::to_string(t.nPlanID) +
                                      " C0 ON C0.FileID=U.FileID";
            Check(Prepares(sJoin, sErr), "zPlan table does not join: " + sErr, sWhy);
        }
    }
    (void)query.Describe();
}

void CheckClauses(const CQuery& query, const CSearchRequest& request)
{
    std::string sPattern = zu::LowerText(request.sFileName);
    std::string sLiteral;
    zu::MakeLiteralClause(sLiteral, sPattern);
    Check(sPattern == sLiteral, "pattern not replaced by the clause", sLiteral);

    CClauseList list;
    list.Add("P.PathID=U.PathID");
    list.Add("U.UriExtTextLower " + sLiteral);
    list.Add("U.UriExtTextLowerReverse " + sLiteral);
    list.Add(zu::PathGlobClause(request.sPath));
    list.Add(zu::NumericCompareClause(request));
    list.Add(zu::ModifiedRangeClause(request.nModAfter, request.nModBefore));
    list.Add(zu::DomainClause(request));
    zu::AddTagClauses(list, zu::ParseTagTerms(query), g_pDb, nullptr);
    const std::string sSql = "SELECT U.FileID,(" + zu::SizeColumnExpr(request) + "),(" +
                             zu::DurationColumnExpr(request) + ") FROM Uri AS U,Path AS P " + list.ToWhere() +
                             zu::LimitClause(request);
    std::string sErr;
    Check(Prepares(sSql, sErr), "clauses do not prepare: " + sErr, sSql);

    // A literal matches the very text it was made from: nothing in it is taken as a pattern character
    // except the wildcards, which match themselves too.
    std::string sText = WithoutNul(zu::LowerText(request.sFileName));
    for (char& ch : sText) {
        ch = ch == '%' ? '*' : ch;
    }
    Check(EvalWithText("SELECT ?1 " + sLiteral, sText) == 1, "literal does not match its own text", sLiteral);

    if (!request.sPath.empty()) {
        std::string sPath = WithoutNul(zu::LowerText(request.sPath));
        for (char& ch : sPath) {
            ch = ch == '%' ? '*' : ch;
        }
        const std::string sPathSql =
            "SELECT COUNT(*) FROM (SELECT ?1 AS PathLower) AS P WHERE " + zu::PathGlobClause(request.sPath);
        Check(EvalWithText(sPathSql, sPath + "sub/") == 1, "path clause does not match its own folder", sPathSql);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    char szDir[] = "/tmp/zu-fuzz-XXXXXX";
    if (mkdtemp(szDir) == nullptr) {
        std::abort();
    }
    setenv("ZUFINDER_HOME", szDir, 1);
    CIndexSchema::Register();
    g_pDb = new MLiteDb();
    g_pDb->PreOpen(std::string(szDir) + "/data", false, "zu-fuzz");
    if (!g_pDb->Open(true) || !CIndexSchema::CreateInstallTables(*g_pDb)) {
        std::fprintf(stderr, "cannot make the fuzz index in %s\n", szDir);
        std::abort();
    }
    SeedIndex(*g_pDb);
    g_pEngine = new CQueryEngine();
    g_pEngine->Init(g_pDb, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    FuzzedDataProvider fdp(pData, nSize);
    const std::string sText = fdp.ConsumeRandomLengthString(300);
    CSearchRequest request;
    request.sFileName = fdp.ConsumeRandomLengthString(80);
    request.sPath = fdp.ConsumeRandomLengthString(80);
    request.nSize = fdp.ConsumeIntegral<int64_t>();
    request.nSizeUnit = fdp.ConsumeIntegralInRange<int>(-1, 5);
    request.nSizeCompare = fdp.ConsumeIntegralInRange<int>(-1, 3);
    request.nIdxDur = fdp.ConsumeIntegral<int64_t>();
    request.nIdxDurUnit = fdp.ConsumeIntegralInRange<int>(-1, 2);
    request.nIdxDurCompare = fdp.ConsumeIntegralInRange<int>(-1, 3);
    request.nModAfter = fdp.ConsumeIntegral<int64_t>();
    request.nModBefore = fdp.ConsumeIntegral<int64_t>();
    request.nMaxRows = fdp.ConsumeIntegral<int>();
    CUIntArray arrDomain;
    const bool bDomain = fdp.ConsumeBool();
    for (int i = fdp.ConsumeIntegralInRange<int>(0, 4); i > 0; --i) {
        arrDomain.push_back(fdp.ConsumeIntegral<unsigned>());
    }
    request.pDomainExtIds = bDomain ? &arrDomain : nullptr;
    const int nDiag = fdp.ConsumeIntegralInRange<int>(0, 2);

    CQuery query;
    bool bNothing = false;
    g_pEngine->CompileQuery(sText, query, nDiag, bNothing);
    CheckQuery(query, sText);
    CheckClauses(query, request);

    // Every pattern leaves a plan and a table behind: start over now and then, as "clear plans" does.
    if (++g_nRuns % 100 == 0) {
        CResetCache::GlobalCache_QueryPlans(g_pDb, false);
        g_pEngine->_ClearPlanCache();
    }
    return 0;
}

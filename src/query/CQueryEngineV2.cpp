// The v2 generator's file clause, filter-only SELECT and executor (preparation with its diagnostics).
// The planner is in CQueryEngineV2Plan.cpp, the word joins in CQueryEngineV2Joins.cpp.
#include "query/CQueryEngineV2.h"

#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "base/util/ZuStrings.h"
#include "query/CClauseList.h"
#include "query/CQuery.h"
#include "query/CSearchRequest.h"
#include "query/ZuSqlClauses.h"

#include <fmt/printf.h>

#include <algorithm>
#include <chrono>
#include <climits>

namespace {

bool Contains(const std::string& s, const char* pszPart)
{
    return s.find(pszPart) != std::string::npos;
}

// The extension of a lower-case file-name pattern with its dot (".pdf"), when it is one a file name can
// have: no wildcard, no bracket, no separator. "" otherwise.
std::string PatternExtension(const std::string& sPattern)
{
    // Only the text from the last dot on is tested, so wildcards before it do no harm: "rep*.pdf"
    // gives ".pdf" and "a.tar.gz" gives ".gz", while "report.p*" and a pattern ending in a dot
    // give "".
    const std::size_t nDot = sPattern.rfind('.');
    if (nDot == std::string::npos || nDot + 1 >= sPattern.size()) {
        return {};
    }
    std::string sExt = sPattern.substr(nDot);
    if (sExt.find_first_of("*?[]/\\ ") != std::string::npos) {
        return {};
    }
    return sExt;
}

} // namespace

CQueryEngineV2::CQueryEngineV2()
{
    // Execute writes its "Row Counts" section only while this is on, and then only at a
    // diagnostics level other than 0.
    bRowCounts = true;
}

CQueryEngineV2::~CQueryEngineV2() = default;

uint32_t CQueryEngineV2::MetaHash(const std::string& sText)
{
    uint32_t nHash = 2166136261u;
    for (char ch : sText) {
        // The cast goes through signed char so that the result does not depend on whether plain
        // char is signed. Byte 0x41 enters as 0x0041, byte 0xE9 as 0xFFE9.
        const auto nWide = static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(ch)));
        nHash ^= nWide;
        nHash *= 16777619u;
    }
    return nHash;
}

std::string CQueryEngineV2::BuildFileClause(const std::string& sPatternIn, const CSearchRequest& request, MLiteDb* pDb)
{
    // Lower-casing also protects a later test: _BuildFilterOnlySelect looks for "Reverse" in the
    // finished clause, and with its capital R that word can come only from the column name, not
    // from what the user typed.
    std::string sPattern = zu::LowerText(sPatternIn);
    std::replace(sPattern.begin(), sPattern.end(), '%', '*');

    std::string sDomain = zu::DomainClause(request);

    // ".pdf" is read as "*.pdf".
    if (!sPattern.empty() && sPattern[0] == '.' && sPattern.find_first_of("*?") == std::string::npos &&
        std::count(sPattern.begin(), sPattern.end(), '.') == 1) {
        sPattern = "*" + sPattern;
    }

    std::string sShortcut;
    std::string sExtra;
    int nExtID = 0;
    const std::string sExt = PatternExtension(sPattern);
    // Without an open database, or when the id found is not above 0, the extension adds no
    // condition and the name pattern alone does the filtering.
    if (!sExt.empty() && pDb && pDb->IsOpen()) {
        nExtID = pDb->Get_ExtID(sExt);
        if (nExtID > 0) {
            const std::size_t nDots = static_cast<std::size_t>(std::count(sPattern.begin(), sPattern.end(), '.'));
            const bool bStarExt = nDots == 1 && sPattern.size() >= 2 && sPattern[0] == '*' && sPattern[1] == '.' &&
                                  sPattern.substr(1) == sExt;
            const bool bBareExt = nDots == 1 && sPattern == sExt;
            if (bStarExt || bBareExt) {
                // With id 12, ".pdf" has become "*.pdf" and ends here as "U.ExtID=12". Emptying
                // the pattern skips both the reversal and the name condition below, since the id
                // already says everything the pattern did.
                sShortcut = "U.ExtID=" + std::to_string(nExtID);
                sPattern.clear();
            } else {
                // A name is left to match, as in "rep*.pdf", so the id is kept as an addition. It
                // is used only by the forward name condition; the reversed form goes without it.
                sExtra = "U.ExtID=" + std::to_string(nExtID);
            }
        }
    }

    // "*.txt", "?eport.pdf": searched on the reversed name, where the pattern becomes a prefix.
    bool bReversed = false;
    // Only a single leading wildcard qualifies. A second one would still sit inside or at the
    // front of the reversed text, and a bracket pair would come out back to front.
    if (!sPattern.empty() && (sPattern[0] == '*' || sPattern[0] == '?') &&
        sPattern.find_first_of("[]") == std::string::npos && sPattern.find_first_of("*?", 1) == std::string::npos) {
        // "*port.pdf" becomes "fdp.trop*". The raw pattern is reversed, before MakeLiteralClause
        // adds the operator and the quotes around it.
        sPattern = zu::ReverseText(sPattern);
        bReversed = true;
    }

    std::string sName;
    if (!sPattern.empty()) {
        std::string sLiteral;
        zu::MakeLiteralClause(sLiteral, sPattern);
        if (bReversed) {
            sName = "U.UriExtTextLowerReverse " + sLiteral;
        } else {
            sName = "U.UriExtTextLower " + sLiteral;
            if (!sExtra.empty()) {
                sName += " AND " + sExtra;
            }
        }
    }

    // The reversed pattern already fixes the extension; a domain that holds it adds nothing.
    if (bReversed && nExtID > 0 && request.pDomainExtIds) {
        // With the pattern's extension as id 12 and domain ids 12 and 15, the domain is dropped.
        // With ids 3 and 4 it stays, because it then contradicts the pattern and must still
        // exclude those files.
        const CUIntArray& arr = *request.pDomainExtIds;
        if (std::find(arr.begin(), arr.end(), static_cast<unsigned>(nExtID)) != arr.end()) {
            sDomain.clear();
        }
    }

    std::string sClause;
    // Empty parts are skipped so that no stray " AND " appears. "rep*.pdf" with id 12 and no
    // domain gives "U.UriExtTextLower GLOB'rep*.pdf' AND U.ExtID=12"; with nothing to filter the
    // result is "".
    for (const std::string* ps : {&sShortcut, &sName, &sDomain}) {
        if (ps->empty()) {
            continue;
        }
        if (!sClause.empty()) {
            sClause += " AND ";
        }
        sClause += *ps;
    }
    return sClause;
}

std::string CQueryEngineV2::_BuildFilterOnlySelect(const CSearchRequest& request, const std::string& sFileClause)
{
    CClauseList list;
    const std::string sPathClause = zu::PathGlobClause(request.sPath);
    list.Add(sFileClause);
    list.Add(sPathClause);
    list.Add(zu::NumericCompareClause(request));
    list.Add(zu::ModifiedRangeClause(request.nModAfter, request.nModBefore));
    // The clamp comes before the addition because SQLite reads a negative LIMIT as no limit: -5
    // gives LIMIT 1, and 100 gives LIMIT 101.
    const int nLimit = std::max(request.nMaxRows, 0) + 1;
    // HasNameTrigram is asked last, so the look-up happens only for a search without a path filter
    // whose clause is an inner name pattern. If the pattern yields no trigram condition, control
    // falls through to the name-index form below.
    if (sPathClause.empty() && IsInnerNameClause(sFileClause) && HasNameTrigram()) {
        if (const std::string sTrigram = NameTrigramCondition(sFileClause); !sTrigram.empty()) {
            // The names that hold the pattern's literal text come from the trigram index; the pattern is
            // still tested on each file's own name, and the order stays the file table's.
            list.Add("U.FileID IN(SELECT rowid FROM UriNameTri WHERE " + sTrigram + ")");
            return fmt::sprintf("SELECT %s FROM Uri AS U %s ORDER BY U.FileID LIMIT %d", kResultColumns, list.ToWhere(),
                                nLimit);
        }
    }
    if (sPathClause.empty() && IsInnerNameClause(sFileClause)) {
        // The names are matched in the name index, whose rows are a fraction of the file table's; a file's
        // own row is read only when its name matches. The order stays the file table's.
        CClauseList others;
        // The conditions are collected again without the file clause, which the inner SELECT
        // applies in full. The path needs no place here, as this branch runs only without one.
        others.Add(zu::NumericCompareClause(request));
        others.Add(zu::ModifiedRangeClause(request.nModAfter, request.nModBefore));
        const std::string sOthers = others.ToWhere();
        // INDEXED BY is binding in SQLite: if the index is missing or cannot be used, the
        // statement does not prepare and Execute returns Failed. substr(6) cuts the WHERE keyword
        // off the other conditions so that they can continue the outer WHERE.
        return fmt::sprintf("SELECT %s FROM Uri AS U WHERE U.FileID IN(SELECT U.FileID FROM Uri AS U INDEXED BY "
                            "IDX_Uri_UriExtText WHERE %s)%s ORDER BY U.FileID LIMIT %d",
                            kResultColumns, sFileClause, sOthers.empty() ? "" : " AND " + sOthers.substr(6), nLimit);
    }
    if (sPathClause.empty()) {
        return fmt::sprintf("SELECT %s FROM Uri AS U %s LIMIT %d", kResultColumns, list.ToWhere(), nLimit);
    }
    // SQLite keeps the written table order for a CROSS JOIN, so a reversed name pattern is
    // searched in Uri first and the folder is joined afterwards. With INNER JOIN the database may
    // start from either table.
    const char* pszPathJoin = Contains(sFileClause, "Reverse") ? "CROSS JOIN Path P ON P.PathID=U.PathID"
                                                               : "INNER JOIN Path P ON P.PathID=U.PathID";
    return fmt::sprintf("SELECT %s FROM Uri AS U %s %s LIMIT %d", kResultColumns, pszPathJoin, list.ToWhere(), nLimit);
}

EBuildResult CQueryEngineV2::Execute(CMapStrToInt& mapAlias, const CSearchRequest& request, CQuery& query,
                                     std::string& sDiag, bool& bLoaderFlag, const std::string& sFileClause,
                                     MLiteStmt*& pStmt, CMapIntToStr& mapPaths, CStringArray& saTables, int nDiagLevel,
                                     bool bSimpleLayout, int nCountMode, int nCountMin)
{
    // The results of the previous planning are cleared before the first return, so a search that
    // fails or plans nothing does not leave an old script, plan name or range form behind.
    // mapAlias, saTables and sDiag are not cleared here.
    pStmt = nullptr;
    bLoaderFlag = false;
    sPlannerStats.clear();
    sPrefilterScript.clear();
    sPlanName.clear();
    bPlanPayloadLate = false;
    bPlanWordFirst = false;
    rangeForm = {};
    if (!pDb || !pDb->IsOpen()) {
        zu::AppendDiagBanner(sDiag, "Search Error");
        sDiag += "The index database is not open\r\n";
        return EBuildResult::Failed;
    }

    std::string sSql;
    if (!query.aTerms.empty()) {
        if (query.nLeadingWildcards >= 1) {
            return EBuildResult::NothingToRun;
        }
        // Besides returning the SQL, this call fills sPlannerStats and sPrefilterScript, which the
        // steps below read.
        sSql = _ChoosePlan(query, request, sFileClause, mapAlias, saTables, pDb, pLog, bSimpleLayout, nCountMode,
                           nCountMin, countCache);
        if (sSql.empty()) {
            return EBuildResult::NothingToRun;
        }
    } else {
        sSql = _BuildFilterOnlySelect(request, sFileClause);
    }

    // A map that already holds paths is used as it is, so the caller decides by emptying it when
    // the folders are read again.
    if (mapPaths.empty() && !LoadFolderPaths(mapPaths, sDiag, nDiagLevel, "v2")) {
        return EBuildResult::Failed;
    }

    // The script has to run before the main statement is prepared: SQLite resolves table names
    // while preparing, and that statement reads the _tfP4 table.
    if (!sPrefilterScript.empty()) {
        const auto tPre = std::chrono::steady_clock::now();
        if (!pDb->Exec_NoRowCt(sPrefilterScript)) {
            zu::AppendDiagBanner(sDiag, "Search Error");
            sDiag += pDb->GetLastErrorText() + "\r\n";
            return EBuildResult::Failed;
        }
        if (nDiagLevel != 0) {
            int nRows = 0;
            pDb->QueryOneInt("SELECT COUNT(*) FROM _tfP4", nRows);
            const auto nMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tPre).count();
            zu::AppendDiagBanner(sDiag, "P4 TempTable (v2)");
            sDiag += fmt::sprintf("Rows=%d, Duration PreFilter=%d\r\n", nRows, static_cast<int>(nMs));
        }
    }

    // bSqlShown is true when the diagnostics branch has already written the statement, which keeps
    // it from appearing twice in the report.
    auto fnFailed = [&](bool bSqlShown) {
        // A statement that does not prepare is a fault of the program, never "no matches": the search
        // reports failure, and the statement and the database's message go to the diagnostics and the log.
        if (!bSqlShown) {
            zu::AppendDiagBanner(sDiag, "Search Query (v2 Engine)");
            sDiag += sSql + "\r\n";
        }
        zu::AppendDiagBanner(sDiag, "Search Error");
        sDiag += pDb->GetLastErrorText() + "\r\n";
        if (pLog) {
            pLog->AlwaysLog("QueryIndex, v2 statement does not prepare: " + pDb->GetLastErrorText() +
                            "; SQL: " + sSql.substr(0, 2000));
        }
        return EBuildResult::Failed;
    };

    if (nDiagLevel != 0) {
        if (!sPlannerStats.empty()) {
            zu::AppendDiagBanner(sDiag, "Planner Stats (v2)");
            sDiag += sPlannerStats;
        }
        zu::AppendDiagBanner(sDiag, "Search Query (v2 Engine)");
        sDiag += fmt::sprintf("SQL Meta: len=%d, hash=0x%08X, limit=%d\r\n", static_cast<int>(sSql.size()),
                              MetaHash(sSql), std::max(request.nMaxRows, 0) + 1);
        sDiag += sSql + "\r\n";
        pDb->ClearLastError();
        // Scan statistics are switched on before the statement is prepared and off again on both
        // ways out, so later searches without diagnostics do not run with them.
        pDb->EnableScanStatus(true);
        pStmt = pDb->StmtGet(sSql, false, false);
        if (bRowCounts && !saTables.empty()) {
            zu::AppendDiagBanner(sDiag, "Row Counts");
            for (const std::string& sTable : saTables) {
                sDiag += fmt::sprintf(" Table %-15s %s rows\r\n", sTable,
                                      pDb->Util_Query(fmt::sprintf("SELECT count(*) FROM %s", sTable)));
            }
        }
        if (pStmt) {
            pDb->AnalyzeQuery2(sSql, sDiag, pStmt, true);
            pDb->EnableScanStatus(false);
            return EBuildResult::Ran;
        }
        pDb->EnableScanStatus(false);
        return fnFailed(true);
    }

    // Clearing first keeps a message left by an earlier call from being reported as the reason
    // this statement did not prepare.
    pDb->ClearLastError();
    pStmt = pDb->StmtGet(sSql, false, false);
    if (pStmt) {
        return EBuildResult::Ran;
    }
    return fnFailed(false);
}

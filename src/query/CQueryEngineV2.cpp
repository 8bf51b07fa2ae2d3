// The v2 planner and executor: the file clause, the filter-only SELECT, the plan choice and the
// preparation with its diagnostics. The word joins are in CQueryEngineV2Joins.cpp.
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

// The decimal number at the start of s (after optional blanks); 0 when there is none.
int LeadingNumber(const std::string& s, std::size_t nPos)
{
    while (nPos < s.size() && s[nPos] == ' ') {
        ++nPos;
    }
    long long n = 0;
    bool bAny = false;
    while (nPos < s.size() && s[nPos] >= '0' && s[nPos] <= '9') {
        n = n * 10 + (s[nPos] - '0');
        if (n > INT_MAX) {
            return INT_MAX;
        }
        ++nPos;
        bAny = true;
    }
    return bAny ? static_cast<int>(n) : 0;
}

void AddNote(std::string& sNotes, const std::string& sNote)
{
    if (!sNotes.empty()) {
        sNotes += ", ";
    }
    sNotes += sNote;
}

int ClampToInt(long long n)
{
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// A term that joins its posting or plan table: an include or omit word or wildcard with usable text.
// "#" words join too unless they are fixed tags or file-type tags (which filter on Uri's columns): a
// word such as "#include" is an ordinary indexed word.
bool IsTagTerm(const CQueryTerm& term)
{
    return term.nTypeID >= 0 || (!term.sText.empty() && term.sText[0] == '#' && zu::IsFixedTag(term.sText));
}

const char* PlanForceName(CQueryEngineV2::EPlanForce e)
{
    switch (e) {
    case CQueryEngineV2::EPlanForce::FwcDriven:
        return "FwcDriven";
    case CQueryEngineV2::EPlanForce::WordFirst:
        return "WordFirst";
    case CQueryEngineV2::EPlanForce::PathDriven:
        return "PathDriven";
    case CQueryEngineV2::EPlanForce::PathPrefilter:
        return "PathPrefilter";
    case CQueryEngineV2::EPlanForce::ExtDriven:
        return "ExtDriven";
    case CQueryEngineV2::EPlanForce::ExtPrefilter:
        return "ExtPrefilter";
    case CQueryEngineV2::EPlanForce::P4Temp:
        return "P4Temp";
    case CQueryEngineV2::EPlanForce::PayloadLate:
        return "PayloadLate";
    case CQueryEngineV2::EPlanForce::None:
        break;
    }
    return "None";
}

std::string ReplaceAll(std::string s, const std::string& sFrom, const std::string& sTo, int* pnCount = nullptr)
{
    int nCount = 0;
    std::size_t nPos = 0;
    while ((nPos = s.find(sFrom, nPos)) != std::string::npos) {
        s.replace(nPos, sFrom.size(), sTo);
        nPos += sTo.size();
        ++nCount;
    }
    if (pnCount) {
        *pnCount = nCount;
    }
    return s;
}

// The extension of a lower-case file-name pattern with its dot (".pdf"), when it is one a file name can
// have: no wildcard, no bracket, no separator. "" otherwise.
std::string PatternExtension(const std::string& sPattern)
{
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
    bRowCounts = true;
}

CQueryEngineV2::~CQueryEngineV2() = default;

uint32_t CQueryEngineV2::MetaHash(const std::string& sText)
{
    uint32_t nHash = 2166136261u;
    for (char ch : sText) {
        const auto nWide = static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(ch)));
        nHash ^= nWide;
        nHash *= 16777619u;
    }
    return nHash;
}

std::string CQueryEngineV2::BuildFileClause(const std::string& sPatternIn, const CSearchRequest& request, MLiteDb* pDb)
{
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
    if (!sExt.empty() && pDb && pDb->IsOpen()) {
        nExtID = pDb->Get_ExtID(sExt);
        if (nExtID > 0) {
            const std::size_t nDots = static_cast<std::size_t>(std::count(sPattern.begin(), sPattern.end(), '.'));
            const bool bStarExt = nDots == 1 && sPattern.size() >= 2 && sPattern[0] == '*' && sPattern[1] == '.' &&
                                  sPattern.substr(1) == sExt;
            const bool bBareExt = nDots == 1 && sPattern == sExt;
            if (bStarExt || bBareExt) {
                sShortcut = "U.ExtID=" + std::to_string(nExtID);
                sPattern.clear();
            } else {
                sExtra = "U.ExtID=" + std::to_string(nExtID);
            }
        }
    }

    // "*.txt", "?eport.pdf": searched on the reversed name, where the pattern becomes a prefix.
    bool bReversed = false;
    if (!sPattern.empty() && (sPattern[0] == '*' || sPattern[0] == '?') &&
        sPattern.find_first_of("[]") == std::string::npos && sPattern.find_first_of("*?", 1) == std::string::npos) {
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
        const CUIntArray& arr = *request.pDomainExtIds;
        if (std::find(arr.begin(), arr.end(), static_cast<unsigned>(nExtID)) != arr.end()) {
            sDomain.clear();
        }
    }

    std::string sClause;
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
    const int nLimit = std::max(request.nMaxRows, 0) + 1;
    if (sPathClause.empty()) {
        return fmt::sprintf("SELECT %s FROM Uri AS U %s LIMIT %d", kResultColumns, list.ToWhere(), nLimit);
    }
    const char* pszPathJoin = Contains(sFileClause, "Reverse") ? "CROSS JOIN Path P ON P.PathID=U.PathID"
                                                               : "INNER JOIN Path P ON P.PathID=U.PathID";
    return fmt::sprintf("SELECT %s FROM Uri AS U %s %s LIMIT %d", kResultColumns, pszPathJoin, list.ToWhere(), nLimit);
}

std::string CQueryEngineV2::_ChoosePlan(CQuery& query, const CSearchRequest& request, const std::string& sFileClause,
                                        CMapStrToInt& mapAlias, CStringArray& saTables, MLiteDb* pDbIn, CLogMgr* pLogIn,
                                        bool bSimpleLayout, int nCountMode, int nCountMin, CQueryCountCache& cache)
{
    sPlanName.clear();
    bPlanPayloadLate = false;
    bPlanWordFirst = false;
    sPrefilterScript.clear();
    if (!pDbIn) {
        return {};
    }
    MLiteDb& db = *pDbIn;
    const auto tStart = std::chrono::steady_clock::now();
    cache.BeginPlanning(db);
    std::string& sNotes = cache.sPlannerNotes;

    // The file clause, read through its texts.
    const bool bReverse = Contains(sFileClause, "Reverse");
    int nExtId = 0;
    std::string sExtList;
    if (const std::size_t nPos = sFileClause.find("ExtID="); nPos != std::string::npos) {
        nExtId = LeadingNumber(sFileClause, nPos + 6);
    } else if (const std::size_t nIn = sFileClause.find("ExtID IN("); nIn != std::string::npos) {
        const std::size_t nClose = sFileClause.find(')', nIn);
        sExtList =
            zu::Trim(sFileClause.substr(nIn + 9, nClose == std::string::npos ? std::string::npos : nClose - nIn - 9));
    }
    const bool bExtFilter = nExtId > 0 || !sExtList.empty();
    std::string sNamePattern;
    if (const std::size_t nGlob = sFileClause.find("U.UriExtTextLower GLOB'"); nGlob != std::string::npos) {
        const std::size_t nBegin = nGlob + 23;
        const std::size_t nEnd = sFileClause.find('\'', nBegin);
        sNamePattern = sFileClause.substr(nBegin, nEnd == std::string::npos ? std::string::npos : nEnd - nBegin);
    }

    // Word statistics: the smallest posting table of the include words.
    int nWords = 0;
    int nMinFwc = -1; // -1: no word has a counted table
    int nTerms = 0;
    int nOmits = 0;
    for (const auto& pTerm : query.aTerms) {
        ++nTerms;
        CQueryTerm& term = *pTerm;
        if (term.bOmit) {
            ++nOmits;
        }
        if (term.bOmit || term.sText.empty() || IsTagTerm(term) || term.nWildcard == 2 || term.nWordID < 0) {
            continue;
        }
        ++nWords;
        if (term.nTablePartition == -1) {
            term.nTablePartition = db.Part_LookupTable5(term.sText);
        }
        if (term.nTablePartition >= 0) {
            const int nCount = cache.GetFwcRowCount(db, term.nTablePartition);
            if (nCount > 0 && (nMinFwc < 0 || nCount < nMinFwc)) {
                nMinFwc = nCount;
            }
        }
    }
    const bool bMinFwc = nMinFwc >= 0;

    // Extension guard: how many files the extension filter leaves.
    int nExtCt = -1;
    if (bExtFilter && bMinFwc) {
        if (nExtId > 0) {
            nExtCt = cache.GetCount(db, fmt::sprintf("SELECT COUNT(*) FROM Uri WHERE ExtID=%d", nExtId));
            AddNote(sNotes, fmt::sprintf("ExtGuard(ext%d=%d,fwc=%d)", nExtId, nExtCt, nMinFwc));
        } else {
            nExtCt = cache.GetCount(db, fmt::sprintf("SELECT COUNT(*) FROM Uri WHERE ExtID IN(%s)", sExtList));
            AddNote(sNotes, fmt::sprintf("ExtGuard(extIN=%d,fwc=%d)", nExtCt, nMinFwc));
        }
    }

    // Path: how many folders, and files below them, the path filter leaves.
    const std::string sPathClause = zu::PathGlobClause(request.sPath);
    const bool bPathFilter = !sPathClause.empty();
    int nPathCt = -1;
    int nPathUriCt = -1;
    bool bPathUriEstimated = false;
    bool bPathDriven = false;
    bool bExtDriven = false;
    if (!bReverse) {
        if (bPathFilter) {
            nPathCt = cache.GetCount(db, fmt::sprintf("SELECT COUNT(*) FROM Path P WHERE %s", sPathClause));
            AddNote(sNotes, fmt::sprintf("Path(%s)", request.sPath));
            const int nPathLimit = (!bMinFwc || nMinFwc >= 20000) ? 2000 : nMinFwc / 10;
            bPathDriven = nPathCt <= nPathLimit;
        }
        if (!bPathDriven && (bExtFilter || nWords <= 1) && bMinFwc && nPathCt > 0 && nPathCt <= 25000) {
            const int nFwc2 = nExtCt >= 0 ? std::min(nExtCt, nMinFwc) : nMinFwc;
            if (bExtFilter && nExtCt > 0 && nFwc2 == nExtCt && nPathCt > 4000 &&
                8LL * nExtCt <= static_cast<long long>(nMinFwc)) {
                nPathUriCt = ClampToInt(10LL * nPathCt);
                bPathUriEstimated = true;
                AddNote(sNotes, fmt::sprintf("PathUriEst(%d,skip)", nPathUriCt));
            } else {
                std::string sSql = fmt::sprintf(
                    "SELECT COUNT(*) FROM Path P CROSS JOIN Uri U ON U.PathID=P.PathID WHERE %s", sPathClause);
                if (!sFileClause.empty()) {
                    sSql += " AND " + sFileClause;
                }
                nPathUriCt = cache.GetCount(db, sSql);
                AddNote(sNotes, fmt::sprintf("PathUriCt(%d)", nPathUriCt));
            }
            if (nFwc2 > 0 && !bPathUriEstimated && nPathUriCt >= 0 && nPathUriCt <= 100000 &&
                4LL * nPathUriCt <= static_cast<long long>(nFwc2)) {
                bPathDriven = true;
            }
        }
        if (!bPathDriven && bExtFilter) {
            bExtDriven = true;
            if (!bMinFwc || nExtCt < 0) {
                // Nothing to compare with: keep the extension as the driver.
            } else if (!bPathFilter) {
                bExtDriven = static_cast<long long>(nExtCt) * (nWords <= 1 ? 4 : 10) <= nMinFwc;
            } else if (nPathUriCt < 0 && nPathCt > 0) {
                nPathUriCt = ClampToInt(10LL * nPathCt);
                bPathUriEstimated = true;
                AddNote(sNotes, fmt::sprintf("PathUriEst(%d)", nPathUriCt));
            }
        }
    }

    // P4: a "*abc*" name pattern against a very common word, without a narrower driver.
    bool bP4 = false;
    bool bP4Names = false;
    std::string sNamesCondition;
    auto fnP4Names = [&]() {
        int nReplaced = 0;
        sNamesCondition = ReplaceAll(sFileClause, "U.UriExtTextLower", "D.UriExtTextLower", &nReplaced);
        if (nReplaced > 0 && !Contains(sNamesCondition, "U.")) {
            const int nNamesCt =
                cache.GetCount(db, fmt::sprintf("SELECT COUNT(*) FROM UriDistinct D WHERE %s", sNamesCondition));
            bP4Names = nNamesCt >= 1 && nNamesCt <= 50000;
            AddNote(sNotes, fmt::sprintf("P4Names(%d/%d)", nNamesCt, 50000));
        }
    };
    if (!bReverse && !bPathDriven && !bExtDriven && !bPathFilter && !sFileClause.empty() && bMinFwc &&
        nMinFwc >= 500000 && !sNamePattern.empty() && (sNamePattern[0] == '*' || sNamePattern[0] == '?') &&
        sNamePattern.find_first_of("*?", 1) != std::string::npos) {
        const auto nLiteral =
            std::count_if(sNamePattern.begin(), sNamePattern.end(), [](char c) { return c != '*' && c != '?'; });
        if (!bExtFilter && nLiteral >= 3) {
            fnP4Names();
        }
        bP4 = true;
    }

    // Flags of the final form.
    const CTagFlags tags = zu::ParseTagTerms(query);
    const bool bAnyTag = tags.Any();
    const bool bNumFilter = request.nSize >= 0 || request.nIdxDur >= 0;
    const bool bDateFilter = request.nModAfter != 0 || request.nModBefore != 0;
    const bool bPhrases = !query.caQuote.empty();
    const bool bUseCountFilter = !bSimpleLayout && !bPhrases && !(nCountMode == 0 && nCountMin == 1);

    auto fnPathPrefilter = [&] {
        return bPathDriven && nWords > 0 && !bNumFilter && !bDateFilter && sFileClause.empty() && !bAnyTag &&
               !query.bTypeTags;
    };
    auto fnExtPrefilter = [&] {
        return bExtDriven && nWords > 0 && !bNumFilter && !bDateFilter && !bPathFilter && !bAnyTag && !query.bTypeTags;
    };
    auto fnPayloadLate = [&] {
        return bReverse && nWords > 0 && !bPathFilter && !bNumFilter && !bDateFilter && !query.bOmitTerms && !bAnyTag &&
               !query.bTypeTags;
    };
    bool bPathPrefilter = fnPathPrefilter();
    bool bExtPrefilter = fnExtPrefilter();
    bool bPayloadLate = fnPayloadLate();
    // From the rarest word's posting rows: for two or more words (or words with fixed tags), and also for
    // words with omitted words, whose rows are then excluded before any file's row is read (the
    // statement reads a Uri row only for a file that is listed).
    bool bWordFirst =
        !bPathDriven && !bExtDriven && !bReverse && !bP4 && !bPathFilter && sFileClause.empty() && !bNumFilter &&
        !bDateFilter && !query.bTypeTags && !bUseCountFilter && !bPhrases &&
        ((!query.bOmitTerms && nWords >= 2 && nWords == nTerms) || (!query.bOmitTerms && bAnyTag && nWords >= 1) ||
         (query.bOmitTerms && !bAnyTag && nWords >= 1 && nWords == nTerms - nOmits));

    // A forced plan, where its statement form fits the query.
    if (ePlanForce != EPlanForce::None) {
        bool bFits = true;
        auto fnReset = [&] {
            bPathDriven = bExtDriven = bP4 = bP4Names = false;
            bPathPrefilter = bExtPrefilter = bPayloadLate = bWordFirst = false;
        };
        switch (ePlanForce) {
        case EPlanForce::FwcDriven:
            fnReset();
            break;
        case EPlanForce::WordFirst:
            bFits = nWords >= 1 && !bReverse;
            if (bFits) {
                fnReset();
                bWordFirst = true;
            }
            break;
        case EPlanForce::PathDriven:
        case EPlanForce::PathPrefilter:
            bFits = bPathFilter && !bReverse && (ePlanForce == EPlanForce::PathDriven || nWords > 0);
            if (bFits) {
                fnReset();
                bPathDriven = true;
                bPathPrefilter = ePlanForce == EPlanForce::PathPrefilter;
            }
            break;
        case EPlanForce::ExtDriven:
        case EPlanForce::ExtPrefilter:
            bFits = bExtFilter && !bReverse && (ePlanForce == EPlanForce::ExtDriven || nWords > 0);
            if (bFits) {
                fnReset();
                bExtDriven = true;
                bExtPrefilter = ePlanForce == EPlanForce::ExtPrefilter;
            }
            break;
        case EPlanForce::P4Temp:
            bFits = !sFileClause.empty() && !bReverse;
            if (bFits) {
                fnReset();
                bP4 = true;
                if (!bExtFilter && !sNamePattern.empty()) {
                    fnP4Names();
                }
            }
            break;
        case EPlanForce::PayloadLate:
            bFits = bReverse && nWords > 0 && !bPathFilter;
            if (bFits) {
                fnReset();
                bPayloadLate = true;
            }
            break;
        case EPlanForce::None:
            break;
        }
        if (!bFits) {
            AddNote(sNotes, fmt::sprintf("Force(%s) not applicable", PlanForceName(ePlanForce)));
        }
    }

    if (bP4) {
        if (bP4Names) {
            sPrefilterScript = fmt::sprintf(
                "DROP TABLE IF EXISTS _tfP4Names;\r\nDROP TABLE IF EXISTS _tfP4;\r\n"
                "CREATE TEMP TABLE _tfP4Names(UriExtTextLower varchar(275) PRIMARY KEY);\r\n"
                "INSERT INTO _tfP4Names SELECT D.UriExtTextLower FROM UriDistinct D WHERE %s;\r\n"
                "CREATE TEMP TABLE _tfP4(FileID INTEGER PRIMARY KEY);\r\n"
                "INSERT INTO _tfP4 SELECT U.FileID FROM _tfP4Names N CROSS JOIN Uri U INDEXED BY IDX_Uri_UriExtText "
                "ON U.UriExtTextLower=N.UriExtTextLower;",
                sNamesCondition);
        } else {
            sPrefilterScript = fmt::sprintf("DROP TABLE IF EXISTS _tfP4Names;\r\nDROP TABLE IF EXISTS _tfP4;\r\n"
                                            "CREATE TEMP TABLE _tfP4(FileID INTEGER PRIMARY KEY);\r\n"
                                            "INSERT INTO _tfP4 SELECT U.FileID FROM Uri U WHERE %s;",
                                            sFileClause);
        }
        AddNote(sNotes, fmt::sprintf("P4Temp(fwc=%d,%s)", nMinFwc, bP4Names ? "names" : "uri"));
    }
    const bool bForceCross = bReverse || bPathDriven || bExtDriven || bP4;

    // The plan token.
    sPlanName = bP4              ? "P4Temp"
                : bPathPrefilter ? "PathPrefilter"
                : bExtPrefilter  ? "ExtPrefilter"
                : bPathDriven    ? "PathDriven"
                : bExtDriven     ? "ExtDriven"
                : bReverse       ? "ReverseGlob"
                                 : "FwcDriven";
    bPlanPayloadLate = bPayloadLate;
    bPlanWordFirst = bWordFirst;
    std::string sPlan = "Plan=" + sPlanName;
    if (bPayloadLate) {
        sPlan += ", PayloadLate";
    }
    if (bWordFirst) {
        sPlan += ", WordFirst";
    }
    if (nPathCt >= 0) {
        sPlan += fmt::sprintf(" pathCt=%d", nPathCt);
    }
    if (nPathUriCt >= 0) {
        sPlan += fmt::sprintf(bPathUriEstimated ? " pathUriEst=%d" : " pathUriCt=%d", nPathUriCt);
    }
    if (nExtCt >= 0) {
        sPlan += fmt::sprintf(" extCt=%d", nExtCt);
    }
    AddNote(sNotes, sPlan);

    std::string sJoins;
    std::string sOmits;
    std::string sScore;
    _BuildWordJoins(query, sJoins, sOmits, sScore, mapAlias, saTables, db, bSimpleLayout, nCountMode, nCountMin,
                    bForceCross, bPathDriven, bP4, bWordFirst, cache);

    const double dMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tStart).count();
    sPlannerStats = sNotes.empty() ? fmt::sprintf("Duration CacheStats    =%.1f\r\n", dMs)
                                   : fmt::sprintf("Duration CacheStats    =%.1f | %s\r\n", dMs, sNotes);

    if (bPathFilter && !bPathDriven) {
        sJoins += bReverse ? "\r\n   CROSS JOIN Path P ON P.PathID=U.PathID "
                           : "\r\n   INNER JOIN Path P ON P.PathID=U.PathID ";
    }

    CClauseList list;
    list.Add(sOmits);
    list.Add(sPathClause);
    if (!bP4) {
        list.Add(sFileClause);
    }
    list.Add(zu::NumericCompareClause(request));
    list.Add(zu::ModifiedRangeClause(request.nModAfter, request.nModBefore));
    if (bAnyTag) {
        zu::AddTagClauses(list, tags, pDbIn, pLogIn);
    }
    if (query.bTypeTags) {
        for (const auto& pTerm : query.aTerms) {
            if (pTerm->nTypeID >= 0) {
                list.Add(fmt::sprintf("U.FtsAppID=%d", pTerm->nTypeID));
            }
        }
    }
    const std::string sWhere = list.ToWhere();
    const int nLimit = std::max(request.nMaxRows, 0) + 1;

    if (!bExtPrefilter && !bPayloadLate && !bPathPrefilter) {
        std::string sSql = fmt::sprintf("SELECT %s , (%s) ", kResultColumns, sScore) + "\r\n" + sJoins + "\r\n";
        if (!sWhere.empty()) {
            sSql += sWhere;
        }
        return sSql + fmt::sprintf(" LIMIT %d", nLimit);
    }

    std::string sInnerJoins = sJoins;
    if (bPathPrefilter) {
        sInnerJoins = ReplaceAll(sInnerJoins, "CROSS JOIN Uri AS U ON U.PathID=P.PathID",
                                 "CROSS JOIN Uri AS U INDEXED BY IDX_Uri_PathID ON U.PathID=P.PathID");
    } else if (bExtPrefilter) {
        sInnerJoins = ReplaceAll(sInnerJoins, "FROM Uri AS U ", "FROM Uri AS U INDEXED BY IDX_Uri_ExtID ");
    } else {
        sInnerJoins =
            ReplaceAll(sInnerJoins, "FROM Uri AS U ", "FROM Uri AS U INDEXED BY IDX_Uri_UriExtTextLowerReverse ");
    }
    std::string sInner = fmt::sprintf("SELECT U.FileID, (%s) AS _Score ", sScore) + "\r\n" + sInnerJoins + "\r\n";
    if (!sWhere.empty()) {
        sInner += sWhere;
    }
    sInner += fmt::sprintf(" LIMIT %d", nLimit);
    return fmt::sprintf("SELECT %s , (T._Score) ", kResultColumns) + "\r\n" + "FROM (\r\n" + sInner + "\r\n" +
           ") T\r\n" + "   CROSS JOIN Uri AS U ON U.FileID=T.FileID " + fmt::sprintf(" LIMIT %d", nLimit);
}

int CQueryEngineV2::Execute(CMapStrToInt& mapAlias, const CSearchRequest& request, CQuery& query, std::string& sDiag,
                            bool& bLoaderFlag, const std::string& sFileClause, MLiteStmt*& pStmt,
                            CMapIntToStr& mapPaths, CStringArray& saTables, int nDiagLevel, bool bSimpleLayout,
                            int nCountMode, int nCountMin)
{
    pStmt = nullptr;
    bLoaderFlag = false;
    sPlannerStats.clear();
    sPrefilterScript.clear();
    sPlanName.clear();
    bPlanPayloadLate = false;
    bPlanWordFirst = false;
    if (!pDb || !pDb->IsOpen()) {
        zu::AppendDiagBanner(sDiag, "Search Error");
        sDiag += "The index database is not open\r\n";
        return kFailed;
    }

    std::string sSql;
    if (!query.aTerms.empty()) {
        if (query.nLeadingWildcards >= 1) {
            return kNothingToRun;
        }
        sSql = _ChoosePlan(query, request, sFileClause, mapAlias, saTables, pDb, pLog, bSimpleLayout, nCountMode,
                           nCountMin, countCache);
        if (sSql.empty()) {
            return kNothingToRun;
        }
    } else {
        sSql = _BuildFilterOnlySelect(request, sFileClause);
    }

    if (mapPaths.empty()) {
        const auto tLoad = std::chrono::steady_clock::now();
        MLiteStmt* pPaths = pDb->StmtGet_SingleUse("SELECT Path,PathID FROM PATH");
        const bool bLoaded = pPaths && pDb->SelectRowsEx11(pPaths, mapPaths, 500083);
        pDb->StmtAutoDone(pPaths);
        if (!bLoaded) {
            zu::AppendDiagBanner(sDiag, "Search Error");
            sDiag += "The folder paths could not be loaded: " + pDb->GetLastErrorText() + "\r\n";
            return kFailed;
        }
        if (nDiagLevel != 0) {
            const auto nMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tLoad).count();
            const std::string sLine = fmt::sprintf("Duration LoadPaths =%d (v2)\r\n", static_cast<int>(nMs));
            zu::AppendDiagBanner(sDiag, "One time LoadPaths");
            sDiag += sLine;
            if (pLog) {
                pLog->AlwaysLog(sLine);
            }
        }
    }

    if (!sPrefilterScript.empty()) {
        const auto tPre = std::chrono::steady_clock::now();
        if (!pDb->Exec_NoRowCt(sPrefilterScript)) {
            zu::AppendDiagBanner(sDiag, "Search Error");
            sDiag += pDb->GetLastErrorText() + "\r\n";
            return kFailed;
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
        return kFailed;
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
            return kRan;
        }
        pDb->EnableScanStatus(false);
        return fnFailed(true);
    }

    pDb->ClearLastError();
    pStmt = pDb->StmtGet(sSql, false, false);
    if (pStmt) {
        return kRan;
    }
    return fnFailed(false);
}

// The v1 SQL builder: the file-name and filter conditions, the SELECT of a query's terms in query order,
// the filter-only SELECTs, and the preparation with its diagnostics.
#include "query/CQueryEngineV1.h"

#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "base/util/ZuStrings.h"
#include "query/CQuery.h"
#include "query/CSearchRequest.h"
#include "query/CTagFlags.h"
#include "query/ZuSqlClauses.h"

#include <fmt/printf.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <map>

namespace {

// Whole milliseconds, cut down and not rounded, so 1.9 ms gives 1. The steady clock keeps a
// duration right when the system time is set during the measurement.
int MsSince(std::chrono::steady_clock::time_point t)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count());
}

// Every non-overlapping "**" made "*", left to right.
std::string CollapseStars(const std::string& s)
{
    std::string sOut;
    sOut.reserve(s.size());
    // One pass, in which each pair is consumed once: "**" gives "*", while "***" and "****" both
    // give "**". SQLite's GLOB matches a run of stars as it matches one, so what is left over
    // changes no result.
    for (std::size_t i = 0; i < s.size(); ++i) {
        sOut += s[i];
        if (s[i] == '*' && i + 1 < s.size() && s[i + 1] == '*') {
            ++i;
        }
    }
    return sOut;
}

// The code after this tests for '*' and '?' only, so a '%' has to be turned into a star before any
// pattern is classified.
std::string PercentToStar(std::string s)
{
    std::replace(s.begin(), s.end(), '%', '*');
    return s;
}

// The width is counted in bytes, and a longer text comes back uncut: "fwc3" at width 7 gets three
// blanks.
std::string PadRight(std::string s, std::size_t nWidth)
{
    if (s.size() < nWidth) {
        s.append(nWidth - s.size(), ' ');
    }
    return s;
}

std::string PadLeft(std::string s, std::size_t nWidth)
{
    if (s.size() < nWidth) {
        s.insert(0, nWidth - s.size(), ' ');
    }
    return s;
}

// A term with a plan counts as a wildcard even when nWildcard says it has none, because its files
// then come from the plan's table and not from a word id.
bool IsWildcardTerm(const CQueryTerm& term)
{
    return term.nWildcard != CQueryTerm::kNoWildcard || term.nPlanID >= 0;
}

} // namespace

CQueryEngineV1::CQueryEngineV1()
{
    // Row counts are on from the start but cost nothing in a plain search: BuildAndPrepare also
    // asks for diagnostics and a filled saTables, which _BuildSelect fills only above level 1.
    bRowCounts = true;
}

CQueryEngineV1::~CQueryEngineV1() = default;

// Takes the text from the last dot on, dot included: "*.tar.gz" gives ".gz". No dot, or a dot at
// the very end, gives an empty string, which the caller reads as no extension condition.
std::string CQueryEngineV1::PatternExtension(const std::string& sPattern)
{
    const std::size_t nDot = sPattern.rfind('.');
    if (nDot == std::string::npos || nDot + 1 >= sPattern.size()) {
        return {};
    }
    std::string sExt = sPattern.substr(nDot);
    // A wildcard or a separator is no part of an extension; blanks and overlong extensions are what the
    // indexer does not read as one, so no file has such an extension id.
    if (sExt.find_first_of(std::string("*?/ \t\r\n\0", 8)) != std::string::npos || zu::CharCount(sExt) > 17) {
        return {};
    }
    return sExt;
}

// Replaces a pattern that names just an extension by an id comparison, which spares the text match
// on the name. On success sIdText holds the id and sPattern is emptied, so that no name condition
// is built from it; on false both are left as they were.
bool CQueryEngineV1::_ExtensionShortcut(std::string& sPattern, std::string& sIdText, CMapStrToInt& mapExtIds)
{
    if (zu::CharCount(sPattern) <= 1) {
        return false;
    }
    const auto nStars = std::count(sPattern.begin(), sPattern.end(), '*');
    // Two spellings qualify, "*.cpp" and ".cpp", and both look up ".cpp". "*.tar.gz" fails on its
    // second dot and "*.c*" on its second star; they stay name patterns.
    const bool bStarForm = sPattern.compare(0, 2, "*.") == 0 && nStars == 1;
    const bool bDotForm = sPattern[0] == '.' && nStars == 0;
    if (!(bStarForm || bDotForm) || std::count(sPattern.begin(), sPattern.end(), '.') != 1 ||
        sPattern.find('?') != std::string::npos) {
        return false;
    }
    const std::string sExt = zu::LowerText(bStarForm ? sPattern.substr(1) : sPattern);
    int nId = 0;
    auto it = mapExtIds.find(sExt);
    if (it != mapExtIds.end()) {
        nId = it->second;
    } else {
        nId = pDb ? pDb->Get_ExtID(sExt) : 0;
        if (nId < 1) {
            return false; // not cached: a later index may hold it
        }
        mapExtIds[sExt] = nId;
    }
    if (nId <= 0) {
        return false;
    }
    sIdText = std::to_string(nId);
    sPattern.clear();
    return true;
}

// Builds SELECT, FROM and WHERE side by side in one pass over the terms. A term may add a score
// item, a join and a condition, or only some of these. The size, duration and tag conditions come
// last through AppendTagConditions, and the caller adds the LIMIT, so nothing that must follow
// WHERE may be appended here.
void CQueryEngineV1::_BuildSelect(CMapStrToInt& mapAlias, const std::string& sNumeric, CQuery& query, std::string& sSql,
                                  const std::string& sPathLower, const std::string& sFilter, CStringArray& saTables,
                                  int nDiagLevel, bool bSimpleLayout, int nCountMode, int nCountMin)
{
    std::string sSelect = std::string("SELECT ") + kResultColumns + ", ";
    std::string sFrom = "FROM Uri AS U ";
    std::string sWhere = "WHERE ";
    int nConds = 0;
    CTagFlags tags;

    // "At least 1" needs no condition, since the join itself requires a posting row. With quoted
    // phrases the counts of the single words say nothing about the phrase; CQueryEngine passes the
    // mode and the minimum to the phrase verifier instead.
    const bool bCountFilter = !bSimpleLayout && query.caQuote.empty() && !(nCountMode == 0 && nCountMin == 1);
    const char* pszCompare = nCountMode == 1 ? "=" : nCountMode == 2 ? "<=" : ">=";
    const bool bOneTerm = query.aTerms.size() == 1;

    for (std::size_t nPos = 0; nPos < query.aTerms.size(); ++nPos) {
        CQueryTerm& term = *query.aTerms[nPos];
        // The position in the query is the alias number in all parts of the statement and in
        // mapAlias. Skipped terms leave gaps: if the second of three drops out, the aliases are C0
        // and C2.
        const int i = static_cast<int>(nPos);
        const bool bWildcard = IsWildcardTerm(term);
        // One-character words are never indexed; a one-character wildcard ("?") still joins its plan,
        // which holds no words, rather than drop out and leave the query unfiltered.
        if (term.sText.empty() || (zu::CharCount(term.sText) <= 1 && !bWildcard)) {
            continue;
        }
        if (term.nWildcard != CQueryTerm::kLeadingWildcard) {
            // A recognised tag gets no join. It is only noted in tags, together with whether it
            // was omitted, and becomes a condition on the file row after the loop.
            if (term.sText[0] == '#' && zu::ApplyFixedTag(term.sText, tags, term.bOmit)) {
                continue;
            }
            // -1 means not looked up yet. The result is stored in the term, so a partition that is
            // already known is not looked up again.
            if (term.nTablePartition == -1) {
                term.nTablePartition = pDb ? pDb->Part_LookupTable5(term.sText) : zu::WordPartition(term.sText);
            }
        }
        // An omitted word the index does not hold (or a wildcard that matches no word) excludes nothing.
        if (term.bOmit && term.nTypeID == -1 && !term.IsUsable()) {
            continue;
        }

        // The score column is a sum over the included terms, for example (C0.UseCt)+(C1.UseCt*3)
        // when the second has weight 3. An omitted term adds nothing, as its joined columns are
        // NULL in every row that is kept.
        if (!term.bOmit) {
            std::string sItem;
            if (term.nTypeID != -1) {
                // A file type has no use count, so it adds a constant 1 to the score.
                sItem = "(1)";
            } else if (term.nWeight == 1) {
                sItem = fmt::sprintf("(C%d.UseCt)", i);
            } else {
                sItem = fmt::sprintf("(C%d.UseCt*%d)", i, term.nWeight);
            }
            if (i > 0) {
                // The plus depends on the position and not on whether an item came before. If the
                // first term was skipped, the list reads ", +(C1.UseCt)", which SQL takes as a
                // unary plus.
                sItem = "+" + sItem;
            }
            sSelect += sItem;
        }

        if (term.nTypeID != -1) {
            // A type is a column of the file row itself, so this condition replaces the join and
            // the rest of the loop body is not needed.
            sWhere += fmt::sprintf("%sU.FtsAppID=%d\r\n", nConds > 0 ? " AND " : "", term.nTypeID);
            ++nConds;
            continue;
        }

        std::string sTable;
        std::string sOn;
        if (bWildcard) {
            sTable = zu::PlanTable(term);
            // Plan tables name the file column FileID and the fwc tables name it Fid; the IS NULL
            // test below has to make the same distinction.
            sOn = fmt::sprintf("C%d.FileID=U.FileID ", i);
        } else {
            sTable = fmt::sprintf("fwc%d", term.nTablePartition);
            // With a single term, the unary plus keeps SQLite from using an index on Fid for this
            // comparison. That leaves the WordID condition to find the posting rows, and the files
            // are then looked up from them.
            sOn = fmt::sprintf("%sC%d.Fid=U.FileID AND C%d.WordID=%d ", bOneTerm ? "+" : "", i, i, term.nWordID);
            if (nDiagLevel > 1) {
                saTables.push_back(sTable);
            }
        }
        const char* pszKind = "INNER";
        if (term.bOmit) {
            // An omitted term is an anti-join: files without the word get a row of NULLs, and IS
            // NULL keeps just those. The WordID test must stay in the ON part; in WHERE it would
            // reject exactly these NULL rows.
            pszKind = "LEFT";
            sWhere +=
                fmt::sprintf("%s C%d.%s IS NULL \r\n", nConds > 0 ? " AND " : "", i, bWildcard ? "FileID" : "Fid");
            ++nConds;
        }
        if (nDiagLevel != 0) {
            sFrom += "\r\n   ";
        }
        sFrom += fmt::sprintf("%s JOIN %s C%d  ON %s", pszKind, sTable, i, sOn);
        // The count filter is about the included words; an omitted word excludes its files however often
        // they hold it.
        if (bCountFilter && !term.bOmit) {
            sFrom += fmt::sprintf(" AND C%d.UseCt %s %d ", i, pszCompare, nCountMin);
        }
        mapAlias[fmt::sprintf("C%d", i)] = i;
        // Words of the same partition share a table name, so the later term overwrites the earlier
        // one under that key. The alias keys written above stay distinct.
        if (term.nPlanID >= 0 || !bWildcard) {
            mapAlias[sTable] = i;
        }
    }

    if (!sPathLower.empty()) {
        if (nDiagLevel != 0) {
            sFrom += "\r\n  ";
        }
        // The folder table is joined only when a path was given; without one, the statement does
        // not touch it.
        sFrom += " INNER JOIN Path P ON P.PathID=U.PathID ";
        sWhere += std::string(nConds > 0 ? " AND " : "") + " P.PathLower GLOB'" + zu::PathGlobPattern(sPathLower) + "'";
        ++nConds;
    }

    if (zu::Trim(sWhere) == "WHERE" && sFilter.empty()) {
        sWhere.clear();
    } else if (sWhere.size() > 6 && !sFilter.empty()) {
        sWhere += " AND ";
    }

    while (!sSelect.empty() &&
           (sSelect.back() == ' ' || sSelect.back() == '\t' || sSelect.back() == '\r' || sSelect.back() == '\n')) {
        sSelect.pop_back();
    }
    // When no term gave a score item, for instance when all are tags or omitted words, the list
    // still ends in the comma put there for the score, and SQL would reject it.
    while (!sSelect.empty() && sSelect.back() == ',') {
        sSelect.pop_back();
    }

    sSql = sSelect + " \r\n" + sFrom + "\r\n" + sWhere + sFilter;
    // The two lengths only tell whether a WHERE clause exists: the sum is 0 exactly when sWhere
    // was cleared and there is no filter.
    AppendTagConditions(sSql, sFilter.size() + sWhere.size(), tags, sNumeric);
}

void CQueryEngineV1::AppendTagConditions(std::string& sSql, std::size_t nR, const CTagFlags& tags,
                                         const std::string& sNumeric)
{
    // The first condition opens the clause if nR is 0, and raising nR makes the later ones use
    // AND. SQL ignores the case of identifiers, so u here is the alias U of the FROM part.
    auto fnAppend = [&](const std::string& sCondition) {
        sSql += (nR < 1 ? " WHERE " : " AND ") + sCondition;
        ++nR;
    };

    // Tags typed as omitted words keep the files without them, whatever the other tags add.
    if (tags.bNotLogs && pDb && pLog) {
        const std::string sLogPath = pLog->GetLogPath();
        const int nPathID = sLogPath.empty() ? -1 : pDb->QueryPathID(sLogPath);
        // A log folder that is not in the index gives a negative id. There is then nothing to
        // exclude, and the tag adds no condition.
        if (nPathID >= 0) {
            fnAppend(fmt::sprintf("u.PathID<>%d ", nPathID));
        }
    }
    if (tags.bNotNoData) {
        fnAppend("u.TagNoData=0 ");
    }
    if (tags.bNotNoOpen) {
        fnAppend("u.TagNoOpen=0 ");
    }
    if (tags.bNotTooBig) {
        fnAppend("u.TagTooBig=0 ");
    }
    if (tags.bNotHighAscii) {
        fnAppend("u.TagHasHighAscii=0 ");
    }
    if (tags.bNotPathTooLong) {
        fnAppend("u.TagPathTooLong=0 ");
    }
    if (tags.nNotEncoding != 0) {
        fnAppend(fmt::sprintf("u.TagEncoding<>%d ", tags.nNotEncoding));
    }
    if (tags.bNotAnyUnicode) {
        // The exact complement of the condition for the included tag, which asks for an encoding
        // above 1.
        fnAppend("u.TagEncoding<=1 ");
    }
    if (tags.bLogs && pDb && pLog) {
        const std::string sLogPath = pLog->GetLogPath();
        const int nPathID = sLogPath.empty() ? -1 : pDb->QueryPathID(sLogPath);
        // If the log folder is not in the index, control goes on to the remaining tags and the tag
        // itself has no effect.
        if (nPathID >= 0) {
            fnAppend(fmt::sprintf("u.PathID=%d ", nPathID));
            // The other tags add nothing to the log folder's files; the size and duration filter still holds.
            if (!sNumeric.empty()) {
                fnAppend(sNumeric + " ");
            }
            return;
        }
    }
    if (tags.bNoData) {
        fnAppend("u.TagNoData=1 ");
    }
    if (tags.bNoOpen) {
        fnAppend("u.TagNoOpen=1 ");
    }
    if (tags.bTooBig) {
        fnAppend("u.TagTooBig=1 ");
    }
    if (tags.bHighAscii) {
        fnAppend("u.TagHasHighAscii=1 ");
    }
    if (tags.bPathTooLong) {
        fnAppend("u.TagPathTooLong=1 ");
    }
    if (tags.nEncoding != 0) {
        fnAppend(fmt::sprintf("u.TagEncoding=%d ", tags.nEncoding));
    }
    if (tags.bAnyUnicode) {
        fnAppend("u.TagEncoding>1 ");
    }
    // The log folder branch returns before this point and appends sNumeric itself, so the size and
    // duration filter goes in once on either path.
    if (!sNumeric.empty()) {
        fnAppend(sNumeric + " ");
    }
}

void CQueryEngineV1::_AppendRowCounts(std::string& sDiag, CQuery& query, const CStringArray& saTables)
{
    const auto tStart = std::chrono::steady_clock::now();
    zu::AppendDiagBanner(sDiag, "Row Counts");
    // Words in the same partition share one entry, and the last one's text is shown. The text
    // serves only as a label in the report.
    std::map<std::string, std::string> mapTermTexts; // "fwc<N>" -> the search text of a term in it
    for (const auto& pTerm : query.aTerms) {
        const CQueryTerm& term = *pTerm;
        if (term.nWildcard != CQueryTerm::kNoWildcard && term.sText == "*") {
            continue;
        }
        mapTermTexts[fmt::sprintf("fwc%d", pDb->Part_LookupTable5(term.sText))] = term.sText;
    }
    for (const std::string& sTable : saTables) {
        int nRows = 0;
        // Counting a large table is slow, so the counts are kept in a member between searches. A
        // negative result is printed but not kept, and the next report asks again.
        auto it = mapTableRows.find(sTable);
        if (it != mapTableRows.end()) {
            nRows = it->second;
        } else {
            nRows = pDb->QueryRowCt(sTable);
            if (nRows >= 0) {
                mapTableRows[sTable] = nRows;
            }
        }
        auto itText = mapTermTexts.find(sTable);
        sDiag +=
            fmt::sprintf(" Table %s %s rows (SearchTerm: %s)\r\n", PadRight(sTable, 7),
                         PadLeft(zu::GroupThousands(nRows), 13), itText != mapTermTexts.end() ? itText->second : "");
    }
    sDiag += fmt::sprintf("Duration RowCounts =%d\r\n", MsSince(tStart));
}

// Returns conditions joined by AND without a leading WHERE or AND, or an empty string; each
// caller's branch puts the fitting word in front. For ".cpp" with id 12 and nModAfter 100, the
// text is U.ExtID=12 AND U.ModN > 100, apart from spacing.
std::string CQueryEngineV1::_FileFilter(const CSearchRequest& request, const std::string& sFileNameLower,
                                        const std::string& sDomain, CMapStrToInt& mapExtIds, int nDiagLevel,
                                        std::string& sDiag)
{
    // 3. The file-name pattern: an extension alone becomes an extension id, a name with an extension
    // also gets the extension's id as an extra condition.
    std::string sPattern = PercentToStar(sFileNameLower);
    std::string sIdText;
    std::string sExtra;
    const bool bWildcards = sPattern.find_first_of("*?") != std::string::npos;
    // Without wildcards only the ".cpp" form is shortened. A plain name such as "main.cpp" goes
    // into the name condition as it is, with no extension id beside it.
    if (!bWildcards) {
        if (zu::CharCount(sPattern) > 1) {
            _ExtensionShortcut(sPattern, sIdText, mapExtIds);
        }
    } else if (zu::CharCount(sPattern) > 2 && !_ExtensionShortcut(sPattern, sIdText, mapExtIds)) {
        const std::string sExt = zu::LowerText(PatternExtension(sPattern));
        if (!sExt.empty()) {
            int nId = -1;
            // The same map serves the shortcut and this lookup, and it belongs to the caller, so
            // an id found once is reused by later searches. Unknown extensions are not stored.
            auto it = mapExtIds.find(sExt);
            if (it != mapExtIds.end()) {
                nId = it->second;
            } else {
                const auto tExt = std::chrono::steady_clock::now();
                nId = pDb->Get_ExtID(sExt);
                if (nId < 1) {
                    // The indexer gives every extension it reads a row, so no file has this one.
                    nId = -1;
                } else {
                    if (nDiagLevel != 0) {
                        sDiag += fmt::sprintf(", QueryExt_Dur=%d ", MsSince(tExt));
                    }
                    mapExtIds[sExt] = nId;
                }
            }
            const std::size_t nLastDot = sPattern.rfind('.');
            // "*.xyz" gets here when the shortcut found no id. It becomes U.ExtID=-1 and not a
            // name condition, since no file can have the extension.
            if ((nLastDot == 1 && sPattern == "*" + sExt) || (nLastDot == 0 && sPattern == sExt)) {
                sIdText = std::to_string(nId);
                sPattern.clear();
            } else {
                // For "main*.cpp" with id 12, the name condition is kept and U.ExtID=12 is added
                // to it, which narrows the files by a number as well as by text.
                sExtra = fmt::sprintf("U.ExtID=%d", nId);
            }
        }
    }

    // 4.-5. The conditions.
    const std::string sShortcut = sIdText.empty() ? std::string() : "U.ExtID=" + sIdText;
    std::string sName;
    if (!sPattern.empty()) {
        std::string sLiteral;
        zu::MakeLiteralClause(sLiteral, sPattern);
        sName = "U.UriExtTextLower " + sLiteral;
        if (!sExtra.empty()) {
            sName += " AND " + sExtra;
        }
        sPattern.clear();
    }

    // The filter text on U.
    std::string sFilter = sShortcut;
    // 0 means no bound. Both comparisons are strict, so a file whose ModN equals the bound is left
    // out.
    if (request.nModAfter != 0) {
        sFilter += fmt::sprintf(" %s U.ModN > %d", sFilter.empty() ? "" : " AND ", request.nModAfter);
    }
    if (request.nModBefore != 0) {
        sFilter += fmt::sprintf(" %s U.ModN < %d", sFilter.empty() ? "" : " AND ", request.nModBefore);
    }
    for (const std::string* ps : std::initializer_list<const std::string*>{&sName, &sDomain}) {
        if (!ps->empty()) {
            sFilter += (sFilter.empty() ? "" : " AND ") + *ps;
        }
    }

    return sFilter;
}

// Ran is returned with a prepared statement, NothingToRun and Failed with pStmt null. The caller
// loads rows only when pStmt is set. mapPaths and mapExtIds belong to the caller and carry over to
// the next search.
EBuildResult CQueryEngineV1::BuildAndPrepare(CMapStrToInt& mapAlias, const CSearchRequest& request, CQuery& query,
                                             std::string& sDiag, bool& bLoaderFlag, MLiteStmt*& pStmt,
                                             CMapIntToStr& mapPaths, CMapStrToInt& mapExtIds, CStringArray& saTables,
                                             int nDiagLevel, bool bSimpleLayout, int nCountMode, int nCountMin,
                                             const std::string& sFileNameLower)
{
    pStmt = nullptr;
    bLoaderFlag = false;
    if (!pDb || !pDb->IsOpen()) {
        zu::AppendDiagBanner(sDiag, "Search Error");
        sDiag += "The index database is not open\r\n";
        return EBuildResult::Failed;
    }

    // 1.-2. The path and the domain.
    const std::string sPath = PercentToStar(zu::LowerText(request.sPath));
    const std::string sDomain = zu::DomainClause(request);

    // 3.-6. The conditions on U of the file-name pattern, the dates and the domain.
    const std::string sFilter = _FileFilter(request, sFileNameLower, sDomain, mapExtIds, nDiagLevel, sDiag);

    // 7. The size and duration conditions.
    const std::string sNumeric = zu::NumericCompareClause(request);

    // 8. The statement.
    const int nLimit = std::max(request.nMaxRows, 0) + 1;
    std::string sSql;
    if (!query.aTerms.empty()) {
        if (query.nLeadingWildcards >= 1) {
            const CQueryTerm* pPlanTerm = nullptr;
            for (const auto& pTerm : query.aTerms) {
                if (pTerm->nWildcard == CQueryTerm::kLeadingWildcard && zu::CharCount(pTerm->sText) >= 2) {
                    pPlanTerm = pTerm.get();
                    break;
                }
            }
            // If no leading wildcard has two characters, the last term decides. The list is not
            // empty in this branch, so back() is valid.
            if (!pPlanTerm) {
                pPlanTerm = query.aTerms.back().get();
            }
            // Without plan tables, the term has nothing to join. This ends as NothingToRun and not
            // as a failure, before any SQL is built.
            if (pPlanTerm->sPlanTables.empty()) {
                if (nDiagLevel != 0) {
                    sDiag += "v1: the leading wildcard has no plan; nothing to run\r\n";
                }
                return EBuildResult::NothingToRun;
            }
        }
        _BuildSelect(mapAlias, sNumeric, query, sSql, sPath, sFilter, saTables, nDiagLevel, bSimpleLayout, nCountMode,
                     nCountMin);
        // The limit is one more than the rows asked for: nMaxRows 500 gives LIMIT 501, and 0 or
        // less gives LIMIT 1. A negative number must not get through, because SQLite takes it as
        // no limit.
        sSql += fmt::sprintf(" LIMIT %d", nLimit);
    } else if (!sPath.empty()) {
        const std::string sPathCond = CollapseStars(" AND P.PathLower GLOB'" + zu::PathGlobPattern(sPath) + "' ");
        // The join condition is always there, so WHERE is fixed and each optional part brings its
        // own AND.
        sSql = fmt::sprintf("SELECT %s FROM Uri AS U,Path AS P WHERE P.PathID=U.PathID %s%s%s LIMIT %d", kResultColumns,
                            sFilter.empty() ? "" : "AND " + sFilter, sPathCond,
                            sNumeric.empty() ? "" : " AND " + sNumeric + " ", nLimit);
    } else {
        std::string sWhere = sFilter.empty() ? std::string() : "WHERE " + sFilter;
        if (!sNumeric.empty()) {
            sWhere += (sWhere.empty() ? "WHERE " : " AND ") + sNumeric;
        }
        sSql = fmt::sprintf("SELECT %s FROM Uri AS U %s LIMIT %d", kResultColumns, sWhere, nLimit);
    }

    // 9. The folder paths, once.
    if (mapPaths.empty() && !LoadFolderPaths(mapPaths, sDiag, nDiagLevel, "v1")) {
        return EBuildResult::Failed;
    }

    // 10.-13. Prepare.
    if (nDiagLevel != 0) {
        zu::AppendDiagBanner(sDiag, "Search Query");
        sDiag += sSql + "\r\n";
        // SQLite needs scan status on both when a statement is prepared and when it runs, so it is
        // switched on before StmtGet. Each exit below switches it off again when diagnostics are
        // on.
        pDb->EnableScanStatus(true);
    }
    // Otherwise an error left by an earlier statement could turn up in the failure report below.
    pDb->ClearLastError();
    pStmt = pDb->StmtGet(sSql, false, false);
    if (nDiagLevel != 0 && bRowCounts && !saTables.empty()) {
        _AppendRowCounts(sDiag, query, saTables);
    }
    if (pStmt) {
        if (nDiagLevel != 0) {
            pDb->AnalyzeQuery2(sSql, sDiag, pStmt, true);
            pDb->EnableScanStatus(false);
        }
        // The caller takes over the statement: CQueryEngine holds it in pLastStmt and releases it
        // at the start of the next search.
        return EBuildResult::Ran;
    }

    // A statement that does not prepare is a fault of the program, never "no matches".
    if (nDiagLevel == 0) {
        // With diagnostics on, the SQL is already in sDiag; without them it is added now, so that
        // the error is shown with its statement in both cases.
        zu::AppendDiagBanner(sDiag, "Search Query");
        sDiag += sSql + "\r\n";
    }
    zu::AppendDiagBanner(sDiag, "Search Error");
    sDiag += pDb->GetLastErrorText() + "\r\n";
    if (nDiagLevel != 0) {
        pDb->EnableScanStatus(false);
    }
    if (pLog) {
        // The log entry takes at most the first 2000 bytes of the SQL, while sDiag holds all of
        // it.
        pLog->AlwaysLog("QueryIndex, v1 statement does not prepare: " + pDb->GetLastErrorText() +
                        "; SQL: " + sSql.substr(0, 2000));
    }
    return EBuildResult::Failed;
}

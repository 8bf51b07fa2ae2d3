// The v2 word joins: the FROM-and-JOIN text, the omit conditions and the score of a search statement.
#include "query/CQueryEngineV2.h"

#include "base/db/MLiteDb.h"
#include "query/CQuery.h"
#include "query/ZuSqlClauses.h"

#include <fmt/printf.h>

#include <vector>

namespace {

bool IsJoinedTagTerm(const CQueryTerm& term)
{
    return term.nTypeID >= 0 || (!term.sText.empty() && term.sText[0] == '#' && zu::IsFixedTag(term.sText));
}

// The file table of a wildcard whose plan has no stored table (its plan id is negative): the word ids of
// each partition read straight from the posting tables and summed per file, so the term still matches
// exactly the files of its words. A wildcard without word ids matches nothing.
std::string DerivedPlanTable(const CQueryTerm& term)
{
    std::string sUnion;
    for (const auto& [nPart, sIdsIn] : term.mapPartitionIds) {
        std::string sIds = sIdsIn;
        while (!sIds.empty() && (sIds.back() == ',' || sIds.back() == ' ')) {
            sIds.pop_back();
        }
        if (nPart < 0 || sIds.empty()) {
            continue;
        }
        if (!sUnion.empty()) {
            sUnion += " UNION ALL ";
        }
        sUnion += fmt::sprintf("SELECT Fid,UseCt FROM fwc%d WHERE WordID IN(%s)", nPart, sIds);
    }
    if (sUnion.empty()) {
        return "(SELECT 0 AS FileID,0 AS UseCt WHERE 0)";
    }
    return "(SELECT Fid AS FileID,SUM(UseCt) AS UseCt FROM (" + sUnion + ") GROUP BY Fid)";
}

void AddNote(std::string& sNotes, const std::string& sNote)
{
    if (!sNotes.empty()) {
        sNotes += ", ";
    }
    sNotes += sNote;
}

} // namespace

void CQueryEngineV2::_BuildWordJoins(CQuery& query, std::string& sJoins, std::string& sOmits, std::string& sScore,
                                     CMapStrToInt& mapAlias, CStringArray& saTables, MLiteDb& db, bool bSimpleLayout,
                                     int nCountMode, int nCountMin, bool bForceCross, bool bPathDriven, bool bP4,
                                     bool bWordFirst, CQueryCountCache& cache)
{
    sJoins.clear();
    sOmits.clear();
    sScore.clear();

    // 1. One entry per joined include term.
    std::vector<CWordJoin> arrJoins;
    for (const auto& pTerm : query.aTerms) {
        CQueryTerm& term = *pTerm;
        if (term.sText.empty() || IsJoinedTagTerm(term) || term.nWildcard == 2) {
            continue;
        }
        if (term.nTablePartition == -1) {
            term.nTablePartition = db.Part_LookupTable5(term.sText);
        }
        if (term.bOmit) {
            continue;
        }
        CWordJoin join;
        join.nAlias = static_cast<int>(arrJoins.size());
        if (term.nPlanComplexity < 1) {
            join.nPartition = term.nTablePartition;
            join.nWordID = term.nWordID;
            join.sTable = fmt::sprintf("fwc%d", term.nTablePartition);
            if (term.nWordID < 0) {
                join.nRowEstimate = 0;
            } else if (term.nTablePartition >= 0) {
                join.nRowEstimate = cache.GetFwcRowCount(db, term.nTablePartition);
                AddNote(cache.sPlannerNotes, fmt::sprintf("fwc%d(%s)", term.nTablePartition, term.sText));
            } else {
                join.nRowEstimate = term.nPlanChecksum;
            }
        } else {
            join.bPlan = true;
            join.nPlanID = term.nPlanID;
            if (term.nPlanID >= 0) {
                join.sTable = fmt::sprintf("zPlan_%d", term.nPlanID);
            } else {
                join.sTable = DerivedPlanTable(term);
                join.bDerived = true;
            }
            if (term.nTablePartition >= 0) {
                join.nRowEstimate = cache.GetFwcRowCount(db, term.nTablePartition);
                AddNote(cache.sPlannerNotes, fmt::sprintf("fwc%d(%s)", term.nTablePartition, term.sText));
            } else {
                join.nRowEstimate = term.nPlanChecksum;
            }
        }
        join.sScore = term.nWeight < 2 ? fmt::sprintf("C%d.UseCt", join.nAlias)
                                       : fmt::sprintf("(C%d.UseCt*%d)", join.nAlias, term.nWeight);
        arrJoins.push_back(std::move(join));
    }

    // 2. Smallest estimate first; a stable insertion sort keeps the query order of equal estimates.
    std::vector<int> arrOrder;
    for (int i = 0; i < static_cast<int>(arrJoins.size()); ++i) {
        auto it = arrOrder.begin();
        while (it != arrOrder.end() && arrJoins[*it].nRowEstimate <= arrJoins[i].nRowEstimate) {
            ++it;
        }
        arrOrder.insert(it, i);
    }

    // 3. The word-count filter.
    const bool bUseCountFilter = !bSimpleLayout && query.caQuote.empty() && !(nCountMode == 0 && nCountMin == 1);
    const char* pszCompare = nCountMode == 1 ? "=" : nCountMode == 2 ? "<=" : ">=";

    // 4. FROM. The statement that starts from posting rows starts from a word's rows: a wildcard's plan
    // table may be the smaller, but its rows are not one word's rows.
    int nDriving = -1;
    if (bWordFirst) {
        for (int i : arrOrder) {
            if (!arrJoins[i].bPlan) {
                nDriving = i;
                break;
            }
        }
    }
    const bool bStartFromWord = bWordFirst && nDriving >= 0;
    const int nDrivingAlias = bStartFromWord ? arrJoins[nDriving].nAlias : -1;
    if (bPathDriven) {
        sJoins = "FROM Path P \r\n   CROSS JOIN Uri AS U ON U.PathID=P.PathID ";
    } else if (bP4) {
        sJoins = "FROM _tfP4 T ";
    } else if (bStartFromWord) {
        const CWordJoin& drv = arrJoins[nDriving];
        std::string sCount;
        if (bUseCountFilter) {
            sCount = fmt::sprintf(" AND UseCt %s %d", pszCompare, nCountMin);
        }
        sJoins = fmt::sprintf("FROM (SELECT Fid,UseCt FROM fwc%d WHERE WordID=%d%s) C%d ", drv.nPartition, drv.nWordID,
                              sCount, drv.nAlias);
    } else {
        sJoins = "FROM Uri AS U ";
    }
    const char* pszFileCol = bP4 ? "T.FileID" : "U.FileID";

    // 5. The include joins, in order.
    const bool bOneTerm = query.aTerms.size() == 1;
    for (int i : arrOrder) {
        const CWordJoin& join = arrJoins[i];
        if (i != nDriving) {
            std::string sOn;
            const char* pszKind = (bForceCross || bStartFromWord) ? "CROSS JOIN" : "INNER JOIN";
            if (join.bPlan) {
                if (bStartFromWord) {
                    sOn = fmt::sprintf("C%d.FileID=C%d.Fid ", join.nAlias, nDrivingAlias);
                } else {
                    sOn = fmt::sprintf("C%d.FileID=%s ", join.nAlias, pszFileCol);
                }
            } else if (bOneTerm && !bForceCross) {
                sOn = fmt::sprintf("+C%d.Fid=U.FileID AND C%d.WordID=%d ", join.nAlias, join.nAlias, join.nWordID);
                pszKind = bStartFromWord ? "CROSS JOIN" : "INNER JOIN";
            } else if (bP4) {
                sOn = fmt::sprintf("C%d.Fid=T.FileID AND C%d.WordID=%d ", join.nAlias, join.nAlias, join.nWordID);
            } else if (bStartFromWord) {
                sOn = fmt::sprintf("C%d.Fid=C%d.Fid AND C%d.WordID=%d ", join.nAlias, nDrivingAlias, join.nAlias,
                                   join.nWordID);
            } else {
                sOn = fmt::sprintf("C%d.Fid=U.FileID AND C%d.WordID=%d ", join.nAlias, join.nAlias, join.nWordID);
            }
            sJoins += fmt::sprintf("\r\n   %s %s C%d  ON %s", pszKind, join.sTable, join.nAlias, sOn);
            if (bUseCountFilter) {
                sJoins += fmt::sprintf(" AND C%d.UseCt %s %d ", join.nAlias, pszCompare, nCountMin);
            }
        }
        if (!join.bDerived) {
            saTables.push_back(join.sTable);
            mapAlias[join.sTable] = join.nAlias;
        }
        mapAlias[fmt::sprintf("C%d", join.nAlias)] = join.nAlias;
        if (!sScore.empty()) {
            sScore += "+";
        }
        sScore += join.sScore;
    }

    // 6. The files of the driving word's rows; when the statement starts from them, the omitted words are
    // excluded first (step 7), so that no excluded file's row is read.
    auto fnUriJoin = [&] {
        if (bStartFromWord) {
            sJoins += fmt::sprintf("\r\n   CROSS JOIN Uri AS U ON U.FileID=C%d.Fid ", nDrivingAlias);
        }
    };
    const std::string sOmitFileCol = bStartFromWord ? fmt::sprintf("C%d.Fid", nDrivingAlias) : pszFileCol;

    // 7. Omitted words: a file that holds one is left out, however often it holds it (the count filter
    // is about the included words only).
    if (query.bOmitTerms) {
        int nAlias = static_cast<int>(arrJoins.size());
        for (const auto& pTerm : query.aTerms) {
            CQueryTerm& term = *pTerm;
            if (!term.bOmit || (term.nWordID < 0 && term.nPlanComplexity <= 0)) {
                continue;
            }
            std::string sTable;
            std::string sOn;
            std::string sNull;
            bool bDerived = false;
            if (term.nPlanComplexity > 0) {
                if (term.nPlanID >= 0) {
                    sTable = fmt::sprintf("zPlan_%d", term.nPlanID);
                } else {
                    sTable = DerivedPlanTable(term);
                    bDerived = true;
                }
                sOn = fmt::sprintf("C%d.FileID=%s ", nAlias, sOmitFileCol);
                sNull = fmt::sprintf("C%d.FileID IS NULL", nAlias);
            } else {
                if (term.nTablePartition == -1) {
                    term.nTablePartition = db.Part_LookupTable5(term.sText);
                }
                sTable = fmt::sprintf("fwc%d", term.nTablePartition);
                sOn = fmt::sprintf("C%d.Fid=%s AND C%d.WordID=%d ", nAlias, sOmitFileCol, nAlias, term.nWordID);
                sNull = fmt::sprintf("C%d.Fid IS NULL", nAlias);
            }
            sJoins += fmt::sprintf("\r\n   LEFT JOIN %s C%d  ON %s", sTable, nAlias, sOn);
            if (!sOmits.empty()) {
                sOmits += " AND ";
            }
            sOmits += sNull;
            if (!bDerived) {
                saTables.push_back(sTable);
                mapAlias[sTable] = nAlias;
            }
            mapAlias[fmt::sprintf("C%d", nAlias)] = nAlias;
            ++nAlias;
        }
    }

    fnUriJoin();

    // 8. The files of the pre-selection.
    if (bP4) {
        sJoins += "\r\n   CROSS JOIN Uri AS U ON U.FileID=T.FileID ";
    }

    // 9. A file-type tag scores 1.
    if (query.bTypeTags) {
        for (const auto& pTerm : query.aTerms) {
            if (pTerm->nTypeID >= 0) {
                if (!sScore.empty()) {
                    sScore += "+";
                }
                sScore += "1";
            }
        }
    }
    if (sScore.empty()) {
        sScore = "0";
    }
}

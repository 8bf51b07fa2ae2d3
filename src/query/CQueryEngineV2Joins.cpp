// The v2 word joins: the FROM-and-JOIN text, the omit conditions and the score of a search statement.
#include "query/CQueryEngineV2.h"

#include "base/db/MLiteDb.h"
#include "query/CQuery.h"
#include "query/ZuSqlClauses.h"

#include <fmt/printf.h>

#include <algorithm>
#include <vector>

namespace {

bool IsJoinedTagTerm(const CQueryTerm& term)
{
    return term.nTypeID >= 0 || (!term.sText.empty() && term.sText[0] == '#' && zu::IsFixedTag(term.sText));
}

void AddNote(std::string& sNotes, const std::string& sNote)
{
    if (!sNotes.empty()) {
        sNotes += ", ";
    }
    sNotes += sNote;
}

// The row estimate of a term's joined table: its partition's postings, else the plan's checksum.
int RowEstimate(const CQueryTerm& term, MLiteDb& db, CQueryCountCache& cache)
{
    if (term.nTablePartition < 0) {
        return term.nPlanChecksum;
    }
    const int nRows = cache.GetFwcRowCount(db, term.nTablePartition);
    AddNote(cache.sPlannerNotes, fmt::sprintf("fwc%d(%s)", term.nTablePartition, term.sText));
    return nRows;
}

// One entry per joined include term, in query order, with its term in arrTerms; no estimates yet.
std::vector<CWordJoin> CollectJoins(CQuery& query, MLiteDb& db, std::vector<CQueryTerm*>& arrTerms)
{
    std::vector<CWordJoin> arrJoins;
    for (const auto& pTerm : query.aTerms) {
        CQueryTerm& term = *pTerm;
        if (term.sText.empty() || IsJoinedTagTerm(term) || term.nWildcard == CQueryTerm::kLeadingWildcard) {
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
        } else {
            join.bPlan = true;
            join.nPlanID = term.nPlanID;
            join.sTable = zu::PlanTable(term);
            join.bDerived = term.nPlanID < 0;
        }
        join.sScore = term.nWeight < 2 ? fmt::sprintf("C%d.UseCt", join.nAlias)
                                       : fmt::sprintf("(C%d.UseCt*%d)", join.nAlias, term.nWeight);
        arrJoins.push_back(std::move(join));
        arrTerms.push_back(&term);
    }
    return arrJoins;
}

// The row estimates that order the joins: a word's partition rows (0 for a word the index does not hold),
// a wildcard's plan estimate. Under bWordCounts a word's own postings stand in for its partition's (see
// UseWordRowCounts), so the partition tables are not counted for words.
void EstimateJoins(std::vector<CWordJoin>& arrJoins, const std::vector<CQueryTerm*>& arrTerms, bool bWordCounts,
                   MLiteDb& db, CQueryCountCache& cache)
{
    for (std::size_t i = 0; i < arrJoins.size(); ++i) {
        CWordJoin& join = arrJoins[i];
        if (!join.bPlan && (join.nWordID < 0 || bWordCounts)) {
            join.nRowEstimate = 0;
        } else {
            join.nRowEstimate = RowEstimate(*arrTerms[i], db, cache);
        }
    }
}

// The most rows a word's postings are counted to when the statement starts from a word (about 2 ms).
constexpr int kWordRowCap = 20000;

// For a statement that starts from posting rows: each word's own row count as its estimate. Words of one
// partition share the partition's count, so that estimate cannot tell a word in nearly every file from a
// rare one beside it. The words are counted in query order, each up to one row past the smallest count so
// far (so a common word costs about as much as the rare one); words past the cap tie at the cap and keep
// their query order. The rows of such a statement come in the driving word's file order whichever word
// drives, so only the cost changes.
void UseWordRowCounts(std::vector<CWordJoin>& arrJoins, MLiteDb& db, CQueryCountCache& cache)
{
    const auto nWords = std::count_if(arrJoins.begin(), arrJoins.end(), [](const CWordJoin& join) {
        return !join.bPlan && join.nWordID >= 0 && join.nPartition >= 0;
    });
    if (nWords < 2) {
        return; // one word drives whatever its count
    }
    int nSmallest = kWordRowCap;
    std::string sNote;
    for (CWordJoin& join : arrJoins) {
        if (join.bPlan || join.nWordID < 0 || join.nPartition < 0) {
            continue;
        }
        const int nCap = std::min(kWordRowCap, nSmallest + 1);
        const int nRows = cache.GetWordRowCount(db, join.nPartition, join.nWordID, nCap);
        sNote += fmt::sprintf("%s%d=%d%s", sNote.empty() ? "" : " ", join.nWordID, nRows, nRows >= nCap ? "+" : "");
        join.nRowEstimate = nRows < nCap ? nRows : kWordRowCap;
        nSmallest = std::min(nSmallest, nRows);
    }
    if (!sNote.empty()) {
        AddNote(cache.sPlannerNotes, "WordRows(" + sNote + ")");
    }
}

// Smallest estimate first; a stable insertion sort keeps the query order of equal estimates.
std::vector<int> EstimateOrder(const std::vector<CWordJoin>& arrJoins)
{
    std::vector<int> arrOrder;
    for (int i = 0; i < static_cast<int>(arrJoins.size()); ++i) {
        auto it = arrOrder.begin();
        while (it != arrOrder.end() && arrJoins[*it].nRowEstimate <= arrJoins[i].nRowEstimate) {
            ++it;
        }
        arrOrder.insert(it, i);
    }
    return arrOrder;
}

// How the joins of one statement are written.
struct CJoinForm
{
    CQueryEngineV2::CJoinShape shape;
    bool bUseCountFilter = false; // the word-count filter goes into each include join's ON
    const char* pszCompare = ">=";
    int nCountMin = 1;
    int nDriving = -1; // the join the statement starts from (its posting rows); -1: none
    int nDrivingAlias = -1;
    bool StartsFromWord() const { return nDriving >= 0; }
    const char* FileColumn() const { return shape.bP4 ? "T.FileID" : "U.FileID"; }
    // The file column the omitted words are matched on.
    std::string OmitFileColumn() const
    {
        return StartsFromWord() ? fmt::sprintf("C%d.Fid", nDrivingAlias) : std::string(FileColumn());
    }
};

// The FROM text. The statement that starts from posting rows starts from a word's rows: a wildcard's plan
// table may be the smaller, but its rows are not one word's rows.
std::string FromText(const std::vector<CWordJoin>& arrJoins, const CJoinForm& form)
{
    const char* pszIndex = form.shape.pszUriIndex;
    if (form.shape.bPathDriven) {
        return pszIndex ? fmt::sprintf("FROM Path P \r\n   CROSS JOIN Uri AS U INDEXED BY %s ON U.PathID=P.PathID ",
                                       pszIndex)
                        : std::string("FROM Path P \r\n   CROSS JOIN Uri AS U ON U.PathID=P.PathID ");
    }
    if (form.shape.bP4) {
        return "FROM _tfP4 T ";
    }
    if (form.StartsFromWord()) {
        const CWordJoin& drv = arrJoins[static_cast<std::size_t>(form.nDriving)];
        std::string sCount;
        if (form.bUseCountFilter) {
            sCount = fmt::sprintf(" AND UseCt %s %d", form.pszCompare, form.nCountMin);
        }
        return fmt::sprintf("FROM (SELECT Fid,UseCt FROM fwc%d WHERE WordID=%d%s) C%d ", drv.nPartition, drv.nWordID,
                            sCount, drv.nAlias);
    }
    return pszIndex ? fmt::sprintf("FROM Uri AS U INDEXED BY %s ", pszIndex) : std::string("FROM Uri AS U ");
}

// The JOIN text of one include term (not the driving one).
std::string IncludeJoinText(const CWordJoin& join, const CJoinForm& form, bool bOneTerm)
{
    const bool bForceCross = form.shape.bForceCross;
    const bool bFromWord = form.StartsFromWord();
    const char* pszKind = (bForceCross || bFromWord) ? "CROSS JOIN" : "INNER JOIN";
    std::string sOn;
    if (join.bPlan) {
        sOn = bFromWord ? fmt::sprintf("C%d.FileID=C%d.Fid ", join.nAlias, form.nDrivingAlias)
                        : fmt::sprintf("C%d.FileID=%s ", join.nAlias, form.FileColumn());
    } else if (bOneTerm && !bForceCross) {
        sOn = fmt::sprintf("+C%d.Fid=U.FileID AND C%d.WordID=%d ", join.nAlias, join.nAlias, join.nWordID);
    } else if (form.shape.bP4) {
        sOn = fmt::sprintf("C%d.Fid=T.FileID AND C%d.WordID=%d ", join.nAlias, join.nAlias, join.nWordID);
    } else if (bFromWord) {
        sOn = fmt::sprintf("C%d.Fid=C%d.Fid AND C%d.WordID=%d ", join.nAlias, form.nDrivingAlias, join.nAlias,
                           join.nWordID);
    } else {
        sOn = fmt::sprintf("C%d.Fid=U.FileID AND C%d.WordID=%d ", join.nAlias, join.nAlias, join.nWordID);
    }
    std::string sJoin = fmt::sprintf("\r\n   %s %s C%d  ON %s", pszKind, join.sTable, join.nAlias, sOn);
    if (form.bUseCountFilter) {
        sJoin += fmt::sprintf(" AND C%d.UseCt %s %d ", join.nAlias, form.pszCompare, form.nCountMin);
    }
    return sJoin;
}

// Omitted words: a file that holds one is left out, however often it holds it (the count filter is
// about the included words only). Their aliases follow the include joins'.
void AddOmitJoins(CQuery& query, MLiteDb& db, const CJoinForm& form, int nFirstAlias, std::string& sJoins,
                  std::string& sOmits, CMapStrToInt& mapAlias, CStringArray& saTables)
{
    const std::string sFileCol = form.OmitFileColumn();
    int nAlias = nFirstAlias;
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
            sTable = zu::PlanTable(term);
            bDerived = term.nPlanID < 0;
            sOn = fmt::sprintf("C%d.FileID=%s ", nAlias, sFileCol);
            sNull = fmt::sprintf("C%d.FileID IS NULL", nAlias);
        } else {
            if (term.nTablePartition == -1) {
                term.nTablePartition = db.Part_LookupTable5(term.sText);
            }
            sTable = fmt::sprintf("fwc%d", term.nTablePartition);
            sOn = fmt::sprintf("C%d.Fid=%s AND C%d.WordID=%d ", nAlias, sFileCol, nAlias, term.nWordID);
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

} // namespace

void CQueryEngineV2::_BuildWordJoins(CQuery& query, std::string& sJoins, std::string& sOmits, std::string& sScore,
                                     CMapStrToInt& mapAlias, CStringArray& saTables, MLiteDb& db, bool bSimpleLayout,
                                     int nCountMode, int nCountMin, const CJoinShape& shape, CQueryCountCache& cache)
{
    sJoins.clear();
    sOmits.clear();
    sScore.clear();

    std::vector<CQueryTerm*> arrTerms;
    std::vector<CWordJoin> arrJoins = CollectJoins(query, db, arrTerms);
    // One join needs no estimate. Under WordFirst the words' own counts order them when there are two or
    // more; a single word (with wildcards or omitted words) drives as it is.
    const long nWordJoins = std::count_if(arrJoins.begin(), arrJoins.end(), [](const CWordJoin& join) {
        return !join.bPlan && join.nWordID >= 0 && join.nPartition >= 0;
    });
    const bool bWordCounts = shape.bWordFirst && nWordJoins >= 2;
    if (arrJoins.size() >= 2) {
        EstimateJoins(arrJoins, arrTerms, bWordCounts, db, cache);
    }
    if (bWordCounts) {
        UseWordRowCounts(arrJoins, db, cache);
    }
    const std::vector<int> arrOrder = EstimateOrder(arrJoins);

    CJoinForm form;
    form.shape = shape;
    form.bUseCountFilter = UsesCountFilter(query, bSimpleLayout, nCountMode, nCountMin);
    form.pszCompare = nCountMode == 1 ? "=" : nCountMode == 2 ? "<=" : ">=";
    form.nCountMin = nCountMin;
    if (shape.bWordFirst) {
        for (int i : arrOrder) {
            if (!arrJoins[static_cast<std::size_t>(i)].bPlan) {
                form.nDriving = i;
                form.nDrivingAlias = arrJoins[static_cast<std::size_t>(i)].nAlias;
                break;
            }
        }
    }

    sJoins = FromText(arrJoins, form);
    const bool bOneTerm = query.aTerms.size() == 1;
    for (int i : arrOrder) {
        const CWordJoin& join = arrJoins[static_cast<std::size_t>(i)];
        if (i != form.nDriving) {
            sJoins += IncludeJoinText(join, form, bOneTerm);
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

    // When the statement starts from the driving word's rows, the omitted words are excluded before the
    // files are joined, so that no excluded file's row is read.
    if (query.bOmitTerms) {
        AddOmitJoins(query, db, form, static_cast<int>(arrJoins.size()), sJoins, sOmits, mapAlias, saTables);
    }
    if (form.StartsFromWord()) {
        sJoins += fmt::sprintf("\r\n   CROSS JOIN Uri AS U ON U.FileID=C%d.Fid ", form.nDrivingAlias);
    }
    if (shape.bP4) {
        sJoins += "\r\n   CROSS JOIN Uri AS U ON U.FileID=T.FileID ";
    }

    // A file-type tag scores 1.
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
        sScore.push_back('0');
    }
}

// One search run of the main window: compile, query, and the outcome the window shows.
#include "mainwnd/CSearchRun.h"

#include "base/db/CZusPartition.h"
#include "base/text/ZuText.h"
#include "base/util/ZuStrings.h"
#include "mainwnd/ZuStatusText.h"
#include "query/CQuery.h"
#include "query/CQueryEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <vector>

namespace {

// What the run hands the viewer and the list, and what the compile found of a missing word.
void TakeCompile(const CQueryEngine& engine, const CQuery& query, CSearchOutcome& outcome)
{
    // The outcome holds these as its own members, so a later compile over the same engine and
    // query does not change what this run reported.
    outcome.saSuggestions = engine.Suggestions();
    outcome.sUnknownWord = engine.UnknownWord();
    outcome.saMarkTerms = CSearchRun::MarkTerms(query);
    outcome.saPhrases = query.caQuote;
}

} // namespace

// The request is taken by value, so setting its row and map pointers to the local outcome leaves
// the caller's request as it was. TakeCompile runs after the try block, so a failed run reports
// its terms and suggestions too.
CSearchOutcome CSearchRun::Run(CQueryEngine& engine, CQuery& query, CSearchRequest request)
{
    CSearchOutcome outcome;
    outcome.sDiag = request.sDiagHead;
    // Set before the try, so an exception during the compile also leaves it true; only the
    // "nothing searchable" branch clears it.
    outcome.bQueryRan = true;
    try {
        if (request.bCompile) {
            engine.CompileQuery(request.sText, query, request.nDiagLevel, outcome.bNothing);
        }
        // Without a compile in this run bNothing keeps its default false, and bCompiled alone
        // decides.
        if (!query.bCompiled || outcome.bNothing) {
            outcome.eResult = ESearchResult::Nothing;
            outcome.bQueryRan = false;
        } else {
            request.pRows = &outcome.rows;
            request.pRowMap = &outcome.mapRowMap;
            request.pExtRowCounts = &outcome.mapExtRows;
            const auto tStart = std::chrono::steady_clock::now();
            outcome.eResult = engine.QueryIndex(outcome.mapAlias, request, query, outcome.sDiag, outcome.bLoaderFlag);
            outcome.timing = engine.Timing();
            if (request.nDiagLevel > 0) {
                const int64_t nMs =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart)
                        .count();
                // The phrase time is reported apart, so it is taken off the total: 120 ms with 30
                // ms of phrases shows as 90 and 30. The max keeps the rest from going below 0.
                const int64_t nDeepMs = outcome.timing.nPhraseMs;
                outcome.sDiag += zu::SearchCompletionDiag(CZusPartition().GetEngineDetails(), request.bUseV2,
                                                          std::max<int64_t>(0, nMs - nDeepMs), nDeepMs);
            }
        }
    } catch (const std::exception& e) {
        // Catches std::exception only. The text is appended, so diagnostics gathered before the
        // failure stay in front of it.
        outcome.eResult = ESearchResult::Failed;
        outcome.sDiag += std::string("\r\nSearch failed: ") + e.what();
    }
    TakeCompile(engine, query, outcome);
    return outcome;
}

CSearchOutcome CSearchRun::NotRun(const CQueryEngine& engine, const CQuery& query, const CSearchRequest& request)
{
    // The defaults already say "not run": eResult Nothing, bQueryRan false and no rows.
    CSearchOutcome outcome;
    outcome.sDiag = request.sDiagHead;
    TakeCompile(engine, query, outcome);
    return outcome;
}

CStringArray CSearchRun::MarkTerms(const CQuery& query)
{
    CStringArray arrTerms;
    // Applies only when "*" is the single term; next to other terms it is listed like them.
    if (query.TermCount() == 1 && zu::Trim(query.Term(0)->sText) == "*") {
        return arrTerms;
    }
    for (std::size_t i = 0; i < query.TermCount(); ++i) {
        const CQueryTerm* pTerm = query.Term(i);
        // Terms marked bOmit are left out, since they are not include terms.
        if (pTerm && !pTerm->bOmit && !pTerm->sText.empty()) {
            arrTerms.push_back(pTerm->sText);
        }
    }
    return arrTerms;
}

CResultRows CSearchRun::RowsOfExt(const CResultRows& rows, const std::string* psExt, int nRankMode, bool bSimpleLayout)
{
    // Only the wanted text is lowered, so the comparison relies on the rows holding lower-case
    // extensions. An empty *psExt selects rows with an empty extension, while a null pointer
    // selects every row.
    const std::string sWanted = psExt ? zu::LowerText(*psExt) : std::string();
    std::vector<std::vector<CResultRow>> arrParts(1);
    CMapIntToStr mapFolders; // the rows' own folders: the load gives each row its folder again
    for (int i = 0; i < rows.GetItemCount(); ++i) {
        const CResultRow& row = rows.Row(i);
        if (!psExt || row.sExt == sWanted) {
            arrParts[0].push_back(row);
            // Rows of one folder share nPathID, and one entry per ID is enough.
            if (row.pFolder) {
                mapFolders.emplace(row.nPathID, *row.pFolder);
            }
        }
    }
    CResultRows out;
    // Set before the load, which ranks the rows with this limit and term count.
    out.nMaxRows = rows.nMaxRows;
    out.nTermCount = rows.nTermCount;
    out.LoadReadRows(nRankMode, bSimpleLayout, nullptr, nullptr, mapFolders, nullptr, rows.bHasScore, arrParts);
    return out;
}

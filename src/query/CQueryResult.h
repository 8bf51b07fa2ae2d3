// The result sets of the query engine: what a SQL generator's build gives (EBuildResult, the v1 builder's
// BuildAndPrepare and the v2 planner's Execute) and what a search run gives its caller (ESearchResult,
// CQueryEngine::QueryIndex), with the one mapping from the first set to the second.
#pragma once

enum class EBuildResult
{
    Ran,          // a statement was prepared
    NothingToRun, // the query plans to no statement (no rows, no fault)
    Failed,       // the statement could not be built or prepared; the diagnostics say why
};

enum class ESearchResult
{
    Ran,       // the rows are listed (phrase verification may have emptied or cut the list)
    Nothing,   // there was nothing to run
    Cancelled, // the user stopped the search (the callers' set; QueryIndex never returns it)
    Failed,    // the search failed; the diagnostics and the log say why
};

// The search result of a generator's build.
constexpr ESearchResult ToSearchResult(EBuildResult eBuild)
{
    switch (eBuild) {
    case EBuildResult::Ran:
        return ESearchResult::Ran;
    case EBuildResult::NothingToRun:
        return ESearchResult::Nothing;
    case EBuildResult::Failed:
        break;
    }
    return ESearchResult::Failed;
}

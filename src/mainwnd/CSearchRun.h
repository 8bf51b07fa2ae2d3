// One search run of the main window, without any widget: a CSearchRequest with everything the run takes
// (the text, whether to compile it, the filters, the word-count filter, the generator) goes in, and a
// CSearchOutcome value with everything the window shows afterwards comes out (the rows, the extension
// counts, the row map, the timing, the suggestions and the unknown word, the diagnostics, and for the
// viewer and the list the terms to mark, the phrases and the joined tables). The window writes nothing
// into the query engine and reads nothing back from it: what a run found is in its outcome, and the
// extension filter lists the outcome's rows again (RowsOfExt) instead of the engine's last statement.
//
// Threading: Run uses the engine and the query it is given, so the caller runs one at a time over them
// (the main window runs it on its search worker and takes the outcome back on its own thread). The
// outcome is a plain value, moved between the threads.
#pragma once

#include "base/util/ZuContainers.h"
#include "query/CQueryResult.h"
#include "query/CResultRows.h"
#include "query/CSearchRequest.h"
#include "query/CSearchTiming.h"

#include <string>

class CQuery;
class CQueryEngine;

struct CSearchOutcome
{
    ESearchResult eResult = ESearchResult::Nothing;
    bool bQueryRan = false;  // the query was run (the compile found something searchable)
    bool bNothing = false;   // the compile found nothing searchable (a word the index lacks, or no term)
    CResultRows rows;        // the listed rows, ranked (not yet sorted for the list)
    CMapStrToInt mapExtRows; // extension text -> listed rows
    CMapIntToInt mapRowMap;  // the loader's row map (files left out by the phrases, for a reload)
    CSearchTiming timing;    // empty unless the query ran
    bool bLoaderFlag = true; // the rows have no score: sort them by their rank position
    std::string sDiag;       // the request's diagnostics head, then the generator's report (or the failure)
    // What the compile found of the first include word the index lacks: words like it and the word as
    // typed (the last compile's, when the run did not compile).
    CStringArray saSuggestions;
    std::string sUnknownWord;
    // For the viewer and the results list: the terms to mark (the include terms' texts in term order;
    // none for a search of "*" alone), the quoted phrases, and the tables the statement joined (alias
    // "C<n>" and table name, both mapped to n).
    CStringArray saMarkTerms;
    CStringArray saPhrases;
    CMapStrToInt mapAlias;
};

class CSearchRun
{
public:
    // Runs request over engine: compiles request.sText into query when request.bCompile (else query is
    // compiled already), then, unless nothing is searchable, runs the query with the request's filters
    // into the outcome's rows and maps. An exception of the engine becomes eResult Failed with its text
    // at the end of sDiag (bQueryRan stays true: the status line reports a failure, not an empty index).
    // The request's row and map pointers are the outcome's; those the caller set are not used.
    static CSearchOutcome Run(CQueryEngine& engine, CQuery& query, CSearchRequest request);

    // The outcome of a run that did not start (a text too short for Simple mode, the index closed):
    // nothing listed, no timing, and the engine's last compile's unknown word and suggestions.
    static CSearchOutcome NotRun(const CQueryEngine& engine, const CQuery& query, const CSearchRequest& request);

    // The texts of query's include terms in term order, none for a search of "*" alone.
    static CStringArray MarkTerms(const CQuery& query);

    // The rows of an outcome as the extension filter lists them: those whose extension is *psExt
    // (".pdf"; compared without regard to case), or all of them when psExt is null, ranked by nRankMode
    // over these rows alone (the relevance figures scale across them), with the row limit and term count
    // of rows. The scores are the run's, also those that phrase verification put in.
    static CResultRows RowsOfExt(const CResultRows& rows, const std::string* psExt, int nRankMode, bool bSimpleLayout);
};

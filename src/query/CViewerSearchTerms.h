// What a search hands to the file viewer, without the viewer's window: the table-alias map that both SQL
// generators fill while they build a search (the alias "C<n>" and the table name, "fwc<N>" or
// "zPlan_<id>", both mapped to n), a number-to-number map beside it, the quoted phrases of the search and
// its terms with the viewer's term maps. The main window's search run empties the per-search parts before
// each run and fills them after; the file viewer owns one of these and marks the terms in every file it
// shows. The tester and the tests use it as it stands.
//
// Threading: the UI thread (or the tester's).
#pragma once

#include "base/util/ZuContainers.h"

class CQuery;

class CViewerSearchTerms
{
public:
    // Bucket hint of the term maps.
    static constexpr int kTermMapBuckets = 101;

    // Empties the alias map and the number map, as the search run does before each run.
    void ClearForSearch();
    // Empties the phrase list, then takes the query's phrases (caQuote) in their order.
    void SetPhrases(const CQuery& query);
    // Takes the terms to mark (the text of each term, in term order); the term maps are emptied and
    // made anew.
    void SetSearchTerms(const CStringArray& saTermsIn);
    // Forgets the terms, their term maps and the phrases.
    void ClearSearchTerms();

    CMapStrToInt mapAlias;      // table alias and table name -> alias number
    CMapIntToInt mapAliasNum;   // alias number -> alias number (kept for the viewer's own look-ups)
    CStringArray saPhrases;     // the quoted phrases of the last search, lower-cased
    CStringArray saTerms;       // the terms to mark
    CMapStrToInt mapTermIndex;  // term text -> its index in saTerms
    CMapStrToInt mapTermButton; // term text -> the term button that shows it (filled by the viewer)
    CMapStrToInt mapTermHits;   // term text -> marks made in the shown file (filled by the viewer)
};

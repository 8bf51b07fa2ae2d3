// What a search hands to the file viewer.
#include "query/CViewerSearchTerms.h"

#include "query/CQuery.h"

// Phrases and terms stay as they are; SetPhrases and SetSearchTerms replace those.
void CViewerSearchTerms::ClearForSearch()
{
    mapAlias.clear();
    mapAliasNum.clear();
}

void CViewerSearchTerms::SetPhrases(const CQuery& query)
{
    saPhrases = query.caQuote;
}

void CViewerSearchTerms::SetSearchTerms(const CStringArray& saTermsIn)
{
    saTerms = saTermsIn;
    mapTermIndex.clear();
    mapTermButton.clear();
    mapTermHits.clear();
    mapTermIndex.reserve(kTermMapBuckets);
    mapTermButton.reserve(kTermMapBuckets);
    mapTermHits.reserve(kTermMapBuckets);
    for (std::size_t i = 0; i < saTerms.size(); ++i) {
        // An empty term gets no entry but keeps its place in saTerms, so later indexes still fit.
        // A repeated term keeps its first index: {"a", "", "a"} maps "a" to 0.
        if (!saTerms[i].empty()) {
            mapTermIndex.emplace(saTerms[i], static_cast<int>(i));
        }
    }
}

void CViewerSearchTerms::ClearSearchTerms()
{
    saTerms.clear();
    saPhrases.clear();
    mapTermIndex.clear();
    mapTermButton.clear();
    mapTermHits.clear();
}

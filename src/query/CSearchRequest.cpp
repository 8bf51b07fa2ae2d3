// The search request record: its defaults.
#include "query/CSearchRequest.h"

// Size and duration start at -1, since 0 would already be a real bound.
CSearchRequest::CSearchRequest()
    : nSize(-1), nSizeUnit(0), nSizeCompare(kCompareUnder), nIdxDur(-1), nIdxDurUnit(0), nIdxDurCompare(kCompareUnder),
      nRankMode(0), bSimpleLayout(false), pRowMap(nullptr), pExtRowCounts(nullptr), pDomainExtIds(nullptr),
      nIndexedFiles(0), nMaxRows(kDefaultMaxRows), nModAfter(0), nModBefore(0)
{
}

// Frees nothing behind the raw pointers, which the caller owns.
CSearchRequest::~CSearchRequest() = default;

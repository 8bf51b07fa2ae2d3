// Everything one search takes, as the caller (the main window's search run, the tester, the benchmarks)
// fills it and hands it to the query engine: the filters (size, indexing duration, rank mode, file-name
// pattern, path, modification dates, the extension ids of a file-type domain, the row limit), the word-count
// filter, the SQL generator to use, and where the rows go. The SQL conditions built from the filters are in
// query/ZuSqlClauses.h. The search text, the compile flag and the diagnostics head are the run's own
// (mainwnd/CSearchRun.h reads them; QueryIndex takes a query compiled already).
//
// The texts are kept exactly as the user typed them: no quote doubling, no wildcard conversion. The SQL
// builders escape them once, where the SQL is made.
//
// Threading: a plain record, built per search and used by one thread at a time (the main window builds it
// on its thread and hands it to the search worker).
#pragma once

#include "base/util/ZuContainers.h"

#include <cstdint>
#include <string>

class CResultRows;

class CSearchRequest
{
public:
    // The default row limit; every search SELECT asks for one row more.
    static constexpr int kDefaultMaxRows = 5000;

    // Size units (nSizeUnit); any other value means bytes.
    static constexpr int kUnitKB = 1;
    static constexpr int kUnitMB = 2;
    static constexpr int kUnitGB = 3;
    static constexpr int kUnitTB = 4;
    // Duration unit (nIdxDurUnit); any other value means milliseconds.
    static constexpr int kUnitSeconds = 1;
    // Comparisons (nSizeCompare, nIdxDurCompare); any other value means "is" (equal).
    static constexpr int kCompareUnder = 0;
    static constexpr int kCompareIs = 1;
    static constexpr int kCompareOver = 2;

    // No size, duration, path, date or domain filter; the row limit kDefaultMaxRows.
    CSearchRequest();
    ~CSearchRequest();

    int64_t nSize;               // size bound in nSizeUnit; negative: no size filter
    int nSizeUnit;               // kUnitKB .. kUnitTB, else bytes
    int nSizeCompare;            // kCompareUnder (<), kCompareOver (>=), else == ; bytes and "under" at construction
    int64_t nIdxDur;             // bound on the time the indexer spent on the file; negative: no filter
    int nIdxDurUnit;             // kUnitSeconds, else milliseconds
    int nIdxDurCompare;          // as nSizeCompare
    int nRankMode;               // passed unchanged to the result-list loader
    bool bSimpleLayout;          // passed unchanged to the result-list loader
    CMapIntToInt* pRowMap;       // caller-owned; filled by the result-list loader; may be null
    CMapStrToInt* pExtRowCounts; // caller-owned: extension text -> listed rows; may be null
    CUIntArray* pDomainExtIds;   // caller-owned ExtIDs of the chosen domain; null: no domain filter
    std::string sFileName;       // file-name pattern as typed: a name, ".ext", "*.ext", or with '*', '?', '%'
    int nIndexedFiles;           // number of indexed files, for the files-per-second figure only
    std::string sPath;           // path filter as typed: '*', '?' and '%' in it are wildcards; a match lies
                                 // in a folder whose lower-cased path starts with it, where a filter
                                 // without wildcards counts as a folder ending in '/' (never a sibling)
    int nMaxRows;                // row limit; a SELECT asks for nMaxRows + 1 rows
    int64_t nModAfter;           // exclusive lower bound on Uri.ModN (its unit); 0: none
    int64_t nModBefore;          // exclusive upper bound on Uri.ModN; 0: none
    // The word-count filter: every include word used nCountMin times at least (nCountMode 0), exactly (1)
    // or at most (2) in a file. Mode 0 with 1 (the defaults) is no filter.
    int nCountMode = 0;
    int nCountMin = 1;
    bool bUseV2 = true;           // the v2 generator (SearchEngine 1); false: the first-generation one
    CResultRows* pRows = nullptr; // caller-owned: the rows the search lists; null: the search fails

    // The run around the query (mainwnd/CSearchRun.h).
    std::string sText;     // the search text to compile (two double quotes in a row already made one)
    bool bCompile = true;  // compile sText first; false: the caller's query is compiled already
    int nDiagLevel = 0;    // diagnostics level of the compile
    std::string sDiagHead; // the run's diagnostics report starts with this; the generator's report follows
};

// The search request of one run, built from the filter panel's values and the settings, without any
// widget: the row limit, the size and indexing-duration bounds, the path and file-name filters, the
// modification dates of the date choice, the domain, and the request summary and diagnostics texts that
// the window shows.
//
// Texts go to the request as the user typed them (trimmed): the SQL builders of the query engine escape
// quotes and wildcards where they make the SQL, so nothing here doubles quotes or rewrites wildcards.
// A fractional size or duration ("Under 0.5 GB") becomes a whole number of bytes or milliseconds
// rather than being cut to 0 in its unit.
//
// Threading: a plain object; Build is pure apart from the clock it is given.
#pragma once

#include "mainwnd/CFilterValues.h"
#include "query/CSearchRequest.h"

#include <cstdint>
#include <ctime>
#include <string>

struct CSearchSettings
{
    int nAutoSearchNum = 150; // row limit of Simple mode
    int nOptMaxRows2 = 5000;  // row limit of the other modes
    int nIndexedCount = 0;    // files in the index
    int nSrchPgDomSel = 0;    // the chosen domain (above 0: filter by it)
    int nSearchEngine = 1;    // SearchEngine: 0 the first-generation SQL generator, else v2
};

class CSearchRequestBuilder
{
public:
    // What Build made besides the request.
    struct Result
    {
        std::string sPathField;     // the path field's text after the run (a '/' added to a folder)
        bool bUnrootedPath = false; // the path was a folder name without a root, expanded in the request
        std::string sFileNameField;
        std::string sSummary;     // the request summary (after the query's explanation)
        std::string sDiag;        // lines for the search diagnostics
        bool bCountGiven = false; // the count field was not empty
    };

    // Fills request from values (request's rows and map pointers, text and compile flag are left to the
    // caller). The word-count filter is the count field's number (below 1: 1) with the comparison
    // field's mode; an empty count field is no filter (mode 0, count 1), whatever the comparison shows. tNow: the local
    // time of the search. fnIsFile, when given, says whether a path names an existing file (the path and file name are
    // then split).
    static void Build(const CFilterValues& values, const CSearchSettings& settings, std::time_t tNow,
                      CSearchRequest& request, Result& result, bool (*fnIsFile)(const std::string&) = nullptr);

    // The value of a numeric text in a unit as the engine compares it: (whole number, unit code). A
    // fractional number is moved to the base unit (bytes, milliseconds) so that nothing truncates.
    // -1 for an empty or unreadable text.
    static void SizeBound(const std::string& sText, int nUnitIndex, int64_t& nValue, int& nUnitCode);
    static void DurationBound(const std::string& sText, int nUnitIndex, int64_t& nValue, int& nUnitCode);
    // The request comparison of an operator index (0 Over, 1 Is, 2 Under).
    static int CompareCode(int nOpIndex);
    // 100-ns ticks since 1601-01-01 UTC of a Unix time (the unit of Uri.ModN).
    static int64_t ModTicks(std::time_t t);
    // The lower bound of a "Past ..." date choice, or 0 for none / Custom Range.
    static std::time_t PastBound(int nDateMode, std::time_t tNow);
    // The summary text of a date bound: the picker format, then for the hour choices " Today" when
    // the bound lies on the day of tNow.
    static std::string BoundText(int nDateMode, std::time_t tBound, std::time_t tNow);
};

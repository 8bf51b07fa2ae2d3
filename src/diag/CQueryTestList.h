// The built-in list of the query-engine test matrix: 91 searches in a fixed run order, each with its search
// text, file-name filter, path filter (a folder role, resolved through CQueryTestConfig) and row limit, and
// whether it passes the source-extension id list. The two profile selections (the smoke list of 33 names
// and the optimisation list of 54) are marks on the entries; FullMatrix and DeepBenchmark run every entry.
// The test names follow the family scheme that the matrix's category and intent rules read.
//
// Threading: the list is built once and read-only afterwards.
#pragma once

#include "diag/CQueryTestConfig.h"

#include <string>
#include <vector>

struct CQueryTestEntry
{
    int nNumber; // 1 .. 91, the run order
    const char* pszName;
    const char* pszSearch;         // "" for none
    const char* pszFilter;         // file-name filter, "" for none
    CQueryTestConfig::ERole ePath; // the path filter's folder, kNone for none
    int nMaxRows;
    bool bSmoke;    // in the SmokeCorrectness selection
    bool bOptimize; // in the OptimizeLoop selection
    bool bExtList;  // passes the source-extension id list (the two "ExtList+" entries)
};

class CQueryTestList
{
public:
    // The 91 entries in run order.
    static const std::vector<CQueryTestEntry>& Entries();
    // The entry of that name (compared without regard to case), nullptr when none.
    static const CQueryTestEntry* Find(const std::string& sName);

    // The source-extension list, in its order: ".asm", ".c", ".cc", ... ".nsi" (15 entries).
    static const std::vector<std::string>& SourceExtensions();

    // Whether profile nProfile selects the test of that name (compared without regard to case).
    static bool IsInProfile(int nProfile, const std::string& sName);

    // The names of the two profile selections, in run order.
    static std::vector<std::string> SmokeNames();
    static std::vector<std::string> OptimizeNames();

    // The number of tests a profile runs: the 89 names other than the "ExtList+" entries that it selects,
    // plus its "ExtList+" names when bHaveExtIds.
    static int CountForProfile(int nProfile, bool bHaveExtIds);
};

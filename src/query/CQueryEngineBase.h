// The common base of the two generators of the search SQL (the v1 builder and the v2 planner): the
// database and log they borrow, the switch for the row-count section of their diagnostics, and the load
// of the folder paths that both hand back with their statement.
//
// Threading: a generator is used on its owner's thread only.
#pragma once

#include "base/util/ZuContainers.h"
#include "query/CQueryResult.h"

#include <string>

class CLogMgr;
class MLiteDb;

class CQueryEngineBase
{
public:
    CQueryEngineBase() = default;
    virtual ~CQueryEngineBase();
    CQueryEngineBase(const CQueryEngineBase&) = delete;
    CQueryEngineBase& operator=(const CQueryEngineBase&) = delete;

    bool bRowCounts = true;  // the diagnostics of a search that names tables get a "Row Counts" section
    MLiteDb* pDb = nullptr;  // the index database (borrowed; set by CQueryEngine::Init)
    CLogMgr* pLog = nullptr; // the log manager (borrowed)

protected:
    // Fills mapPaths (PathID -> folder) from table Path. On failure adds a "Search Error" section with the
    // database's message to sDiag, logs it and returns false (mapPaths may hold part of the rows). With
    // nDiagLevel not 0 a "One time LoadPaths" section gives the time taken, tagged with pszEngine.
    bool LoadFolderPaths(CMapIntToStr& mapPaths, std::string& sDiag, int nDiagLevel, const char* pszEngine);
};

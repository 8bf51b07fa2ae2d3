// The common base of the two generators of the search SQL (the v1 builder and the v2 planner): the
// database and log they borrow, and the switch for the row-count section of their diagnostics.
//
// Threading: a generator is used on its owner's thread only.
#pragma once

#include "query/CQueryResult.h"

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
};

// The v2 planner behind the test matrix's generation interface.
#include "diag/CQueryGeneratorV2.h"

#include "query/CSearchRequest.h"

// Passes the matrix's calls to the v2 planner: Bind lends it the database and log, and Prepare
// hands it the folder cache, kept across searches until ResetCaches, and turns its build result
// into the shared result codes.
void CQueryGeneratorV2::Bind(MLiteDb* pDb, CLogMgr* pLog)
{
    m_engine.pDb = pDb;
    m_engine.pLog = pLog;
}

void CQueryGeneratorV2::ResetCaches()
{
    m_mapPaths.clear();
}

int CQueryGeneratorV2::Prepare(const CSearchRequest& request, CQuery& query, const std::string& sFileClause,
                               const std::string& /*sLowerFilter*/, int nDiagLevel, std::string& sDiag,
                               MLiteStmt*& pStmt, CStringArray& saTables)
{
    // Required by the planner's signature, then discarded.
    CMapStrToInt mapRowsPerExt;
    bool bLoaderFlag = false;
    return FromBuildResult(m_engine.Execute(mapRowsPerExt, request, query, sDiag, bLoaderFlag, sFileClause, pStmt,
                                            m_mapPaths, saTables, nDiagLevel, false, 0, 1));
}

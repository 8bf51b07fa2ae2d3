// The v2 planner (CQueryEngineV2) as a generation of the test matrix.
//
// Threading: used on the matrix's thread only.
#pragma once

#include "diag/CQueryGenerator.h"
#include "query/CQueryEngineV2.h"

class CQueryGeneratorV2 : public CQueryGenerator
{
public:
    std::string Name() const override { return "v2"; }
    bool IsAvailable() const override { return true; }
    void Bind(MLiteDb* pDb, CLogMgr* pLog) override;
    void SetRowCounts(bool bOn) override { m_engine.bRowCounts = bOn; }
    void ResetCaches() override;
    int Prepare(const CSearchRequest& request, CQuery& query, const std::string& sFileClause,
                const std::string& sLowerFilter, int nDiagLevel, std::string& sDiag, MLiteStmt*& pStmt,
                CStringArray& saTables) override;

private:
    CQueryEngineV2 m_engine;
    CMapIntToStr m_mapPaths; // PathID -> folder, loaded by the planner when empty
};

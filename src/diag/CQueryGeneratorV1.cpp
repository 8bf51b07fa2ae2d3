// The v1 builder behind the test matrix's generation interface, compiled in when the builder exists.
#include "diag/CQueryGeneratorV1.h"

#include "query/CSearchRequest.h"

#if __has_include("query/CQueryEngineV1.h")
#include "query/CQueryEngineV1.h"
// Defined as 1 or 0 in either case, so the #if below picks exactly one of two complete sets of the
// same methods.
#define ZU_DIAG_HAVE_QUERY_V1 1
#else
#define ZU_DIAG_HAVE_QUERY_V1 0
#endif

#if ZU_DIAG_HAVE_QUERY_V1

struct CQueryGeneratorV1::Impl
{
    CQueryEngineV1 engine;
    CMapIntToStr mapPaths; // PathID -> folder
    CMapStrToInt mapNames; // text -> id
};

bool CQueryGeneratorV1::IsInBuild()
{
    return true;
}

CQueryGeneratorV1::CQueryGeneratorV1() : m_pImpl(std::make_unique<Impl>()) {}

void CQueryGeneratorV1::Bind(MLiteDb* pDb, CLogMgr* pLog)
{
    m_pImpl->engine.pDb = pDb;
    m_pImpl->engine.pLog = pLog;
}

void CQueryGeneratorV1::SetRowCounts(bool bOn)
{
    m_pImpl->engine.bRowCounts = bOn;
}

void CQueryGeneratorV1::ResetCaches()
{
    m_pImpl->mapPaths.clear();
    m_pImpl->mapNames.clear();
}

int CQueryGeneratorV1::Prepare(const CSearchRequest& request, CQuery& query, const std::string& /*sFileClause*/,
                               const std::string& sLowerFilter, int nDiagLevel, std::string& sDiag, MLiteStmt*& pStmt,
                               CStringArray& saTables)
{
    // Needed only to satisfy the builder's parameter list; both results are dropped on return.
    CMapStrToInt mapRowsPerExt;
    bool bLoaderFlag = false;
    return FromBuildResult(m_pImpl->engine.BuildAndPrepare(mapRowsPerExt, request, query, sDiag, bLoaderFlag, pStmt,
                                                           m_pImpl->mapPaths, m_pImpl->mapNames, saTables, nDiagLevel,
                                                           false, 0, 1, sLowerFilter));
}

#else

struct CQueryGeneratorV1::Impl
{
};

bool CQueryGeneratorV1::IsInBuild()
{
    return false;
}

// m_pImpl stays null here, which holds because no method of this branch dereferences it.
CQueryGeneratorV1::CQueryGeneratorV1() = default;

void CQueryGeneratorV1::Bind(MLiteDb*, CLogMgr*) {}

void CQueryGeneratorV1::SetRowCounts(bool) {}

void CQueryGeneratorV1::ResetCaches() {}

int CQueryGeneratorV1::Prepare(const CSearchRequest&, CQuery&, const std::string&, const std::string&, int,
                               std::string&, MLiteStmt*& pStmt, CStringArray&)
{
    // Cleared so that the caller does not mistake an old pointer for a statement to hand back.
    pStmt = nullptr;
    return kFailed;
}

#endif

// Defined here because unique_ptr can delete Impl only where the type is complete.
CQueryGeneratorV1::~CQueryGeneratorV1() = default;

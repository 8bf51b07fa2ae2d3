// One generation of the search SQL as the test matrix drives it: the v1 builder or the v2 planner behind
// one small interface, so that the matrix runs both the same way, reports a generation that is not in
// this build as such (instead of as a pass), and tests can stand in a fake. Each adapter owns its
// generator and the caches that the matrix hands it (folder paths by PathID, texts to ids), which
// ResetCaches empties at the start of every run.
//
// Threading: used on the matrix's thread only.
#pragma once

#include "base/util/ZuContainers.h"
#include "query/CQueryResult.h"

#include <string>

class CLogMgr;
class CQuery;
class CSearchRequest;
class MLiteDb;
class MLiteStmt;

class CQueryGenerator
{
public:
    // Result codes of Prepare, as both generations give them.
    static constexpr int kRan = 1;
    static constexpr int kNothingToRun = 2;
    static constexpr int kFailed = 4;
    // The code of an engine generator's build result.
    static constexpr int FromBuildResult(EBuildResult eBuild)
    {
        return eBuild == EBuildResult::Ran ? kRan : eBuild == EBuildResult::NothingToRun ? kNothingToRun : kFailed;
    }

    virtual ~CQueryGenerator() = default;

    // "v1" or "v2".
    virtual std::string Name() const = 0;
    // False when this generation is not in the build: Prepare is then never called.
    virtual bool IsAvailable() const = 0;
    // Binds the generator to the index database and the log (both borrowed).
    virtual void Bind(MLiteDb* pDb, CLogMgr* pLog) = 0;
    // The generator's "Row Counts" section of its diagnostics on or off.
    virtual void SetRowCounts(bool bOn) = 0;
    // Empties the caches handed to the generator.
    virtual void ResetCaches() = 0;

    // Builds and prepares the statement of one search: request and compiled query as the caller made
    // them; sFileClause the file clause of the v2 search path; sLowerFilter the lower-cased file-name
    // filter (the v1 builder's own input); nDiagLevel 1 collects the SQL text and notes into sDiag, 0
    // collects nothing. saTables receives the word tables the statement uses. The statement, when one
    // comes back, is the caller's (handed back with MLiteDb::StmtAutoDone). Returns kRan, kNothingToRun
    // or kFailed.
    virtual int Prepare(const CSearchRequest& request, CQuery& query, const std::string& sFileClause,
                        const std::string& sLowerFilter, int nDiagLevel, std::string& sDiag, MLiteStmt*& pStmt,
                        CStringArray& saTables) = 0;
};

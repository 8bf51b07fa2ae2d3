// The v1 builder (CQueryEngineV1) as a generation of the test matrix. The builder is a separate part of
// the query engine; this adapter is the one place that calls it, and it compiles the call only when the
// builder's header (query/CQueryEngineV1.h) is in the source tree. Without it the adapter reports itself
// as not available, and the matrix says so instead of comparing rows.
//
// The call it makes, once the builder is there: BuildAndPrepare (rows-per-extension map, request, query,
// diagnostics text, loader flag out, statement out, PathID-to-path cache, text-to-id cache, table-name
// array, diagnostics switch, simple layout false, count-filter mode 0, count 1, lower-cased file-name
// pattern) -> 1, 2 or 4.
//
// Threading: used on the matrix's thread only.
#pragma once

#include "diag/CQueryGenerator.h"

#include <memory>

class CQueryGeneratorV1 : public CQueryGenerator
{
public:
    CQueryGeneratorV1();
    ~CQueryGeneratorV1() override;

    // Whether this build has the v1 builder.
    static bool IsInBuild();

    std::string Name() const override { return "v1"; }
    bool IsAvailable() const override { return IsInBuild(); }
    void Bind(MLiteDb* pDb, CLogMgr* pLog) override;
    void SetRowCounts(bool bOn) override;
    void ResetCaches() override;
    int Prepare(const CSearchRequest& request, CQuery& query, const std::string& sFileClause,
                const std::string& sLowerFilter, int nDiagLevel, std::string& sDiag, MLiteStmt*& pStmt,
                CStringArray& saTables) override;

private:
    struct Impl; // the builder and its caches; empty without the builder
    std::unique_ptr<Impl> m_pImpl;
};

// Stand-ins for the generations of the search SQL, for the matrix's tests: a generation whose row count,
// result code and diagnostics are functions of the search, and a "v1" that is really the v2 planner (so
// that the full-pass path of the matrix can be shown before the v1 builder exists).
#pragma once

#include "base/db/MLiteDb.h"
#include "diag/CQueryGenerator.h"
#include "diag/CQueryGeneratorV2.h"
#include "query/CQuery.h"
#include "query/CSearchRequest.h"

#include <functional>
#include <string>

namespace zu::test {

// What a fake generation answers for one search (its text, filter and path).
struct FakeAnswer
{
    int nRows = 0;
    int nResult = CQueryGenerator::kRan;
    std::string sDiag; // appended at diagnostics level 1
};
// sTerms: the compiled query's term texts joined by one blank ("cstring void" for "cstring -void").
using FakeFn = std::function<FakeAnswer(const std::string& sTerms, const CSearchRequest& request)>;

class FakeGenerator : public CQueryGenerator
{
public:
    FakeGenerator(std::string sName, bool bAvailable, FakeFn fn)
        : m_sName(std::move(sName)), m_bAvailable(bAvailable), m_fn(std::move(fn))
    {
    }
    std::string Name() const override { return m_sName; }
    bool IsAvailable() const override { return m_bAvailable; }
    void Bind(MLiteDb* pDb, CLogMgr*) override { m_pDb = pDb; }
    void SetRowCounts(bool bOn) override { m_bRowCounts = bOn; }
    void ResetCaches() override { ++m_nResets; }
    int Prepare(const CSearchRequest& request, CQuery& query, const std::string&, const std::string&, int nDiagLevel,
                std::string& sDiag, MLiteStmt*& pStmt, CStringArray& saTables) override
    {
        ++m_nCalls;
        std::string sTerms;
        for (const auto& pTerm : query.aTerms) {
            sTerms += (sTerms.empty() ? "" : " ") + pTerm->sText;
        }
        const FakeAnswer a = m_fn(sTerms, request);
        if (nDiagLevel > 0) {
            sDiag += a.sDiag;
        }
        saTables.push_back("fwc1");
        pStmt = nullptr;
        if (a.nResult == kRan && m_pDb) {
            pStmt = m_pDb->StmtGet_SingleUse(
                a.nRows > 0 ? "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<" +
                                  std::to_string(a.nRows) + ") SELECT x FROM c"
                            : std::string("SELECT 1 WHERE 0"));
        }
        return a.nResult;
    }

    int m_nCalls = 0;
    int m_nResets = 0;
    bool m_bRowCounts = true;

private:
    std::string m_sName;
    bool m_bAvailable;
    FakeFn m_fn;
    MLiteDb* m_pDb = nullptr;
};

// The v2 planner posing as the v1 generation.
class V2AsV1Generator : public CQueryGeneratorV2
{
public:
    std::string Name() const override { return "v1"; }
};

} // namespace zu::test

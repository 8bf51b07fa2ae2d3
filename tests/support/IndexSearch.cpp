// The tests' search through the query engine.
#include "support/IndexSearch.h"

#include "query/CQuery.h"
#include "query/CQueryEngine.h"
#include "query/CResultRows.h"
#include "query/CSearchRequest.h"

namespace zu::test {

// Compiles the text, runs it into a local row store and copies the paths and names out, so the
// returned hits do not depend on the engine's rows. The two vectors are filled in step, one entry
// each per row.
CIndexHits SearchIndex(CQueryEngine& engine, const std::string& sText)
{
    CIndexHits hits;
    CQuery query;
    engine.CompileQuery(sText, query, 0, hits.bNothing);
    if (hits.bNothing) {
        return hits; // the run would list every file for a word the index lacks
    }
    CResultRows rows;
    CSearchRequest request;
    // The request only points at these locals, so they must outlive the QueryIndex call.
    request.pRows = &rows;
    CMapIntToInt mapRows;
    CMapStrToInt mapExt;
    CMapStrToInt mapAlias;
    request.pRowMap = &mapRows;
    request.pExtRowCounts = &mapExt;
    bool bLoader = true;
    hits.eResult = engine.QueryIndex(mapAlias, request, query, hits.sDiag, bLoader);
    // After a failed run the vectors stay empty, and eResult and sDiag tell why.
    if (hits.Ran()) {
        for (int i = 0; i < rows.GetItemCount(); ++i) {
            hits.arrPaths.push_back(rows.FullPath(i));
            hits.arrNames.push_back(rows.Row(i).sName);
        }
    }
    return hits;
}

CIndexHits SearchIndex(MLiteDb& db, CLogMgr& log, const std::string& sText)
{
    CQueryEngine engine;
    engine.Init(&db, &log);
    return SearchIndex(engine, sText);
}

} // namespace zu::test

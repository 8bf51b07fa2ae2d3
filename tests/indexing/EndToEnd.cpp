// The end-to-end tests' index and search.
#include "indexing/EndToEnd.h"

#include "app/CDbPatch.h"
#include "base/db/CIndexSchema.h"

#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "platform/ZuPaths.h"
#include "query/CQuery.h"
#include "query/CQueryEngine.h"
#include "query/CResultRows.h"
#include "query/CSearchRequest.h"
#include "support/CorpusFixture.h"

#include <gtest/gtest.h>

namespace zu::test {

void OpenPatchedIndex(MLiteDb& db, CLogMgr& log)
{
    ASSERT_TRUE(log.Init(zu::LogsFolder(), zu::DataFolder(), "", "Zu-Finder"));
    CIndexSchema::Register();
    db.SetLogMgr(&log);
    ASSERT_TRUE(zu::test::OpenNewIndex(db));
    ASSERT_EQ(CDbPatch(nullptr, &db).ApplyPatches(CIndexSchema::kCreatedVersion), CDbPatch::kCurrentVersion);
}

std::multiset<std::string> SearchNames(MLiteDb& db, CLogMgr& log, const std::string& sText, bool* pbNothing)
{
    CQueryEngine engine;
    engine.Init(&db, &log);
    return SearchNames(engine, sText, pbNothing);
}

std::multiset<std::string> SearchNames(CQueryEngine& engine, const std::string& sText, bool* pbNothing)
{
    CResultRows rows;
    CSearchRequest request;
    request.pRows = &rows;
    CMapIntToInt mapRows;
    CMapStrToInt mapExt;
    CMapStrToInt mapAlias;
    request.pRowMap = &mapRows;
    request.pExtRowCounts = &mapExt;
    CQuery query;
    bool bNothing = false;
    engine.CompileQuery(sText, query, 0, bNothing);
    if (pbNothing != nullptr) {
        *pbNothing = bNothing;
    }
    std::multiset<std::string> setNames;
    if (bNothing) {
        return setNames; // the run would list every file for a word the index lacks
    }
    std::string sDiag;
    bool bLoader = true;
    const ESearchResult nResult = engine.QueryIndex(mapAlias, request, query, sDiag, bLoader);
    EXPECT_EQ(nResult, ESearchResult::Ran) << sText << ": " << sDiag;
    for (int i = 0; i < rows.GetItemCount(); ++i) {
        setNames.insert(rows.Row(i).sName);
    }
    return setNames;
}

} // namespace zu::test

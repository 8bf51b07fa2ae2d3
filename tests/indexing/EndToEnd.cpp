// The end-to-end tests' index and search.
#include "indexing/EndToEnd.h"

#include "app/CDbPatch.h"
#include "base/db/CIndexSchema.h"

#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "platform/ZuPaths.h"
#include "query/CQueryEngine.h"
#include "support/CorpusFixture.h"
#include "support/IndexSearch.h"

#include <gtest/gtest.h>

namespace zu::test {

// Opens a fresh index, brings it up to date through the patch chain, and turns a query text into
// the multiset of names the engine lists. An ASSERT returns from this function at the first
// failure, so patching starts only on an open database.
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
    const CIndexHits hits = SearchIndex(engine, sText);
    if (pbNothing != nullptr) {
        *pbNothing = hits.bNothing;
    }
    // A text whose word the index lacks is a normal outcome, so Ran() is required only when a
    // search took place.
    if (!hits.bNothing) {
        EXPECT_TRUE(hits.Ran()) << sText << ": " << hits.sDiag;
    }
    return {hits.arrNames.begin(), hits.arrNames.end()};
}

} // namespace zu::test

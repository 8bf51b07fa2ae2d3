// The path filter through both engines on an index built by the crawler: a folder finds what lies in it
// and below it, never a sibling whose name begins with the same letters, and brackets and quotes in a
// folder name are literal.
#include "QueryIndexFixture.h"

#include "base/log/CLogMgr.h"
#include "query/CResultRows.h"
#include "query/CSearchRequest.h"

#include <set>

namespace zu::test {
namespace {

class EnginePathFilterTest : public QueryIndexFixture
{
protected:
    void SetUp() override
    {
        BuildIndex({{"an/a.txt", "walrus"},
                    {"an/sub/b.txt", "walrus"},
                    {"ann/c.txt", "walrus"},
                    {"anna b/d.txt", "walrus"},
                    {"[x]/e.txt", "walrus"},
                    {"[x]y/f.txt", "walrus"},
                    {"x/g.txt", "walrus"},
                    {"o'k/h.txt", "walrus"}});
        ASSERT_TRUE(m_log.Init(m_sDocs + "../Logs/", m_sDocs, m_sDocs, "Zu-Finder"));
        m_engine.Init(&m_db, &m_log);
    }

    // The names found by sText within sPath (relative to the docs folder unless it begins with '/').
    std::set<std::string> Names(const std::string& sText, const std::string& sPath, bool bV2)
    {
        CSearchRequest request;
        request.sPath = sPath.empty() || sPath[0] == '/' ? sPath : m_sDocs + sPath;
        CMapStrToInt mapAlias;
        std::string sDiag;
        bool bLoader = false;
        request.bUseV2 = bV2;
        request.pRows = &m_rows;
        EXPECT_TRUE(Compile(sText)); // "" compiles to no terms: a search by the filters alone
        EXPECT_EQ(m_engine.QueryIndex(mapAlias, request, m_query, sDiag, bLoader), ESearchResult::Ran) << sDiag;
        std::set<std::string> set;
        for (int i = 0; i < m_rows.GetItemCount(); ++i) {
            set.insert(m_rows.Row(i).sName);
        }
        return set;
    }

    CLogMgr m_log;
    CResultRows m_rows;
};

TEST_F(EnginePathFilterTest, AFolderNeverFindsItsSiblings)
{
    using Set = std::set<std::string>;
    const struct
    {
        const char* pszPath;
        Set setNames;
    } cases[] = {
        {"an", {"a.txt", "b.txt"}},                                                 // not ann/ or "anna b/"
        {"an/", {"a.txt", "b.txt"}}, {"AN", {"a.txt", "b.txt"}},                    // the filter is lowered
        {"ann", {"c.txt"}},          {"an*", {"a.txt", "b.txt", "c.txt", "d.txt"}}, // a typed star is still a prefix
        {"[x]", {"e.txt"}}, // brackets are literal, not a class matching "x/"
        {"[x]y/", {"f.txt"}},        {"o'k", {"h.txt"}},
    };
    for (bool bV2 : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.pszPath) + (bV2 ? " v2" : " v1"));
            EXPECT_EQ(Names("walrus", c.pszPath, bV2), c.setNames);
            // A search by path alone (no words) takes the same condition.
            EXPECT_EQ(Names("", c.pszPath, bV2), c.setNames);
        }
    }
}

} // namespace
} // namespace zu::test

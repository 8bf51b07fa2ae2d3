// Test support for the query engine: a small index built by the crawler.
#include "QueryIndexFixture.h"

#include "base/db/CIndexSchema.h"
#include "base/index/CFullTextIo.h"
#include "base/index/MFileFind.h"
#include "base/text/ZuText.h"
#include "platform/ZuPaths.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace zu::test {

// The files are written before the crawl, and the engine is bound only after it, so its first
// query sees a filled index. A failed ASSERT leaves only this method; the calling test goes on
// unless it checks for the failure itself.
void QueryIndexFixture::BuildIndex(const std::map<std::string, std::string>& mapFiles)
{
    const char* pszHome = std::getenv("ZUFINDER_HOME");
    ASSERT_NE(pszHome, nullptr);
    m_sDocs = std::string(pszHome) + "/docs/";
    for (const auto& [sName, sText] : mapFiles) {
        ASSERT_TRUE(WriteFile(m_sDocs + sName, sText));
    }
    CIndexSchema::Register();
    m_db.PreOpen(zu::DataFolder(), false, "zu-finder");
    ASSERT_TRUE(m_db.Open(true));
    // The lambda reads m_nNow through this at each call, so a test moves the clock just by
    // assigning the member.
    m_db.SetTickSource([this] { return m_nNow; });
    ASSERT_EQ(IndexFolder(m_db, m_sDocs, 2), MFileFind::kResultOk);
    m_engine.Init(&m_db, nullptr);
}

// Needs BuildIndex first, which sets m_sDocs and opens the database.
void QueryIndexFixture::AddFileAndReindex(const std::string& sName, const std::string& sText)
{
    ASSERT_TRUE(WriteFile(m_sDocs + sName, sText));
    ASSERT_EQ(IndexFolder(m_db, m_sDocs, 2), MFileFind::kResultOk);
}

// The partition is computed from the key, not from the word as typed, so both lookup arguments
// describe the same spelling.
int QueryIndexFixture::WordId(const std::string& sWord)
{
    CFullTextIo io;
    io.Init4(CFullTextIo::kAllocQuery, &m_db, nullptr);
    const std::string sKey = zu::IndexWordKey(sWord);
    return static_cast<int>(io.FtsWord_GetWordID4(sKey, zu::WordPartition(sKey)));
}

// With ids 12 for x and 9 for y, "a{ids:x,y}b{x}" becomes "a9;12b12". A word the index lacks shows
// up as -1 in the result. Each '{' must have its '}' after it.
std::string QueryIndexFixture::Expand(const std::string& sExpected)
{
    std::string sOut;
    std::size_t nPos = 0;
    while (nPos < sExpected.size()) {
        const std::size_t nOpen = sExpected.find('{', nPos);
        if (nOpen == std::string::npos) {
            sOut += sExpected.substr(nPos);
            break;
        }
        const std::size_t nClose = sExpected.find('}', nOpen);
        sOut += sExpected.substr(nPos, nOpen - nPos);
        const std::string sKey = sExpected.substr(nOpen + 1, nClose - nOpen - 1);
        if (sKey.rfind("ids:", 0) == 0) {
            std::vector<int> arrIds;
            std::string sList = sKey.substr(4);
            std::size_t nFrom = 0;
            // The last word ends at size(), which puts nFrom at size() + 1 and stops the loop;
            // "x,y" gives nFrom 0, 2, 4.
            while (nFrom <= sList.size()) {
                const std::size_t nComma = std::min(sList.find(',', nFrom), sList.size());
                arrIds.push_back(WordId(sList.substr(nFrom, nComma - nFrom)));
                nFrom = nComma + 1;
            }
            // Sorted as numbers, so 9 comes before 12, which a text sort would reverse.
            std::sort(arrIds.begin(), arrIds.end());
            for (std::size_t i = 0; i < arrIds.size(); ++i) {
                sOut += (i ? ";" : "") + std::to_string(arrIds[i]);
            }
        } else {
            sOut += std::to_string(WordId(sKey));
        }
        nPos = nClose + 1;
    }
    return sOut;
}

int64_t QueryIndexFixture::FileId(const std::string& sName)
{
    return IndexedFileID(m_db, m_sDocs, sName);
}

// The table name goes into the SQL as it stands. Repeated FileIDs collapse into one, and a null
// statement gives an empty set.
std::set<int64_t> QueryIndexFixture::TableFileIds(const std::string& sTable)
{
    std::set<int64_t> set;
    MLiteStmtPtr p = m_db.StmtGetPtr("SELECT FileID FROM " + sTable);
    while (p && p->Step_Row()) {
        set.insert(p->GetColumn_Int64(0));
    }
    return set;
}

bool QueryIndexFixture::Compile(const std::string& sText)
{
    return m_engine.CompileQuery(sText, m_query, 0, m_bNothing);
}

} // namespace zu::test

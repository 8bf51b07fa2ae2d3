// Both generations of the search SQL against an oracle, on the obvious corpus (file k holds the content
// words of the bits set in k, word i written i + 1 times) plus a few files whose names and folders hold
// extensions, quotes and brackets. The index is built by the real crawler; every search text is compiled
// by the real compiler; the oracle reads the words each file must hold (checked first against the index)
// and evaluates the query on them. For every case v1 returns exactly the oracle's files, and so does v2
// for every query it accepts (v2 hands queries with a leading wildcard to v1 and runs nothing itself).
#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/index/MFileFind.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "platform/ZuPaths.h"
#include "query/CQuery.h"
#include "query/CQueryEngine.h"
#include "query/CQueryEngineV1.h"
#include "query/CQueryEngineV2.h"
#include "query/CSearchRequest.h"
#include "query/ZuSqlClauses.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct OracleFile
{
    std::string sFolder; // ends with '/'
    std::string sName;
    std::string sText;
    std::map<std::string, int> mapWords; // index key -> use count
};

// One search of the matrix: the search text and the request's filters.
struct OracleCase
{
    OracleCase(std::string sTextIn, std::string sNameIn = "", std::string sPathIn = "", int nMode = 0, int nMin = 1,
               int64_t nSize = -1, int nCompare = CSearchRequest::kCompareUnder)
        : sText(std::move(sTextIn)), sName(std::move(sNameIn)), sPath(std::move(sPathIn)), nCountMode(nMode),
          nCountMin(nMin), nSizeBytes(nSize), nSizeCompare(nCompare)
    {
    }
    std::string sText;
    std::string sName; // file-name pattern as typed
    std::string sPath; // path filter as typed ("{root}" is the corpus root)
    int nCountMode;    // the word-count filter
    int nCountMin;
    int64_t nSizeBytes; // size filter in bytes; -1 none
    int nSizeCompare;
};

std::string Describe(const OracleCase& c)
{
    std::ostringstream os;
    os << "text=[" << c.sText << "] name=[" << c.sName << "] path=[" << c.sPath << "] count=" << c.nCountMode << "/"
       << c.nCountMin << " size=" << c.nSizeBytes << "/" << c.nSizeCompare;
    return os.str();
}

bool GlobMatch(const std::string& sPattern, const std::string& sText)
{
    return fnmatch(sPattern.c_str(), sText.c_str(), FNM_NOESCAPE) == 0;
}

std::string ReplaceAll(std::string s, const std::string& sFrom, const std::string& sTo)
{
    for (std::size_t n = s.find(sFrom); n != std::string::npos; n = s.find(sFrom, n + sTo.size())) {
        s.replace(n, sFrom.size(), sTo);
    }
    return s;
}

class V1OracleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* pszHome = std::getenv("ZUFINDER_HOME");
        ASSERT_NE(pszHome, nullptr);
        m_sRoot = std::string(pszHome) + "/corpus/";
        zu::test::CorpusFixture corpus(m_sRoot + "bits", 40, 6);
        ASSERT_TRUE(corpus.Build());
        for (int k = 1; k <= corpus.FileCount(); ++k) {
            m_arrFiles.push_back({corpus.Folder(k), corpus.Name(k), corpus.Text(k), {}});
        }
        // Names and folders with extensions, a quote and brackets; texts with "-ing" words.
        const std::string sNames = m_sRoot + "names/";
        m_arrFiles.push_back({sNames, "meeting.md", "singing string alpha\n", {}});
        m_arrFiles.push_back({sNames, "ping.csv", "king ring bravo bravo\n", {}});
        m_arrFiles.push_back({sNames, "O'Brien [draft].txt", "charlie echo\n", {}});
        m_arrFiles.push_back({sNames + "it's [x]/", "deep.log", "delta string\n", {}});
        m_arrFiles.push_back({sNames + "its x/", "shallow.log", "delta\n", {}});
        for (std::size_t i = 0; i < m_arrFiles.size(); ++i) {
            OracleFile& f = m_arrFiles[i];
            if (static_cast<int>(i) >= corpus.FileCount()) {
                ASSERT_TRUE(zu::test::WriteFile(f.sFolder + f.sName, f.sText));
            }
            f.mapWords = zu::test::CorpusFixture::ExpectedWordsOf(f.sFolder, f.sName, f.sText);
        }

        CIndexSchema::Register();
        ASSERT_TRUE(m_db.PreOpen(zu::DataFolder(), false, "zu-finder"));
        ASSERT_TRUE(m_db.Open(true));
        m_log.Init("", zu::DataFolder(), "", "Zu-Finder");
        m_db.SetLogMgr(&m_log);
        ASSERT_EQ(zu::test::IndexFolder(m_db, m_sRoot, 2), MFileFind::kResultOk);
        // The oracle's words are the index's words.
        for (const OracleFile& f : m_arrFiles) {
            ASSERT_EQ(zu::test::IndexedWords(m_db, f.sFolder + f.sName), f.mapWords) << f.sFolder << f.sName;
        }

        m_engine.Init(&m_db, &m_log);
        m_v1.pDb = m_v2.pDb = &m_db;
        m_v1.pLog = m_v2.pLog = &m_log;
    }
    void TearDown() override { m_db.Close(); }

    // The files the oracle expects for a case.
    std::set<std::string> Expected(const OracleCase& c) const
    {
        struct Token
        {
            std::string sText;
            bool bOmit;
        };
        std::vector<Token> arrTokens;
        std::istringstream is(zu::LowerText(c.sText));
        for (std::string s; is >> s;) {
            const bool bOmit = s[0] == '-';
            if (bOmit) {
                s.erase(0, 1);
            }
            if (const std::size_t nCaret = s.find('^'); nCaret != std::string::npos) {
                s.erase(nCaret);
            }
            arrTokens.push_back({s, bOmit});
        }
        const bool bCountFilter = !(c.nCountMode == 0 && c.nCountMin == 1);
        std::string sName = ReplaceAll(zu::LowerText(c.sName), "%", "*");
        if (sName.size() > 1 && sName[0] == '.' && sName.find_first_of("*?") == std::string::npos) {
            sName = "*" + sName; // an extension alone
        }
        const std::string sPath = ReplaceAll(zu::LowerText(ExpandRoot(c.sPath)), "[", "[[]") + "*";

        std::set<std::string> set;
        for (const OracleFile& f : m_arrFiles) {
            bool bMatch = true;
            for (const Token& t : arrTokens) {
                int nCount = 0;
                for (const auto& [sWord, n] : f.mapWords) {
                    if (t.sText.find_first_of("*?") != std::string::npos ? GlobMatch(t.sText, sWord)
                                                                         : sWord == t.sText) {
                        nCount += n;
                    }
                }
                if (t.bOmit) {
                    bMatch = bMatch && nCount == 0;
                } else if (!bCountFilter) {
                    bMatch = bMatch && nCount >= 1;
                } else {
                    const bool bCompare = c.nCountMode == 1   ? nCount == c.nCountMin
                                          : c.nCountMode == 2 ? nCount <= c.nCountMin
                                                              : nCount >= c.nCountMin;
                    bMatch = bMatch && nCount >= 1 && bCompare;
                }
            }
            if (!sName.empty()) {
                bMatch = bMatch && GlobMatch(ReplaceAll(sName, "[", "[[]"), zu::LowerText(f.sName));
            }
            if (!c.sPath.empty()) {
                bMatch = bMatch && GlobMatch(sPath, zu::LowerText(f.sFolder));
            }
            const auto nSize = static_cast<int64_t>(f.sText.size());
            if (c.nSizeBytes >= 0) {
                bMatch = bMatch && (c.nSizeCompare == CSearchRequest::kCompareUnder  ? nSize < c.nSizeBytes
                                    : c.nSizeCompare == CSearchRequest::kCompareOver ? nSize >= c.nSizeBytes
                                                                                     : nSize == c.nSizeBytes);
            }
            if (bMatch) {
                set.insert(f.sFolder + f.sName);
            }
        }
        return set;
    }

    std::string ExpandRoot(const std::string& s) const { return ReplaceAll(s, "{root}", m_sRoot); }

    void FillRequest(const OracleCase& c, CSearchRequest& request) const
    {
        request.sFileName = c.sName;
        request.sPath = ExpandRoot(c.sPath);
        if (c.nSizeBytes >= 0) {
            request.nSize = c.nSizeBytes;
            request.nSizeUnit = 0;
            request.nSizeCompare = c.nSizeCompare;
        }
    }

    // The files of a prepared statement, which goes back to the database.
    std::set<std::string> Files(MLiteStmt* pStmt, const CMapIntToStr& mapPaths)
    {
        std::set<std::string> set;
        while (pStmt->Step_Row()) {
            auto it = mapPaths.find(pStmt->GetColumn_Int(3));
            set.insert((it != mapPaths.end() ? it->second : "?") + pStmt->GetColumn_Text(2));
        }
        m_db.StmtAutoDone(pStmt);
        return set;
    }

    // Compiles and runs a case through both generations and checks them against the oracle.
    void Check(const OracleCase& c)
    {
        SCOPED_TRACE(Describe(c));
        const std::set<std::string> setExpected = Expected(c);
        CQuery query;
        bool bNothing = false;
        m_engine.CompileQuery(c.sText, query, 0, bNothing);
        ASSERT_FALSE(bNothing) << query.sExplanation;
        CSearchRequest request;
        FillRequest(c, request);

        // v1.
        {
            CMapStrToInt mapAlias;
            CStringArray saTables;
            std::string sDiag;
            bool bLoader = true;
            MLiteStmt* pStmt = nullptr;
            const EBuildResult nResult =
                m_v1.BuildAndPrepare(mapAlias, request, query, sDiag, bLoader, pStmt, m_mapPaths, m_mapExtIds, saTables,
                                     0, false, c.nCountMode, c.nCountMin, zu::LowerText(request.sFileName));
            ASSERT_EQ(nResult, EBuildResult::Ran) << sDiag;
            EXPECT_EQ(Files(pStmt, m_mapPaths), setExpected) << "v1";
        }

        // v2, which runs every query but those with a leading wildcard.
        {
            CMapStrToInt mapAlias;
            CStringArray saTables;
            std::string sDiag;
            bool bLoader = true;
            MLiteStmt* pStmt = nullptr;
            const std::string sFileClause = CQueryEngineV2::BuildFileClause(request.sFileName, request, &m_db);
            const EBuildResult nResult = m_v2.Execute(mapAlias, request, query, sDiag, bLoader, sFileClause, pStmt,
                                                      m_mapPaths, saTables, 0, false, c.nCountMode, c.nCountMin);
            if (query.nLeadingWildcards >= 1) {
                EXPECT_EQ(nResult, EBuildResult::NothingToRun);
                EXPECT_EQ(pStmt, nullptr);
            } else {
                ASSERT_EQ(nResult, EBuildResult::Ran) << sDiag;
                EXPECT_EQ(Files(pStmt, m_mapPaths), setExpected) << "v2";
            }
        }
    }

    std::string m_sRoot;
    std::vector<OracleFile> m_arrFiles;
    MLiteDb m_db;
    CLogMgr m_log;
    CQueryEngine m_engine;
    CQueryEngineV1 m_v1;
    CQueryEngineV2 m_v2;
    CMapIntToStr m_mapPaths;
    CMapStrToInt m_mapExtIds;
};

TEST_F(V1OracleTest, BothGenerationsReturnTheOraclesFiles)
{
    const int kAtLeast = 0, kExactly = 1, kAtMost = 2;
    const int kUnder = CSearchRequest::kCompareUnder, kOver = CSearchRequest::kCompareOver;
    const std::vector<OracleCase> cases = {
        // Words, omitted words, weights.
        {"alpha"},
        {"alpha bravo"},
        {"alpha -bravo"},
        {"-alpha"},
        {"charlie delta -echo"},
        {"foxtrot^3 alpha"},
        {"sub2"}, // a folder word
        // Wildcards.
        {"al*"},
        {"br* -ch*"},
        {"d?lta"},
        {"f1*"}, // name words
        {"*ta"},
        {"*ing"},
        {"*ing -bravo"},
        {"alpha *lie"},
        {"?ravo"},
        {"*ha*"},
        {"alpha -*ing"},
        // The word-count filter: on every included word, never on an omitted one.
        {"delta", "", "", kAtLeast, 4},
        {"delta", "", "", kAtLeast, 5},
        {"bravo -alpha", "", "", kAtLeast, 2},
        {"charlie", "", "", kExactly, 3},
        {"ch*", "", "", kAtMost, 2},
        {"*lie", "", "", kAtMost, 1},
        {"*ing", "", "", kAtLeast, 2},
        // File names: extensions, reversed names, wildcards, quotes and brackets.
        {"alpha", "*.md"},
        {"", "*.csv"},
        {"", ".MD"},
        {"", "*1.txt"},
        {"", "f?.txt"},
        {"alpha", "f1*.txt"},
        {"", "*.wsdl"},
        {"", "*.log"},
        {"*ing", "*.log"},
        {"", "O'Brien [d*"},
        {"", "o'brien [draft].txt"},
        {"echo", "%brien%"},
        // Paths, with a quote and brackets in a folder name, and a wildcard.
        {"alpha", "", "{root}bits/sub1/"},
        {"", "", "{root}names/it's [x]"},
        {"string", "", "{root}names/IT'S [x]/"},
        {"delta", "", "{root}names/it?s"},
        {"-alpha", "*.txt", "{root}bits/sub2"},
        // Sizes (the files' texts are their bytes).
        {"alpha", "", "", kAtLeast, 1, 30, kUnder},
        {"", "", "", kAtLeast, 1, 80, kOver},
        {"*ing", "", "", kAtLeast, 1, 20, kUnder},
    };
    for (const OracleCase& c : cases) {
        Check(c);
    }
}

} // namespace

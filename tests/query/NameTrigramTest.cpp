// The trigram index of the file names: a name pattern alone lists exactly the files that the plain GLOB
// over every name lists, in file order, while files are added, renamed and removed; the statement reads
// the index only where the pattern has three literal characters in a row, and a database without the
// index gives the same rows through the name index; the crawler's passes keep the index equal to the
// file table.
#include "EmptyIndexFixture.h"
#include "QueryIndexFixture.h"

#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "platform/ZuPaths.h"
#include "query/CQueryEngineV2.h"
#include "query/CResultRows.h"
#include "query/CSearchRequest.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class NameTrigramTest : public zu::test::EmptyIndexFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(EmptyIndexFixture::SetUp());
        m_v2.pDb = &m_db;
        m_v2.pLog = &m_log;
    }

    void AddFile(int nFileID, const std::string& sLower)
    {
        MLiteStmtPtr p = m_db.StmtGetPtr("INSERT INTO Uri(FileID,PathID,UriExtText,UriExtTextLower,"
                                         "UriExtTextLowerReverse) VALUES(?1,1,?2,?2,'')");
        ASSERT_TRUE(p);
        p->Bind_Int64(1, nFileID);
        p->Bind_TextStatic(2, sLower);
        ASSERT_TRUE(p->ExecSl()) << m_db.GetLastErrorText();
    }

    std::vector<int> Ids(const std::string& sSql)
    {
        std::vector<int> arr;
        MLiteStmtPtr p = m_db.StmtGetPtr(sSql);
        EXPECT_TRUE(p) << sSql << ": " << m_db.GetLastErrorText();
        while (p && p->Step_Row()) {
            arr.push_back(p->GetColumn_Int(0));
        }
        return arr;
    }

    // The statement of a name pattern alone, as the search builds it.
    std::string Statement(const std::string& sPattern)
    {
        CSearchRequest request;
        return m_v2._BuildFilterOnlySelect(request, CQueryEngineV2::BuildFileClause(sPattern, request, &m_db));
    }

    // Every pattern lists exactly the files of the plain GLOB over the names, in file order.
    void ExpectSameRows(const char* pszWhen)
    {
        for (const char* pszPattern : kPatterns) {
            const std::string sStatement = Statement(pszPattern);
            std::string sGlob = pszPattern;
            std::string sQuoted;
            for (char ch : sGlob) {
                sQuoted += ch == '\'' ? std::string("''") : std::string(1, ch);
            }
            EXPECT_EQ(Ids(sStatement),
                      Ids("SELECT FileID FROM Uri WHERE UriExtTextLower GLOB'" + sQuoted + "' ORDER BY FileID"))
                << pszWhen << ", " << pszPattern << "\n"
                << sStatement;
        }
    }

    static constexpr const char* kPatterns[] = {
        "*f01234*", "*f0?234*", "*01*4.t*", "*report*", "*rep*ort*", "*o'ne*", "*été*",
        "*€uro*",   "*a*",      "*.t?t*",   "*xyz*",    "*txt*",     "*rt 2*",
    };

    CQueryEngineV2 m_v2;
};

TEST_F(NameTrigramTest, PatternsListTheFilesOfThePlainMatchThroughChanges)
{
    const std::vector<std::string> arrNames = {"f012345.txt",     "abf01234x.txt", "f0123.txt",    "f0x234.txt",
                                               "report 2024.pdf", "my-report.txt", "repo-sort.md", "o'neil.doc",
                                               "été.txt",         "€uro.csv",      "f01234",       "xf01234.txt.bak"};
    for (std::size_t i = 0; i < arrNames.size(); ++i) {
        AddFile(static_cast<int>(i) + 1, arrNames[i]);
    }
    ExpectSameRows("added");

    // Renamed, removed and added again under another id.
    ASSERT_TRUE(m_db.Exec_NoRowCt("UPDATE Uri SET UriExtTextLower='renamed.txt' WHERE FileID=1"));
    ASSERT_TRUE(m_db.Exec_NoRowCt("UPDATE Uri SET UriExtTextLower='old report.txt' WHERE FileID=3"));
    ASSERT_TRUE(m_db.Exec_NoRowCt("DELETE FROM Uri WHERE FileID IN(2,5,9)"));
    AddFile(40, "abf01234x.txt");
    ExpectSameRows("changed");
    EXPECT_EQ(Ids(Statement("*f01234*")), (std::vector<int>{11, 12, 40}));

    // Merged into one segment: the same rows. With the index's own merging off, as where it lags behind a
    // large pass, each name added in a transaction of its own leaves a segment.
    ASSERT_TRUE(m_db.Exec_NoRowCt("INSERT INTO UriNameTri(UriNameTri,rank) VALUES('automerge',0)"));
    for (int nFileID : {50, 51, 52}) {
        AddFile(nFileID, "memo " + std::to_string(nFileID) + ".txt");
    }
    const std::string sSegments = "SELECT COUNT(DISTINCT segid) FROM UriNameTri_idx";
    EXPECT_GE(Ids(sSegments).at(0), 3);
    ASSERT_TRUE(CIndexSchema::OptimizeNameTrigram(m_db)) << m_db.GetLastErrorText();
    EXPECT_EQ(Ids(sSegments).at(0), 1);
    EXPECT_TRUE(m_db.Exec_NoRowCt("INSERT INTO UriNameTri(UriNameTri,rank) VALUES('integrity-check',1)"));
    ExpectSameRows("merged");
    ASSERT_TRUE(m_db.Exec_NoRowCt("INSERT INTO UriNameTri(UriNameTri,rank) VALUES('automerge',4)"));

    // The index answers only a pattern with three literal characters in a row and no bracket.
    EXPECT_NE(Statement("*f01234*").find("UriNameTri"), std::string::npos);
    EXPECT_NE(Statement("*€uro*").find("UriNameTri"), std::string::npos);
    for (const char* pszPattern : {"*a*", "*ab?c*", "*é*", "*[ab]cde*", "report*", "*.txt"}) {
        EXPECT_EQ(Statement(pszPattern).find("UriNameTri"), std::string::npos) << pszPattern;
    }
    std::string sPlan;
    ASSERT_TRUE(m_db.AnalyzeQuery2(Statement("*f01234*"), sPlan, nullptr, false));
    EXPECT_NE(sPlan.find("VIRTUAL TABLE"), std::string::npos) << sPlan;

    // A database without the index (an older one): the same rows through the name index.
    ASSERT_TRUE(m_db.Exec_NoRowCt("DROP TABLE UriNameTri; DROP TRIGGER TRG_Uri_NameTri_Insert; "
                                  "DROP TRIGGER TRG_Uri_NameTri_Delete; DROP TRIGGER TRG_Uri_NameTri_Update"));
    m_v2.countCache.Clear();
    EXPECT_EQ(Statement("*f01234*").find("UriNameTri"), std::string::npos);
    ExpectSameRows("without the index");
    EXPECT_TRUE(CIndexSchema::OptimizeNameTrigram(m_db)); // nothing to merge

    // Made again on a database that has names: filled from them.
    ASSERT_TRUE(CIndexSchema::CreateNameTrigram(m_db));
    ASSERT_TRUE(CIndexSchema::CreateNameTrigram(m_db)); // a second time changes nothing
    m_v2.countCache.Clear();
    EXPECT_NE(Statement("*f01234*").find("UriNameTri"), std::string::npos);
    ExpectSameRows("made again");
    AddFile(41, "zzf01234");
    EXPECT_EQ(Ids(Statement("*f01234*")), (std::vector<int>{11, 12, 40, 41}));
}

// Through the crawler: a pass that adds, a file renamed and one removed on disk, and the next pass. The
// name search lists the files whose names hold the text, and the index holds exactly the file table's names
// (FTS5's own check against its content table).
class NameTrigramIndexTest : public zu::test::QueryIndexFixture
{
protected:
    std::vector<std::string> Names(const std::string& sPattern)
    {
        CResultRows rows;
        m_engine.Init(&m_db, &m_log); // a search needs a log
        CSearchRequest request;
        request.pRows = &rows;
        request.sFileName = sPattern;
        CMapStrToInt mapAlias;
        std::string sDiag;
        bool bLoader = true;
        CQuery query;
        bool bNothing = false;
        m_engine.CompileQuery("", query, 0, bNothing);
        EXPECT_EQ(m_engine.QueryIndex(mapAlias, request, query, sDiag, bLoader), ESearchResult::Ran) << sDiag;
        std::vector<std::string> arr;
        for (int n = 0; n < rows.GetItemCount(); ++n) {
            arr.push_back(rows.Row(n).sName);
        }
        std::sort(arr.begin(), arr.end());
        return arr;
    }
    CLogMgr m_log;

    void ExpectIndexMatchesTheFiles()
    {
        EXPECT_TRUE(m_db.Exec_NoRowCt("INSERT INTO UriNameTri(UriNameTri,rank) VALUES('integrity-check',1)"))
            << m_db.GetLastErrorText();
    }
};

TEST_F(NameTrigramIndexTest, PassesKeepTheIndexEqualToTheFiles)
{
    BuildIndex({{"Quarterly Report.txt", "alpha"},
                {"report-draft.md", "bravo"},
                {"notes.txt", "charlie"},
                {"old_reports.txt", "delta"}});
    ExpectIndexMatchesTheFiles();
    EXPECT_EQ(Names("*report*"),
              (std::vector<std::string>{"Quarterly Report.txt", "old_reports.txt", "report-draft.md"}));

    ASSERT_EQ(std::rename((m_sDocs + "report-draft.md").c_str(), (m_sDocs + "draft.md").c_str()), 0);
    ASSERT_EQ(std::remove((m_sDocs + "old_reports.txt").c_str()), 0);
    m_nNow += 3600000; // past the engine's cached counts
    AddFileAndReindex("reporter.txt", "echo");
    ExpectIndexMatchesTheFiles();
    EXPECT_EQ(Names("*report*"), (std::vector<std::string>{"Quarterly Report.txt", "reporter.txt"}));
    EXPECT_EQ(Names("*raft*"), (std::vector<std::string>{"draft.md"}));
}

} // namespace

// Every document format end to end: a folder with one file per format, each holding a word of its own,
// indexed by the crawler on a database brought to the program's version by the patch chain; each word must
// be in the index's word tables for its file and a search for it through the query engine must list that
// file alone. Hostile files in the same folder (cut, garbage, encrypted, a zip bomb, a file over its size
// limit) are indexed by name with their tags and stop nothing.
#include "app/CDbPatch.h"
#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/extract/ZuExtract.h"
#include "base/index/MFileFind.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "indexing/EndToEnd.h"
#include "indexing/FormatFixtures.h"
#include "platform/ZuPaths.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

// The word of a format's fixture: "z" + the extension without its dot + "word" ("zdocxword").
std::string WordOf(const std::string& sExt)
{
    return "z" + sExt.substr(1) + "word";
}

// A name of its own for a format's fixture, whose name words hold no fixture word.
std::string NameOf(const zu::test::CFormatSpec& spec)
{
    return fmt::format("sample{}{}", spec.nFtsAppID, spec.pszExt);
}

struct CExtRow
{
    int nFtsAppID = -1;
    int nIsFtsExt = -1;
    int nMaxSizeKb = -1;
};

class FormatsEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sRoot = std::string(std::getenv("ZUFINDER_HOME")) + "/formats/";
        fs::create_directories(m_sRoot);
        zu::test::OpenPatchedIndex(m_db, m_log);
    }

    CExtRow ExtRow(const std::string& sExt)
    {
        CExtRow row;
        MLiteStmtPtr p = m_db.StmtGetPtr("SELECT FtsAppID,IsFtsExt,FtsMaxSizeKb FROM Extension WHERE ExtText=?1");
        if (p) {
            p->Bind_TextStatic(1, sExt);
            if (p->Step_Row()) {
                row = {p->GetColumn_Int(0), p->GetColumn_Int(1), p->GetColumn_Int(2)};
            }
        }
        return row;
    }

    // The names of the files a search lists (run through CompileQuery and QueryIndex).
    std::multiset<std::string> Search(const std::string& sText)
    {
        bool bNothing = false;
        auto setNames = zu::test::SearchNames(m_db, m_log, sText, &bNothing);
        // A word the index lacks must say so here: the run would list every file for it.
        EXPECT_FALSE(bNothing) << sText;
        return setNames;
    }

    struct CTags
    {
        int nNoData = -1;
        int nNoOpen = -1;
        int nTooBig = -1;
    };
    CTags Tags(const std::string& sName)
    {
        CTags t;
        MLiteStmtPtr p = m_db.StmtGetPtr("SELECT U.TagNoData,U.TagNoOpen,U.TagTooBig FROM Uri U,Path P WHERE "
                                         "U.PathID=P.PathID AND P.Path=?1 AND U.UriExtText=?2");
        if (p) {
            p->Bind_TextStatic(1, m_sRoot);
            p->Bind_TextStatic(2, sName);
            if (p->Step_Row()) {
                t = {p->GetColumn_Int(0), p->GetColumn_Int(1), p->GetColumn_Int(2)};
            }
        }
        return t;
    }

    std::string m_sRoot;
    CLogMgr m_log;
    MLiteDb m_db;
};

// What the patch chain leaves for each format: its indexer, whether its content is indexed by default,
// and its size limit (0: the default text size). Formats that are not text-indexed by default are indexed
// by name only until the user turns them on.
TEST_F(FormatsEndToEndTest, PatchChainDefaultsPerFormat)
{
    const struct
    {
        const char* pszExt;
        int nFtsAppID;
        int nIsFtsExt;
        int nMaxSizeKb;
    } kRows[] = {
        {".docx", 800, 0, 16384}, {".odt", 802, 1, 24576}, {".pages", 803, 1, 16384}, {".rtf", 805, 0, 16384},
        {".pdf", 1000, 1, 16000}, {".msg", 1010, 1, 4096}, {".zip", 801, 1, 240800},  {".7z", 804, 0, 0},
        {".exe", 400, 0, 0},      {".txt", 100, 1, 0},     {".html", 101, 1, 8096},   {".xml", 1021, 1, 1024},
    };
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.pszExt);
        const CExtRow row = ExtRow(r.pszExt);
        EXPECT_EQ(row.nFtsAppID, r.nFtsAppID);
        EXPECT_EQ(row.nIsFtsExt, r.nIsFtsExt);
        EXPECT_EQ(row.nMaxSizeKb, r.nMaxSizeKb);
    }
}

// The fixtures hold what they say: every word written (over several PDF pages, across archive members)
// comes back from the format's loader as often as it was written.
TEST_F(FormatsEndToEndTest, EveryFixtureGivesBackItsWords)
{
    std::string sText;
    for (int i = 0; i < 120; ++i) {
        sText +=
            fmt::format("line{} alpha{} bravo charlie{} longwordnumber{} delta echo foxtrot golf hotel india juliett\n",
                        i, i % 7, i % 3, i);
    }
    auto count = [](const std::string& s) {
        std::vector<zu::IndexWord> arr;
        zu::BreakIndexWords(s, arr);
        std::map<std::string, int> map;
        for (const auto& w : arr) {
            ++map[w.sKey];
        }
        return map;
    };
    const auto mapWritten = count(sText);
    for (const auto& spec : zu::test::FormatSpecs()) {
        SCOPED_TRACE(spec.pszExt);
        const std::string sPath = m_sRoot + NameOf(spec);
        ASSERT_TRUE(zu::test::WriteFormatFile(spec.pszExt, sPath, sText));
        zu::CExtractResult res;
        ASSERT_TRUE(zu::ExtractText(spec.nFtsAppID, sPath, 0, res)) << res.sMessage;
        EXPECT_FALSE(res.bNoData || res.bPartial) << res.sMessage;
        const auto mapRead = count(res.sText);
        for (const auto& [sWord, n] : mapWritten) {
            const auto it = mapRead.find(sWord);
            EXPECT_EQ(it == mapRead.end() ? 0 : it->second, n) << sWord;
        }
    }
}

TEST_F(FormatsEndToEndTest, EveryFormatIsFoundByItsWordAndHostileFilesStopNothing)
{
    const auto& arrSpecs = zu::test::FormatSpecs();
    for (const auto& spec : arrSpecs) {
        SCOPED_TRACE(spec.pszExt);
        const std::string sText = fmt::format("{}\nzsharedword", WordOf(spec.pszExt));
        ASSERT_TRUE(zu::test::WriteFormatFile(spec.pszExt, m_sRoot + NameOf(spec), sText));
    }
    // Formats not text-indexed by default have their content turned on here, as a user would.
    for (const auto& spec : arrSpecs) {
        if (ExtRow(spec.pszExt).nIsFtsExt != 1) {
            MLiteStmtPtr p = m_db.StmtGetPtr("UPDATE Extension SET IsFtsExt=1 WHERE ExtText=?1");
            ASSERT_TRUE(p);
            p->Bind_TextStatic(1, spec.pszExt);
            p->Step_Row();
            ASSERT_FALSE(p->HasError());
            ASSERT_EQ(ExtRow(spec.pszExt).nIsFtsExt, 1);
        }
    }

    // Hostile files.
    std::string sDocx = m_sRoot + "cutdoc.docx.tmp";
    std::vector<zu::test::CArchiveMember> arrDocx = zu::test::DocxMembers("zcutword");
    arrDocx.insert(arrDocx.begin(), {"word/media/filler.bin", std::string(20000, 'q')});
    ASSERT_TRUE(zu::test::WriteArchive(sDocx, "zip", nullptr, arrDocx));
    const std::string sDocxBytes = zu::test::ReadFile(sDocx);
    fs::remove(sDocx);
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "cutdoc.docx", sDocxBytes.substr(0, sDocxBytes.size() / 2)));
    std::string sGarbage;
    for (int i = 0; i < 6000; ++i) {
        sGarbage += static_cast<char>((i * 7919 + 13) % 256);
    }
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "garbage.pdf", sGarbage));
    ASSERT_TRUE(zu::test::WriteArchive(m_sRoot + "locked.zip", "zip", nullptr,
                                       {{"zlockedmember.txt", "zlockedcontent"}}, "password"));
    ASSERT_TRUE(zu::test::WriteArchive(m_sRoot + "locked.docx", "zip", nullptr, zu::test::DocxMembers("zlockeddoc"),
                                       "password"));
    // 72 MB of text out of a file of a few hundred KB: the extraction stops at its expansion bound.
    std::vector<zu::test::CArchiveMember> arrBomb = zu::test::DocxMembers("zbombword");
    arrBomb.push_back({"word/footnotes.xml", "<w:footnotes xmlns:w=\"w\"><w:footnote><w:p><w:r><w:t>", "bomb ",
                       72LL * 1000 * 1000 / 5});
    ASSERT_TRUE(zu::test::WriteArchive(m_sRoot + "bomb.docx", "zip", nullptr, arrBomb));
    EXPECT_LT(fs::file_size(m_sRoot + "bomb.docx"), 1024u * 1024u);
    // Above the 4096 KB limit of .msg.
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "huge.msg",
                                    zu::test::MsgBytes("zhugeword", "x") + std::string(4200 * 1024, '\0')));

    std::string sStatus;
    ASSERT_EQ(zu::test::IndexFolder(m_db, m_sRoot, 3, &sStatus), MFileFind::kResultOk) << sStatus;

    for (const auto& spec : arrSpecs) {
        SCOPED_TRACE(spec.pszExt);
        const std::string sWord = WordOf(spec.pszExt);
        const auto mapWords = zu::test::IndexedWords(m_db, m_sRoot + NameOf(spec));
        EXPECT_EQ(mapWords.count(sWord), 1u) << "not in the word tables";
        EXPECT_EQ(Search(sWord), std::multiset<std::string>{NameOf(spec)}) << "search " << sWord;
        const CTags t = Tags(NameOf(spec));
        EXPECT_EQ(t.nNoData + t.nNoOpen + t.nTooBig, 0);
    }
    EXPECT_EQ(Search("zsharedword").size(), arrSpecs.size());

    // Hostile files: indexed by name, tagged, and nothing of them leaks into the search.
    const struct
    {
        const char* pszName;
        int nNoData;
        int nTooBig;
        const char* pszNameWord;
    } kHostile[] = {
        {"cutdoc.docx", 1, 0, "cutdoc"}, {"garbage.pdf", 1, 0, "garbage"}, {"locked.zip", 0, 0, "locked"},
        {"locked.docx", 1, 0, "locked"}, {"bomb.docx", 0, 0, "bomb"},      {"huge.msg", 0, 1, "huge"},
    };
    for (const auto& h : kHostile) {
        SCOPED_TRACE(h.pszName);
        ASSERT_GT(zu::test::IndexedFileID(m_db, m_sRoot, h.pszName), 0);
        const CTags t = Tags(h.pszName);
        EXPECT_EQ(t.nNoData, h.nNoData);
        EXPECT_EQ(t.nNoOpen, 0);
        EXPECT_EQ(t.nTooBig, h.nTooBig);
        EXPECT_EQ(zu::test::IndexedWords(m_db, m_sRoot + h.pszName).count(h.pszNameWord), 1u);
    }
    // The encrypted zip still lists its member names; the encrypted document gives nothing.
    EXPECT_EQ(Search("zlockedmember"), std::multiset<std::string>{"locked.zip"});
    EXPECT_EQ(zu::test::IndexedWords(m_db, m_sRoot + "locked.zip").count("zlockedcontent"), 0u);
    EXPECT_EQ(zu::test::IndexedWords(m_db, m_sRoot + "locked.docx").count("zlockeddoc"), 0u);
    EXPECT_EQ(zu::test::IndexedWords(m_db, m_sRoot + "huge.msg").count("zhugeword"), 0u);
    // The bomb's words are bounded by the 64 MiB expansion limit.
    const auto mapBomb = zu::test::IndexedWords(m_db, m_sRoot + "bomb.docx");
    ASSERT_EQ(mapBomb.count("bomb"), 1u);
    EXPECT_LE(mapBomb.at("bomb"), 64 * 1024 * 1024 / 5 + 1);
}

} // namespace

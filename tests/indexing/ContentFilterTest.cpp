// Files that their name does not type, end to end: files without an extension (README, Makefile, a script
// with its "#!" line), with an extension that has no row (.pod, .y, .in, a manual page's section), and the
// system's lone compressed files (.gz, .bz2, .xz, .zst), each holding a word of its own, indexed by the
// crawler on a database brought to the program's version by the patch chain. The content filter (700) must
// find each one's word and a search for it must list that file alone; binary content stays name only,
// tagged #NoData; a user's own row wins; and a file indexed by name before is read again once its type
// gets the content filter.
#include "app/CDbPatch.h"
#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/extract/ZuExtract.h"
#include "base/index/MFileFind.h"
#include "base/log/CLogMgr.h"
#include "indexing/EndToEnd.h"
#include "indexing/FormatFixtures.h"
#include "platform/ZuPaths.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Bytes that no loader reads: an ELF header followed by noise with NUL bytes.
std::string BinaryBytes()
{
    std::string s("\x7F"
                  "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                  16);
    for (int i = 0; i < 4000; ++i) {
        s += static_cast<char>((i * 7919 + 13) % 256);
        s += '\0';
    }
    return s;
}

// A manual page in roff holding the word.
std::string ManPage(const std::string& sWord)
{
    return ".\\\" Manual page\n.TH LS 1 \"2024\" \"coreutils\"\n.SH NAME\nls \\- list directory contents\n.SH "
           "DESCRIPTION\n.B ls\nlists \\fB" +
           sWord + "\\fR entries\n.TP\n\\fB\\-a\\fR, \\fB\\-\\-all\\fR\ndo not ignore\n";
}

std::string Compressed(const char* pszFilter, const std::string& sMember, const std::string& sData)
{
    const std::string sTmp = std::string(std::getenv("ZUFINDER_HOME")) + "/compress.tmp";
    std::string sBytes;
    if (zu::test::WriteArchive(sTmp, "raw", pszFilter, {{sMember, sData}})) {
        sBytes = zu::test::ReadFile(sTmp);
    }
    fs::remove(sTmp);
    return sBytes;
}

// The gzip stream with the member's original name in its header (as gzip writes it).
std::string WithGzipName(std::string sGzip, const std::string& sName)
{
    if (sGzip.size() < 10 || (sGzip[3] & 0x1C) != 0) {
        return sGzip; // other header fields: not made here
    }
    sGzip[3] = static_cast<char>(sGzip[3] | 0x08);
    sGzip.insert(10, sName + std::string(1, '\0'));
    return sGzip;
}

class ContentFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sRoot = std::string(std::getenv("ZUFINDER_HOME")) + "/untyped/";
        fs::create_directories(m_sRoot);
        zu::test::OpenPatchedIndex(m_db, m_log);
    }

    std::multiset<std::string> Search(const std::string& sText) { return zu::test::SearchNames(m_db, m_log, sText); }

    int UriInt(const std::string& sColumn, const std::string& sName)
    {
        int n = -1;
        MLiteStmtPtr p = m_db.StmtGetPtr(
            "SELECT U." + sColumn + " FROM Uri U,Path P WHERE U.PathID=P.PathID AND P.Path=?1 AND U.UriExtText=?2");
        if (p) {
            p->Bind_TextStatic(1, m_sRoot);
            p->Bind_TextStatic(2, sName);
            if (p->Step_Row()) {
                n = p->GetColumn_Int(0);
            }
        }
        return n;
    }

    std::pair<int, int> ExtRow(const std::string& sExt)
    {
        std::pair<int, int> row{-1, -1};
        MLiteStmtPtr p = m_db.StmtGetPtr("SELECT FtsAppID,IsFtsExt FROM Extension WHERE ExtText=?1");
        if (p) {
            p->Bind_TextStatic(1, sExt);
            if (p->Step_Row()) {
                row = {p->GetColumn_Int(0), p->GetColumn_Int(1)};
            }
        }
        return row;
    }

    void Index()
    {
        std::string sStatus;
        ASSERT_EQ(zu::test::IndexFolder(m_db, m_sRoot, 3, &sStatus), MFileFind::kResultOk) << sStatus;
    }

    std::string m_sRoot;
    CLogMgr m_log;
    MLiteDb m_db;
};

// Each file holds its own word ("z" + a tag + "word"); bFound says whether its content is to be found.
struct CCase
{
    const char* pszName;
    std::string sBytes;
    const char* pszWord;
    bool bFound;
    int nNoData;         // Uri.TagNoData expected
    const char* pszKind; // for the failure message
};

TEST_F(ContentFilterTest, EachUntypedFileIsFoundByItsWord)
{
    const std::vector<CCase> arrCases = {
        // Without an extension.
        {"README", "Project notes: zreadmeword and more\n", "zreadmeword", true, 0, "extensionless"},
        {"Makefile", "all:\n\tcc -o zmakeword main.c\n", "zmakeword", true, 0, "extensionless"},
        {"Kconfig", "config ZKCONFIGWORD\n\tbool \"Support\"\n", "zkconfigword", true, 0, "extensionless"},
        {"MAINTAINERS", "M:\tAnn <ann@example.org>\nzmaintword\n", "zmaintword", true, 0, "extensionless"},
        {"build-helper", "#!/bin/sh\necho zshebangword\n", "zshebangword", true, 0, "#!"},
        {"latin1notes", "caf\xE9 zlatinword\n", "zlatinword", true, 0, "extensionless (8-bit text)"},
        {"index", "<!DOCTYPE html><html><head><title>t</title></head><body><p>zhtmlbodyword</p></body></html>",
         "zhtmlbodyword", true, 0, "extensionless HTML"},
        {"report", zu::test::PdfBytes("zpdfnoextword"), "zpdfnoextword", true, 0, "extensionless PDF"},
        {"prog.elf", BinaryBytes() + "zbinaryword", "zbinaryword", false, 1, "unknown ext, binary"},
        {"blob", BinaryBytes() + "zblobword", "zblobword", false, 1, "extensionless binary"},
        // An extension without a row.
        {"perlfunc.pod", "=head1 NAME\n\nzpodword - Perl builtin functions\n", "zpodword", true, 0, "unknown ext"},
        {"parse.y", "%token ZYACCWORD\n%%\nexpr: ZYACCWORD ;\n", "zyaccword", true, 0, "unknown ext"},
        {"config.h.in", "#undef ZCONFIGINWORD\n", "zconfiginword", true, 0, "unknown ext"},
        {"run.cgi", "#!/usr/bin/perl\nprint \"zcgiword\";\n", "zcgiword", true, 0, "unknown ext, #!"},
        {"mount.8", ManPage("zmanpageword"), "zmanpageword", true, 0, "manual page"},
        {"image.raw", BinaryBytes() + "zrawword", "zrawword", false, 1, "unknown ext, binary"},
        // Lone compressed files, indexed by the member's name.
        {"changelog.Debian.gz", Compressed("gzip", "changelog.Debian", "pkg (1.0) unstable; zchangelogword\n"),
         "zchangelogword", true, 0, "compressed"},
        {"ls.1.gz", Compressed("gzip", "ls.1", ManPage("zlsmanword")), "zlsmanword", true, 0, "compressed man page"},
        {"notes.txt.bz2", Compressed("bzip2", "notes.txt", "zbziptextword\n"), "zbziptextword", true, 0, "compressed"},
        {"README.xz", Compressed("xz", "README", "zxzreadmeword\n"), "zxzreadmeword", true, 0, "compressed"},
        {"NEWS.zst", Compressed("zstd", "NEWS", "zzstdnewsword\n"), "zzstdnewsword", true, 0, "compressed"},
        {"page.html.gz", Compressed("gzip", "page.html", "<html><body>zgzhtmlword</body></html>"), "zgzhtmlword", true,
         0, "compressed HTML"},
        {"logo.png.gz", Compressed("gzip", "logo.png", "zgzpngword"), "zgzpngword", false, 0, "compressed media"},
        {"core.gz", Compressed("gzip", "core", BinaryBytes() + "zgzbinword"), "zgzbinword", false, 1,
         "compressed binary"},
        {"cut.gz", Compressed("gzip", "cut", std::string(100000, 'x') + " zcutgzword").substr(0, 12), "zcutgzword",
         false, 1, "cut compressed"},
        {"renamed.gz", WithGzipName(Compressed("gzip", "renamed", "zgzcontentword\n"), "zorigname.txt"),
         "zgzcontentword", true, 0, "compressed, named inside"},
    };
    for (const CCase& c : arrCases) {
        ASSERT_TRUE(zu::test::WriteFile(m_sRoot + c.pszName, c.sBytes)) << c.pszName;
    }
    // A tar inside gzip lists its member names (and not their text).
    ASSERT_TRUE(
        zu::test::WriteArchive(m_sRoot + "src.tar.gz", "ustar", "gzip", {{"zmembername.c", "int zmembertext;"}}));
    Index();

    for (const CCase& c : arrCases) {
        SCOPED_TRACE(std::string(c.pszName) + " (" + c.pszKind + ")");
        ASSERT_GT(zu::test::IndexedFileID(m_db, m_sRoot, c.pszName), 0);
        EXPECT_EQ(Search(c.pszWord), c.bFound ? std::multiset<std::string>{c.pszName} : std::multiset<std::string>{});
        EXPECT_EQ(UriInt("FtsAppID", c.pszName), 700);
        EXPECT_EQ(UriInt("TagNoData", c.pszName), c.nNoData);
    }
    // The 8-bit text keeps the text rules of a .txt: its encoding tag.
    EXPECT_EQ(UriInt("TagEncoding", "latin1notes"), zu::kTagEncAscii);
    EXPECT_EQ(UriInt("TagHasHighAscii", "latin1notes"), 1);
    // The manual pages give their text, not their requests.
    const auto mapMan = zu::test::IndexedWords(m_db, m_sRoot + "ls.1.gz");
    EXPECT_EQ(mapMan.count("directory"), 1u);
    EXPECT_EQ(mapMan.count("fb"), 0u) << "a font escape was indexed";
    EXPECT_EQ(mapMan.count("th"), 0u) << "a request was indexed";
    // The member's name is indexed as an archive's member names are: here the name that the gzip header
    // keeps.
    EXPECT_EQ(Search("zorigname"), std::multiset<std::string>{"renamed.gz"});
    EXPECT_EQ(Search("zmembername"), std::multiset<std::string>{"src.tar.gz"});
    EXPECT_EQ(Search("zmembertext"), std::multiset<std::string>{});

    // A new extension's row records what its file was given; one the chain knew (.gz) keeps its row.
    for (const char* pszExt : {".pod", ".y", ".in", ".cgi", ".8", ".raw", ".elf"}) {
        EXPECT_EQ(ExtRow(pszExt), std::make_pair(700, 1)) << pszExt;
    }
    EXPECT_EQ(ExtRow(".gz"), std::make_pair(700, 1));
}

// A user's own row wins over the content filter, and a file that was indexed by name alone is read again
// when its type comes to the content filter (as after an upgrade), although the file did not change.
TEST_F(ContentFilterTest, UsersRowWinsAndATypeThatGainsTheFilterIsReadAgain)
{
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "thesis.sty", "\\ProvidesPackage{zstyword}\n"));
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "grammar.l", "%%\nzlexword { return 1; }\n"));
    CDbPatch patch(nullptr, &m_db);
    ASSERT_TRUE(patch.InsertOrUpdateExt(".sty", 0, 0));
    ASSERT_TRUE(patch.InsertOrUpdateExt(".l", 0, 0));
    ASSERT_TRUE(m_db.Exec_NoRowCt("UPDATE Extension SET IsCustomized=1 WHERE ExtText IN('.sty','.l')"));
    Index();
    EXPECT_EQ(Search("zstyword"), std::multiset<std::string>{});
    EXPECT_EQ(Search("zlexword"), std::multiset<std::string>{});
    EXPECT_EQ(UriInt("FtsAppID", "grammar.l"), 0);
    EXPECT_EQ(ExtRow(".sty"), std::make_pair(0, 0));

    // .l comes back to a row that holds no choice (as a lookup leaves it): the next pass reads the file.
    ASSERT_TRUE(m_db.Exec_NoRowCt("UPDATE Extension SET IsCustomized=0 WHERE ExtText='.l'"));
    Index();
    EXPECT_EQ(Search("zlexword"), std::multiset<std::string>{"grammar.l"});
    EXPECT_EQ(UriInt("FtsAppID", "grammar.l"), 700);
    EXPECT_EQ(ExtRow(".l"), std::make_pair(700, 1));
    EXPECT_EQ(Search("zstyword"), std::multiset<std::string>{});
}

// The expansion of a compressed file is bounded: a small file that expands beyond the bound gives the text
// up to it, marked as cut, and stops nothing.
TEST_F(ContentFilterTest, CompressedBombIsBounded)
{
    std::string sBomb = "zbombstartword\n";
    sBomb += std::string(40LL * 1024 * 1024, 'a');
    sBomb += "\nzbombendword\n";
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "bomb.log.gz", Compressed("gzip", "bomb.log", sBomb)));
    EXPECT_LT(fs::file_size(m_sRoot + "bomb.log.gz"), 1024u * 1024u);
    zu::CExtractOptions options;
    options.nMaxBytes = 8LL * 1024 * 1024;
    options.nMaxExpandedBytes = 16LL * 1024 * 1024;
    zu::CExtractResult res;
    ASSERT_TRUE(zu::ExtractText(700, m_sRoot + "bomb.log.gz", options, res));
    EXPECT_TRUE(res.bPartial);
    EXPECT_LE(res.sText.size(), 16u * 1024 * 1024);
    EXPECT_NE(res.sText.find("zbombstartword"), std::string::npos);
    EXPECT_EQ(res.sText.find("zbombendword"), std::string::npos);
    EXPECT_NE(res.sMessage.find("expands beyond"), std::string::npos) << res.sMessage;
}

} // namespace

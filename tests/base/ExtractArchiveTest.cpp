// Tests of the archive and zip-based document loaders: member names (801, 804), Docx (800), OpenDocument
// (802), Apple Pages (803), and hostile containers: cut and corrupt zips, zip bombs, nested and encrypted
// archives. The fixtures are written here with libarchive from small XML strings.
#include "base/extract/ZuExtract.h"
#include "base/extract/ZuExtractDetail.h"

#include "support/TempHome.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using zu::CExtractOptions;
using zu::CExtractResult;

struct CMemberSpec
{
    std::string sName;
    std::string sData;
    std::string sRepeat = {}; // appended nRepeat times after sData (a member that expands hugely)
    int64_t nRepeat = 0;
    std::string sTail = {}; // after the repeats
};

std::string Home()
{
    // ZUFINDER_HOME has to be set, since a std::string cannot be built from a null pointer.
    return std::getenv("ZUFINDER_HOME");
}

// Writes an archive of the members: pszFormat a libarchive format name ("zip", "7zip", "paxr", "raw"),
// pszFilter a filter name or nullptr, pszPassphrase for an encrypted zip.
bool WriteArchive(const std::string& sPath, const char* pszFormat, const char* pszFilter,
                  const std::vector<CMemberSpec>& arrMembers, const char* pszPassphrase = nullptr)
{
    // bOk chains the steps: after the first failure the later calls are skipped, but closing and
    // freeing at the end still run, so the writer is released after a failure too.
    archive* a = archive_write_new();
    bool bOk = archive_write_set_format_by_name(a, pszFormat) == ARCHIVE_OK;
    if (pszFilter) {
        bOk = bOk && archive_write_add_filter_by_name(a, pszFilter) == ARCHIVE_OK;
    }
    if (pszPassphrase) {
        bOk = bOk && archive_write_set_options(a, "zip:encryption=zipcrypt") == ARCHIVE_OK &&
              archive_write_set_passphrase(a, pszPassphrase) == ARCHIVE_OK;
    }
    bOk = bOk && archive_write_open_filename(a, sPath.c_str()) == ARCHIVE_OK;
    for (const CMemberSpec& m : arrMembers) {
        if (!bOk) {
            break;
        }
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.sName.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // The size goes into the header and has to equal what the three writes below deliver. The
        // entry can go as soon as the header is written.
        archive_entry_set_size(e,
                               static_cast<la_int64_t>(m.sData.size() + m.sRepeat.size() * m.nRepeat + m.sTail.size()));
        bOk = archive_write_header(a, e) == ARCHIVE_OK;
        archive_entry_free(e);
        auto write = [&](const std::string& s) {
            if (!s.empty()) {
                bOk = bOk && archive_write_data(a, s.data(), s.size()) == static_cast<la_ssize_t>(s.size());
            }
        };
        write(m.sData);
        if (m.nRepeat > 0) {
            std::string sBlock;
            // Repeats are written in blocks of about 1 MiB so that a huge member never lies in
            // memory whole. For "bomb " a block holds 1048576 / 5 = 209715 repeats; 40 Mi repeats
            // take 200 full blocks and a last one of 40. The maximum with 1 serves patterns longer
            // than a block, and sRepeat may not be empty here because of the division.
            int64_t nPerBlock = std::max<int64_t>(1, (1 << 20) / static_cast<int64_t>(m.sRepeat.size()));
            for (int64_t k = 0; k < nPerBlock; ++k) {
                sBlock += m.sRepeat;
            }
            for (int64_t nLeft = m.nRepeat; nLeft > 0 && bOk; nLeft -= nPerBlock) {
                write(nLeft >= nPerBlock ? sBlock : sBlock.substr(0, static_cast<size_t>(nLeft) * m.sRepeat.size()));
            }
        }
        write(m.sTail);
    }
    bOk = archive_write_close(a) == ARCHIVE_OK && bOk;
    archive_write_free(a);
    return bOk;
}

CExtractResult Extract(int nId, const std::string& sPath, const CExtractOptions& options = CExtractOptions())
{
    CExtractResult res;
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
    // ExtractText has to return true for damaged files too; those tell their story in bNoData,
    // bPartial and sMessage.
    EXPECT_TRUE(zu::ExtractText(nId, sPath, options, res)) << res.sMessage;
    EXPECT_FALSE(res.bNoOpen);
    return res;
}

// The parts have their counterparts in the expected text: "Hel" and "lo" are two runs of one word,
// the tab stop in the paragraph properties gives nothing while the w:tab in a run gives a tab,
// deleted text and the field code PAGE are left out, cells of a row are joined by a tab, and of
// the two alternatives only the Choice is read.
const char* const kDocumentXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><w:body>"
    "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
    "<w:r><w:t>Hel</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>lo</w:t></w:r><w:r><w:t xml:space=\"preserve\"> "
    "</w:t></w:r><w:r><w:t>Docx</w:t><w:tab/><w:t>world</w:t></w:r></w:p>"
    "<w:p><w:r><w:t>Second</w:t><w:br/><w:t>line</w:t></w:r><w:del><w:r><w:delText>removed</w:delText></w:r>"
    "</w:del><w:r><w:instrText>PAGE</w:instrText></w:r></w:p>"
    "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell one</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>cell two</w:t></w:r>"
    "</w:p></w:tc></w:tr></w:tbl>"
    "<w:p><mc:AlternateContent><mc:Choice><w:r><w:t>chosen</w:t></w:r></mc:Choice><mc:Fallback><w:r><w:t>fallback"
    "</w:t></w:r></mc:Fallback></mc:AlternateContent></w:p>"
    "<w:sectPr><w:pgSz w:w=\"12240\"/></w:sectPr></w:body></w:document>";

std::vector<CMemberSpec> DocxMembers(const std::string& sDocumentXml)
{
    // The footnotes declare a made-up namespace, "w", and their text is still expected, so the
    // elements have to be found without the real namespace name.
    return {{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
            {"word/document.xml", sDocumentXml},
            {"word/footnotes.xml", "<w:footnotes xmlns:w=\"w\"><w:footnote><w:p><w:r><w:t>A footnote</w:t></w:r>"
                                   "</w:p></w:footnote></w:footnotes>"}};
}

TEST(ExtractArchive, DocxParagraphsInReadingOrder)
{
    std::string sPath = Home() + "/a.docx";
    ASSERT_TRUE(WriteArchive(sPath, "zip", nullptr, DocxMembers(kDocumentXml)));
    CExtractResult res = Extract(800, sPath);
    EXPECT_EQ(res.sText, "Hello Docx\tworld\nSecond\nline\ncell one\tcell two\nchosen\n\nA footnote");
    EXPECT_TRUE(res.sMessage.empty()) << res.sMessage;
    EXPECT_FALSE(res.bNoData);

    // The same file found by content.
    EXPECT_EQ(Extract(700, sPath).sText, res.sText);
}

TEST(ExtractArchive, OpenDocumentText)
{
    // The line end and three spaces inside the paragraph are XML layout and shrink to one space,
    // whereas text:s with a count of 3 stands for three real ones. The text in the styles must not
    // show up.
    const std::string sContent =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\">"
        "<office:automatic-styles><style name=\"P1\">unused</style></office:automatic-styles>"
        "<office:body><office:text><text:h text:outline-level=\"1\">Chapter One</text:h>"
        "<text:p>First <text:span>para</text:span>graph\n   wraps<text:s text:c=\"3\"/>spaced<text:tab/>tabbed"
        "<text:line-break/>broken</text:p>"
        "<table:table><table:table-row><table:table-cell><text:p>A1</text:p></table:table-cell>"
        "<table:table-cell><text:p>B1</text:p></table:table-cell></table:table-row></table:table>"
        "<text:p>Last</text:p></office:text></office:body></office:document-content>";
    std::string sPath = Home() + "/a.odt";
    ASSERT_TRUE(WriteArchive(sPath, "zip", nullptr,
                             {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", sContent}}));
    CExtractResult res = Extract(802, sPath);
    EXPECT_EQ(res.sText, "Chapter One\nFirst paragraph wraps   spaced\ttabbed\nbroken\nA1\tB1\nLast");
    EXPECT_EQ(Extract(700, sPath).sText, res.sText);
}

// A raw snappy block of literals only.
std::string SnappyBlock(const std::string& sLiteral)
{
    std::string s;
    uint64_t n = sLiteral.size();
    // The length comes first, seven bits a byte with the low bits leading and the high bit set
    // while more follow: 300 gives AC 02. The do loop writes one byte even for length 0.
    do {
        s.push_back(static_cast<char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0)));
        n >>= 7;
    } while (n);
    // A literal of up to 60 bytes fits its length in the tag byte, as length - 1 above two zero
    // type bits. Seventy bytes become parts of 60 and 10 with the tags EC and 24.
    for (size_t i = 0; i < sLiteral.size(); i += 60) {
        std::string sPart = sLiteral.substr(i, 60);
        s.push_back(static_cast<char>((sPart.size() - 1) << 2));
        s += sPart;
    }
    return s;
}

std::string ProtoString(int nField, const std::string& sValue)
{
    // The tag byte is the field number above wire type 2, length-delimited: field 2 gives 12 in
    // hex. Fields above 15 would need a second tag byte.
    std::string s(1, static_cast<char>((nField << 3) | 2));
    s.push_back(static_cast<char>(sValue.size())); // below 128 in these tests
    return s + sValue;
}

TEST(ExtractArchive, PagesFormats)
{
    // The old format: index.xml.
    const std::string sIndex = "<?xml version=\"1.0\"?><sl:document xmlns:sl=\"sl\" xmlns:sf=\"sf\">"
                               "<sl:stylesheet><sf:style name=\"ignored\"/></sl:stylesheet><sf:text-storage>"
                               "<sf:p>Old pages text</sf:p><sf:p>Second<sf:tab/>para</sf:p></sf:text-storage>"
                               "</sl:document>";
    std::string sOld = Home() + "/old.pages";
    ASSERT_TRUE(WriteArchive(sOld, "zip", nullptr, {{"index.xml", sIndex}}));
    EXPECT_EQ(Extract(803, sOld).sText, "Old pages text\nSecond\tpara");

    // index.xml.gz inside the zip.
    std::string sGz = Home() + "/index.xml.gz";
    // The raw format with a gzip filter writes a plain .gz file, whose bytes then become one
    // member of the zip.
    ASSERT_TRUE(WriteArchive(sGz, "raw", "gzip", {{"index.xml", sIndex}}));
    std::string sGzPages = Home() + "/gz.pages";
    ASSERT_TRUE(WriteArchive(sGzPages, "zip", nullptr, {{"index.xml.gz", zu::test::ReadFile(sGz)}}));
    EXPECT_EQ(Extract(803, sGzPages).sText, "Old pages text\nSecond\tpara");

    // The IWA format: snappy chunks of protobuf messages.
    std::string sProto = std::string("\x08\x96\x01", 3) + ProtoString(2, "Hello Pages world") +
                         ProtoString(3, std::string("\x01\x02\x03", 3)) +
                         ProtoString(4, ProtoString(1, "Nested paragraph text")) + ProtoString(5, "x");
    // sProto mixes what a message can hold: field 1 is the number 150 as a varint, field 3 has
    // only control bytes, field 4 is a message within the message and field 5 is a single letter.
    // The two longer strings are the text to be found.
    std::string sBlock = SnappyBlock(sProto);
    // A chunk starts with a zero byte and the length of its block in three bytes, low byte first.
    // The message has 55 bytes, the block 57 with its length and tag, so the header is 00 39 00
    // 00.
    std::string sIwa(1, '\0');
    size_t nLen = sBlock.size();
    sIwa.push_back(static_cast<char>(nLen & 0xFF));
    sIwa.push_back(static_cast<char>((nLen >> 8) & 0xFF));
    sIwa.push_back(static_cast<char>((nLen >> 16) & 0xFF));
    sIwa += sBlock;
    std::string sNew = Home() + "/new.pages";
    ASSERT_TRUE(WriteArchive(sNew, "zip", nullptr, {{"Index/Document.iwa", sIwa}, {"Metadata/Properties.plist", "x"}}));
    CExtractResult res = Extract(803, sNew);
    EXPECT_NE(res.sText.find("Hello Pages world"), std::string::npos) << res.sText;
    EXPECT_NE(res.sText.find("Nested paragraph text"), std::string::npos) << res.sText;
    EXPECT_FALSE(res.bNoData);

    // Nothing readable: name only, tagged.
    std::string sEmpty = Home() + "/empty.pages";
    ASSERT_TRUE(WriteArchive(sEmpty, "zip", nullptr, {{"Data/picture.png", "\x89PNG"}}));
    CExtractResult none = Extract(803, sEmpty);
    EXPECT_TRUE(none.bNoData);
    EXPECT_TRUE(none.sText.empty());
    EXPECT_FALSE(none.sMessage.empty());
}

TEST(ExtractArchive, SnappyDecoder)
{
    using zu::extract_detail::DecodeIwa;
    // Literal "abcd", then a copy of length 8 at offset 4 (tag type 1: length 4 + 4): "abcdabcdabcd".
    std::string sBlock = std::string("\x0C", 1) + std::string("\x0C", 1) + "abcd" + std::string("\x11\x04", 2);
    // Byte by byte: 0C declares 12 bytes, the second 0C is a literal tag for 4, and 11 04 is the
    // copy. The copy is longer than its offset, so it reads bytes it has itself just written and
    // must not be done as one block move.
    std::string sIwa = std::string("\0", 1) + static_cast<char>(sBlock.size()) + std::string("\0\0", 2) + sBlock;
    std::string sOut, sError;
    bool bCut = false;
    EXPECT_TRUE(DecodeIwa(sIwa, 1000, sOut, bCut, sError));
    EXPECT_EQ(sOut, "abcdabcdabcd");
    EXPECT_FALSE(bCut);

    // The bound holds against a declared length that lies.
    sOut.clear();
    // The bound falls inside the copy: four literal bytes and two copied ones. Reaching it is a
    // success with bCut set, not an error.
    EXPECT_TRUE(DecodeIwa(sIwa, 6, sOut, bCut, sError));
    EXPECT_EQ(sOut, "abcdab");
    EXPECT_TRUE(bCut);

    // A copy that reaches before the start, and a literal longer than the data.
    std::string sBad = std::string("\x0C", 1) + std::string("\x11\x09", 2);
    std::string sBadIwa = std::string("\0", 1) + static_cast<char>(sBad.size()) + std::string("\0\0", 2) + sBad;
    sOut.clear();
    // Cleared so that a message left from the call before cannot satisfy the check.
    sError.clear();
    DecodeIwa(sBadIwa, 1000, sOut, bCut, sError);
    EXPECT_FALSE(sError.empty());
    // The header promises 5 bytes where 4 follow, and the tag FC announces a literal whose length
    // fills the next four bytes, of which only "ab" is there.
    std::string sShort = std::string("\0\x05\0\0", 4) + std::string("\x20\xFC", 2) + "ab";
    sOut.clear();
    sError.clear();
    DecodeIwa(sShort, 1000, sOut, bCut, sError);
    EXPECT_FALSE(sError.empty());
}

TEST(ExtractArchive, ArchiveNames)
{
    std::string sInner = Home() + "/inner.zip";
    ASSERT_TRUE(WriteArchive(sInner, "zip", nullptr, {{"secret.txt", "inner text"}}));
    std::string sZip = Home() + "/outer.zip";
    ASSERT_TRUE(WriteArchive(
        sZip, "zip", nullptr,
        {{"readme.txt", "hello"}, {"docs/inner.zip", zu::test::ReadFile(sInner)}, {"docs/caf\xC3\xA9.txt", "x"}}));
    CExtractResult res = Extract(801, sZip);
    EXPECT_EQ(res.sText, "readme.txt\ndocs/inner.zip\ndocs/caf\xC3\xA9.txt"); // no recursion into inner.zip
    EXPECT_TRUE(res.sMessage.empty()) << res.sMessage;

    // Loader 804 takes the 7z file and 801 the others; the same two members have to give the same
    // listing in their written order whatever the container and compression.
    const struct
    {
        const char* pszFile;
        const char* pszFormat;
        const char* pszFilter;
        int nId;
    } kFormats[] = {
        {"a.tar", "paxr", nullptr, 801}, {"a.tar.gz", "paxr", "gzip", 801}, {"a.tar.bz2", "paxr", "bzip2", 801},
        {"a.tar.xz", "paxr", "xz", 801}, {"a.7z", "7zip", nullptr, 804},    {"a.cpio", "cpio", nullptr, 801},
    };
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.pszFile);
        std::string sPath = Home() + "/" + f.pszFile;
        ASSERT_TRUE(WriteArchive(sPath, f.pszFormat, f.pszFilter, {{"one.txt", "1"}, {"dir/two.txt", "22"}}));
        EXPECT_EQ(Extract(f.nId, sPath).sText, "one.txt\ndir/two.txt");
    }

    // A lone compressed file lists its own name without the suffix.
    std::string sGz = Home() + "/notes.txt.gz";
    ASSERT_TRUE(WriteArchive(sGz, "raw", "gzip", {{"notes.txt", "some notes"}}));
    EXPECT_EQ(Extract(801, sGz).sText, "notes.txt");
}

// Text is read the same from a file, from the same file gzipped (whose member's bytes become its text, mended
// and finished where they lie) and from a buffer: bad bytes anywhere become U+FFFD, the stretches between them
// keep their order, and line ends, control runs and a cut-off last character are handled as everywhere.
TEST(ExtractArchive, TextReadsAlikeFromAFileItsGzipAndABuffer)
{
    const std::string sE24 = [] {
        std::string s;
        for (int i = 0; i < 24; ++i) {
            s += "\xC3\xA9"; // enough good UTF-8 that a few bad bytes are mended, not read as a code page
        }
        return s;
    }();
    const std::string kFffd = "\xEF\xBF\xBD";
    // The expected texts show the rules: CR LF becomes LF, the run 01 02 becomes one space, and
    // line ends at the very end go. FF and FE never occur in UTF-8, so each gives its own U+FFFD
    // and two side by side give two. E2 82 is the start of a three-byte character; cut off at the
    // end, it goes without a mark.
    const struct
    {
        const char* pszWhat;
        std::string sBytes;
        std::string sText;
    } kCases[] = {
        {"well-formed", "caf\xC3\xA9\r\nline\x01\x02two\n\n", "caf\xC3\xA9\nline two"},
        {"bad bytes first, side by side and last", "\xFF" + sE24 + "\xFE\xFFmid" + sE24 + "\xFF",
         kFffd + sE24 + kFffd + kFffd + "mid" + sE24 + kFffd},
        {"a character cut off at the end", sE24 + " end\xE2\x82", sE24 + " end"},
        {"mended bytes beside line ends", sE24 + "\r\n\xFF\r\n\xFF", sE24 + "\n" + kFffd + "\n" + kFffd},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszWhat);
        const std::string sPlain = Home() + "/case.txt";
        ASSERT_TRUE(zu::test::WriteFile(sPlain, c.sBytes));
        EXPECT_EQ(Extract(100, sPlain).sText, c.sText);

        const std::string sGz = Home() + "/case.txt.gz";
        ASSERT_TRUE(WriteArchive(sGz, "raw", "gzip", {{"case.txt", c.sBytes}}));
        CExtractOptions options;
        // Has the unpacked member read with loader 100, the same one as for the plain file; the
        // result then has the member's name as its first line.
        options.fnLoaderOfName = [](const std::string&) { return 100; };
        EXPECT_EQ(Extract(700, sGz, options).sText, "case.txt\n" + c.sText);

        CExtractResult res;
        zu::ExtractTextFromBuffer(100, c.sBytes, "case.txt", CExtractOptions(), res);
        EXPECT_EQ(res.sText, c.sText);
    }
}

// A lone gzip file decompresses to the same bytes and outcome however its stream is made or ends: one member
// (read whole by libdeflate) as well as the cases left to libarchive (several members, trailing bytes, damage, a
// wrong checksum, an empty member, more than the cap), from a file and from memory.
TEST(ExtractArchive, LoneGzipStreamsEndAlike)
{
    using zu::extract_detail::EDecompress;
    std::string sText;
    // 10007 is prime, so no number returns within 10007 lines, and roughly 9100 lines fill the
    // text. With no two lines alike, a skipped or doubled stretch shows in the comparison.
    for (int i = 0; sText.size() < 200000; ++i) {
        sText += "line " + std::to_string(i * 7919 % 10007) + " of the page\n";
    }
    const std::string sGz = Home() + "/one.gz";
    ASSERT_TRUE(WriteArchive(sGz, "raw", "gzip", {{"one", sText}}));
    const std::string sOne = zu::test::ReadFile(sGz);
    ASSERT_TRUE(WriteArchive(sGz, "raw", "gzip", {{"two", "second member\n"}}));
    const std::string sTwo = zu::test::ReadFile(sGz);
    ASSERT_TRUE(WriteArchive(sGz, "raw", "gzip", {{"empty", ""}}));
    const std::string sEmpty = zu::test::ReadFile(sGz);
    std::string sBadCrc = sOne;
    // The last eight bytes of a gzip file are its trailer, checksum first and length after it, so
    // this changes the checksum's first byte; the XOR makes sure it differs.
    sBadCrc[sBadCrc.size() - 8] = static_cast<char>(sBadCrc[sBadCrc.size() - 8] ^ 0x55);
    std::string sDamaged = sOne;
    for (std::size_t i = sDamaged.size() / 2; i < sDamaged.size() / 2 + 64; ++i) {
        sDamaged[i] = static_cast<char>(0xFF);
    }
    // A damaged stream gives what came before the damage, or nothing; how much depends on the reader's steps.
    constexpr auto kDamaged = static_cast<EDecompress>(-1);
    struct Case
    {
        const char* pszWhat;
        std::string sFile;
        int64_t nCap;
        EDecompress eEnd; // kDamaged: Damaged or Failed, with a first part of the text
        std::string sOut;
    };
    const int64_t kCap = 1 << 26;
    // A cap equal to the text's length still ends as Done; Cut needs more data than the cap. An
    // empty member counts as Failed. A file cut in its trailer has its compressed data whole, but
    // is expected as damaged with less than the full text.
    const Case arrCases[] = {
        {"one member", sOne, kCap, EDecompress::Done, sText},
        {"exactly the cap", sOne, static_cast<int64_t>(sText.size()), EDecompress::Done, sText},
        {"above the cap", sOne, 1000, EDecompress::Cut, sText.substr(0, 1000)},
        {"two members", sOne + sTwo, kCap, EDecompress::Done, sText + "second member\n"},
        {"trailing bytes", sOne + "trailing junk", kCap, EDecompress::Done, sText},
        {"an empty member", sEmpty, kCap, EDecompress::Failed, ""},
        {"a wrong checksum", sBadCrc, kCap, EDecompress::Done, sText}, // libarchive does not check it
        {"cut in its trailer", sOne.substr(0, sOne.size() - 3), kCap, kDamaged, sText},
        {"cut in half", sOne.substr(0, sOne.size() / 2), kCap, kDamaged, sText},
        {"damaged inside", sDamaged, kCap, kDamaged, sText},
    };
    for (const Case& c : arrCases) {
        const std::string sPath = Home() + "/case.gz";
        zu::test::WriteFile(sPath, c.sFile);
        // Both kinds of source need nSize; the file one adds a descriptor and a path, the other
        // the bytes themselves. The descriptor is opened and closed here, within the round.
        for (bool bInMemory : {false, true}) {
            CExtractOptions options;
            CExtractResult res;
            zu::extract_detail::CContext ctx(options, res, "case.gz");
            zu::extract_detail::CSource src;
            src.nSize = static_cast<int64_t>(c.sFile.size());
            const int nFd = bInMemory ? -1 : ::open(sPath.c_str(), O_RDONLY | O_CLOEXEC);
            if (bInMemory) {
                src.sMem = c.sFile;
            } else {
                ASSERT_GE(nFd, 0);
                src.nFd = nFd;
                src.sPath = sPath;
            }
            std::string sOut, sError;
            const EDecompress eEnd = zu::extract_detail::DecompressStream(src, ctx, c.nCap, sOut, sError);
            if (nFd >= 0) {
                ::close(nFd);
            }
            const std::string sWhat = std::string(c.pszWhat) + (bInMemory ? ", in memory" : ", a file");
            if (c.eEnd == kDamaged) {
                EXPECT_TRUE(eEnd == EDecompress::Damaged || eEnd == EDecompress::Failed) << sWhat;
                // Strictly shorter than the full text, and equal to its beginning; an empty output
                // passes both, as damage may leave nothing.
                EXPECT_LT(sOut.size(), c.sOut.size()) << sWhat;
                EXPECT_EQ(sOut, c.sOut.substr(0, sOut.size())) << sWhat;
            } else {
                EXPECT_EQ(eEnd, c.eEnd) << sWhat << ": " << sError;
                EXPECT_EQ(sOut, c.sOut) << sWhat;
            }
        }
    }
}

TEST(ExtractArchive, EncryptedZip)
{
    std::string sPath = Home() + "/locked.zip";
    ASSERT_TRUE(
        WriteArchive(sPath, "zip", nullptr, {{"word/document.xml", kDocumentXml}, {"plan.txt", "secret"}}, "password"));
    // Zip encryption covers the members' contents and leaves the names readable, so the listing
    // works without the password and the message only mentions the encryption. The Docx loader
    // needs the content of word/document.xml and ends without data.
    CExtractResult names = Extract(801, sPath);
    EXPECT_EQ(names.sText, "word/document.xml\nplan.txt");
    EXPECT_NE(names.sMessage.find("encrypted"), std::string::npos) << names.sMessage;

    CExtractResult docx = Extract(800, sPath);
    EXPECT_TRUE(docx.bNoData);
    EXPECT_FALSE(docx.sMessage.empty());
}

// The zip-based documents share their first steps: a file that is no zip, and (where the format has one
// body) a zip without its body, each read as no data with the reason.
TEST(ExtractArchive, ZipDocumentsThatAreNoZipOrLackTheirBody)
{
    const std::string sNoZip = Home() + "/plain.bin";
    ASSERT_TRUE(zu::test::WriteFile(sNoZip, "just some text, no archive at all"));
    const std::string sOther = Home() + "/other.zip";
    ASSERT_TRUE(WriteArchive(sOther, "zip", nullptr, {{"readme.txt", "not a document"}}));
    struct Case
    {
        int nFtsAppID;
        const std::string* psPath;
        const char* pszMessage; // "" : no message expected and no data
    };
    // The first three fail on opening the zip, the last two open it and find the expected member
    // missing. Loader 803 is not in that second group because a Pages file has several possible
    // bodies.
    const Case cases[] = {
        {800, &sNoZip, "The file is not a readable zip archive"},
        {802, &sNoZip, "The file is not a readable zip archive"},
        {803, &sNoZip, "The file is not a readable zip archive"},
        {800, &sOther, "The file has no word/document.xml"},
        {802, &sOther, "The file has no content.xml"},
    };
    for (const Case& c : cases) {
        const CExtractResult res = Extract(c.nFtsAppID, *c.psPath);
        EXPECT_TRUE(res.bNoData) << c.nFtsAppID << " " << *c.psPath;
        EXPECT_TRUE(res.sText.empty()) << c.nFtsAppID << " " << *c.psPath;
        EXPECT_NE(res.sMessage.find(c.pszMessage), std::string::npos) << c.nFtsAppID << ": " << res.sMessage;
    }
}

TEST(ExtractArchive, CorruptContainers)
{
    std::string sDocx = Home() + "/good.docx";
    std::vector<CMemberSpec> arr = DocxMembers(kDocumentXml);
    arr.push_back({"word/media/filler.bin", std::string(20000, 'z') + "end"});
    ASSERT_TRUE(WriteArchive(sDocx, "zip", nullptr, arr));
    std::string sBytes = zu::test::ReadFile(sDocx);

    // A local header of a zip is 30 bytes followed by the name: 40 bytes end inside
    // "[Content_Types].xml", and 30 keep the header without its name. The last 30 bytes hold the
    // 22-byte end record and the end of the directory, so overwriting them takes away the usual
    // way in while the members stay whole.
    const struct
    {
        const char* pszName;
        std::string sBytes;
    } kCases[] = {
        {"cut in half", sBytes.substr(0, sBytes.size() / 2)},
        {"cut after the first header", sBytes.substr(0, 40)},
        {"garbage after PK", "PK" + std::string(500, '\x9C')},
        {"local header then garbage", sBytes.substr(0, 30) + std::string(3000, '\x01')},
        {"central directory damaged", sBytes.substr(0, sBytes.size() - 30) + std::string(30, '\xFF')},
        {"empty file", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszName);
        std::string sPath = Home() + "/bad.docx";
        ASSERT_TRUE(zu::test::WriteFile(sPath, c.sBytes));
        for (int nId : {800, 801, 802, 803, 700}) {
            SCOPED_TRACE(nId);
            CExtractResult res = Extract(nId, sPath);
            // Whatever part could be read: every outcome says what happened.
            EXPECT_TRUE(res.bNoData || !res.sText.empty());
            // A result without text has to carry bNoData, and missing or partial text has to carry
            // a reason.
            if (res.bNoData || res.bPartial) {
                EXPECT_FALSE(res.sMessage.empty());
            }
        }
    }
    // The loop accepts any outcome that explains itself; here the reason is pinned for bytes that
    // share only the "PK" with a zip.
    std::string sPath = Home() + "/garbage.docx";
    ASSERT_TRUE(zu::test::WriteFile(sPath, "PK" + std::string(500, '\x9C')));
    CExtractResult res = Extract(800, sPath);
    EXPECT_TRUE(res.bNoData);
    EXPECT_NE(res.sMessage.find("not a readable zip archive"), std::string::npos) << res.sMessage;
}

TEST(ExtractArchive, ZipBombIsBounded)
{
    // word/document.xml expands to 200 MB of text from a file of a few hundred KB.
    std::string sPath = Home() + "/bomb.docx";
    // 41943040 repeats of five bytes make 209715200 bytes, fifty times the 4 MiB bound set below.
    std::vector<CMemberSpec> arr = {{"word/document.xml", "<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>", "bomb ",
                                     40LL * 1024 * 1024, "</w:t></w:r></w:p></w:body></w:document>"}};
    ASSERT_TRUE(WriteArchive(sPath, "zip", nullptr, arr));
    CExtractOptions small;
    small.nMaxExpandedBytes = 4 * 1024 * 1024;
    CExtractResult res = Extract(800, sPath, small);
    EXPECT_TRUE(res.bPartial);
    EXPECT_LE(res.sText.size(), 4u * 1024 * 1024);
    // The text up to the bound is kept, so the cut XML, whose closing tags are never reached,
    // still yields its beginning.
    EXPECT_EQ(res.sText.substr(0, 10), "bomb bomb ");
    EXPECT_NE(res.sMessage.find("expands beyond"), std::string::npos) << res.sMessage;

    // The default bound (64 MiB) holds as well.
    CExtractResult full = Extract(800, sPath);
    EXPECT_TRUE(full.bPartial);
    EXPECT_LE(full.sText.size(), static_cast<size_t>(zu::kMinExpandedBytes));

    // Listing the zip does not decompress.
    EXPECT_EQ(Extract(801, sPath).sText, "word/document.xml");

    // A tar.gz: skipping the member means decompressing it; the listing stops at the bound.
    std::string sTgz = Home() + "/bomb.tar.gz";
    ASSERT_TRUE(WriteArchive(
        sTgz, "paxr", "gzip",
        {{"first.txt", "1"}, {"zeros.bin", "", std::string(1, '\0'), 200LL * 1024 * 1024}, {"after.txt", "2"}}));
    // The name of zeros.bin is read before its data, so it is still listed; reaching after.txt
    // would mean unpacking 200 MiB against a bound of 4 MiB, so that name is missing.
    CExtractResult tgz = Extract(801, sTgz, small);
    EXPECT_EQ(tgz.sText, "first.txt\nzeros.bin");
    EXPECT_TRUE(tgz.bPartial);
    EXPECT_NE(tgz.sMessage.find("listing stopped"), std::string::npos) << tgz.sMessage;
}

} // namespace

namespace {

// Seeded mutations of sound containers: every one must end with a well-formed result, never a crash.
TEST(ExtractArchive, MutatedFilesNeverCrash)
{
    const struct
    {
        const char* pszFormat;
        const char* pszFilter;
        std::vector<CMemberSpec> arrMembers;
        std::vector<int> arrIds;
    } kSeeds[] = {
        {"zip", nullptr, DocxMembers(kDocumentXml), {800, 801, 700}},
        {"zip", nullptr, {{"content.xml", "<office:body><text:p>odt text</text:p></office:body>"}}, {802, 803}},
        {"paxr", "gzip", {{"a.txt", "aaaa"}, {"b/c.txt", std::string(3000, 'c')}}, {801}},
        {"7zip", nullptr, {{"a.txt", "aaaa"}, {"b/c.txt", std::string(3000, 'c')}}, {804}},
    };
    const char* pszRounds = std::getenv("ZU_EXTRACT_FUZZ_ROUNDS");
    // A value that is no number gives 0 rounds, and then nothing is checked but the writing of the
    // seeds.
    const int nRounds = pszRounds ? std::atoi(pszRounds) : 150;
    // mt19937 gives the same sequence for the same seed on any standard library, so a failing
    // round can be repeated; the order of the draws below is part of that.
    std::mt19937 rng(801);
    int nSeed = 0;
    for (const auto& seed : kSeeds) {
        std::string sPath = Home() + "/seed" + std::to_string(nSeed++);
        ASSERT_TRUE(WriteArchive(sPath, seed.pszFormat, seed.pszFilter, seed.arrMembers));
        const std::string sSeed = zu::test::ReadFile(sPath);
        for (int r = 0; r < nRounds; ++r) {
            std::string s = sSeed;
            for (int k = 0, n = 1 + static_cast<int>(rng() % 6); k < n; ++k) {
                // From one to six bytes are replaced, possibly the same one twice. Since C++17 the
                // right side is evaluated first, so the value is drawn before the position.
                s[rng() % s.size()] = static_cast<char>(rng());
            }
            if (r % 5 == 0) {
                // One round in five is also cut to a length from 0 to one below the full size, so
                // empty input can occur too.
                s.resize(rng() % s.size());
            }
            for (int nId : seed.arrIds) {
                CExtractResult res;
                // Read from memory, so a round needs no file; the return value is not looked at,
                // only that the result has text or says there is none.
                zu::ExtractTextFromBuffer(nId, s, "seed", CExtractOptions(), res);
                ASSERT_TRUE(res.bNoData || !res.sText.empty()) << r;
            }
        }
    }
}

} // namespace

namespace {

// An mtree "archive" names files on this machine; reading its members would read them (or block on a
// FIFO). It is not a format the loaders accept.
TEST(ExtractArchive, MtreeNeverReadsLocalFiles)
{
    std::string sSecret = Home() + "/secret.txt";
    ASSERT_TRUE(zu::test::WriteFile(sSecret, "TOPSECRET"));
    std::string sPath = Home() + "/trap.docx";
    // Were mtree accepted, word/document.xml would be taken from secret.txt and its text would
    // turn up in the result.
    ASSERT_TRUE(zu::test::WriteFile(sPath, "#mtree\nword/document.xml type=file contents=" + sSecret +
                                               "\nsecret.txt type=file contents=" + sSecret + "\n"));
    // The listing loader 801 has to report no data as well, so not even the names are given.
    for (int nId : {800, 801, 802, 803, 700}) {
        SCOPED_TRACE(nId);
        CExtractResult res = Extract(nId, sPath);
        EXPECT_EQ(res.sText.find("TOPSECRET"), std::string::npos);
        if (nId != 700) { // 700 reads the file as the text it is
            EXPECT_TRUE(res.bNoData);
        }
    }
}

} // namespace

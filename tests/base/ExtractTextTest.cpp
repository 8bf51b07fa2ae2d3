// Tests of the text loaders of the extraction: encoding detection of text files, HTML, XML, string runs,
// the size rules, files that cannot be opened, and the choice by content of loader 700.
#include "base/extract/ZuExtract.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using zu::CExtractOptions;
using zu::CExtractResult;

// A std::string cannot be built from null, so ZUFINDER_HOME has to be set by the time a test runs.
std::string Home()
{
    return std::getenv("ZUFINDER_HOME");
}

// A second call with the same name is meant to replace the file, so extract from a path before
// reusing its name.
std::string MakeFile(const std::string& sName, const std::string& sBytes)
{
    std::string sPath = Home() + "/" + sName;
    EXPECT_TRUE(zu::test::WriteFile(sPath, sBytes));
    return sPath;
}

// True when s is well-formed UTF-8.
bool IsValidUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        // char may be signed, and then a byte such as C3 would be negative and pass the test below
        // for less than 0x80.
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length. 0 marks bytes that cannot start a character: the
        // continuation bytes 80 to BF, C0 and C1, which would only start overlong forms, and F5
        // and above, which lie beyond Unicode.
        size_t n = b < 0x80                   ? 1
                   : (b >= 0xC2 && b <= 0xDF) ? 2
                   : (b >= 0xE0 && b <= 0xEF) ? 3
                   : (b >= 0xF0 && b <= 0xF4) ? 4
                                              : 0;
        // The second half catches a character cut off at the end, and keeps the loop below from
        // reading past the string.
        if (n == 0 || i + n > s.size()) {
            return false;
        }
        for (size_t k = 1; k < n; ++k) {
            // A continuation byte has 10 as its top bits. In C3 A9, A9 & C0 gives 80 and passes;
            // in C3 28 the result is 0 and the string is refused.
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += n;
    }
    return true;
}

// Adds to each extraction made through it the check that the text is valid UTF-8, whatever the
// loader and the source encoding. The file must be one that can be opened.
CExtractResult Extract(int nId, const std::string& sPath, int64_t nMaxBytes = 0)
{
    CExtractResult res;
    EXPECT_TRUE(zu::ExtractText(nId, sPath, nMaxBytes, res)) << res.sMessage;
    EXPECT_TRUE(IsValidUtf8(res.sText));
    return res;
}

// The bytes are a std::string and not a C string because many cases hold NULs.
struct CDecodeCase
{
    const char* pszName;
    std::string sBytes;
    // The numbers are those of TagEncodingWord: 1 ASCII, 2 and 3 UTF-16 big and little endian, 4
    // UTF-8, 5 ASCII with binary bytes. Empty input gives 0.
    int nTag;
    // Set when bytes of 0x80 and above were read as a legacy code page. Such a text keeps tag 1,
    // and this flag sets it apart from pure ASCII.
    bool bHighAscii;
    std::string sText;
    bool bNote; // a message is expected
};

TEST(ExtractText, DecodesEveryEncoding)
{
    using namespace std::string_literals;
    // One bad byte does not decide alone. "abc\xC3(" has no valid multibyte character, so it is
    // read as windows-1252; eight valid ones before a stray FF keep UTF-8, with U+FFFD for the
    // stray and a note. A run of control bytes or NULs becomes one space. Literals are split after
    // a hex escape where the next letter would be taken as another hex digit, and the s suffix
    // keeps the embedded NULs.
    const CDecodeCase kCases[] = {
        {"ascii, CRLF to LF", "hello world\r\nline two\rthree", 1, false, "hello world\nline two\nthree", false},
        {"utf-8", "caf\xC3\xA9 na\xC3\xAFve", 4, false, "caf\xC3\xA9 na\xC3\xAFve", false},
        {"utf-8 BOM",
         "\xEF\xBB\xBF"
         "abc",
         4, false, "abc", false},
        {"utf-16 LE BOM",
         "\xFF\xFE"
         "h\0i\0 \0\xE9\0"s,
         3, false, "hi \xC3\xA9", false},
        {"utf-16 BE BOM",
         "\xFE\xFF"
         "\0h\0i"s,
         2, false, "hi", false},
        {"utf-16 LE without BOM", "T\0e\0x\0t\0 \0f\0i\0l\0e\0"s, 3, false, "Text file", false},
        {"utf-16 BE without BOM", "\0T\0e\0x\0t\0 \0f\0i\0l\0e"s, 2, false, "Text file", false},
        {"utf-16 odd length",
         "\xFF\xFE"
         "a\0b\0c"s,
         3, false, "ab", true},
        {"utf-16 unpaired surrogate",
         "\xFF\xFE"
         "\x00\xD8"
         "a\0"s,
         3, false,
         "\xEF\xBF\xBD"
         "a",
         false},
        {"windows-1252", "caf\xE9 \x93quoted\x94 \x80", 1, true,
         "caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC", false},
        {"lone bad byte is legacy", "abc\xC3(", 1, true, "abc\xC3\x83(", false},
        {"overlong form is legacy", "\xC0\xAF", 1, true, "\xC3\x80\xC2\xAF", false},
        {"encoded surrogate is legacy", "x\xED\xA0\x80", 1, true, "x\xC3\xAD\xC2\xA0\xE2\x82\xAC", false},
        {"mostly utf-8 keeps utf-8", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 \xFF", 4, false,
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 \xEF\xBF\xBD", true},
        {"undefined 1252 byte", "x\x81y", 1, true, "x y", false},
        {"control bytes",
         "a\x01\x02"
         "b",
         1, false, "a b", false},
        {"few NULs", "some log text here\0\0\0and more text after it"s, 5, false,
         "some log text here and more text after it", false},
        {"empty", "", 0, false, "", false},
        {"white space only", "  \n\t ", 1, false, "", false},
    };
    for (const CDecodeCase& c : kCases) {
        SCOPED_TRACE(c.pszName);
        CExtractResult res;
        zu::DecodeTextBuffer(c.sBytes, res);
        EXPECT_EQ(res.nTagEncoding, c.nTag);
        EXPECT_EQ(res.bHighAscii, c.bHighAscii);
        EXPECT_EQ(res.sText, c.sText);
        // A note is for text that lost something, such as the odd last byte of UTF-16. An unpaired
        // surrogate becomes U+FFFD without a note.
        EXPECT_EQ(!res.sMessage.empty(), c.bNote) << res.sMessage;
        // bNoData and an empty text must go together. White space alone is trimmed away and so
        // counts as no data.
        EXPECT_EQ(res.bNoData, c.sText.empty());
        EXPECT_TRUE(IsValidUtf8(res.sText));
    }
}

TEST(ExtractText, BinaryDataGivesStringRuns)
{
    std::string sBytes;
    for (int i = 0; i < 2000; ++i) {
        // 7919 leaves 2 when divided by 29, so the values run 0, 2, 4 up to 28 and then 1, 3, 5:
        // all are below 32, so no printable byte comes before the word.
        sBytes.push_back(static_cast<char>((i * 7919) % 29)); // control bytes and NULs
    }
    sBytes += "EmbeddedString";
    // The NULs end the run after the word, so that it does not stand at the very end of the data.
    sBytes.append(100, '\0');
    CExtractResult res;
    zu::DecodeTextBuffer(sBytes, res);
    EXPECT_EQ(res.nTagEncoding, zu::kTagEncAsciiBinary);
    EXPECT_NE(res.sText.find("EmbeddedString"), std::string::npos);
    EXPECT_FALSE(res.sMessage.empty());
}

TEST(ExtractText, TagEncodingWords)
{
    EXPECT_STREQ(zu::TagEncodingWord(1), "#TextAscii");
    EXPECT_STREQ(zu::TagEncodingWord(2), "#TextUnicode16b");
    EXPECT_STREQ(zu::TagEncodingWord(3), "#TextUnicode16l");
    EXPECT_STREQ(zu::TagEncodingWord(4), "#TextUnicode8");
    EXPECT_STREQ(zu::TagEncodingWord(5), "#TextAsciiBinary");
    // Numbers outside 1 to 5 give an empty string and not null, so callers can append the word
    // without a check.
    EXPECT_STREQ(zu::TagEncodingWord(0), "");
    EXPECT_STREQ(zu::TagEncodingWord(9), "");
}

// These calls go to ExtractText directly, because the Extract helper expects true. The same result
// is reused, so each call has to set bNoOpen and the message anew.
TEST(ExtractText, FilesThatCannotBeOpened)
{
    CExtractResult res;
    EXPECT_FALSE(zu::ExtractText(100, Home() + "/missing.txt", 0, res));
    EXPECT_TRUE(res.bNoOpen);
    EXPECT_NE(res.sMessage.find("Cannot open"), std::string::npos);

    EXPECT_FALSE(zu::ExtractText(100, Home(), 0, res));
    EXPECT_TRUE(res.bNoOpen);
    EXPECT_EQ(res.sMessage, "Not a regular file");

    // A FIFO without a writer: refused at once instead of blocking the worker.
    std::string sFifo = Home() + "/pipe";
    // mkfifo fails if the name exists, so the home directory must not keep a pipe from an earlier
    // run. Opening a FIFO for reading normally waits until a writer comes.
    ASSERT_EQ(mkfifo(sFifo.c_str(), 0600), 0);
    EXPECT_FALSE(zu::ExtractText(1000, sFifo, 0, res));
    EXPECT_TRUE(res.bNoOpen);
}

TEST(ExtractText, NameOnlyLoadersReadNothing)
{
    std::string sPath = MakeFile("song.wav", "RIFF....WAVEfmt some bytes");
    // These ids are for files known by name alone. bNoData stays false because no text was looked
    // for, which is not the same as finding none.
    for (int nId : {0, 500}) {
        CExtractResult res = Extract(nId, sPath);
        EXPECT_TRUE(res.sText.empty());
        EXPECT_FALSE(res.bNoData);
        EXPECT_EQ(res.nTagEncoding, 0);
        EXPECT_TRUE(res.sMessage.empty());
    }
}

TEST(ExtractText, SizeRules)
{
    std::string sPath = MakeFile("big.txt", std::string(100, 'x'));
    // Under the default rule 100 bytes against a limit of 10 are refused whole. The call still
    // returns true, as the file could be opened, and bNoData stays false, as its contents were not
    // judged.
    CExtractResult res = Extract(100, sPath, 10);
    EXPECT_TRUE(res.bTooBig);
    EXPECT_TRUE(res.sText.empty());
    EXPECT_FALSE(res.bNoData);
    EXPECT_NE(res.sMessage.find("above the limit"), std::string::npos);

    CExtractOptions options;
    options.nMaxBytes = 10;
    // The other rule reads the first nMaxBytes and marks the result bPartial instead of bTooBig.
    options.eSizeRule = zu::ESizeRule::Prefix;
    ASSERT_TRUE(zu::ExtractText(100, sPath, options, res));
    EXPECT_EQ(res.sText, std::string(10, 'x'));
    EXPECT_TRUE(res.bPartial);
    EXPECT_FALSE(res.bTooBig);
    EXPECT_NE(res.sMessage.find("first 10 of 100 bytes"), std::string::npos);

    // A prefix that cuts a character in two drops the piece without a replacement character.
    std::string sUtf8 = MakeFile("cut.txt", "aaaaaaaaa\xC3\xA9"
                                            "bbbb");
    // Nine letters and C3 fill the 10 bytes, and A9 falls outside. The lone C3 must go, because
    // alone it is not valid UTF-8.
    ASSERT_TRUE(zu::ExtractText(100, sUtf8, options, res));
    EXPECT_EQ(res.sText, "aaaaaaaaa");
}

TEST(ExtractText, UnknownIdReadsAsText)
{
    // An id without a loader is no error: the file is read the way loader 100 reads text.
    CExtractResult res = Extract(12345, MakeFile("a.xyz", "plain words"));
    EXPECT_EQ(res.sText, "plain words");
    EXPECT_EQ(res.nTagEncoding, 1);
}

TEST(ExtractText, HtmlBodyText)
{
    const std::string sHtml =
        "<!DOCTYPE html><html><head><title>Head title</title><style>p { color: red }</style></head>"
        "<body class=\"x\"><h1>Title &amp; more</h1><p>First  para\ngraph &eacute;&#233;&#x41;&#150; &bogus;</p>"
        "<script>var hidden = 1;</script><ul><li>one</li><li>two</li></ul>A<br>B"
        "<table><tr><td>c1</td><td>c2</td></tr></table><pre>  keep   this</pre><!-- hidden comment -->"
        "<p title=\"a > b\">after</p></body></html>";
    CExtractResult res = Extract(101, MakeFile("page.html", sHtml));
    // &#150; lies in a range without printable characters in Unicode and is read as windows-1252
    // byte 96, an en dash, as browsers do. The unknown &bogus; stays as written. Blocks, list
    // items and <br> start a new line, table cells are parted by a tab, and spaces are folded
    // except in <pre>. The ">" inside the quoted title must not end its tag.
    EXPECT_EQ(res.sText, "Title & more\nFirst para graph \xC3\xA9\xC3\xA9"
                         "A\xE2\x80\x93 &bogus;\none\ntwo\nA\nB\n"
                         "c1\tc2\n  keep   this\nafter");
    EXPECT_EQ(res.nTagEncoding, 1); // the source is ASCII: the accents are character references

    // Without a body element the text after the head counts, and the title is still left out.
    CExtractResult noBody =
        Extract(101, MakeFile("nobody.html", "<html><head><title>X</title></head>text only</html>"));
    EXPECT_EQ(noBody.sText, "text only");
}

TEST(ExtractText, HtmlDeclaredCharset)
{
    // The bytes are not valid UTF-8, and windows-1252 would give wrong letters without an error,
    // so the declared charset has to win.
    std::string sHtml =
        "<html><head><meta charset=\"windows-1251\"></head><body>\xCF\xF0\xE8\xE2\xE5\xF2</body></html>";
    CExtractResult res = Extract(101, MakeFile("ru.html", sHtml));
    EXPECT_EQ(res.sText, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
    EXPECT_EQ(res.nTagEncoding, 1);
    EXPECT_TRUE(res.bHighAscii);
}

TEST(ExtractText, XmlLoaders)
{
    const std::string sXml = "<?xml version=\"1.0\"?>\n<root a=\"1\"><item key=\"k\">Value  text</item><!-- c -->"
                             "<empty/></root>";
    std::string sPath = MakeFile("doc.xml", sXml);
    // Loader 1020 gives the source as it stands, markup and comment included.
    CExtractResult asText = Extract(1020, sPath);
    EXPECT_EQ(asText.sText, sXml);
    EXPECT_EQ(asText.nTagEncoding, 1);

    CExtractResult keys = Extract(1021, sPath);
    // One line per element with its attributes, indented by two spaces per level; text stands one
    // level deeper than its element. The comment goes, and the empty element keeps its line.
    EXPECT_EQ(keys.sText, "root a=\"1\"\n  item key=\"k\"\n    Value text\n  empty");
    EXPECT_TRUE(keys.sMessage.empty()) << keys.sMessage;

    // A document that does not parse falls back to its source text, and the message says why there
    // are no keys.
    CExtractResult broken = Extract(1021, MakeFile("broken.xml", "<root><open></root>"));
    EXPECT_EQ(broken.sText, "<root><open></root>");
    EXPECT_NE(broken.sMessage.find("XML parse error"), std::string::npos);

    CExtractResult latin =
        Extract(1021, MakeFile("latin.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>"));
    EXPECT_EQ(latin.sText, "a\n  caf\xC3\xA9");

    // 200,000 nested elements: a parser or tree walk that calls itself for each level could run
    // out of stack here. The test asks just that the innermost text comes through.
    std::string sDeep;
    for (int i = 0; i < 200000; ++i) {
        sDeep += "<a>";
    }
    sDeep += "deep";
    for (int i = 0; i < 200000; ++i) {
        sDeep += "</a>";
    }
    CExtractResult deep = Extract(1021, MakeFile("deep.xml", sDeep));
    EXPECT_NE(deep.sText.find("deep"), std::string::npos);
}

TEST(ExtractText, StringRunsOfBinaries)
{
    using namespace std::string_literals;
    // The short runs "ELF" and "xyz" must be left out, and "WideString", stored with a NUL after
    // each letter, must be found as UTF-16. "\x7F" stands alone because the E after it would be
    // read as a further hex digit.
    std::string sBin = "\x7F"
                       "ELF\x02\x01\x01\0\0\0\0"s +
                       "\x01\x02"
                       "HelloStrings\0\x05\x06"s +
                       "W\0i\0d\0e\0S\0t\0r\0i\0n\0g\0\0\0"s + "\x01\x02xyz\x03" + "tail text here\0"s;
    std::string sPath = MakeFile("prog.bin", sBin);
    for (int nId : {400, 401}) {
        CExtractResult res = Extract(nId, sPath);
        EXPECT_EQ(res.sText, "HelloStrings\nWideString\ntail text here") << nId;
        EXPECT_EQ(res.nTagEncoding, 0);
    }
}

TEST(ExtractText, AnyFilterChoosesByContent)
{
    // None of the names in this test has an extension, so the choice can rest on the bytes alone.
    CExtractResult text = Extract(700, MakeFile("notes", "just some notes"));
    EXPECT_EQ(text.sText, "just some notes");
    EXPECT_EQ(text.nTagEncoding, 1);

    CExtractResult html = Extract(700, MakeFile("page", "<html><body><p>Hi <b>there</b></p></body></html>"));
    EXPECT_EQ(html.sText, "Hi there");

    CExtractResult xml = Extract(700, MakeFile("data", "<?xml version=\"1.0\"?><a b=\"c\">d</a>"));
    EXPECT_EQ(xml.sText, "a b=\"c\"\n  d");

    std::string sBinary;
    for (int i = 0; i < 4096; ++i) {
        // 131 is odd, so each stretch of 256 steps runs through all 256 byte values, 16 times in
        // 4096. That looks like no known format.
        sBinary.push_back(static_cast<char>((i * 131) & 0xFF));
    }
    CExtractResult unknown = Extract(700, MakeFile("blob", sBinary));
    // Loader 700 does not fall back to string runs here: unknown binary data gives no text and a
    // message.
    EXPECT_TRUE(unknown.bNoData);
    EXPECT_TRUE(unknown.sText.empty());
    EXPECT_NE(unknown.sMessage.find("No filter"), std::string::npos);
}

// The workers of a pass sniff at once through the process's one magic handle: every thread names every
// content as one thread does.
TEST(ExtractText, AnyFilterChoosesAlikeOnManyThreadsAtOnce)
{
    const std::string sHtml = MakeFile("page", "<html><body><p>Hi <b>there</b></p></body></html>");
    const std::string sXml = MakeFile("data", "<?xml version=\"1.0\"?><a b=\"c\">d</a>");
    // Atomic because all the threads add to it; 8 threads with 20 rounds of two files make 320
    // comparisons.
    std::atomic<int> nWrong{0};
    std::vector<std::thread> arrThreads;
    for (int t = 0; t < 8; ++t) {
        arrThreads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                nWrong += Extract(700, sHtml).sText != "Hi there" ? 1 : 0;
                nWrong += Extract(700, sXml).sText != "a b=\"c\"\n  d" ? 1 : 0;
            }
        });
    }
    for (std::thread& t : arrThreads) {
        t.join();
    }
    EXPECT_EQ(nWrong.load(), 0);
}

// A manual page in roff gives the text that a reader sees: requests, macro names, comments (also on a
// definition's line), definitions, ignored blocks and escapes go; the page's words stay.
TEST(ExtractText, ManualPagesGiveTheirText)
{
    // .TH gives its first argument only, so "LS" stays while the section and the date go. .BR sets
    // its arguments without a space between them, so "ls" and "(1)," join. In .Op Fl f Ar file the
    // words Fl and Ar are macros: the first puts a dash before f. The code point 110000 is one
    // past the last of Unicode, 10FFFF.
    const struct
    {
        const char* pszRoff;
        const char* pszText;
    } kCases[] = {
        {".TH LS 1 \"2024\"\n.SH NAME\nls \\- list\n", "LS\nNAME\nls - list"},
        {".de EX\t\t\\\" Begin example\n.nf\n..\n.TH X 1\nkept\n", "X\nkept"},
        {".ig \\\" note\nhidden\n..\n.TH X 1\nshown\n", "X\nshown"},
        {".TH X 1\n\\fBbold\\fR and \\fIitalic\\fP \\(em \\e \\*(lqq\\*(rq\n",
         "X\nbold and italic \u2014 \\ \u201Cq\u201D"},
        {".Dd May 1\n.Sh SYNOPSIS\n.Nm\n.Op Fl f Ar file\n", "SYNOPSIS\n-f file"},
        {".TH X 1\n.BR ls (1),\n.IP \\(bu 4\nitem\n", "X\nls(1),\n\u2022\nitem"},
        // Characters by their code point; one beyond Unicode is dropped.
        {".TH X 1\ncaf\\[u00E9] \\[u110000]end\n", "X\ncaf\u00E9 end"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszRoff);
        CExtractResult res = Extract(700, MakeFile("page.1", c.pszRoff));
        EXPECT_EQ(res.sText, c.pszText);
        EXPECT_FALSE(res.bNoData);
    }
}

TEST(ExtractText, BufferExtraction)
{
    CExtractResult res;
    // Without a file there is nothing to open, so bNoOpen must stay false.
    zu::ExtractTextFromBuffer(101, "<body>in <i>memory</i></body>", "mem.html", CExtractOptions(), res);
    EXPECT_EQ(res.sText, "in memory");
    EXPECT_FALSE(res.bNoOpen);
}

TEST(ExtractText, CancelStopsSoon)
{
    std::atomic<bool> bCancel{true};
    CExtractOptions options;
    options.pCancel = &bCancel;
    CExtractResult res;
    // A listing checks the flag before its first name.
    ASSERT_TRUE(zu::ExtractText(801, MakeFile("x.zip", "PK\x03\x04 not really"), options, res));
    EXPECT_NE(res.sMessage.find("Canceled"), std::string::npos);
    EXPECT_TRUE(res.bPartial);
}

} // namespace

namespace {

// Seeded mutations of text, HTML and XML: every result is well-formed UTF-8, never a crash.
TEST(ExtractText, MutatedFilesNeverCrash)
{
    // The seeds with NULs pass through std::string with their length, 8 and 16 bytes; without it
    // they would end at the first NUL.
    const std::pair<int, std::string> kSeeds[] = {
        {100, "plain caf\xC3\xA9 text\r\nwith lines"},
        {100, std::string("\xFF\xFE"
                          "a\0b\0c\0",
                          8)},
        {101, "<html><head><meta charset=utf-8></head><body><p>a &amp; b &#x41;</p><pre>x</pre><script>s</script>"
              "<!-- c --></body></html>"},
        {1021, "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a b=\"c\"><![CDATA[d]]><e>f</e></a>"},
        {400, std::string("\0\x01word\0W\0i\0d\0e\0\0", 16)},
        {700, "<html><body>x</body></html>"},
    };
    const char* pszRounds = std::getenv("ZU_EXTRACT_FUZZ_ROUNDS");
    const int nRounds = pszRounds ? std::atoi(pszRounds) : 500;
    // One generator runs through all six seeds, so the inputs of a later seed depend on the rounds
    // before it. To repeat a failure, keep the same number of rounds.
    std::mt19937 rng(100);
    for (const auto& [nId, sSeed] : kSeeds) {
        for (int r = 0; r < nRounds; ++r) {
            std::string s = sSeed;
            for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n; ++k) {
                // The 12 characters are markup that opens, closes or escapes something, and the
                // NUL written at the end of the literal is one of them.
                s[rng() % s.size()] = static_cast<char>(rng() % 2 ? rng() : "<>&;#\"=/!-x\0"[rng() % 12]);
            }
            if (r % 5 == 0) {
                s.resize(rng() % s.size());
            }
            CExtractResult res;
            zu::ExtractTextFromBuffer(nId, s, "m", CExtractOptions(), res);
            ASSERT_TRUE(IsValidUtf8(res.sText)) << nId << " " << r;
            CExtractResult decoded;
            // The same bytes go straight to the decoder as well, with its last argument changing
            // from round to round, so both of its ways are tried on each seed.
            zu::DecodeTextBuffer(s, decoded, r % 2);
            ASSERT_TRUE(IsValidUtf8(decoded.sText)) << r;
        }
    }
}

} // namespace

namespace {

TEST(ExtractText, FirstPartOfXmlKeepsItsKeys)
{
    CExtractOptions options;
    // 40 bytes end inside the second item, after "seco". The unclosed elements are then the work
    // of the cut and not of a broken file, so the keys read so far must be kept instead of falling
    // back to the source text.
    options.nMaxBytes = 40;
    options.eSizeRule = zu::ESizeRule::Prefix;
    std::string sPath = MakeFile("long.xml", "<root><item>first value</item><item>second value</item></root>");
    CExtractResult res;
    ASSERT_TRUE(zu::ExtractText(1021, sPath, options, res));
    EXPECT_EQ(res.sText, "root\n  item\n    first value\n  item\n    seco");
    EXPECT_TRUE(res.bPartial);
}

} // namespace

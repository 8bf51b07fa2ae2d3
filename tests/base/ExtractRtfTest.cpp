// Tests of the RTF reader (CRtfReader) and of the Rtf loader (805): text kept, control words and
// destinations dropped, code pages and Unicode, and hostile input (unbalanced braces, huge \bin, deep
// nesting) that must end with text and a message, never a crash.
#include "base/extract/CRtfReader.h"
#include "base/extract/ZuExtract.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

// For input that the reader accepts: a false return from Read fails the test. The message and the
// cut flag are copied out only when asked for. The default limit is 1 MB of text, more than these
// tests produce.
std::string ReadRtf(const std::string& sRtf, std::string* pMessage = nullptr, bool* pCut = nullptr,
                    size_t nMax = 1 << 20)
{
    // A new reader for each call, so that fonts, code pages or open groups of one case cannot
    // reach the next.
    CRtfReader reader;
    std::string sText, sMessage;
    bool bCut = false;
    EXPECT_TRUE(reader.Read(sRtf, nMax, sText, sMessage, bCut));
    if (pMessage) {
        *pMessage = sMessage;
    }
    if (pCut) {
        *pCut = bCut;
    }
    return sText;
}

// Plain C strings end at the first NUL, so a case that needs a NUL byte does not fit in this
// table.
struct CRtfCase
{
    const char* pszName;
    const char* pszRtf;
    const char* pszText;
};

// The expected texts are UTF-8 whatever the source code page. In the font charset case the same
// byte C0 gives a Cyrillic letter under \f1, whose charset is 204, and a Latin A with grave under
// \f0. Two bytes of code page 932 make one character, so hex escapes must be gathered before they
// are decoded.
TEST(ExtractRtf, KeepsTextDropsMarkup)
{
    const CRtfCase kCases[] = {
        {"plain paragraphs", "{\\rtf1\\ansi Hello\\par World}", "Hello\nWorld"},
        {"font and color tables, stylesheet, info",
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
         "{\\stylesheet{\\s0 Normal;}}{\\info{\\title Secret title}{\\author Ann}}\\pard\\f0\\fs24 Body text\\par}",
         "Body text\n"},
        {"ignorable destinations", "{\\rtf1{\\*\\generator Writer 1.0;}{\\*\\unknownthing x}Kept}", "Kept"},
        {"picture data", "{\\rtf1 Before{\\pict\\pngblip 89504e470d0a}After}", "BeforeAfter"},
        {"field result kept, instruction dropped",
         "{\\rtf1 See {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt the link}} now}", "See the link now"},
        {"object result kept", "{\\rtf1 {\\object\\objemb{\\*\\objclass Excel}{\\*\\objdata 0102}{\\result Shown}}}",
         "Shown"},
        {"escaped characters", "{\\rtf1 a\\{b\\}c\\\\d}", "a{b}c\\d"},
        {"hex in windows-1252", "{\\rtf1\\ansi caf\\'e9 \\'93q\\'94}", "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"ansicpg 1251", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", "\xD0\x9F\xD1\x80\xD0\xB8"},
        {"double-byte code page", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'82\\'a2}", "\xE3\x81\x82\xE3\x81\x84"},
        {"font charset decides",
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial Cyr;}}\\f1 \\'c0\\f0 \\'c0}",
         "\xD0\x90\xC3\x80"},
        {"unicode with fallback", "{\\rtf1\\uc1\\u8364?x\\uc2\\u8364ab y}", "\xE2\x82\xACx\xE2\x82\xAC y"},
        {"unicode fallback as hex", "{\\rtf1\\u233\\'e9z}", "\xC3\xA9z"},
        {"negative unicode", "{\\rtf1\\u-3913?}", "\xEF\x82\xB7"},
        {"surrogate pair", "{\\rtf1\\u-10179?\\u-8704?}", "\xF0\x9F\x98\x80"},
        {"tabs, cells, special characters", "{\\rtf1 a\\tab b\\cell c\\row \\emdash\\~\\bullet\\lquote}",
         "a\tb\tc\n\xE2\x80\x94\xC2\xA0\xE2\x80\xA2\xE2\x80\x98"},
        {"binary data skipped", "{\\rtf1 x\\bin3 {}}y}", "xy"},
        {"control word space delimiter", "{\\rtf1\\b bold\\b0  normal}", "bold normal"},
        {"source line ends are not text", "{\\rtf1 one\r\ntwo\\\nthree}", "onetwo\nthree"},
    };
    for (const CRtfCase& c : kCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(ReadRtf(c.pszRtf), c.pszText);
    }
}

// Called directly, since ReadRtf expects success. Input without the RTF opening gives false, no
// text and a message; the loader builds its fallback to plain text on such a refusal.
TEST(ExtractRtf, RejectsNonRtf)
{
    CRtfReader reader;
    std::string sText, sMessage;
    bool bCut = false;
    EXPECT_FALSE(reader.Read("plain text", 100, sText, sMessage, bCut));
    EXPECT_TRUE(sText.empty());
    EXPECT_FALSE(sMessage.empty());
}

TEST(ExtractRtf, HostileInput)
{
    std::string sMessage;
    // Unbalanced braces, both ways.
    EXPECT_EQ(ReadRtf("{\\rtf1 open {group {deeper", &sMessage), "open group deeper");
    // Missing braces cost no text; the message is the one trace of them.
    EXPECT_NE(sMessage.find("not closed"), std::string::npos);
    // The first brace closes the document and the others have no group to close. Reading goes on
    // past them, so " b" is kept.
    EXPECT_EQ(ReadRtf("{\\rtf1 a}}} b}", &sMessage), "a b");
    EXPECT_NE(sMessage.find("extra closing"), std::string::npos);

    // \binN larger than the file, and a parameter beyond any integer.
    EXPECT_EQ(ReadRtf("{\\rtf1 before\\bin999999999999 rest}"), "before");
    // A negative count skips nothing, and the space after it is the delimiter of the control word,
    // not text.
    EXPECT_EQ(ReadRtf("{\\rtf1 x\\bin-5 y}"), "xy");
    // The number is too large for an integer and ends up as U+FFFF. The "?" is still skipped as
    // its fallback.
    EXPECT_EQ(ReadRtf("{\\rtf1 x\\u99999999999999? y}"), "x\xEF\xBF\xBF y");

    // Deep nesting: a million groups cost no stack.
    std::string sDeep = "{\\rtf1 ";
    // The text inside must survive, and the closing braces must be matched well enough that "
    // outer" is read as part of the document again.
    sDeep.append(1000000, '{');
    sDeep += "inner";
    sDeep.append(1000000, '}');
    sDeep += " outer}";
    EXPECT_EQ(ReadRtf(sDeep, &sMessage), "inner outer");
    EXPECT_NE(sMessage.find("deeper than"), std::string::npos);

    // Truncated in the middle of a control word and of a hex escape.
    EXPECT_EQ(ReadRtf("{\\rtf1 text\\pa"), "text");
    // A hex escape needs two digits; with one left at the end of the data it gives no character.
    EXPECT_EQ(ReadRtf("{\\rtf1 text\\'4"), "text");
    EXPECT_EQ(ReadRtf("{\\rtf1 text\\"), "text");

    // A very long control word.
    EXPECT_EQ(ReadRtf("{\\rtf1 \\" + std::string(10000, 'a') + "1 z}"), "z");
    bool bCut = false;
    // The limit of 8 cuts the 16 characters in half. Read still returns true, and the flag is what
    // tells a cut text from a complete one.
    EXPECT_EQ(ReadRtf("{\\rtf1 0123456789abcdef}", nullptr, &bCut, 8), "01234567");
    EXPECT_TRUE(bCut);
}

TEST(ExtractRtf, LoaderReadsRtfFiles)
{
    std::string sPath = std::string(std::getenv("ZUFINDER_HOME")) + "/doc.rtf";
    ASSERT_TRUE(zu::test::WriteFile(sPath, "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\f0 Quarterly report\\par Sales "
                                           "grew}"));
    // One result serves all three calls, so each call must replace what the former left: the
    // second sets a message where the first had none.
    zu::CExtractResult res;
    ASSERT_TRUE(zu::ExtractText(805, sPath, 0, res));
    EXPECT_EQ(res.sText, "Quarterly report\nSales grew");
    EXPECT_TRUE(res.sMessage.empty());

    // Not RTF at all: read as text, with a note.
    ASSERT_TRUE(zu::test::WriteFile(sPath, "not rtf"));
    // The reader refuses such a file, but the loader does not fail: it gives the bytes as text.
    ASSERT_TRUE(zu::ExtractText(805, sPath, 0, res));
    EXPECT_EQ(res.sText, "not rtf");
    EXPECT_FALSE(res.sMessage.empty());

    // Found by content under "any installed filter".
    ASSERT_TRUE(zu::test::WriteFile(sPath, "{\\rtf1 by content}"));
    ASSERT_TRUE(zu::ExtractText(700, sPath, 0, res));
    EXPECT_EQ(res.sText, "by content");
}

} // namespace

namespace {

// Seeded mutations of a sound document: every one must end with a well-formed result, never a crash.
TEST(ExtractRtf, MutatedFilesNeverCrash)
{
    const std::string sSeed = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset128 "
                              "MS Mincho;}}{\\colortbl;\\red0\\green0\\blue0;}{\\*\\generator x;}\\pard\\f0 Text "
                              "\\'e9\\u8364?\\par{\\f1 \\'82\\'a0}{\\field{\\*\\fldinst HYPERLINK}{\\fldrslt link}}"
                              "\\bin4 {}}\\tab end\\uc2\\u1234ab}";
    const char* pszRounds = std::getenv("ZU_EXTRACT_FUZZ_ROUNDS");
    const int nRounds = pszRounds ? std::atoi(pszRounds) : 2000;
    std::mt19937 rng(805);
    const char kAlphabet[] = "{}\\'*0123456789abcdefu -";
    for (int r = 0; r < nRounds; ++r) {
        std::string s = sSeed;
        for (int k = 0, n = 1 + static_cast<int>(rng() % 8); k < n; ++k) {
            // Positions start at 5, past "{\rtf", so the signature stays whole and the mutation
            // reaches the parser instead of being refused at the door.
            size_t nPos = 5 + rng() % (s.size() - 5);
            // sizeof counts the closing NUL of the array, so 1 is taken off to choose among the
            // real characters.
            s[nPos] = (rng() % 2) ? kAlphabet[rng() % (sizeof(kAlphabet) - 1)] : static_cast<char>(rng());
        }
        if (r % 5 == 0) {
            // At least the 5 signature bytes remain after a cut, for the same reason.
            s.resize(5 + rng() % (s.size() - 5));
        }
        zu::CExtractResult res;
        zu::ExtractTextFromBuffer(805, s, "m.rtf", zu::CExtractOptions(), res);
        ASSERT_TRUE(res.bNoData || !res.sText.empty()) << r;
    }
}

} // namespace

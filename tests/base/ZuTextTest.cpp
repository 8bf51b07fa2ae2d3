// Tests of the shared text rules: lower-casing, reversal, counts, the word cleaner, the index word breaker
// and the word partition.
#include "base/text/ZuText.h"

#include "support/HostileFiles.h"

#include <gtest/gtest.h>
#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using zu::WordMode;

TEST(ZuText, LowerText)
{
    struct Case
    {
        const char* pszIn;
        const char* pszOut;
    };
    const Case cases[] = {
        {"", ""},
        {"Hello World 42", "hello world 42"},
        {"ÉCOLE Ärger", "école ärger"},
        {"STRASSE", "strasse"},
        {"ΣΟΦΟΣ", "σοφος"},   // the final sigma of the root locale's mapping
        {"İx", "i\xcc\x87x"}, // dotted capital I becomes i + combining dot above (longer)
        {"A\xff"
         "B",
         "a\xff"
         "b"}, // an ill-formed byte passes through unchanged
        {"Ωmega_Ä#", "ωmega_ä#"},
        {"@AZ[`az{ OPEN_FILE ~@AZ[`az{", "@az[`az{ open_file ~@az[`az{"}, // the neighbours of the letters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zu::LowerText(c.pszIn), c.pszOut) << c.pszIn;
        EXPECT_EQ(zu::LowerText(zu::LowerText(c.pszIn)), zu::LowerText(c.pszIn)) << c.pszIn;
    }
}

// ICU's mapping of the whole text at once: what LowerText and UpperText must give, though they send only the
// stretches around non-ASCII characters through ICU.
std::string IcuWhole(std::string_view s, bool bLower)
{
    UErrorCode err = U_ZERO_ERROR;
    UCaseMap* pMap = ucasemap_open("", 0, &err);
    std::string sOut(s.size() * 3 + 8, '\0');
    const int32_t nLen = (bLower ? ucasemap_utf8ToLower : ucasemap_utf8ToUpper)(
        pMap, sOut.data(), static_cast<int32_t>(sOut.size()), s.data(), static_cast<int32_t>(s.size()), &err);
    ucasemap_close(pMap);
    EXPECT_FALSE(U_FAILURE(err)) << u_errorName(err);
    sOut.resize(static_cast<std::size_t>(std::max(nLen, 0)));
    return sOut;
}

TEST(ZuText, CaseMappingInStretchesEqualsTheWholeTextsMapping)
{
    // Pieces whose mapping depends on their neighbours (a sigma at a word's end, after ASCII letters, before
    // case-ignorable punctuation), that lengthen (ß, İ, ŉ), ill-formed and cut sequences, and white space of
    // every kind.
    const std::vector<std::string> arrPieces = {
        "A",    "see ALSO", "Σ",     "ΑΣ",  "Σa", "'",     ".",    "\xCC\x81", "ß",    "İ",
        "ŉ",    "Ǆ",        " ",     "\t",  "\n", "\r\n",  "\f\v", "\xff",     "\xC3", "\xE2\x82",
        "日本", "—",        "ÉCOLE", "x_Y", "  ", "ΟΔΟΣ ", "ﬃ",    "Ω",
    };
    std::mt19937 rng(7);
    for (int nCase = 0; nCase < 3000; ++nCase) {
        std::string s;
        const int nLen = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < nLen; ++i) {
            s += arrPieces[rng() % arrPieces.size()];
        }
        EXPECT_EQ(zu::LowerText(s), IcuWhole(s, true)) << s;
        EXPECT_EQ(zu::UpperText(s), IcuWhole(s, false)) << s;
    }
    // A long text of mostly ASCII with a few characters that ICU maps.
    std::string sLong;
    for (int i = 0; i < 2000; ++i) {
        sLong += i % 97 == 0 ? "ΑΣ " : i % 89 == 0 ? "Straße\n" : "See Also the FOLLOWING ";
    }
    EXPECT_EQ(zu::LowerText(sLong), IcuWhole(sLong, true));
    EXPECT_EQ(zu::UpperText(sLong), IcuWhole(sLong, false));
}

TEST(ZuText, ReverseCountAndPrefixWorkByCodePoint)
{
    EXPECT_EQ(zu::ReverseText("report.txt"), "txt.troper");
    EXPECT_EQ(zu::ReverseText("aé.txt"), "txt.éa");
    EXPECT_EQ(zu::ReverseText("日本語"), "語本日");
    EXPECT_EQ(zu::ReverseText("a\xff"
                              "b"),
              "b\xff"
              "a");
    EXPECT_EQ(zu::ReverseText("x\xe2\x82"), "\x82\xe2x"); // a cut sequence: each byte on its own
    EXPECT_EQ(zu::ReverseText(zu::ReverseText("über-😀.md")), "über-😀.md");

    EXPECT_EQ(zu::CharCount(""), 0u);
    EXPECT_EQ(zu::CharCount("abc"), 3u);
    EXPECT_EQ(zu::CharCount("äöü😀"), 4u);
    EXPECT_EQ(zu::CharCount("\xc3"), 1u);

    EXPECT_EQ(zu::CharPrefix("äöü", 2), "äö");
    EXPECT_EQ(zu::CharPrefix("ab", 5), "ab");
    EXPECT_EQ(zu::CharPrefix("😀x", 1), "😀");
}

// Reversing a text takes about one copy of it: 20 MB of two-byte characters stay below 4 times their size
// (a table of the characters' places took 16 bytes a character, 8 times the text here and more).
TEST(ZuText, ReverseTakesMemoryOfTheTextsOwnSize)
{
    std::string sText;
    for (int i = 0; i < 10 * 1024 * 1024; ++i) {
        sText += i % 1000 == 0 ? "\n" : "\xc3\xa9"; // é
    }
    zu::test::ResetPeakResident();
    const int64_t nBefore = zu::test::PeakResidentBytes();
    const std::string sBack = zu::ReverseText(sText);
    const int64_t nGrowth = zu::test::PeakResidentBytes() - nBefore;
    EXPECT_LT(nGrowth, 4 * static_cast<int64_t>(sText.size())) << nGrowth;
    EXPECT_EQ(sBack.size(), sText.size());
    EXPECT_EQ(sBack.compare(0, 4, "\xc3\xa9\xc3\xa9"), 0);
    EXPECT_EQ(sBack.back(), '\n');
}

TEST(ZuText, SeparatorsAndBreaks)
{
    for (char ch : std::string(" ~!$%&()=+{}[]|\\;<>,/:")) {
        EXPECT_TRUE(zu::IsQuerySeparator(static_cast<unsigned char>(ch))) << ch;
        EXPECT_TRUE(zu::IsIndexBreak(static_cast<unsigned char>(ch))) << ch;
    }
    // Not separators in a search text; the cleaner decides about them.
    for (char ch : std::string("-#*?^.'_@`0a")) {
        EXPECT_FALSE(zu::IsQuerySeparator(static_cast<unsigned char>(ch))) << ch;
    }
    for (char32_t c : {U'\t', U'\n', U'"', U'-', U'*', U'?', U'\u00a0', U'\u2003'}) {
        EXPECT_TRUE(zu::IsIndexBreak(c)) << static_cast<unsigned>(c);
    }
    for (char32_t c : {U'#', U'.', U'\'', U'_', U'é'}) {
        EXPECT_FALSE(zu::IsIndexBreak(c)) << static_cast<unsigned>(c);
    }
}

TEST(ZuText, CleanWord)
{
    struct Case
    {
        const char* pszToken;
        WordMode eMode;
        const char* pszOut; // "" = rejected
    };
    const Case cases[] = {
        {"Hello", WordMode::Index, "Hello"},
        {"end.", WordMode::Index, "end"},
        {".net", WordMode::Index, "net"},
        {"3.14", WordMode::Index, "3.14"},
        {"...", WordMode::Index, ""},
        {"a.", WordMode::Index, ""}, // one character left
        {"x", WordMode::Index, ""},
        {"c#", WordMode::Index, "c#"},
        {"#Logs", WordMode::Index, "#Logs"},
        {"__init__", WordMode::Index, "__init__"},
        {"don't", WordMode::Index, "dont"},
        {"don\u2019t", WordMode::Index, "dont"},
        {"'quoted'", WordMode::Index, "quoted"},
        {"Café", WordMode::Index, "Café"},
        {"«mot»", WordMode::Index, "mot"},
        {"x^2", WordMode::Index, "x^2"},
        {"42", WordMode::Index, "42"},
        // Search tokens keep wildcards, the omit mark and inner apostrophes.
        {"don't", WordMode::Query, "don't"},
        {"app*", WordMode::Query, "app*"},
        {"*ing.", WordMode::Query, "*ing"},
        {"-pie", WordMode::Query, "-pie"},
        {"--", WordMode::Query, ""},
        {"cat^3", WordMode::Query, "cat^3"},
        {"word^", WordMode::Query, "word"},
        {"app*", WordMode::Index, "app"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zu::CleanWord(c.pszToken, c.eMode), c.pszOut) << c.pszToken;
    }
}

TEST(ZuText, WordKeysCutLongWords)
{
    const std::string s30(30, 'a');
    const std::string s31 = std::string(29, 'b') + "cd";
    EXPECT_EQ(zu::WordKey(s30), s30);
    EXPECT_EQ(zu::WordKey(s31), std::string(29, 'b') + "#");
    EXPECT_EQ(zu::CharCount(zu::WordKey(s31)), 30u);
    // Counted in characters, not bytes: 30 "é" stay whole, 31 are cut to 29 + '#'.
    std::string sE30;
    for (int i = 0; i < 30; ++i) {
        sE30 += "é";
    }
    EXPECT_EQ(zu::WordKey(sE30), sE30);
    EXPECT_EQ(zu::WordKey(sE30 + "é"), std::string(zu::CharPrefix(sE30, 29)) + "#");
    EXPECT_EQ(zu::IndexWordKey("Don't"), "dont");
    EXPECT_EQ(zu::IndexWordKey("ÉTÉ"), "été");
}

TEST(ZuText, BreakIndexWords)
{
    std::vector<zu::IndexWord> arrWords;
    zu::BreakIndexWords("The e-mail (sent) to ann@host.org: DON'T read file.TXT, x \"Quoted\" c# 3.14\tend.", arrWords);
    std::vector<std::string> arrKeys;
    for (const auto& w : arrWords) {
        arrKeys.push_back(w.sKey);
    }
    const std::vector<std::string> arrExpected = {"the",  "mail",   "sent", "to",   "ann@host.org", "ann",
                                                  "host", "org",    "dont", "read", "file.txt",     "file",
                                                  "txt",  "quoted", "c#",   "3.14", "14",           "end"};
    EXPECT_EQ(arrKeys, arrExpected);
    ASSERT_GE(arrWords.size(), 9u);
    EXPECT_EQ(arrWords[8].sCase, "DONT");

    // A query token that is not a wildcard is a token the indexer stores under the same key.
    arrWords.clear();
    zu::BreakIndexWords("Ünïcode_Wörd", arrWords);
    ASSERT_EQ(arrWords.size(), 1u);
    EXPECT_EQ(arrWords[0].sKey, zu::IndexWordKey(zu::CleanWord("Ünïcode_Wörd", WordMode::Query)));

    arrWords.clear();
    zu::BreakIndexWords(std::string(40, 'Z'), arrWords);
    ASSERT_EQ(arrWords.size(), 1u);
    EXPECT_EQ(arrWords[0].sKey, std::string(29, 'z') + "#");
    EXPECT_EQ(arrWords[0].sCase, std::string(29, 'Z') + "#");
}

// A token of ASCII word characters is made into its word at once; every other token by the general rules.
// Both give what the rules say: the key IndexWordKey(CleanWord(token)), the case form WordKey(CleanWord(token)),
// nothing for a token of fewer than two characters.
TEST(ZuText, BreakIndexWordsPlainTokensFollowTheGeneralRules)
{
    const std::vector<std::string> arrTokens = {
        "a",
        "Ab",
        "x1",
        "_",
        "##",
        "c#",
        "Hello_World",
        "ABC123",
        "#define",
        "i",
        "é",
        "éa",
        "Aé",
        "aé",
        "DON'T",
        "'tis",
        "o'",
        "Ünïcode",
        "\xFF"
        "ab",
        "ab\xFF",
        std::string(29, 'Q'),
        std::string(30, 'Q'),
        std::string(31, 'Q'),
        std::string(28, 'q') + "é",
        std::string(30, 'q') + "é",
        "Z" + std::string(40, '9'),
    };
    for (const std::string& sToken : arrTokens) {
        for (const char* pszAround : {"", " ", "\t(", "\n"}) {
            const std::string sText = pszAround + sToken + pszAround;
            std::vector<zu::IndexWord> arrWords;
            zu::BreakIndexWords(sText, arrWords);
            const std::string sClean = zu::CleanWord(sToken, WordMode::Index);
            if (sClean.empty()) {
                EXPECT_TRUE(arrWords.empty()) << sToken;
                continue;
            }
            ASSERT_FALSE(arrWords.empty()) << sToken;
            EXPECT_EQ(arrWords[0].sKey, zu::IndexWordKey(sClean)) << sToken;
            EXPECT_EQ(arrWords[0].sCase, zu::WordKey(sClean)) << sToken;
        }
    }
}

TEST(ZuText, WordPartition)
{
    struct Case
    {
        const char* pszWord;
        const char* pszSame; // a text that must share the partition ("" = none expected: -1)
    };
    const Case cases[] = {
        {"apple", "ap"}, {"Apple", "APRICOT"}, {"ap*", "ap"},      {"ap?le", "apex"}, {"a*", "a"},
        {"a", "A"},      {"école", "ÉCOLE"},   {"éc", "écrire"},   {"2024", "20"},    {"#logs", "#L"},
        {"dont", "do"},  {"don't", "do"},      {"日本語", "日本"}, {"x[y]", "x"},
    };
    for (const Case& c : cases) {
        const int n = zu::WordPartition(c.pszWord);
        EXPECT_GE(n, 0) << c.pszWord;
        EXPECT_LT(n, zu::kPartitionCount) << c.pszWord;
        EXPECT_EQ(n, zu::WordPartition(c.pszSame)) << c.pszWord << " vs " << c.pszSame;
    }
    for (const char* psz : {"", "*ing", "?x", "[ab]c", "*"}) {
        EXPECT_EQ(zu::WordPartition(psz), -1) << psz;
    }
    // The values are fixed: an index built once must find its words after every update. These are FNV-1a
    // (32 bits) of the lower-cased first two characters' UTF-8 bytes, modulo 998, worked out by hand.
    const struct
    {
        const char* pszWord;
        int nPartition;
    } arrFixed[] = {
        {"ab", 676},     {"abzzzz", 676}, {"The", 595}, {"a", 558}, // "th"; one character alone
        {"école", 134},                                             // "éc": two bytes and one
        {"日本語", 679},                                            // "日本": three bytes each
        {"2024", 979},
    };
    for (const auto& c : arrFixed) {
        EXPECT_EQ(zu::WordPartition(c.pszWord), c.nPartition) << c.pszWord;
    }
    std::set<int> setParts;
    for (char a = 'a'; a <= 'z'; ++a) {
        for (char b = 'a'; b <= 'z'; ++b) {
            setParts.insert(zu::WordPartition(std::string{a, b}));
        }
    }
    // 676 two-letter prefixes spread over many partitions (a hash, not a few buckets).
    EXPECT_GT(setParts.size(), 400u);
}

} // namespace

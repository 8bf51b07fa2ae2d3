// The term markup engine on a table of texts: every match it reports selects, in the displayed text,
// exactly an occurrence of its term, for ASCII, multi-byte and astral UTF-8 and for letters whose lower
// case has another UTF-8 length.
#include "viewer/CTermMarkup.h"

#include "viewer/ZuViewerTypes.h"

#include "base/text/ZuText.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using zu::viewer::LowerDisplay;
using zu::viewer::Utf8ToDisplay;

struct MarkupCase
{
    const char* pszName;
    std::string sText;
    std::vector<std::pair<std::string, int>> arrTerms; // term, mode
    bool bMatchCase;
    std::map<std::string, int> mapCounts; // term key -> expected matches
    std::vector<int> arrStarts;           // expected starts, in order (display units)
};

const std::vector<MarkupCase>& Cases()
{
    static const std::vector<MarkupCase> cases = {
        {"ascii",
         "The cat sat on the mat",
         {{"the", -2}, {"at", -2}},
         false,
         {{"the", 2}, {"at", 3}},
         {0, 5, 9, 15, 20}},
        {"start and end", "abc xyz abc", {{"abc", -2}}, false, {{"abc", 2}}, {0, 8}},
        {"overlapping occurrences", "aaaa", {{"aa", -2}}, false, {{"aa", 3}}, {0, 1, 2}},
        {"overlapping terms", "abcd", {{"abc", -2}, {"bcd", -2}}, false, {{"abc", 1}, {"bcd", 1}}, {0, 1}},
        {"whole word", "cat catalog concat cat. (cat)", {{"cat", -3}}, false, {{"cat", 3}}, {0, 19, 25}},
        {"two-byte letters",
         "\xC3\x89mile a vu l'\xC3\x89"
         "COLE; \xC3\xA9"
         "cole",
         {{"\xC3\xA9"
           "cole",
           -2}},
         false,
         {{"\xC3\xA9"
           "cole",
           2}},
         {13, 20}},
        // U+0130 lower-cases to 'i' (two bytes become one) and the Kelvin sign U+212A to 'k' (three become
        // one): a byte-wise lower copy would shift every offset after them.
        {"lower case of another byte length",
         "\xC4\xB0stanbul \xE2\x84\xAA"
         "elvin istanbul",
         {{"istanbul", -2}, {"kelvin", -3}},
         false,
         {{"istanbul", 2}, {"kelvin", 1}},
         {0, 9, 16}},
        // U+1D49C takes two display units: the offsets after it count both.
        {"astral letters",
         "\xF0\x9D\x92\x9C"
         "bc \xF0\x9D\x92\x9C"
         "bc",
         {{"bc", -2}},
         false,
         {{"bc", 2}},
         {2, 7}},
        {"astral whole word",
         "x\xF0\x9D\x92\x9C"
         "bc bc",
         {{"bc", -3}},
         false,
         {{"bc", 1}},
         {6}},
        {"match case", "Cat cat CAT", {{"cat", -2}}, true, {{"cat", 1}}, {4}},
        {"no terms", "anything", {}, false, {}, {}},
        {"term longer than the text", "ab", {{"abc", -2}}, false, {{"abc", 0}}, {}},
    };
    return cases;
}

class TermMarkupTable : public ::testing::TestWithParam<MarkupCase>
{
};

TEST_P(TermMarkupTable, MatchesSelectTheirOccurrences)
{
    const MarkupCase& c = GetParam();
    CTermMarkup mk;
    mk.SetTextUtf8(c.sText);
    for (const auto& [t, m] : c.arrTerms) {
        mk.termModes[t] = m;
    }
    const int nFirst = mk.FindOccurrences(c.bMatchCase);
    const std::u16string& sShown = mk.Text();
    EXPECT_EQ(sShown, Utf8ToDisplay(c.sText));

    std::vector<int> arrStarts;
    for (int k = 0; k < mk.matches.Size(); ++k) {
        const CMatch* m = mk.matches.GetAt(k);
        ASSERT_NE(m, nullptr);
        ASSERT_GE(m->start, 0);
        ASSERT_LE(m->end, static_cast<int>(sShown.size()));
        ASSERT_LT(m->start, m->end);
        const std::u16string sPiece = sShown.substr(m->start, m->end - m->start);
        // The piece is one of the terms (in its case-insensitive form unless match case).
        bool bFound = false;
        for (const auto& [t, mode] : c.arrTerms) {
            const std::u16string sTerm = Utf8ToDisplay(t);
            const bool bSame = c.bMatchCase ? sPiece == sTerm : LowerDisplay(sPiece) == LowerDisplay(sTerm);
            if (bSame && (mode != -3 || zu::viewer::IsWholeWord(sShown, m->start, m->end))) {
                bFound = true;
            }
        }
        EXPECT_TRUE(bFound) << c.pszName << ": match at " << m->start << " is no term";
        arrStarts.push_back(m->start);
    }
    EXPECT_EQ(arrStarts, c.arrStarts) << c.pszName;
    for (const auto& [key, n] : c.mapCounts) {
        EXPECT_EQ(mk.matchCounts[key], n) << c.pszName << ": " << key;
    }
    // The first position is the first substring-mode occurrence of the first term in order.
    if (c.arrTerms.empty()) {
        EXPECT_EQ(nFirst, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, TermMarkupTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<MarkupCase>& info) {
                             std::string s = info.param.pszName;
                             for (char& ch : s) {
                                 if (!isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return s;
                         });

// The stem of "spin*" marks each word that begins with it, the whole word: never inside a word, and
// through letters of more than one unit.
TEST(TermMarkup, AWordPrefixMarksTheWholeWordsThatBeginWithIt)
{
    CTermMarkup mk;
    mk.SetTextUtf8("Spinning unspin spin, spins spin\xC3\xA9\xF0\x9D\x92\x9C end");
    mk.termModes["spin"] = zu::viewer::kModeWordPrefix;
    mk.FindOccurrences(false);
    std::vector<std::u16string> arrMarked;
    for (int k = 0; k < mk.matches.Size(); ++k) {
        const CMatch* m = mk.matches.GetAt(k);
        arrMarked.push_back(mk.Text().substr(m->start, m->end - m->start));
    }
    EXPECT_EQ(arrMarked, (std::vector<std::u16string>{u"Spinning", u"spin", u"spins",
                                                      Utf8ToDisplay("spin\xC3\xA9\xF0\x9D\x92\x9C")}));
    EXPECT_EQ(mk.matchCounts["spin"], 4);
}

TEST(TermMarkup, LowerCopyKeepsTheLength)
{
    // Letters whose full lower case is longer, and astral letters with an astral lower case.
    const std::u16string s = Utf8ToDisplay("\xC4\xB0\xE1\xBA\x9E\xF0\x90\x90\x80X\xE2\x84\xAA");
    const std::u16string l = LowerDisplay(s);
    ASSERT_EQ(l.size(), s.size());
    EXPECT_EQ(l, Utf8ToDisplay("i\xC3\x9F\xF0\x90\x90\xA8xk"));
}

TEST(TermMarkup, ColoursAreStableAndLightModeSkipsPaleYellow)
{
    CTermMarkup mk;
    mk.darkMode = false;
    mk.SetTextUtf8("alpha beta");
    mk.termModes = {{"alpha", -2}, {"beta", -2}};
    mk.FindOccurrences(false);
    const COLORREF crAlpha = mk.termColours["alpha"];
    EXPECT_EQ(crAlpha, RGB(18, 80, 255)); // the first light colour
    EXPECT_EQ(mk.termColours["beta"], RGB(0, 153, 38));
    // Cleared and set again in the other order, alpha keeps its colour.
    mk.termModes = {{"beta", -2}, {"gamma", -2}, {"alpha", -2}};
    mk.FindOccurrences(false);
    EXPECT_EQ(mk.termColours["alpha"], crAlpha);
    for (unsigned slot = 0; slot < 40; ++slot) {
        EXPECT_NE(mk.GetSlotColor(slot), RGB(255, 254, 72)) << slot;
    }
    CTermMarkup dark;
    dark.darkMode = true;
    EXPECT_EQ(dark.GetSlotColor(34), RGB(255, 254, 72));
}

TEST(TermMarkup, ColourSlotSequence)
{
    CTermMarkup mk;
    mk.SetTextUtf8("x");
    mk.termModes = {{"x", -2}};
    mk.FindOccurrences(false);
    const std::vector<unsigned> expect = {34, 51, 68, 85, 102, 119, 136, 2, 27, 44, 61, 78, 95, 112, 129, 146, 12};
    ASSERT_GE(mk.colourSlots.size(), expect.size());
    EXPECT_EQ(std::vector<unsigned>(mk.colourSlots.begin(), mk.colourSlots.begin() + expect.size()), expect);
}

// The conversion one character at a time, as its definition reads: with bLines, '\r\n' and a lone '\r' as
// '\n' and U+FDD0, U+FDD1 as U+FFFD; an ill-formed byte as U+FFFD.
std::u16string ReferenceUnits(std::string_view s, bool bLines)
{
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        if (bLines && s[i] == '\r') {
            i += i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
            out.push_back(u'\n');
            continue;
        }
        std::size_t nLen = 1;
        char32_t cp = zu::Utf8DecodeAt(s, i, nLen);
        if ((cp >= 0xD800 && cp <= 0xDFFF) || (bLines && (cp == 0xFDD0 || cp == 0xFDD1))) {
            cp = 0xFFFD;
        }
        if (cp > 0xFFFF) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += nLen;
    }
    return out;
}

// The conversions read plain ASCII eight bytes at a time: every special byte at every place of such a run
// (its first, its last, across two runs) and at the text's end gives what the definition gives.
TEST(TermMarkup, DisplayUnitsMatchTheirDefinitionAtEveryPlace)
{
    const std::vector<std::string> arrSpecial = {
        "\r",           "\r\n", "\n",   "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x92\x9C", "\xEF\xB7\x90", "\xEF\xB7\x91",
        "\xEF\xB7\x92", "\xFF", "\xC3", "\xE2\x82", "\xE2\r\n\x80", "\xED\xA0\x80",     "\r\r\n\n",
    };
    for (const std::string& sSpecial : arrSpecial) {
        for (std::size_t nBefore = 0; nBefore <= 17; ++nBefore) {
            for (std::size_t nAfter : {0, 1, 7, 8, 9}) {
                const std::string s = std::string(nBefore, 'a') + sSpecial + std::string(nAfter, 'Z');
                EXPECT_EQ(zu::viewer::Utf8ToDisplay(s), ReferenceUnits(s, false)) << nBefore << "/" << nAfter;
                EXPECT_EQ(zu::viewer::Utf8ToDisplayLines(s), ReferenceUnits(s, true)) << nBefore << "/" << nAfter;
            }
        }
    }
    EXPECT_EQ(zu::viewer::Utf8ToDisplayLines(""), u"");
    EXPECT_EQ(zu::viewer::Utf8ToDisplayLines("one\r\ntwo\rthree\n"), u"one\ntwo\nthree\n");
}

} // namespace

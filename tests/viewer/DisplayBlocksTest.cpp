// The text control's blocks on a table of texts: the document holds the text unchanged apart from the joins
// and the inserted breaks, no block is longer than the bound (nor holds more lines than the group), a cut
// never parts a surrogate pair and falls after a blank where there is one, and text offsets and document
// positions convert both ways.
#include "viewer/CDisplayBlocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kMax = CDisplayBlocks::kMaxBlockUnits;

std::u16string Repeat(std::u16string_view s, std::size_t nUnits)
{
    std::u16string r;
    while (r.size() < nUnits) {
        r.append(s);
    }
    r.resize(nUnits);
    return r;
}

std::u16string Lines(int nLines, std::u16string_view sLine)
{
    std::u16string r;
    for (int i = 0; i < nLines; ++i) {
        r.append(sLine);
        r.push_back(u'\n');
    }
    return r;
}

struct BlocksCase
{
    const char* pszName;
    std::u16string sText;
    int nCuts;           // expected number of cuts, -1: at least one
    bool bCutAfterBlank; // every cut falls after a blank
};

std::vector<BlocksCase> Cases()
{
    std::u16string sAstral = Repeat(u"ab\U0001F600", 3 * kMax); // a surrogate pair every third unit and a bit
    std::u16string sMixed = Lines(12000, u"short line") + Repeat(u"word, ", 3 * kMax) + u"\n" + Lines(12000, u"tail");
    return {
        {"empty", u"", 0, false},
        {"a few short lines", u"one\ntwo\nthree\n", 0, false},
        {"a line of exactly the bound", Repeat(u"x", kMax), 0, false},
        {"a line one over the bound", Repeat(u"x", kMax + 1), 1, false},
        {"one long line of words", Repeat(u"lorem ipsum ", 10 * kMax), -1, true},
        {"one long line without blanks", Repeat(u"a;b", 5 * kMax), -1, false},
        {"one long line of letters only", Repeat(u"q", 5 * kMax + 7), 5, false},
        // The densest cuts: a blank at the far end of every look-back.
        {"blanks at the edge of the look-back",
         Repeat(Repeat(u"x", kMax - CDisplayBlocks::kCutLookBack) + u" ",
                40 * (kMax - CDisplayBlocks::kCutLookBack + 1)),
         -1, true},
        {"astral letters without blanks", sAstral, -1, false},
        {"many short lines are grouped", Lines(30000, u"plain line"), 0, false},
        {"grouped lines around a long one", sMixed, -1, true},
        // Lines of 100 units: a block holds as many as fit the bound, fewer than a group.
        {"grouped lines bounded by length", Lines(21000, Repeat(u"z", 100)), 0, false},
    };
}

TEST(DisplayBlocksTest, DocumentHoldsTheTextInBoundedBlocks)
{
    for (const BlocksCase& c : Cases()) {
        SCOPED_TRACE(c.pszName);
        CDisplayBlocks blocks;
        std::u16string sDoc;
        blocks.Build(c.sText, sDoc);
        const std::vector<int>& arrCuts = blocks.Cuts();
        if (c.nCuts >= 0) {
            EXPECT_EQ(static_cast<int>(arrCuts.size()), c.nCuts);
        } else {
            EXPECT_GT(arrCuts.size(), 0u);
        }
        ASSERT_EQ(sDoc.size(), c.sText.size() + arrCuts.size());
        // The bound of the buffer the viewer builds the document in.
        EXPECT_LE(sDoc.size(), CDisplayBlocks::MaxDocUnits(c.sText.size()));

        // Every text unit is at its document position; the positions left over are the inserted breaks.
        std::vector<bool> arrIsText(sDoc.size(), false);
        for (int t = 0; t < static_cast<int>(c.sText.size()); ++t) {
            const int d = blocks.DocPos(t);
            ASSERT_LT(d, static_cast<int>(sDoc.size()));
            const char16_t ch = sDoc[static_cast<std::size_t>(d)];
            ASSERT_TRUE(ch == c.sText[static_cast<std::size_t>(t)] ||
                        (c.sText[static_cast<std::size_t>(t)] == u'\n' && ch == 0x2028))
                << "offset " << t;
            ASSERT_EQ(blocks.TextPos(d), t);
            arrIsText[static_cast<std::size_t>(d)] = true;
        }
        for (std::size_t j = 0; j < arrCuts.size(); ++j) {
            const int nCut = arrCuts[j];
            const int d = nCut + static_cast<int>(j); // where the j-th break sits
            EXPECT_EQ(sDoc[static_cast<std::size_t>(d)], u'\n');
            EXPECT_FALSE(arrIsText[static_cast<std::size_t>(d)]);
            EXPECT_EQ(blocks.TextPos(d), nCut); // a break counts as the offset after it
            EXPECT_FALSE(c.sText[static_cast<std::size_t>(nCut - 1)] >= 0xD800 &&
                         c.sText[static_cast<std::size_t>(nCut - 1)] <= 0xDBFF)
                << "cut " << nCut << " parts a surrogate pair";
            if (c.bCutAfterBlank) {
                EXPECT_EQ(c.sText[static_cast<std::size_t>(nCut - 1)], u' ') << "cut " << nCut;
            }
            if (j > 0) {
                EXPECT_GT(nCut, arrCuts[j - 1]);
            }
        }
        EXPECT_EQ(blocks.DocPos(static_cast<int>(c.sText.size())), static_cast<int>(sDoc.size()));

        // No block over the bound, none with more lines than a group.
        std::size_t nBlockStart = 0;
        int nLines = 1;
        for (std::size_t d = 0; d <= sDoc.size(); ++d) {
            if (d == sDoc.size() || sDoc[d] == u'\n') {
                EXPECT_LE(d - nBlockStart, static_cast<std::size_t>(kMax)) << "block at " << nBlockStart;
                EXPECT_LE(nLines, CDisplayBlocks::kLinesPerBlock);
                nBlockStart = d + 1;
                nLines = 1;
            } else if (sDoc[d] == 0x2028) {
                ++nLines;
            }
        }
        // The lines are the text's own.
        int nExpectLines = 1;
        for (const char16_t ch : c.sText) {
            nExpectLines += ch == u'\n' ? 1 : 0;
        }
        EXPECT_EQ(static_cast<int>(blocks.LineStarts().size()), nExpectLines);
    }
}

TEST(DisplayBlocksTest, ShortTextsAreHeldAsTheyAre)
{
    // Below the grouping threshold and the bound the document is the text itself.
    CDisplayBlocks blocks;
    std::u16string sDoc;
    const std::u16string s = Lines(100, u"a line of some length");
    blocks.Build(s, sDoc);
    EXPECT_EQ(sDoc, s);
    EXPECT_TRUE(blocks.Cuts().empty());
    EXPECT_EQ(blocks.DocPos(57), 57);
    EXPECT_EQ(blocks.TextPos(57), 57);
}

} // namespace

// The match tree against a plain sorted list on random data: ranks, bounds and the three look-ups.
#include "viewer/CMatchTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

struct TreeCase
{
    unsigned nSeed;
    int nCount;    // matches inserted
    int nMaxStart; // starts drawn from 0 .. nMaxStart (small: many equal starts)
    bool bSorted;  // inserted in ascending order (the worst case of an unbalanced tree)
};

// The reference: matches in start order, equal starts in insertion order.
std::vector<CMatch> SortedRef(std::vector<CMatch> v)
{
    std::stable_sort(v.begin(), v.end(), [](const CMatch& a, const CMatch& b) { return a.start < b.start; });
    return v;
}

int RefNext(const std::vector<CMatch>& ref, int pos)
{
    for (std::size_t i = 0; i < ref.size(); ++i) {
        if (ref[i].start > pos) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int RefPrev(const std::vector<CMatch>& ref, int pos)
{
    for (std::size_t i = ref.size(); i-- > 0;) {
        if (ref[i].start < pos) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int RefNearest(const std::vector<CMatch>& ref, int pos)
{
    int nBest = -1;
    int nBestDist = 0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        const int d = std::abs(ref[i].start - pos);
        // Ties go to the earlier match: the first in rank order wins.
        if (nBest < 0 || d < nBestDist) {
            nBest = static_cast<int>(i);
            nBestDist = d;
        }
    }
    return nBest;
}

class MatchTreeRandom : public ::testing::TestWithParam<TreeCase>
{
};

TEST_P(MatchTreeRandom, AgreesWithASortedList)
{
    const TreeCase c = GetParam();
    std::mt19937 rng(c.nSeed);
    std::uniform_int_distribution<int> dist(0, c.nMaxStart);
    std::vector<CMatch> arrIn;
    for (int i = 0; i < c.nCount; ++i) {
        const int s = c.bSorted ? i * 3 : dist(rng);
        // The colour carries the insertion number, so equal starts are told apart.
        arrIn.push_back(CMatch{s, s + 1 + i % 5, static_cast<COLORREF>(i)});
    }
    CMatchTree tree;
    for (const auto& m : arrIn) {
        tree.Insert(m);
    }
    const auto ref = SortedRef(arrIn);
    ASSERT_EQ(tree.Size(), c.nCount);
    // Balanced: an AVL tree is at most 1.44 log2(n + 2) high.
    EXPECT_LE(tree.Height(), static_cast<int>(1.45 * std::log2(c.nCount + 2.0)) + 1);

    for (int k = 0; k < c.nCount; ++k) {
        const CMatch* p = tree.GetAt(k);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->start, ref[k].start) << "rank " << k;
        EXPECT_EQ(p->colour, ref[k].colour) << "rank " << k;
    }
    EXPECT_EQ(tree.GetAt(-1), nullptr);
    EXPECT_EQ(tree.GetAt(c.nCount), nullptr);

    // Positions to look up: both ends and around a sample of the starts (the brute force is linear).
    const int nLast = c.bSorted ? c.nCount * 3 : c.nMaxStart;
    std::vector<int> arrPos = {-2, -1, 0, 1, 2, nLast, nLast + 1, nLast + 2};
    for (std::size_t i = 0; i < ref.size(); i += std::max<std::size_t>(1, ref.size() / 300)) {
        for (int d = -1; d <= 1; ++d) {
            arrPos.push_back(ref[i].start + d);
        }
    }
    for (const int pos : arrPos) {
        CMatch m;
        const int nNext = tree.FindNearest(pos, CMatchTree::kNext, m);
        ASSERT_EQ(nNext, RefNext(ref, pos)) << "next of " << pos;
        if (nNext >= 0) {
            EXPECT_EQ(m.colour, ref[nNext].colour);
        }
        ASSERT_EQ(tree.FindNearest(pos, CMatchTree::kPrev, m), RefPrev(ref, pos)) << "prev of " << pos;
        ASSERT_EQ(tree.FindNearest(pos, CMatchTree::kNearest, m), RefNearest(ref, pos)) << "nearest of " << pos;
        const int nLower = tree.LowerBound(pos);
        const int nRefLower = RefPrev(ref, pos) + 1;
        ASSERT_EQ(nLower, nRefLower) << "lower bound of " << pos;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchTreeRandom,
                         ::testing::Values(TreeCase{1, 0, 10, false},        // empty: every look-up fails
                                           TreeCase{2, 1, 10, false},        // one match
                                           TreeCase{3, 200, 20, false},      // many equal starts
                                           TreeCase{4, 2000, 100000, false}, // mostly distinct
                                           TreeCase{5, 3000, 0, false},      // every match at one offset
                                           TreeCase{6, 4096, 0, true}));     // ascending inserts stay balanced

TEST(MatchTree, UnknownKindAndClear)
{
    CMatchTree tree;
    tree.Insert(CMatch{5, 7, 1});
    CMatch m{-1, -1, 99};
    EXPECT_EQ(tree.FindNearest(5, 3, m), -1);
    EXPECT_EQ(m.colour, 99u); // untouched
    tree.Clear();
    EXPECT_TRUE(tree.Empty());
    EXPECT_EQ(tree.FindNearest(5, CMatchTree::kNearest, m), -1);
}

} // namespace

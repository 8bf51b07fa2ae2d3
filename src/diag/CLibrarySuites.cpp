// The library suites of the integrated tester over this program's own pieces.
#include "diag/CLibrarySuites.h"

#include "base/index/CPathMgr.h"
#include "base/text/ZuText.h"
#include "viewer/CMatchTree.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Appends one check's line and folds it into bAll.
void Check(std::string& sOut, bool& bAll, bool bPass, const std::string& sWhat)
{
    sOut += fmt::format("  {} {}\n", bPass ? "PASS" : "FAIL", sWhat);
    // Once false, bAll stays false. The caller has already evaluated bPass, so a check after a
    // failure still gets its line.
    bAll = bAll && bPass;
}

// The verdict is only put into words here; the suites return bAll themselves.
void Close(std::string& sOut, bool bAll, const char* pszSuite)
{
    sOut += fmt::format("  {}: {}\n", pszSuite, bAll ? "all checks passed" : "some checks FAILED");
}

double MsSince(std::chrono::steady_clock::time_point t0)
{
    // The steady clock does not jump when the system time is set, so the difference cannot turn
    // negative.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A small linear congruential sequence: the same scrambled order on every run.
uint32_t NextRandom(uint32_t& nState)
{
    // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on. The state belongs to
    // the caller, so the same seed gives the same numbers.
    nState = nState * 1664525u + 1013904223u;
    // The low bits of such a sequence repeat after short periods, so the lowest eight are dropped;
    // the result stays below 2^24.
    return nState >> 8;
}

// The matches a tree must hold, as a sorted array: by start, equal starts in insertion order.
struct Reference
{
    std::vector<std::pair<int, int>> arr; // (start, insertion number)
    void Insert(int nStart, int nSeq)
    {
        // Insertion numbers grow, so the new pair sorts behind equal starts: with (3,0) and (3,1)
        // present, (3,2) goes right after them.
        const auto it = std::upper_bound(arr.begin(), arr.end(), std::make_pair(nStart, nSeq));
        arr.insert(it, {nStart, nSeq});
    }
};

bool SameAsReference(const CMatchTree& tree, const Reference& ref)
{
    // Equal sizes are required first, which keeps the index into ref.arr in range below.
    if (tree.Size() != static_cast<int>(ref.arr.size())) {
        return false;
    }
    for (int k = 0; k < tree.Size(); ++k) {
        const CMatch* p = tree.GetAt(k);
        // The insertion number travels in the match's end.
        if (p == nullptr || p->start != ref.arr[k].first || p->end != ref.arr[k].second) {
            return false;
        }
    }
    return true;
}

// The AVL bound: height < 1.4405 log2(n + 2).
bool Balanced(const CMatchTree& tree)
{
    // An empty tree passes without a look at its height. For 7 matches the limit is 1.4405 *
    // log2(9), about 4.57, so a height of 4 passes and 5 fails.
    return tree.Size() == 0 || tree.Height() < 1.4405 * std::log2(tree.Size() + 2.0);
}

} // namespace

bool CMagicTextTester::RunAllTests(std::string& sOut)
{
    struct Case
    {
        const char* pszName;
        // Input is a std::string and not a pointer so that a NUL inside it survives.
        std::string sIn;
        std::string sWant;
    };
    // Cases with a NUL or many control bytes give their length explicitly, as a plain literal
    // would end at the NUL. Some literals are split because \x takes as many hex digits as follow:
    // "\x07b" would be one character, not 0x07 and 'b'.
    const Case arrCases[] = {
        {"plain text unchanged", "Hello, world", "Hello, world"},
        {"CR LF becomes LF", "a\r\nb\r\n", "a\nb\n"},
        {"a lone CR becomes LF", "a\rb", "a\nb"},
        {"CR CR LF", "a\r\r\nb", "a\n\nb"},
        {"tabs and line feeds stay", "a\tb\nc", "a\tb\nc"},
        {"control characters go",
         std::string("a\x01\x07"
                     "b\x1b[0m",
                     8),
         "ab[0m"},
        {"a NUL goes", std::string("a\0b", 3), "ab"},
        {"DEL and C1 controls go",
         "a\x7f"
         "b\xc2\x85"
         "c",
         "abc"},
        {"non-characters go",
         "a\xef\xbf\xbe"
         "b\xef\xb7\x90"
         "c",
         "abc"},
        {"other Unicode stays", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"a byte that is not UTF-8 stays",
         "a\xff"
         "b",
         "a\xff"
         "b"},
        {"empty", "", ""},
    };
    bool bAll = true;
    for (const Case& c : arrCases) {
        Check(sOut, bAll, zu::CleanPastedText(c.sIn) == c.sWant, c.pszName);
    }
    Close(sOut, bAll, "MagicText (paste clean-up)");
    return bAll;
}

// The same matches go into a CMatchTree and a sorted array, and the ranks and searches of the tree
// are compared with positions computed from the array. Seeds are fixed, so a failure can be
// repeated.
bool CAvlTree_Test::RunCorrectness(std::string& sOut)
{
    bool bAll = true;
    {
        // On an empty tree a missing match is a null pointer from GetAt and -1 from FindNearest;
        // callers tell "none" from rank 0 by this.
        CMatchTree tree;
        CMatch out;
        Check(sOut, bAll,
              tree.Empty() && tree.GetAt(0) == nullptr && tree.FindNearest(5, CMatchTree::kNearest, out) == -1,
              "an empty tree finds nothing");
    }
    for (const int nCount : {1, 2, 7, 100, 2000}) {
        CMatchTree tree;
        Reference ref;
        // The count is the seed, so each size has its own order.
        uint32_t nState = static_cast<uint32_t>(nCount);
        for (int i = 0; i < nCount; ++i) {
            // Few distinct starts, so that equal starts are common.
            const int nStart = static_cast<int>(NextRandom(nState) % static_cast<uint32_t>(nCount / 2 + 1)) * 3;
            // Starts are multiples of 3, which leaves gaps to search in. For 7 matches the divisor
            // is 7 / 2 + 1 = 4, so the starts come from 0, 3, 6 and 9 and some must repeat. The
            // match's end carries i, so that ties can be told apart.
            tree.Insert({nStart, i, 0});
            ref.Insert(nStart, i);
        }
        Check(sOut, bAll, SameAsReference(tree, ref), fmt::format("{} matches in rank order", nCount));
        Check(sOut, bAll, Balanced(tree),
              fmt::format("{} matches: height {} within the AVL bound", nCount, tree.Height()));
        // Results for all positions are folded into two flags, which gives two lines per size
        // instead of thousands.
        bool bBounds = true;
        bool bNearest = true;
        // The range begins before the smallest possible start and runs past the largest: for 7
        // matches it is -1 to 16, while no start exceeds 9.
        for (int nPos = -1; nPos <= nCount * 2 + 2; ++nPos) {
            // Insertion numbers run from 0 to nCount - 1. Paired with -1, nPos sorts before its
            // equal starts, and paired with nCount it sorts after them, so the two searches give
            // the first start at or after nPos and the first one beyond it.
            const auto itLow = std::lower_bound(ref.arr.begin(), ref.arr.end(), std::make_pair(nPos, -1));
            const auto itHigh = std::upper_bound(ref.arr.begin(), ref.arr.end(), std::make_pair(nPos, nCount));
            const int nLow = static_cast<int>(itLow - ref.arr.begin());
            const int nHigh = static_cast<int>(itHigh - ref.arr.begin());
            bBounds = bBounds && tree.LowerBound(nPos) == nLow && tree.UpperBound(nPos) == nHigh;
            CMatch out;
            const int nNext = tree.FindNearest(nPos, CMatchTree::kNext, out);
            // kNext means strictly after nPos, so its rank is the upper bound; when that equals
            // nCount there is no such match.
            bNearest = bNearest && nNext == (nHigh < nCount ? nHigh : -1);
            // The previous match: the last one whose start is before pos.
            const int nPrev = tree.FindNearest(nPos, CMatchTree::kPrev, out);
            // With nothing before nPos, nLow is 0 and nLow - 1 is the -1 of a failed search, so no
            // special case is needed.
            bNearest = bNearest && nPrev == nLow - 1;
            const int nNear = tree.FindNearest(nPos, CMatchTree::kNearest, out);
            // Only the distance is checked, not the rank: for position 6 between starts 3 and 9
            // either answer is accepted. The tree is not empty here, so finding nothing is an
            // error.
            if (nNear >= 0) {
                const int nDist = std::abs(out.start - nPos);
                for (const auto& [nStart, nSeq] : ref.arr) {
                    bNearest = bNearest && std::abs(nStart - nPos) >= nDist;
                }
            } else {
                bNearest = false;
            }
        }
        Check(sOut, bAll, bBounds, fmt::format("{} matches: lower and upper bounds", nCount));
        Check(sOut, bAll, bNearest, fmt::format("{} matches: nearest, next and previous", nCount));
        tree.Clear();
        Check(sOut, bAll, tree.Empty() && tree.Size() == 0, fmt::format("{} matches: cleared", nCount));
    }
    Close(sOut, bAll, "AVL correctness (CMatchTree)");
    return bAll;
}

bool CAvlTree_Test::RunPerf(std::string& sOut, int nCount)
{
    bool bAll = true;
    // A count below 1 would make the modulo operations below divide by zero or work on a wrapped
    // value.
    nCount = std::max(nCount, 1);
    CMatchTree tree;
    uint32_t nState = 12345;
    // A stride prime to the count makes every start distinct (a permutation of the multiples of 2).
    const uint64_t nStride = nCount % 7919 == 0 ? 7907 : 7919;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < nCount; ++i) {
        // The product is taken in 64 bits, since i * 7919 outgrows 32 bits for large counts. With
        // nCount 10 the starts begin 0, 18, 16, 14, and each even number from 0 to 18 comes up
        // once.
        const int nStart = static_cast<int>((static_cast<uint64_t>(i) * nStride) % static_cast<uint64_t>(nCount)) * 2;
        tree.Insert({nStart, nStart + 1, 0});
    }
    // The time is taken before the checks, so their cost is not part of it.
    const double dInsert = MsSince(t0);
    Check(sOut, bAll, tree.Size() == nCount, fmt::format("{} inserts in {:.1f} ms", nCount, dInsert));
    Check(sOut, bAll, Balanced(tree), fmt::format("height {} within the AVL bound", tree.Height()));
    t0 = std::chrono::steady_clock::now();
    bool bFound = true;
    for (int i = 0; i < nCount; ++i) {
        const int nPos = static_cast<int>(NextRandom(nState) % static_cast<uint32_t>(nCount)) * 2;
        CMatch out;
        // The starts are 0, 2, 4 and so on without gaps, so the match at nPos has rank nPos / 2
        // and must be hit exactly. After a miss the remaining look-ups are skipped, and the
        // reported time covers fewer of them.
        bFound = bFound && tree.FindNearest(nPos, CMatchTree::kNearest, out) == nPos / 2 && out.start == nPos;
    }
    Check(sOut, bAll, bFound, fmt::format("{} nearest look-ups in {:.1f} ms", nCount, MsSince(t0)));
    Close(sOut, bAll, "AVL perf (CMatchTree)");
    return bAll;
}

namespace {

// Both path suites use these rules, so a change here has to be matched in their tables of expected
// answers.
CPathMgr SuiteRules()
{
    CPathMgr mgr;
    // The own folder lies under the indexed /home/ann/, so the ZuSl.db case depends on this line
    // to come out as not indexed.
    mgr.SetOwnFolders({"/home/ann/.local/share/Zu-Finder/"});
    // The paths nest on purpose: big/ is excluded inside /home/ann/ and big/keep/ is included
    // again inside that. Temp/wanted/ checks that an explicit index path overrides the omitted
    // name Temp.
    mgr.Load({{"/home/ann/", true},
              {"/home/ann/big/", false},
              {"/home/ann/big/keep/", true},
              {"/home/ann/Temp/wanted/", true},
              {"/srv/data/", true}},
             {"Temp", "node_modules", ".cargo/registry", ".mozilla/firefox/*/cache2", "/home/ann/private/"});
    return mgr;
}

} // namespace

bool CPathMgr_Test::RunCorrectness(std::string& sOut)
{
    CPathMgr mgr = SuiteRules();
    struct Case
    {
        const char* pszPath;
        bool bIndexed;
    };
    // Many rows are near misses of a rule: bigger/ only shares its first letters with big/, and
    // Temp.txt is a file, not a folder. x/temp/ is expected to match Temp in spite of its case,
    // while /home/Ann/ must not match /home/ann/.
    static const Case s_arr[] = {
        {"/home/ann/", true},
        {"/home/ann/doc.txt", true},
        {"/home/ann/big/x.txt", false},
        {"/home/ann/big/keep/z.txt", true},
        {"/home/ann/bigger/a.txt", true},
        {"/home/ann/x/temp/a.txt", false},
        {"/home/ann/Temp.txt", true},
        {"/home/ann/Temp/wanted/b.txt", true},
        {"/home/ann/w/node_modules/p/i.js", false},
        {"/home/ann/.cargo/registry/src/a.rs", false},
        {"/home/ann/.cargo/config.toml", true},
        {"/home/ann/.mozilla/firefox/p1/cache2/e", false},
        {"/home/ann/.mozilla/firefox/p1/places.sqlite", true},
        {"/home/ann/private/secret.txt", false},
        {"/home/ann/.local/share/Zu-Finder/ZuSl.db", false},
        {"/home/Ann/doc.txt", false},
        {"/srv/data/Temp/", false},
        {"/etc/passwd", false},
    };
    bool bAll = true;
    for (const Case& c : s_arr) {
        const bool bIndexed = mgr.DetermineOp(c.pszPath) == CPathMgr::kOpIndexed;
        Check(sOut, bAll, bIndexed == c.bIndexed,
              fmt::format("{} {}", c.pszPath, c.bIndexed ? "indexed" : "not indexed"));
    }
    std::string sReason;
    // The reason has to quote the name as the path spells it, TEMP, not as the rule does.
    Check(sOut, bAll,
          mgr.DetermineOp_IsOmitFolder_OrWithin("/home/ann/a/TEMP/b/", sReason) &&
              sReason == "Omitted folder name: TEMP",
          "the reason names the noise folder");
    // The expected order is by byte value, not load order: 'T' sorts before 'b', so Temp/wanted/
    // precedes big/keep/. The excluded big/ is absent.
    Check(sOut, bAll, mgr.GetIndexPathList() == "/home/ann/|/home/ann/Temp/wanted/|/home/ann/big/keep/|/srv/data/",
          "the index path list");
    const uint32_t nProxy = mgr.GenPathProxy("/home/ann/x/");
    // A number 1000 above the only proxy requested here must give an empty path.
    Check(sOut, bAll, mgr.GetPathFromProxy(nProxy) == "/home/ann/x/" && mgr.GetPathFromProxy(nProxy + 1000).empty(),
          "path proxies");
    Close(sOut, bAll, "PathMgr correctness (CPathMgr)");
    return bAll;
}

bool CPathMgr_Test::RunPerf(std::string& sOut, int nCount)
{
    const CPathMgr mgr = SuiteRules();
    static const char* const s_arrIn[] = {"/home/ann/src/p{}/main.cpp", "/srv/data/y{}/z/file.txt",
                                          "/home/ann/big/keep/k{}.txt"};
    static const char* const s_arrOut[] = {"/home/ann/src/p{}/node_modules/m.js", "/home/ann/big/b{}.txt",
                                           "/home/ann/.mozilla/firefox/p{}/cache2/e", "/opt/x{}/y.txt"};
    bool bAll = true;
    nCount = std::max(nCount, 1);
    int nWrong = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < nCount; ++i) {
        // Even numbers make paths that must be indexed: i = 4 takes entry 4 % 3 = 1, which gives
        // /srv/data/y4/z/file.txt.
        const bool bIn = i % 2 == 0;
        const std::string sPath =
            bIn ? fmt::format(fmt::runtime(s_arrIn[i % 3]), i) : fmt::format(fmt::runtime(s_arrOut[i % 4]), i);
        // A wrong answer in either direction counts as one. The measured time includes building
        // the path texts.
        nWrong += (mgr.DetermineOp(sPath) == CPathMgr::kOpIndexed) != bIn ? 1 : 0;
    }
    Check(sOut, bAll, nWrong == 0,
          fmt::format("{} paths through the rules in {:.1f} ms, {} wrong", nCount, MsSince(t0), nWrong));
    Close(sOut, bAll, "PathMgr perf (CPathMgr)");
    return bAll;
}

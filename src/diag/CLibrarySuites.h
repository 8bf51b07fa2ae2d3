// The library suites of the integrated tester, each over this program's own counterpart of the piece:
// - CMagicTextTester: the paste clean-up of the text panes (zu::CleanPastedText, base/text/ZuText.h);
// - CAvlTree_Test: the order-statistic AVL tree of the viewer's matches (CMatchTree, viewer/CMatchTree.h);
// - CPathMgr_Test: the index path rules (CPathMgr, base/index/CPathMgr.h).
// Each run appends its lines to sOut ("PASS ..." or "FAIL ..." per check, then a closing line) and
// returns true when every check held. The performance runs time themselves and fail only on a wrong
// answer, never on a slow machine.
//
// Threading: any one thread; nothing is shared between runs.
#pragma once

#include <string>

class CMagicTextTester
{
public:
    static bool RunAllTests(std::string& sOut);
};

class CAvlTree_Test
{
public:
    // Inserts, ranks and nearest look-ups on trees of up to 2000 matches against a sorted array.
    static bool RunCorrectness(std::string& sOut);
    // nCount matches inserted in a scrambled order, then nCount nearest look-ups; the balance checked.
    static bool RunPerf(std::string& sOut, int nCount);
};

class CPathMgr_Test
{
public:
    // A table of paths against rules with index paths, omitted paths, noise names and noise patterns.
    static bool RunCorrectness(std::string& sOut);
    // nCount generated paths through DetermineOp, each answer checked against the rule it was made for.
    static bool RunPerf(std::string& sOut, int nCount);
};

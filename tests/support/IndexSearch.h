// Test support: a search through the query engine as the main window's run makes it (CompileQuery, then
// QueryIndex), here once for the tests and the benchmarks that check what an index finds. It asserts
// nothing: a test that polls an index another process is writing reads a busy or failed run as "no
// answer yet" and asks again, and a test that expects an answer checks Ran() itself.
//
// Threading: the caller's; the engine is used by that thread alone while the search runs.
#pragma once

#include "query/CQueryResult.h"

#include <string>
#include <vector>

class CLogMgr;
class CQueryEngine;
class MLiteDb;

namespace zu::test {

struct CIndexHits
{
    ESearchResult eResult = ESearchResult::Nothing;
    bool bNothing = false;             // the index lacks a word of the text: nothing was run
    std::string sDiag;                 // the run's diagnostics when it failed
    std::vector<std::string> arrPaths; // full paths of the listed files, in list order
    std::vector<std::string> arrNames; // their names, in the same order

    // The run listed its rows (none or some): the answer of an index that was readable.
    bool Ran() const { return eResult == ESearchResult::Ran; }
};

// Compiles sText and runs it on engine (initialised on the index by the caller, whose state the caller
// may read afterwards). A text with a word the index lacks is not run (bNothing, eResult Nothing), as the
// main window lists nothing for it.
CIndexHits SearchIndex(CQueryEngine& engine, const std::string& sText);
// The same through a fresh engine on db: no word cache of an earlier search answers for the index as it
// is now.
CIndexHits SearchIndex(MLiteDb& db, CLogMgr& log, const std::string& sText);

} // namespace zu::test

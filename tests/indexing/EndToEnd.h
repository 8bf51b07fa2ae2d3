// What the end-to-end tests of this folder share: a new index brought to the program's version by the patch
// chain, and a search through the query engine as the main window runs it (CompileQuery, then QueryIndex).
#pragma once

#include <set>
#include <string>

class CLogMgr;
class CQueryEngine;
class MLiteDb;

namespace zu::test {

// Opens a new index in the data folder of ZUFINDER_HOME with log as its log, patched to the program's
// version (gtest assertions; the caller checks HasFatalFailure).
void OpenPatchedIndex(MLiteDb& db, CLogMgr& log);

// The names of the files that a search for sText lists. *pbNothing (when given) says that the index lacks
// a word of the text, so that nothing was searched; the set is then empty.
std::multiset<std::string> SearchNames(MLiteDb& db, CLogMgr& log, const std::string& sText, bool* pbNothing = nullptr);
// The same on an engine of the caller's (initialised on the index), whose state the caller then reads.
std::multiset<std::string> SearchNames(CQueryEngine& engine, const std::string& sText, bool* pbNothing = nullptr);

} // namespace zu::test

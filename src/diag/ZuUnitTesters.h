// The program's own unit tests that the integrated tester runs besides the library's suites: the
// path-aware duplicate rules of the most-recently-used string list. Each returns its text block for the
// report's unit-test section and says through bPass whether every check held. (The list-control test
// needs a window and is in ui/.)
//
// Threading: any one thread.
#pragma once

#include <string>

namespace zu::diag {

// Nine checks on lists of its own, in memory only: nothing is written to the registry store.
std::string TestMRegStringArray(bool& bPass);

} // namespace zu::diag

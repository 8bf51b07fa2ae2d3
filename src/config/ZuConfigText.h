// Small text helpers of the options dialog's models: reading a file's lines (LF or CR LF), window
// line breaks and the extension lists the user types. Trimming and SQL quoting are the shared ones
// (base/util/ZuStrings.h).
//
// Threading: any thread; no state.
#pragma once

#include <string>
#include <vector>

namespace zu::config {

// s with every CR LF made a plain LF (for window texts).
std::string CrLfToLf(const std::string& s);
// The lines of the file (a trailing CR removed from each). False when it cannot be opened or is empty.
bool ReadLines(const std::string& sPath, std::vector<std::string>& arrLines);
// The entries of a typed extension list ("*.txt; csv,.Doc"), split at ';', ',', blanks and tabs, as
// typed; empty entries are left out.
std::vector<std::string> SplitExtensionList(const std::string& sText);

// What the content filter (indexer 700) does on Linux, for the extension edit when it is chosen.
extern const char* const kContentFilterTip;
// What a file without an extension, or whose extension is not listed, gets (the Manage Extensions list).
extern const char* const kUnlistedExtensionsNote;

} // namespace zu::config

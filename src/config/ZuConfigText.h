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

} // namespace zu::config

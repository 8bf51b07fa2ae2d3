// Small text helpers of the options dialog's models: trimming, single quotes doubled for SQL text, and
// reading a file's lines (LF or CR LF).
//
// Threading: any thread; no state.
#pragma once

#include <string>
#include <vector>

namespace zu::config {

// s without blanks, tabs, CR and LF at both ends.
std::string Trim(const std::string& s);
// s with every ' doubled, as SQL text literals need it.
std::string DoubleQuotes(const std::string& s);
// s with every CR LF made a plain LF (for window texts).
std::string CrLfToLf(const std::string& s);
// The lines of the file (a trailing CR removed from each). False when it cannot be opened or is empty.
bool ReadLines(const std::string& sPath, std::vector<std::string>& arrLines);

} // namespace zu::config

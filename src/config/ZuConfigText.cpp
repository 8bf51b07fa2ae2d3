// Text helpers of the options dialog's models.
#include "config/ZuConfigText.h"

#include "base/util/ZuStrings.h"

#include <fstream>

namespace zu::config {

// Splits and normalizes text for the options models, and holds two fixed texts shown to the user.
// CrLfToLf drops a carriage return only directly before a line feed, so a lone one survives;
// ReadLines strips one from each line's end.
std::string CrLfToLf(const std::string& s)
{
    std::string sOut;
    sOut.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            continue;
        }
        sOut += s[i];
    }
    return sOut;
}

bool ReadLines(const std::string& sPath, std::vector<std::string>& arrLines)
{
    std::ifstream in(sPath, std::ios::binary);
    // peek forces a first read, so an empty file is refused along with one that cannot be opened.
    if (!in || in.peek() == std::ifstream::traits_type::eof()) {
        return false;
    }
    std::string sLine;
    while (std::getline(in, sLine)) {
        if (!sLine.empty() && sLine.back() == '\r') {
            sLine.pop_back();
        }
        // Lines are appended; what the caller's vector already holds stays.
        arrLines.push_back(sLine);
    }
    return true;
}

std::vector<std::string> SplitExtensionList(const std::string& sText)
{
    return SplitAny(sText, ";, \t");
}

// The adjacent literals join into one string, so each piece must end with its own blank.
const char* const kContentFilterTip =
    "This indexer reads what the file holds: its content picks the loader (text, scripts, HTML, XML, PDF, "
    "office documents, archives' names, manual pages), and a compressed file (.gz, .bz2, .xz, .zst) is read "
    "through its decompressor as the file inside. Binary content is indexed by its name and path only.";

const char* const kUnlistedExtensionsNote =
    "Files without an extension (README, Makefile, scripts), and extensions that are not listed, are read "
    "by their content (iFilter | *Any*); an extension met for the first time is added to this list with that "
    "indexer.";

} // namespace zu::config

// Text helpers of the options dialog's models.
#include "config/ZuConfigText.h"

#include "base/util/ZuStrings.h"

#include <fstream>

namespace zu::config {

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
    if (!in || in.peek() == std::ifstream::traits_type::eof()) {
        return false;
    }
    std::string sLine;
    while (std::getline(in, sLine)) {
        if (!sLine.empty() && sLine.back() == '\r') {
            sLine.pop_back();
        }
        arrLines.push_back(sLine);
    }
    return true;
}

std::vector<std::string> SplitExtensionList(const std::string& sText)
{
    return SplitAny(sText, ";, \t");
}

} // namespace zu::config

// Trimming, splitting, SQL quoting and thousands grouping (see ZuStrings.h).
#include "base/util/ZuStrings.h"

#include <algorithm>

namespace zu {

std::string Trim(std::string_view s, std::string_view sBlanks)
{
    const std::size_t nBegin = s.find_first_not_of(sBlanks);
    // Needed before the cut below: substr with npos as its start would throw.
    if (nBegin == std::string_view::npos) {
        return {};
    }
    const std::size_t nEnd = s.find_last_not_of(sBlanks);
    return std::string(s.substr(nBegin, nEnd - nBegin + 1));
}

std::vector<std::string> SplitAny(std::string_view s, std::string_view sSeparators)
{
    std::vector<std::string> arr;
    std::size_t nStart = 0;
    while (nStart < s.size()) {
        // Without a further separator find_first_of gives npos; min turns that into the end of s,
        // so the last piece needs no case of its own. For "a;;b" the ends are 1, 2 and 4, and the
        // empty piece at 2 is skipped.
        const std::size_t nEnd = std::min(s.find_first_of(sSeparators, nStart), s.size());
        if (nEnd > nStart) {
            arr.emplace_back(s.substr(nStart, nEnd - nStart));
        }
        nStart = nEnd + 1;
    }
    return arr;
}

std::string SqlQuote(std::string_view s)
{
    std::string sOut;
    sOut.reserve(s.size() + 2);
    for (char ch : s) {
        if (ch == '\0') {
            continue;
        }
        if (ch == '\'') {
            sOut += '\'';
        }
        sOut += ch;
    }
    return sOut;
}

std::string SqlLiteral(std::string_view s)
{
    return "'" + SqlQuote(s) + "'";
}

std::string SqlUnquote(std::string_view s)
{
    std::string sOut;
    sOut.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        sOut += s[i];
        // Skips the second quote of a pair only, so a quote without a partner stays: three in a
        // row become two.
        if (s[i] == '\'' && i + 1 < s.size() && s[i + 1] == '\'') {
            ++i;
        }
    }
    return sOut;
}

std::string GroupThousands(int64_t n)
{
    // The magnitude as unsigned: -n overflows for the most negative value.
    const uint64_t nAbs = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    const std::string sDigits = std::to_string(nAbs);
    std::string sOut = n < 0 ? "-" : "";
    sOut.reserve(sOut.size() + sDigits.size() + sDigits.size() / 3);
    for (std::size_t i = 0; i < sDigits.size(); ++i) {
        // A comma goes before a digit when the digits left, this one included, are a multiple of
        // three: 1234567 gets one at i = 1 (six left) and at i = 4 (three left). The test i > 0
        // keeps 123456 from starting with a comma.
        if (i > 0 && (sDigits.size() - i) % 3 == 0) {
            sOut += ',';
        }
        sOut += sDigits[i];
    }
    return sOut;
}

} // namespace zu

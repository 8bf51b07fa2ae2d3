// Range-checked number entries of the options pages.
#include "config/ZuConfigParse.h"

#include "base/util/ZuStrings.h"

#include <fmt/format.h>

#include <charconv>

namespace zu::config {

// Reduces an entry to plain digits, converts it and checks the range, with one message for text
// that is no number and another for a number outside the limits. "1,000" reads as 1000. nOut is
// written only on success.
NumberStatus ParseIntInRange(const std::string& sText, int64_t nMin, int64_t nMax, const std::string& sWhat,
                             int64_t& nOut)
{
    std::string s;
    for (char c : Trim(sText)) {
        if (c != ',') {
            s += c;
        }
    }
    const std::size_t nDot = s.find('.');
    // Cuts only when nothing but digits follows the dot: "12." becomes "12", while "12.x" keeps
    // its dot and is refused below.
    if (nDot != std::string::npos && s.find_first_not_of("0123456789", nDot + 1) == std::string::npos) {
        s.resize(nDot);
    }
    const std::string sRange = fmt::format("{} to {}", nMin, nMax);
    int64_t nValue = 0;
    const char* pBegin = s.data();
    const char* pEnd = s.data() + s.size();
    // from_chars accepts a minus sign but no plus.
    if (!s.empty() && *pBegin == '+') {
        ++pBegin;
    }
    auto [p, ec] = std::from_chars(pBegin, pEnd, nValue);
    if (s.empty() || pBegin == pEnd || p != pEnd || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        return zu::Status::InvalidArgument(
            fmt::format("{}: [{}] is not a whole number.  Please enter a number from {}.", sWhat, Trim(sText), sRange));
    }
    // An overflowing number has been read to its last digit, so it gets the range message.
    if (ec == std::errc::result_out_of_range || nValue < nMin || nValue > nMax) {
        return zu::Status::InvalidArgument(
            fmt::format("{}: [{}] is out of range.  Please enter a number from {}.", sWhat, Trim(sText), sRange));
    }
    nOut = nValue;
    return zu::Status::Success();
}

} // namespace zu::config

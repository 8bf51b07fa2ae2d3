// The explore list's name and path filters.
#include "mainwnd/CExploreFilter.h"

#include "base/text/ZuText.h"
#include "base/util/ZuStrings.h"

// Turns what the user typed into one lower-cased pattern and tests names or paths against it. Set
// must run first; Matches then takes a plain substring search or, when a wildcard is left inside
// the text, WildMatch. "*.pdf" loses its star and becomes the substring ".pdf", while "a?c"
// becomes "*a?c*".
void CExploreFilter::Set(std::string_view sTyped)
{
    std::string s = zu::LowerText(zu::Trim(sTyped));
    m_bWildcard = s.find_first_of("*?") != std::string::npos;
    if (!s.empty() && s.front() == '*') {
        s.erase(0, 1);
    }
    if (!s.empty() && s.back() == '*') {
        s.pop_back();
    }
    if (s.find_first_of("*?") != std::string::npos) {
        s = "*" + s + "*";
    }
    m_sText = std::move(s);
}

bool CExploreFilter::Matches(std::string_view sValue) const
{
    // Typing a lone "*" also ends up here, since Set strips it to nothing.
    if (m_sText.empty()) {
        return true;
    }
    const std::string sLower = zu::LowerText(sValue);
    if (m_bWildcard && m_sText.find_first_of("*?") != std::string::npos) {
        return WildMatch(m_sText, sLower);
    }
    return sLower.find(m_sText) != std::string::npos;
}

bool CExploreFilter::WildMatch(std::string_view sPattern, std::string_view sText)
{
    // The classic backtracking to the last '*': each star only ever moves forward.
    std::size_t p = 0, t = 0;
    std::size_t nStar = std::string_view::npos, nMark = 0;
    while (t < sText.size()) {
        if (p < sPattern.size() && (sPattern[p] == '?' || sPattern[p] == sText[t])) {
            if (sPattern[p] == '?') {
                // '?' is one character: skip the continuation bytes of a UTF-8 sequence as well.
                ++t;
                while (t < sText.size() && (static_cast<unsigned char>(sText[t]) & 0xC0) == 0x80) {
                    ++t;
                }
            } else {
                ++t;
            }
            ++p;
        } else if (p < sPattern.size() && sPattern[p] == '*') {
            nStar = p++;
            nMark = t;
        } else if (nStar != std::string_view::npos) {
            // Mismatch after a star: let that star take one more byte and retry the rest. "*a?c*"
            // on "aabc" fails at 'b', restarts at the second 'a' and then matches.
            p = nStar + 1;
            t = ++nMark;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern may only be stars, which match an empty
    // run.
    while (p < sPattern.size() && sPattern[p] == '*') {
        ++p;
    }
    return p == sPattern.size();
}

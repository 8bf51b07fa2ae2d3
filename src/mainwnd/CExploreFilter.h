// The live filters of the explore list: one for the file name and one for the folder path, each built
// from what the user typed. A text without '*' or '?' matches wherever it occurs ("pdf" matches
// "report.PDF" and "pdfs.txt"); a text with a wildcard loses one leading and one trailing '*' and is then
// matched, wrapped in '*', against the whole text ('*' any run of characters, '?' one character, every
// other character literal, '[' included). Matching ignores letter case (Unicode lower-case mapping).
//
// Threading: an instance is built on one thread and then only read, so a listing worker may use it.
#pragma once

#include <string>
#include <string_view>

class CExploreFilter
{
public:
    CExploreFilter() = default;
    explicit CExploreFilter(std::string_view sTyped) { Set(sTyped); }

    // Builds the filter from the typed text (trimmed); an empty text filters nothing.
    void Set(std::string_view sTyped);
    bool IsEmpty() const { return m_sText.empty(); }
    bool IsWildcard() const { return m_bWildcard; }
    // The lower-cased text as it is matched ("*" + rest + "*" for a wildcard filter).
    const std::string& Text() const { return m_sText; }

    // True when the filter is empty or sValue matches it.
    bool Matches(std::string_view sValue) const;

    // '*' and '?' matching of an already lower-cased pattern against an already lower-cased text,
    // without recursion (linear in practice, never exponential).
    static bool WildMatch(std::string_view sPattern, std::string_view sText);

private:
    std::string m_sText;
    bool m_bWildcard = false;
};

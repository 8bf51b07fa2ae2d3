// Unrooted path filters and their check.
#include "base/util/CFileHelper.h"

#include "base/text/ZuText.h"

#include <fmt/format.h>

#include <fnmatch.h>

// The emptiness test comes first because the others read sPath[0]. Only the first character
// counts, so "build*" is still unrooted.
bool CFileHelper::IsUnrootedPathFilter(const std::string& sPath)
{
    return !sPath.empty() && sPath[0] != '/' && sPath[0] != '*' && sPath[0] != '?' && sPath[0] != '%';
}

bool CFileHelper::ExpandUnrootedPathFilter(std::string& sPath)
{
    if (!IsUnrootedPathFilter(sPath)) {
        return false;
    }
    std::string s = "*/" + sPath;
    if (s.find_first_of("*?%", 1) == std::string::npos && s.back() != '/') {
        s += '/';
    }
    sPath = std::move(s);
    return true;
}

bool CFileHelper::TestExpandUnrootedPathFilter(std::string& sOut)
{
    struct Case
    {
        const char* pszTyped;
        bool bExpands;
        const char* pszPattern;
        const char* pszMatches;    // a folder (lower-cased, as the path clause compares) inside the filter
        const char* pszNotMatches; // one outside it
    };
    static const Case s_arr[] = {
        {"git", true, "*/git/", "/home/ann/src/git/", "/home/ann/src/gitlab/"},
        {"Logs", true, "*/Logs/", "/var/app/logs/", "/var/app/logs2/"},
        {"src/app", true, "*/src/app/", "/home/ann/src/app/x/", "/home/ann/src/apps/"},
        {"Docs/", true, "*/Docs/", "/home/ann/docs/2024/", "/home/ann/mydocs/"},
        {"build*", true, "*/build*", "/home/ann/p/build-debug/", "/home/ann/p/rebuild/"},
        {"/home/ann/Docs/", false, "/home/ann/Docs/", "/home/ann/docs/a/", "/srv/home/ann/docs/"},
        {"*/cache/", false, "*/cache/", "/home/ann/.x/cache/", "/home/ann/caches/"},
        {"", false, "", "", ""},
    };
    // Failures are accumulated instead of ending the loop, so the report has a line for every
    // case.
    bool bAll = true;
    sOut += "  ExpandUnrootedPathFilter\n";
    for (const Case& c : s_arr) {
        std::string s = c.pszTyped;
        const bool bExpands = ExpandUnrootedPathFilter(s);
        // Both the return value and the resulting text must agree; for a filter that does not
        // expand, this also proves that it was left unchanged.
        bool bPass = bExpands == c.bExpands && s == c.pszPattern;
        if (bPass && !s.empty()) {
            // The path clause matches the lower-cased folder against the lower-cased filter and a '*'.
            const std::string sGlob = zu::LowerText(s) + "*";
            bPass = fnmatch(sGlob.c_str(), c.pszMatches, 0) == 0 && fnmatch(sGlob.c_str(), c.pszNotMatches, 0) != 0;
        }
        bAll = bAll && bPass;
        sOut += fmt::format("    {} \"{}\" -> \"{}\"{}\n", bPass ? "PASS" : "FAIL", c.pszTyped, s,
                            bExpands ? "" : " (as typed)");
    }
    sOut += fmt::format("  {}\n", bAll ? "All checks passed" : "Some checks FAILED");
    return bAll;
}

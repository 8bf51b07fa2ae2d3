// The path filter of a search as the user may type it: a folder name without a root ("git", "Logs",
// "src/app") stands for every folder of that name wherever it lies, and is expanded into the pattern
// that the path clause matches ("*/git/"); a rooted path ("/home/ann/Docs") or a pattern that begins with
// a wildcard is taken as it is. With the check of these rules that the integrated tester runs.
//
// Pure and thread-safe.
#pragma once

#include <string>

class CFileHelper
{
public:
    // True when sPath (trimmed by the caller) is a folder filter without a root: not empty, and it begins
    // with neither '/' nor a wildcard ('*', '?', '%').
    static bool IsUnrootedPathFilter(const std::string& sPath);

    // When sPath is an unrooted filter: replaces it by "*/" + sPath, with a trailing '/' when it holds no
    // wildcard (so "git" matches the folders named git and never "gitlab"), and returns true. Otherwise
    // leaves it unchanged and returns false.
    static bool ExpandUnrootedPathFilter(std::string& sPath);

    // The integrated tester's check of the expansion: a table of typed filters against their patterns and
    // against folders each must and must not match. sOut receives one line per case; true when all held.
    static bool TestExpandUnrootedPathFilter(std::string& sOut);
};

// The command line of every bench program: "--help" (or "-h") prints its usage line on stdout and ends with
// 0; an option it does not know, one without its value and a value that is no number print the usage line
// on stderr with what was wrong and end with 2. Each program lists its options in its usage line and calls
// these from its argument loop, so that a mistyped argument never runs a long benchmark on a wrong setting.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zu::bench {

inline constexpr int kExitUsage = 2;

// True when an argument asks for help; the usage line is then printed on stdout.
inline bool WantsHelp(int argc, char** argv, const char* pszUsage)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: %s\n", pszUsage);
            return true;
        }
    }
    return false;
}

// Prints what was wrong and the usage line on stderr; returns the exit code for it.
inline int BadArgs(const char* pszUsage, const std::string& sWhy)
{
    std::fprintf(stderr, "%s\nusage: %s\n", sWhy.c_str(), pszUsage);
    return kExitUsage;
}

// The value of option argv[i] (i moves on to it); nullptr when it is the last argument.
inline const char* Value(int argc, char** argv, int& i)
{
    if (i + 1 >= argc) {
        return nullptr;
    }
    return argv[++i];
}

// A whole number in [nMin, nMax] from psz; false when psz is none, not a number or out of range.
inline bool ToInt(const char* psz, long long nMin, long long nMax, long long& n)
{
    if (psz == nullptr || *psz == '\0') {
        return false;
    }
    char* pszEnd = nullptr;
    errno = 0;
    n = std::strtoll(psz, &pszEnd, 10);
    return errno == 0 && *pszEnd == '\0' && n >= nMin && n <= nMax;
}

// The number that follows option argv[i] (i moves on to it), in [nMin, nMax]; false when there is none or
// it is no such number.
inline bool IntArg(int argc, char** argv, int& i, long long nMin, long long nMax, long long& n)
{
    return ToInt(Value(argc, argv, i), nMin, nMax, n);
}

// The number psz of option sOpt; a value that is no whole number ends the program after BadArgs.
inline long long NumberOrExit(const char* psz, const char* pszUsage, const std::string& sOpt)
{
    long long n = 0;
    if (!ToInt(psz, -(1LL << 62), 1LL << 62, n)) {
        std::exit(
            BadArgs(pszUsage, sOpt + " needs a whole number, not \"" + std::string(psz != nullptr ? psz : "") + "\""));
    }
    return n;
}

// An argument that looks like an option ("-x", "--x"): one that a program takes as a folder is refused.
inline bool IsOption(const std::string& s)
{
    return s.size() > 1 && s[0] == '-';
}

} // namespace zu::bench

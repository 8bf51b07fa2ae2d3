// The matrix profiles: names, timed-run counts and the names the headless run accepts.
#include "diag/ZuQueryTestProfile.h"
#include "base/util/ZuStrings.h"

#include <fmt/printf.h>

#include <strings.h>

namespace zu {

// Maps a profile number to its run counts and texts, and a typed name back to a number. The counts
// are chosen in one place and the policy text is formatted from them, so that text follows a
// change of the counts by itself. Numbers outside the enum take the default branch of both
// switches, which agree on 3/3/3 and "FullMatrix".
QueryTestTiming ProfileTiming(int nProfile)
{
    switch (nProfile) {
    case qtpSmokeCorrectness:
        return {1, 1, 1};
    case qtpOptimizeLoop:
        return {1, 3, 3};
    default:
        return {3, 3, 3};
    }
}

std::string ProfileName(int nProfile)
{
    switch (nProfile) {
    case qtpSmokeCorrectness:
        return "SmokeCorrectness";
    case qtpOptimizeLoop:
        return "OptimizeLoop";
    case qtpDeepBenchmark:
        return "DeepBenchmark";
    default:
        return "FullMatrix";
    }
}

std::string ProfileTimingPolicy(int nProfile)
{
    const QueryTestTiming t = ProfileTiming(nProfile);
    return fmt::sprintf("timed v1 %dx, v2 %dx, v2b %dx when applicable; rows/plans from 1 diag pre-run", t.nV1, t.nV2,
                        t.nV2b);
}

bool ParseProfileName(const std::string& sName, int& nProfile)
{
    const std::string s = zu::Trim(sName);
    struct Name
    {
        const char* psz;
        int nProfile;
    };
    // The empty first entry makes a blank option, once trimmed, select OptimizeLoop.
    static const Name s_arr[] = {
        {"", qtpOptimizeLoop},
        {"OptimizeLoop", qtpOptimizeLoop},
        {"SmokeCorrectness", qtpSmokeCorrectness},
        {"Smoke", qtpSmokeCorrectness},
        {"FullMatrix", qtpFullMatrix},
        {"Full", qtpFullMatrix},
        {"DeepBenchmark", qtpDeepBenchmark},
        {"Deep", qtpDeepBenchmark},
    };
    // The whole name has to match: "full" gives qtpFullMatrix, but "ful" runs through the table
    // and matches nothing.
    for (const Name& n : s_arr) {
        if (strcasecmp(s.c_str(), n.psz) == 0) {
            nProfile = n.nProfile;
            return true;
        }
    }
    return false;
}

} // namespace zu

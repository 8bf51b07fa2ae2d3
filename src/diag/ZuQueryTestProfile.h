// The profiles of the query-engine test matrix: which tests a run selects (the smoke list, the optimisation
// list or every test) and how often each generation is timed per test. The profile's name and timing policy
// text appear in the report and the JSON Lines side file; the headless run chooses a profile by name.
//
// Threading: pure functions.
#pragma once

#include <string>

enum QueryTestProfile
{
    qtpSmokeCorrectness = 0, // the smoke list; v1 1x, v2 1x
    qtpOptimizeLoop = 1,     // the optimisation list; v1 1x, v2 3x (the default of a new runner)
    qtpFullMatrix = 2,       // every test; 3x each
    qtpDeepBenchmark = 3,    // every test; 3x each (selects and times exactly as FullMatrix)
};

namespace zu {

// The timed-run counts of a profile: v1, v2 and the comparison run "v2b" (which is only printed: the
// matrix never performs it). Any value other than 0..3 behaves as FullMatrix.
struct QueryTestTiming
{
    int nV1 = 3;
    int nV2 = 3;
    int nV2b = 3;
};
QueryTestTiming ProfileTiming(int nProfile);

// "SmokeCorrectness", "OptimizeLoop", "FullMatrix", "DeepBenchmark"; any other value "FullMatrix".
std::string ProfileName(int nProfile);

// "timed v1 %dx, v2 %dx, v2b %dx when applicable; rows/plans from 1 diag pre-run" with the profile's counts.
std::string ProfileTimingPolicy(int nProfile);

// The profile named by the headless run's option, trimmed and compared without regard to case: "" or
// "OptimizeLoop" 1, "SmokeCorrectness" or "Smoke" 0, "FullMatrix" or "Full" 2, "DeepBenchmark" or "Deep" 3.
// False (nProfile unchanged) for any other name.
bool ParseProfileName(const std::string& sName, int& nProfile);

} // namespace zu

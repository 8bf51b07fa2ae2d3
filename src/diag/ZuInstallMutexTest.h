// The install-mutex run modes: a self test of the named-mutex rules that the install and single-instance
// guards rely on, a probe that tells whether a named mutex is held, and a hold that owns one until a
// harness lets go of it through a marker file. A test harness runs them as the whole command line
// ("/W11InstallMutexSelfTest", "/W11InstallMutexProbe:<name>", "/W11InstallMutexHold:<name>"); each ends
// the process with its exit code before anything else of the program starts. Nothing is shown or logged:
// every failure is a FAIL line or an exit code.
//
// The mutexes are the platform's CNamedMutex, so "created" means taken (TryLock), "already exists" means
// that another holder has it, even another object in this process, and a failed create is a lock file
// that cannot be opened or locked. The files live in the executable's folder, where the harness looks.
//
// Threading: any thread; each call owns what it creates and closes it on every path.
#pragma once

#include <string>

namespace zu::diag {

// The files, in the executable's folder.
inline constexpr const char* kInstallMutexResultsFile = "ZuFinder_W11InstallMutexNativeTest.results.txt";
inline constexpr const char* kInstallMutexHoldReadyFile = "ZuFinder_W11InstallMutexNativeTest.hold-ready.txt";
inline constexpr const char* kInstallMutexHoldReleaseFile = "ZuFinder_W11InstallMutexNativeTest.hold-release.txt";

// Probe: 0 when the named mutex is held by someone, 2 when it was free (it is taken and let go at once, so
// nothing stays held), 3 when it cannot be created.
int RunInstallMutexProbe(const std::string& sName);

// How often and how long the hold looks for the release marker.
struct CHoldPolling
{
    int nIntervalMs = 100;
    int nPolls = 50; // about 5 s in all
};

// Hold: takes the named mutex, writes "holding\n" to the ready marker in sFolder and waits until the
// release marker exists or the polls run out, then lets go. 0 when it held (whether or not the marker
// came), 4 when the mutex could not be created or was held already (no ready marker then), 5 when sFolder
// is empty (no executable folder). The release marker is looked for before the first pause, so one that
// is already there ends the hold at once.
int RunInstallMutexHold(const std::string& sName, const std::string& sFolder, const CHoldPolling& polling = {});
// The hold in the executable's folder, as its run mode does.
int RunInstallMutexHold(const std::string& sName);

// The self test's mutex name: "ZuFinderW11InstallMutex_<pid>", so that self tests running at once never
// meet.
std::string InstallMutexSelfTestName();

// Self test: the eleven checks on mutex sName, their PASS/FAIL lines and the summary written to the results
// file in sFolder. 0 when all passed; 1 when one failed or the results file cannot be written.
int RunInstallMutexSelfTest(const std::string& sFolder, const std::string& sName);
// The self test in the executable's folder with InstallMutexSelfTestName(), as its run mode does.
int RunInstallMutexSelfTest();

} // namespace zu::diag

// The install-mutex run modes: the self test's eleven lines, and a held mutex making it fail; the probe's
// three answers; the hold's ready and release markers, its refusal of a held name, and a probe while it
// holds; and the probe through the executable's command line. Every file stays in the test's home.
#include "diag/ZuInstallMutexTest.h"

#include "platform/CNamedMutex.h"
#include "platform/CSpawn.h"
#include "platform/ZuPaths.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

using namespace zu::diag;

namespace {

// Calls the self test, probe and hold functions directly and checks their return codes, their
// marker and result files, and whether the mutex name is still taken afterwards. CNamedMutex
// objects in the test play the other owner, which works because a second object in the same
// process is refused like a stranger. The probe answers 0 for held, 2 for free and 3 for failed;
// the hold returns 0 after a release, 4 when it cannot take the name and 5 when it cannot write
// its marker. This helper reads ZUFINDER_HOME at each call, so its result follows a change of the
// variable.
std::string Folder()
{
    return zu::WithSlash(std::getenv("ZUFINDER_HOME"));
}

// getline drops the line ends, and a final newline adds no empty last entry, so the size is the
// number of lines written.
std::vector<std::string> Lines(const std::string& sText)
{
    std::vector<std::string> arr;
    std::istringstream in(sText);
    for (std::string s; std::getline(in, s);) {
        arr.push_back(s);
    }
    return arr;
}

// Waits at most nMaxMs for sPath to exist.
bool WaitForFile(const std::string& sPath, int nMaxMs = 10000)
{
    // A steady clock keeps the limit right if the system time is changed. The file is looked for
    // before the deadline is checked, so it is tried at least once even with a limit of 0.
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMaxMs);
    while (!std::filesystem::exists(sPath)) {
        if (std::chrono::steady_clock::now() > tEnd) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(InstallMutexModes, SelfTestPassesAllElevenChecksAndLetsGo)
{
    const std::string sName = InstallMutexSelfTestName();
    EXPECT_EQ(sName, "ZuFinderW11InstallMutex_" + std::to_string(::getpid()));
    ASSERT_EQ(RunInstallMutexSelfTest(Folder(), sName), 0);

    const std::vector<std::string> arr = Lines(zu::test::ReadFile(Folder() + kInstallMutexResultsFile));
    // One start line, eleven checks and one summary line.
    ASSERT_EQ(arr.size(), 13u);
    EXPECT_EQ(arr.front(), "native-test-start");
    const char* pszChecks[] = {"first CreateMutex owns the named mutex",
                               "first create stores the owned handle",
                               "same-handle re-entry reports owned without a second create",
                               "re-entry does not replace the owned handle",
                               "a second HANDLE in this process is treated as another owner",
                               "other-owner path does not store the extra CreateMutex handle",
                               "can read process handle count before cleanup loop",
                               "ERROR_ALREADY_EXISTS path closed the extra handle",
                               "can read process handle count after cleanup loop",
                               "repeated ERROR_ALREADY_EXISTS does not leak CreateMutex handles",
                               "owner mutex remains visible after other-owner cleanup"};
    // The + 1 steps over the start line; the checks must come in exactly this order.
    for (std::size_t i = 0; i < std::size(pszChecks); ++i) {
        EXPECT_EQ(arr[i + 1], std::string("PASS: ") + pszChecks[i]);
    }
    EXPECT_EQ(arr.back(), "Zu-Finder W1.1 install-mutex native: 11 passed, 0 failed");
    EXPECT_FALSE(CNamedMutex::Exists(sName)); // the owner let go
}

TEST(InstallMutexModes, SelfTestFailsOnANameHeldElsewhereOrWithoutItsFile)
{
    CNamedMutex other("held-by-another");
    ASSERT_TRUE(other.TryLock());
    EXPECT_EQ(RunInstallMutexSelfTest(Folder(), "held-by-another"), 1);
    const std::string sText = zu::test::ReadFile(Folder() + kInstallMutexResultsFile);
    EXPECT_NE(sText.find("FAIL: first CreateMutex owns the named mutex\n"), std::string::npos) << sText;
    // This check passes even in a failing run, since the name is indeed still held, by the test's
    // own object.
    EXPECT_NE(sText.find("PASS: owner mutex remains visible after other-owner cleanup\n"), std::string::npos);
    EXPECT_EQ(sText.find(" 11 passed"), std::string::npos);
    EXPECT_TRUE(other.IsHeld()); // the test took nothing from the other holder

    EXPECT_EQ(RunInstallMutexSelfTest(Folder() + "no-such-folder/", "any"), 1);
    EXPECT_EQ(RunInstallMutexSelfTest("", "any"), 1);
}

TEST(InstallMutexModes, ProbeTellsHeldFreeAndFailed)
{
    EXPECT_EQ(RunInstallMutexProbe("probe-free"), 2);
    EXPECT_FALSE(CNamedMutex::Exists("probe-free")); // nothing left held

    CNamedMutex holder("probe-held");
    ASSERT_TRUE(holder.TryLock());
    EXPECT_EQ(RunInstallMutexProbe("probe-held"), 0);
    EXPECT_TRUE(holder.IsHeld());

    // A run-time folder below a plain file: no lock file can be made, so neither mode can create it.
    ASSERT_TRUE(zu::test::WriteFile(Folder() + "plain-file", ""));
    // The argument is built from the old home before the variable changes. From here on Folder()
    // lies below the plain file too, so calls that need the real home must come earlier.
    setenv("ZUFINDER_HOME", (Folder() + "plain-file/home").c_str(), 1); // TempHome restores it
    EXPECT_EQ(RunInstallMutexProbe("probe-any"), 3);
    EXPECT_EQ(RunInstallMutexHold("probe-any", Folder(), {0, 1}), 4);
}

TEST(InstallMutexModes, HoldWritesItsMarkerAndEndsAtOnceOnAnEarlierRelease)
{
    // The release file is there before the hold starts, so the hold must look for it before its
    // first pause. One pause of 60000 ms would break the 30 second limit below.
    ASSERT_TRUE(zu::test::WriteFile(Folder() + kInstallMutexHoldReleaseFile, "go"));
    const auto tStart = std::chrono::steady_clock::now();
    EXPECT_EQ(RunInstallMutexHold("hold-released", Folder(), {60000, 50}), 0); // a pause would take a minute
    EXPECT_LT(std::chrono::steady_clock::now() - tStart, std::chrono::seconds(30));
    EXPECT_EQ(zu::test::ReadFile(Folder() + kInstallMutexHoldReadyFile), "holding\n");
    EXPECT_FALSE(CNamedMutex::Exists("hold-released"));

    // Without a folder it lets go again and says so.
    EXPECT_EQ(RunInstallMutexHold("hold-no-folder", "", {0, 1}), 5);
    EXPECT_FALSE(CNamedMutex::Exists("hold-no-folder"));
}

TEST(InstallMutexModes, HoldRefusesAHeldNameWithoutItsMarker)
{
    CNamedMutex holder("hold-taken");
    ASSERT_TRUE(holder.TryLock());
    EXPECT_EQ(RunInstallMutexHold("hold-taken", Folder(), {0, 1}), 4);
    EXPECT_FALSE(std::filesystem::exists(Folder() + kInstallMutexHoldReadyFile));
}

TEST(InstallMutexModes, ProbeWhileAHoldHoldsUntilItsRelease)
{
    // launch::async makes the hold start on its own thread at once; a deferred call would not run
    // before get(), and its marker would not appear. If an assertion ends the test early, the
    // future's destructor still waits for the hold to finish.
    auto hold = std::async(std::launch::async, [] {
        return RunInstallMutexHold("hold-probed", Folder(), {5, 100000});
    });
    ASSERT_TRUE(WaitForFile(Folder() + kInstallMutexHoldReadyFile));
    // The marker is written once the name is taken, so the probe cannot come too early. The
    // release file must follow the probe, or the hold could let go first.
    EXPECT_EQ(RunInstallMutexProbe("hold-probed"), 0);
    ASSERT_TRUE(zu::test::WriteFile(Folder() + kInstallMutexHoldReleaseFile, ""));
    ASSERT_EQ(hold.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(hold.get(), 0);
    EXPECT_EQ(RunInstallMutexProbe("hold-probed"), 2);
}

TEST(InstallMutexModes, TheExecutableRunsTheProbeAsItsWholeCommandLine)
{
    const auto fnProbe = [](const std::string& sArg) {
        CSpawn child;
        child.SetOutput(Folder() + "probe-output.txt");
        if (!child.Start({sArg}, ZU_FINDER_EXE)) {
            // ADD_FAILURE is used because the ASSERT macros return nothing and so do not fit a
            // lambda that returns an int. The -1 matches none of the probe's answers.
            ADD_FAILURE() << child.Error();
            return -1;
        }
        int nExit = -1;
        if (!child.Wait(60000, &nExit)) {
            child.Kill();
            child.Wait(5000);
            ADD_FAILURE() << "the probe did not end";
        }
        return nExit;
    };
    const int nFree = fnProbe("/W11InstallMutexProbe:exe-probe");
    // Exit code 3 is also the probe's own answer for a failure, so the test is skipped only if the
    // output says that the mode is not available.
    if (nFree == 3 && zu::test::ReadFile(Folder() + "probe-output.txt").find("not available") != std::string::npos) {
        GTEST_SKIP() << "this build's executable has no install-mutex modes";
    }
    EXPECT_EQ(nFree, 2);
    CNamedMutex holder("exe-probe");
    ASSERT_TRUE(holder.TryLock());
    EXPECT_EQ(fnProbe("/w11installmutexprobe:exe-probe"), 0); // the switch ignores case
}

} // namespace

// Starting programs and finding processes: arguments arrive exactly, exit codes and time-outs, failures,
// and the other instances of an executable through /proc.
#include "platform/CSpawn.h"

#include "PlatformChild.h"
#include "platform/ZuPaths.h"
#include "platform/ZuProcess.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <unistd.h>

using zu::test::CChildren;
using zu::test::HomeFile;

namespace {

bool HasPid(const std::vector<zu::ProcessInfo>& arr, pid_t nPid)
{
    return std::any_of(arr.begin(), arr.end(), [&](const zu::ProcessInfo& p) { return p.nPid == nPid; });
}

} // namespace

TEST(CSpawn, ArgumentsArriveExactly)
{
    // Spaces, quotes, backslashes, shell characters and an empty string in the middle: a shell or
    // a joined command line on the way would split, expand or drop some of them.
    const std::vector<std::string> arrArgs = {
        "/home/ann/My Docs",     "say \"hi\"",        "it's",     "",        "  two  blanks ", "tab\there",
        "$HOME `id` *; | & > x", "\\\"back\\slash\\", "/Reindex", "Ünïcödé",
    };
    // The child looks for this marker in its own /proc command line and writes out what follows,
    // so neither the gtest flags nor the marker itself come back.
    std::vector<std::string> arrSent = {"--zu-args"};
    arrSent.insert(arrSent.end(), arrArgs.begin(), arrArgs.end());
    const std::string sOut = HomeFile("args.bin");
    CChildren children;
    CSpawn& child = children.Start("EchoArgs", {{"ZU_CHILD_OUT", sOut}}, arrSent);
    int nExit = -1;
    ASSERT_TRUE(child.Wait(20000, &nExit));
    EXPECT_EQ(nExit, 0);
    std::string sGot = zu::test::ReadFile(sOut);
    std::vector<std::string> arrGot;
    size_t nStart = 0;
    // Each argument ends with a NUL, so two in a row give an empty argument: "a\0\0b\0" becomes
    // "a", "" and "b". Text after the last NUL would not be collected.
    for (size_t n = sGot.find('\0'); n != std::string::npos; n = sGot.find('\0', nStart)) {
        arrGot.push_back(sGot.substr(nStart, n - nStart));
        nStart = n + 1;
    }
    EXPECT_EQ(arrGot, arrArgs);
}

TEST(CSpawn, ExitCodesTimeoutsAndKilling)
{
    CChildren children;
    CSpawn& quick = children.Start("Exit", {{"ZU_CHILD_CODE", "7"}});
    int nExit = -1;
    ASSERT_TRUE(quick.Wait(20000, &nExit));
    EXPECT_EQ(nExit, 7);
    EXPECT_EQ(quick.ExitCode(), 7);
    EXPECT_FALSE(quick.IsRunning());

    CSpawn& idle = children.Start("Idle");
    EXPECT_TRUE(idle.IsRunning());
    // The idle child runs for up to a minute, so 10 ms must time out. A timed-out Wait leaves the
    // child running and can be repeated.
    EXPECT_FALSE(idle.Wait(10, &nExit));
    EXPECT_FALSE(idle.Start({})); // one child at a time per object
    ASSERT_TRUE(idle.Kill(SIGTERM));
    ASSERT_TRUE(idle.Wait(20000, &nExit));
    // Death by a signal is reported as a shell does it, as 128 plus the signal number: 143 for
    // SIGTERM.
    EXPECT_EQ(nExit, 128 + SIGTERM);
    EXPECT_FALSE(idle.Kill());
}

TEST(CSpawn, FailuresAndThePathSearch)
{
    CSpawn spawn;
    // A program that cannot be run makes Start itself fail with the errno; it does not show up
    // later as a child's exit code.
    EXPECT_FALSE(spawn.Start({"x"}, "/nonexistent/zu-program"));
    EXPECT_EQ(spawn.LastErrno(), ENOENT);
    EXPECT_NE(spawn.Error().find("/nonexistent/zu-program"), std::string::npos) << spawn.Error();
    EXPECT_FALSE(spawn.Wait(0));

    // The file exists but lacks execute permission, which gives EACCES where a missing file gives
    // ENOENT.
    std::string sNoExec = HomeFile("not-executable");
    ASSERT_TRUE(zu::test::WriteFile(sNoExec, "#!/bin/sh\n"));
    EXPECT_FALSE(spawn.Start({}, sNoExec));
    EXPECT_EQ(spawn.LastErrno(), EACCES);

    // The same object can be used again after failed starts. A name without a slash is searched
    // for.
    ASSERT_TRUE(spawn.Start({}, "true")) << spawn.Error(); // found in PATH
    int nExit = -1;
    ASSERT_TRUE(spawn.Wait(20000, &nExit));
    EXPECT_EQ(nExit, 0);
}

TEST(ZuProcess, FindsAChildOfThisExecutableThroughProc)
{
    CChildren children;
    CSpawn& child = children.Start("Idle", {}, {"--zu-args", "a b"});
    ASSERT_TRUE(child.IsRunning());
    EXPECT_TRUE(zu::IsPidAlive(child.Pid()));

    // Between the spawn and the exec, /proc shows the parent's image (the same binary) and its command line
    // may read empty: the child counts as found once its own arguments show.
    std::vector<zu::ProcessInfo> arr;
    // Searches whatever arr holds at the time of the call. The use after the wait is valid only
    // because the wait ended with the child in the list.
    auto fnChild = [&] {
        return std::find_if(arr.begin(), arr.end(), [&](const zu::ProcessInfo& p) { return p.nPid == child.Pid(); });
    };
    ASSERT_TRUE(zu::test::WaitUntil([&] {
        arr = zu::FindOtherInstances();
        auto it = fnChild();
        return it != arr.end() && !it->arrArgs.empty() && it->arrArgs.back() == "a b";
    }));
    // The caller is left out of its own other instances, but ListUserProcesses includes it.
    EXPECT_FALSE(HasPid(arr, getpid()));
    EXPECT_EQ(fnChild()->sExe, zu::ExecutablePath());
    EXPECT_TRUE(HasPid(zu::ListUserProcesses(), getpid()));

    ASSERT_TRUE(child.Kill(SIGKILL));
    ASSERT_TRUE(zu::test::WaitUntil([&] { return !zu::IsPidAlive(child.Pid()); })); // a zombie counts as gone
    EXPECT_FALSE(HasPid(zu::FindOtherInstances(), child.Pid()));
}

TEST(ZuProcess, WaitsUntilNoOtherInstanceRuns)
{
    // A private copy of a small program, so that nothing else on the machine runs the same executable.
    std::string sExe = HomeFile("zu-sleep");
    std::error_code ec;
    std::filesystem::copy_file("/bin/sleep", sExe, ec);
    ASSERT_FALSE(ec) << ec.message();
    // The owner needs execute permission on the copy for Start to work.
    std::filesystem::permissions(sExe, std::filesystem::perms::owner_all, ec);

    CSpawn a, b;
    ASSERT_TRUE(a.Start({"60"}, sExe)) << a.Error();
    ASSERT_TRUE(b.Start({"60"}, sExe)) << b.Error();
    std::vector<zu::ProcessInfo> arr;
    // Each child counts only once /proc shows the copy as its image, which is after its exec, so
    // both may take a moment to appear.
    ASSERT_TRUE(zu::test::WaitUntil([&] {
        arr = zu::FindOtherInstances(sExe);
        return arr.size() == 2;
    }));
    // Both copies sleep for 60 seconds, so 30 ms must run out.
    EXPECT_FALSE(zu::WaitForNoOtherInstance(sExe, 30));

    // Works by process id, without the CSpawn objects; their own Wait calls must still succeed
    // afterwards.
    EXPECT_TRUE(zu::TerminateProcess(a.Pid(), 5000));
    EXPECT_TRUE(zu::TerminateProcess(b.Pid(), 5000));
    EXPECT_TRUE(zu::WaitForNoOtherInstance(sExe, 10000));
    EXPECT_TRUE(a.Wait(5000));
    EXPECT_TRUE(b.Wait(5000));
    EXPECT_TRUE(zu::TerminateProcess(a.Pid(), 0)); // already gone
}

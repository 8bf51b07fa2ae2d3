// Start-up across two processes: DefaultOneInstance while another instance holds the single-instance
// mutex only brings that instance forward, and a gated start while the install mutex is held shows the
// "is currently building" box with its run mode, while an ungated one goes on. The second process is
// this test binary running the application object (see StartupChild.h); every wait is bounded.
#include "StartupChild.h"

#include "app/CAppRoles.h"
#include "platform/CBroadcastBus.h"
#include "platform/CNamedMutex.h"
#include "platform/CSpawn.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <string>
#include <vector>

namespace {

using zu::test::HomeFile;

constexpr int kChildTimeoutMs = 30000;

// Runs the application object in a second process; its exit code, and its output in *psOutput.
int RunInChild(const std::vector<std::string>& arrArgs, std::string* psOutput)
{
    static int s_nRun = 0;
    std::string sOutput = HomeFile("child-" + std::to_string(++s_nRun) + ".txt");
    CSpawn child;
    if (!zu::test::StartAppChild(child, arrArgs, true, sOutput)) {
        ADD_FAILURE() << "cannot start the second process: " << child.Error();
        return -1;
    }
    int nExit = -1;
    if (!child.Wait(kChildTimeoutMs, &nExit)) {
        child.Kill();
        child.Wait(5000);
        ADD_FAILURE() << "the second process did not end";
    }
    *psOutput = zu::test::ReadFile(sOutput);
    return nExit;
}

// Waits (bounded) for a message named sName on the bus.
bool WaitForMessage(CBroadcastBus& bus, const std::string& sName, int nTimeoutMs, CBroadcastBus::Message* pOut)
{
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    for (;;) {
        for (const CBroadcastBus::Message& msg : bus.Receive()) {
            if (msg.sName == sName) {
                if (pOut) {
                    *pOut = msg;
                }
                return true;
            }
        }
        auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now());
        if (nLeft.count() <= 0) {
            return false;
        }
        pollfd pfd{bus.Fd(), POLLIN, 0};
        poll(&pfd, 1, static_cast<int>(nLeft.count()));
    }
}

TEST(StartupProcessTest, DefaultOneInstanceBringsTheRunningInstanceForward)
{
    // This process stands for a running main window: it holds the single-instance mutex and listens.
    CNamedMutex appMutex("AppExe__Zu-Finder 26.0");
    ASSERT_TRUE(appMutex.TryLock());
    CBroadcastBus bus;
    ASSERT_TRUE(bus.Open());

    zu::test::ClearRoleLog();
    std::string sOutput;
    EXPECT_EQ(RunInChild({"/DefaultOneInstance"}, &sOutput), 0) << sOutput;
    CBroadcastBus::Message msg;
    ASSERT_TRUE(WaitForMessage(bus, "26.0ZUFINDER-SHOW-SEARCHDLG", 10000, &msg));
    EXPECT_EQ(msg.wParam, 0);
    EXPECT_EQ(msg.lParam, 0);
    EXPECT_NE(msg.nFromPid, getpid());
    EXPECT_EQ(zu::test::RoleLog(), ""); // no window of its own

    // Without a running instance it starts as the plain main window.
    appMutex.Release();
    ASSERT_TRUE(zu::test::MakeInstalledIndex());
    EXPECT_EQ(RunInChild({"/DefaultOneInstance"}, &sOutput), 0) << sOutput;
    EXPECT_NE(zu::test::RoleLog().find("role 14 mode=14"), std::string::npos) << zu::test::RoleLog();
    EXPECT_FALSE(WaitForMessage(bus, "26.0ZUFINDER-SHOW-SEARCHDLG", 0, nullptr));
}

TEST(StartupProcessTest, InstallMutexGatesTheIndexUsers)
{
    CNamedMutex installMutex("AppExe__Zu-Finder 26.0__Install");
    ASSERT_TRUE(installMutex.TryLock());
    const std::string sBox = "Zu-Finder 26.0 is currently building your Search index.  Please wait until initial "
                             "indexing completes before running Zu-Finder.  (StartupArg=%d)";
    struct Case
    {
        std::vector<std::string> arrArgs;
        int nStartupArg;
    };
    const Case arrGated[] = {{{}, 14}, {{"/Search", "/home"}, 13}, {{"/DefaultOneInstance"}, 14}, {{"/Reindex"}, 12}};
    for (const Case& c : arrGated) {
        SCOPED_TRACE(c.nStartupArg);
        zu::test::ClearRoleLog();
        std::string sOutput;
        EXPECT_NE(RunInChild(c.arrArgs, &sOutput), 0);
        std::string sExpected = sBox;
        sExpected.replace(sExpected.find("%d"), 2, std::to_string(c.nStartupArg));
        EXPECT_NE(sOutput.find(sExpected), std::string::npos) << sOutput;
        EXPECT_EQ(zu::test::RoleLog(), "");
    }
    // A tool is not gated.
    zu::test::ClearRoleLog();
    std::string sOutput;
    EXPECT_EQ(RunInChild({"/FindDups", "/home/ann/My Docs"}, &sOutput), 0) << sOutput;
    EXPECT_EQ(sOutput.find("is currently building"), std::string::npos);
    EXPECT_EQ(zu::test::RoleLog(), "role 7 mode=7 folder=[/home/ann/My Docs] file=[] firsttick=0 settings=1\n");
}

} // namespace

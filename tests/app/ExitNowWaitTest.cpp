// "/ExitNow" waits for the processes that heard it, each as soon as it has ended, and not for every other
// copy of the program that runs (of another data folder, or one with no windows to hear it): once it always
// waited out its 12 s whenever such a copy ran.
#include "StartupChild.h"

#include "app/CAppRoles.h"
#include "app/CZubrick2App.h"
#include "app/ZuMessages.h"
#include "platform/CBroadcastBus.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

bool IsChild(const char* pszTest)
{
    const char* pszKind = std::getenv("ZU_CHILD_KIND");
    return pszKind != nullptr && std::string(pszKind) == pszTest;
}

// A copy on the bus: it ends as soon as it hears EXIT-NOW (and after 60 s at the latest).
TEST(ExitNowWaitChild, Listener)
{
    if (!IsChild("ExitNowWaitChild.Listener")) {
        GTEST_SKIP() << "runs only as a child of ExitNowWaitTest";
    }
    CBroadcastBus bus;
    if (!bus.Open()) {
        _exit(3);
    }
    for (int i = 0; i < 3000; ++i) {
        for (const auto& msg : bus.Receive()) {
            if (msg.nMsg == wm_ExitNow) {
                _exit(0);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    _exit(1);
}

// A copy that hears nothing and goes on (30 s).
TEST(ExitNowWaitChild, Bystander)
{
    if (!IsChild("ExitNowWaitChild.Bystander")) {
        GTEST_SKIP() << "runs only as a child of ExitNowWaitTest";
    }
    std::this_thread::sleep_for(std::chrono::seconds(30));
    _exit(0);
}

TEST(ExitNowWaitTest, ExitNowWaitsOnlyForTheProcessesThatHeardIt)
{
    CAppRoles::Clear();
    CSpawn listener;
    CSpawn bystander;
    ASSERT_TRUE(zu::test::StartTestChild(listener, "ExitNowWaitChild.Listener", zu::test::HomeFile("listener.txt")));
    ASSERT_TRUE(zu::test::StartTestChild(bystander, "ExitNowWaitChild.Bystander", zu::test::HomeFile("bystander.txt")));
    // The listener is on the bus once its socket is there.
    const auto tStart = std::chrono::steady_clock::now();
    while (!std::filesystem::exists(CBroadcastBus::Folder() + std::to_string(listener.Pid()) + ".sock") &&
           std::chrono::steady_clock::now() - tStart < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto t0 = std::chrono::steady_clock::now();
    int nExit = -1;
    {
        CZubrick2App app;
        app.m_nExitNowWaitMs = 12012;
        nExit = app.Run({"/ExitNow"});
    }
    const auto nMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(nExit, kExitOk);
    EXPECT_LT(nMs, 6000) << "waited for a copy that never heard it";
    int nListenerExit = -1;
    EXPECT_TRUE(listener.Wait(1000, &nListenerExit));
    EXPECT_EQ(nListenerExit, 0);
    EXPECT_TRUE(bystander.IsRunning());
    bystander.Kill();
    bystander.Wait(5000);
}

} // namespace

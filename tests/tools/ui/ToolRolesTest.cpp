// The tools' run modes through the executable: each opens its window (offscreen), listens on the bus and
// ends with code 0 when EXIT-NOW is broadcast.
#include "app/ZuMessages.h"
#include "platform/CSpawn.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

TEST(ToolRolesTest, EachToolRunsItsWindowUntilExitNow)
{
    const std::string sHome = std::getenv("ZUFINDER_HOME");
    ASSERT_TRUE(zu::test::WriteFile(sHome + "/logs/app.log", "started\n"));
    const std::string arrArgs[] = {"/FileTail:" + sHome + "/logs/app.log",
                                   "/FolderSize:" + sHome + "/logs",
                                   "/FindTypes:" + sHome + "/logs",
                                   "/FindDups:" + sHome + "/logs",
                                   "/TextTool",
                                   "/FileAnalyzer:" + sHome + "/logs"};
    for (const std::string& sArg : arrArgs) {
        CSpawn child;
        child.SetEnv("QT_QPA_PLATFORM", "offscreen");
        ASSERT_TRUE(child.Start({sArg}, ZU_FINDER_EXE)) << child.Error();
        // The window may not be up at the first broadcast: repeat until the tool ends (bounded).
        int nExit = -1;
        bool bEnded = false;
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!bEnded && std::chrono::steady_clock::now() < tEnd) {
            zu::PostBroadcast(wm_ExitNow, 0, 0);
            bEnded = child.Wait(200, &nExit);
        }
        if (!bEnded) {
            child.Kill();
            child.Wait(5000);
        }
        EXPECT_TRUE(bEnded) << sArg;
        EXPECT_EQ(nExit, 0) << sArg;
    }
}

} // namespace

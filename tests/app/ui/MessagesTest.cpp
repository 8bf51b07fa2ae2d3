// The registered messages: their names and ids, posting to every process of the program (the sender's
// own included), and a message posted by one process reaching a window of another.
#include "StartupChild.h"

#include "app/ZuMessages.h"
#include "kit/CBusPump.h"
#include "kit/MDialog.h"
#include "platform/CBroadcastBus.h"
#include "platform/CSpawn.h"
#include "support/TempHome.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kReady = "ZuTest-RECEIVER-READY";

TEST(MessagesTest, NamesAndIdsAreFixedAtLoad)
{
    struct Case
    {
        unsigned nMsg;
        const char* pszName;
    };
    const Case arrCases[] = {
        {wm_ExitNow, "26.0ZUFINDER-EXIT-NOW"},
        {wm_Reindex, "26.0ZUFINDER-REINDEX"},
        {wm_ShowSearchDlg, "26.0ZUFINDER-SHOW-SEARCHDLG"},
        {wm_PathsChange, "26.0ZUFINDER-PATHS-CHANGE"},
        {wm_PathsClearCache, "26.0ZUFINDER-PATHS-CLEARCACHE"},
        {wm_ThemeChange, "26.0ZUFINDER-THEME-CHANGE"},
        {wm_ShowAutoIndexer, "26.0ZUFINDER-SHOW-AUTOINDEXER"},
    };
    unsigned nPrev = 0;
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_GE(c.nMsg, 0xC000u);
        EXPECT_GT(c.nMsg, nPrev); // registered in this order
        nPrev = c.nMsg;
        EXPECT_EQ(CBroadcastBus::MessageName(c.nMsg), c.pszName);
        EXPECT_EQ(CBroadcastBus::RegisterMessage(c.pszName), c.nMsg); // registering again: the same id
    }
    // Another version's names are other messages.
    EXPECT_NE(CBroadcastBus::RegisterMessage("25.0ZUFINDER-EXIT-NOW"), wm_ExitNow);
}

TEST(MessagesTest, PostReachesTheSendersOwnProcess)
{
    CBroadcastBus bus;
    ASSERT_TRUE(bus.Open());
    EXPECT_EQ(zu::PostBroadcast(wm_PathsChange, 2, -5), 1);
    std::vector<CBroadcastBus::Message> arrMsgs = bus.Receive();
    ASSERT_EQ(arrMsgs.size(), 1u);
    EXPECT_EQ(arrMsgs[0].nMsg, wm_PathsChange);
    EXPECT_EQ(arrMsgs[0].wParam, 2);
    EXPECT_EQ(arrMsgs[0].lParam, -5);
    bus.Close();
    // Nobody listens: the post is lost without notice.
    EXPECT_EQ(zu::PostBroadcast(wm_PathsChange, 0, 0), 0);
}

// The receiving window of the second process: it knows THEME-CHANGE, writes the parameters it got and
// ends its modal loop.
class CReceiverDlg : public MDialog
{
protected:
    void BuildMessageMap(MMessageMap& map) override
    {
        MDialog::BuildMessageMap(map);
        map.Message(wm_ThemeChange, &CReceiverDlg::OnThemeChange);
    }
    void OnTimer(int) override { EndDialog(2); } // the parent never posted: give up

private:
    LRESULT OnThemeChange(WPARAM wParam, LPARAM lParam)
    {
        std::ofstream out(zu::test::HomeFile("received.txt"));
        out << wParam << "," << lParam;
        EndDialog(1);
        return 0;
    }
};

// The second process of the cross-process test.
TEST(MessagesChild, ReceiveInAWindow)
{
    const char* pszKind = std::getenv("ZU_CHILD_KIND");
    if (!pszKind || std::string(pszKind) != "MessagesChild.ReceiveInAWindow") {
        GTEST_SKIP() << "runs only as the second process of a messages test";
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char szName[] = "app_tests";
    char* argv[] = {szName, nullptr};
    int nExit = 1;
    {
        QApplication qtApp(argc, argv);
        CBusPump pump;
        if (pump.Open()) {
            CReceiverDlg dlg;
            dlg.SetTimer(1, 20000);
            CBroadcastBus::Broadcast(kReady, getpid(), 0);
            nExit = dlg.RunModalLoop() == 1 ? 0 : 3;
        }
    }
    std::fflush(nullptr);
    _exit(nExit);
}

TEST(MessagesTest, PostedByOneProcessReachesAWindowOfAnother)
{
    CBroadcastBus bus;
    ASSERT_TRUE(bus.Open());
    CSpawn child;
    std::string sOutput = zu::test::HomeFile("receiver.txt");
    ASSERT_TRUE(zu::test::StartTestChild(child, "MessagesChild.ReceiveInAWindow", sOutput)) << child.Error();

    // The child says when its window listens.
    bool bReady = false;
    for (auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20); !bReady;) {
        for (const CBroadcastBus::Message& msg : bus.Receive()) {
            bReady = bReady || (msg.sName == kReady && msg.wParam == child.Pid());
        }
        auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now());
        if (bReady || nLeft.count() <= 0) {
            break;
        }
        pollfd pfd{bus.Fd(), POLLIN, 0};
        poll(&pfd, 1, static_cast<int>(nLeft.count()));
    }
    ASSERT_TRUE(bReady) << zu::test::ReadFile(sOutput);

    EXPECT_GE(zu::PostBroadcast(wm_ThemeChange, 7, -3), 2); // the child and this process
    int nExit = -1;
    ASSERT_TRUE(child.Wait(20000, &nExit));
    EXPECT_EQ(nExit, 0) << zu::test::ReadFile(sOutput);
    EXPECT_EQ(zu::test::ReadFile(zu::test::HomeFile("received.txt")), "7,-3");
}

} // namespace

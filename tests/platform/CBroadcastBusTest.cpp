// The message bus: message ids, delivery to this process and to another one with both parameters and the
// sender's pid, roles that are listening only while their process lives, and removal of dead sockets.
#include "platform/CBroadcastBus.h"

#include "PlatformChild.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <unistd.h>

using zu::test::CChildren;
using zu::test::HomeFile;

namespace {

bool FileExists(const std::string& sPath)
{
    return access(sPath.c_str(), F_OK) == 0;
}

} // namespace

TEST(CBroadcastBus, RegisteredIdsAreStablePerName)
{
    unsigned nExit = CBroadcastBus::RegisterMessage("26.0ZUFINDER-EXIT-NOW");
    unsigned nReindex = CBroadcastBus::RegisterMessage("26.0ZUFINDER-REINDEX");
    EXPECT_GE(nExit, 0xC000u);
    EXPECT_LE(nExit, 0xFFFFu);
    EXPECT_NE(nExit, nReindex);
    EXPECT_EQ(CBroadcastBus::RegisterMessage("26.0ZUFINDER-EXIT-NOW"), nExit);
    EXPECT_EQ(CBroadcastBus::RegisterMessage("26.0zufinder-exit-now"), nExit); // case does not matter
    EXPECT_EQ(CBroadcastBus::MessageName(nReindex), "26.0ZUFINDER-REINDEX");
    EXPECT_EQ(CBroadcastBus::RegisterMessage(""), 0u);
    EXPECT_EQ(CBroadcastBus::MessageName(0), "");
    EXPECT_EQ(CBroadcastBus::MessageName(0xFFFF), "");
}

TEST(CBroadcastBus, ABroadcastReachesThisProcessWithItsParameters)
{
    unsigned nMsg = CBroadcastBus::RegisterMessage("26.0ZUFINDER-PATHS-CHANGE");
    CBroadcastBus bus;
    ASSERT_TRUE(bus.Open("Main"));
    EXPECT_TRUE(CBroadcastBus::IsListening("Main"));
    EXPECT_FALSE(CBroadcastBus::IsListening("AutoIndexer"));

    EXPECT_EQ(CBroadcastBus::Broadcast(nMsg, 2, -5000000000LL), 1);
    EXPECT_EQ(CBroadcastBus::Broadcast("not registered here", INT64_MAX, INT64_MIN), 1);
    EXPECT_EQ(CBroadcastBus::Broadcast(0xFFFEu, 0, 0), 0); // an id that names nothing reaches no one

    std::vector<CBroadcastBus::Message> arr = bus.Receive();
    ASSERT_EQ(arr.size(), 2u);
    EXPECT_EQ(arr[0].nMsg, nMsg);
    EXPECT_EQ(arr[0].sName, "26.0ZUFINDER-PATHS-CHANGE");
    EXPECT_EQ(arr[0].wParam, 2);
    EXPECT_EQ(arr[0].lParam, -5000000000LL);
    EXPECT_EQ(arr[0].nFromPid, getpid());
    EXPECT_EQ(arr[1].nMsg, 0u);
    EXPECT_EQ(arr[1].sName, "not registered here");
    EXPECT_EQ(arr[1].wParam, INT64_MAX);
    EXPECT_EQ(arr[1].lParam, INT64_MIN);
    EXPECT_TRUE(bus.Receive().empty()); // nothing more, and no waiting

    std::string sSock = CBroadcastBus::Folder() + std::to_string(getpid()) + ".sock";
    EXPECT_TRUE(FileExists(sSock));
    bus.Close();
    EXPECT_FALSE(FileExists(sSock));
    EXPECT_FALSE(CBroadcastBus::IsListening("Main"));
    EXPECT_EQ(CBroadcastBus::Broadcast(nMsg, 0, 0), 0);
}

TEST(CBroadcastBus, WorksBelowAFolderPathTooLongForASocketAddress)
{
    std::string sHome = zu::test::HomeFile(std::string(120, 'd'));
    setenv("ZUFINDER_HOME", sHome.c_str(), 1); // TempHome restores it after the test
    CBroadcastBus bus;
    ASSERT_TRUE(bus.Open("AutoIndexer"));
    EXPECT_GT(CBroadcastBus::Folder().size(), 108u);
    EXPECT_TRUE(CBroadcastBus::IsListening("AutoIndexer"));
    EXPECT_EQ(CBroadcastBus::Broadcast("26.0ZUFINDER-THEME-CHANGE", 0, 7), 1);
    std::vector<CBroadcastBus::Message> arr = bus.Receive();
    ASSERT_EQ(arr.size(), 1u);
    EXPECT_EQ(arr[0].lParam, 7);
}

TEST(CBroadcastBus, ReachesAnotherProcessAndForgetsItWhenItDies)
{
    const std::string sName = "26.0ZUFINDER-REINDEX";
    const std::string sOut = HomeFile("listen.txt");
    CChildren children;
    CSpawn& child =
        children.Start("Listen", {{"ZU_CHILD_ROLE", "AutoIndexer"}, {"ZU_CHILD_MSG", sName}, {"ZU_CHILD_OUT", sOut}});
    ASSERT_TRUE(zu::test::WaitForFile(sOut + ".ready", child));
    EXPECT_TRUE(CBroadcastBus::IsListening("AutoIndexer"));

    EXPECT_EQ(CBroadcastBus::Broadcast(sName, 1, 4242), 1); // this process has no bus open
    ASSERT_TRUE(zu::test::WaitForFile(sOut, child));
    std::istringstream in(zu::test::ReadFile(sOut));
    std::string sGotName;
    int64_t wParam = 0, lParam = 0;
    pid_t nFrom = 0;
    in >> sGotName >> wParam >> lParam >> nFrom;
    EXPECT_EQ(sGotName, sName);
    EXPECT_EQ(wParam, 1);
    EXPECT_EQ(lParam, 4242);
    EXPECT_EQ(nFrom, getpid());

    // Killed, the child leaves its socket files behind; they must stop counting and be cleaned away.
    std::string sSock = CBroadcastBus::Folder() + std::to_string(child.Pid()) + ".sock";
    std::string sRole = CBroadcastBus::Folder() + "AutoIndexer.role";
    ASSERT_TRUE(child.Kill(SIGKILL));
    ASSERT_TRUE(child.Wait(10000));
    EXPECT_TRUE(FileExists(sSock));
    EXPECT_FALSE(CBroadcastBus::IsListening("AutoIndexer"));
    EXPECT_FALSE(FileExists(sRole));
    EXPECT_EQ(CBroadcastBus::Broadcast(sName, 1, 0), 0);
    EXPECT_FALSE(FileExists(sSock));
}

TEST(CBroadcastBus, TheNewestHolderOfARoleKeepsIt)
{
    CBroadcastBus older;
    ASSERT_TRUE(older.Open("AutoIndexer"));
    {
        CBroadcastBus newer; // a second bus in one process stands in for a restarted AutoIndexer
        ASSERT_TRUE(newer.Open("AutoIndexer"));
        older.Close(); // the old one ends after the new one took the role; the role must survive
        EXPECT_TRUE(CBroadcastBus::IsListening("AutoIndexer"));
    }
    EXPECT_FALSE(CBroadcastBus::IsListening("AutoIndexer"));
}

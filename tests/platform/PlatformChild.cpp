// The child side of the multi-process tests: PlatformChild.Act exists only when a test started this binary
// as a child (a normal run has no such test), and performs ZU_CHILD_ACTION. Actions:
//   HoldMutex  TryLock the mutex ZU_CHILD_NAME; write "won" or "lost" to ZU_CHILD_OUT; a winner then holds it
//              until killed, a loser exits with 3.
//   Listen     open the bus with role ZU_CHILD_ROLE, write ZU_CHILD_OUT.ready, then write every message named
//              ZU_CHILD_MSG to ZU_CHILD_OUT as "<name> <wParam> <lParam> <from pid>" lines until killed.
//   RegWrite   200 values "v<ZU_CHILD_ID>_<i>" under Test\Writers and 200 increments of Test\Counter "N",
//              each read-modify-write in one transaction of the default store.
//   EchoArgs   write the arguments after "--zu-args" to ZU_CHILD_OUT, each ended by a NUL byte.
//   Exit       end at once with exit code ZU_CHILD_CODE.
//   Idle       wait until killed.
#include "PlatformChild.h"

#include "platform/CBroadcastBus.h"
#include "platform/CNamedMutex.h"
#include "platform/CRegStore.h"
#include "platform/ZuPaths.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace zu::test {

namespace {

constexpr auto kChildLifetime = std::chrono::seconds(60);

std::string Env(const char* pName)
{
    const char* p = std::getenv(pName);
    return p ? std::string(p) : std::string();
}

void IdleUntilKilled()
{
    auto tEnd = std::chrono::steady_clock::now() + kChildLifetime;
    while (std::chrono::steady_clock::now() < tEnd) {
        poll(nullptr, 0, 100);
    }
}

std::string ReadCmdline()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

CChildren::~CChildren()
{
    for (auto& pChild : m_arrChildren) {
        pChild->Kill(SIGKILL);
        pChild->Wait(5000);
    }
}

CSpawn& CChildren::Start(const std::string& sAction, const std::vector<std::pair<std::string, std::string>>& arrEnv,
                         const std::vector<std::string>& arrArgs)
{
    auto pChild = std::make_unique<CSpawn>();
    pChild->SetEnv("ZU_TEST_CHILD", "1");
    pChild->SetEnv("ZU_CHILD_ACTION", sAction);
    for (const auto& [sName, sValue] : arrEnv) {
        pChild->SetEnv(sName, sValue);
    }
    pChild->SetOutput(HomeFile("child-" + std::to_string(m_arrChildren.size()) + ".log"));
    std::vector<std::string> arrAll = {"--gtest_filter=PlatformChild.Act"};
    arrAll.insert(arrAll.end(), arrArgs.begin(), arrArgs.end());
    EXPECT_TRUE(pChild->Start(arrAll, SelfExe())) << pChild->Error();
    m_arrChildren.push_back(std::move(pChild));
    return *m_arrChildren.back();
}

bool WaitUntil(const std::function<bool()>& fnDone, int64_t nTimeoutMs)
{
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (!fnDone()) {
        if (std::chrono::steady_clock::now() >= tEnd) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool WaitForFile(const std::string& sPath, CSpawn& child, int64_t nTimeoutMs)
{
    bool bEnded = false;
    bool bFound = WaitUntil(
        [&] {
            if (access(sPath.c_str(), F_OK) == 0) {
                return true;
            }
            bEnded = !child.IsRunning();
            return bEnded;
        },
        nTimeoutMs);
    return bFound && access(sPath.c_str(), F_OK) == 0;
}

void WriteWhole(const std::string& sPath, const std::string& sText)
{
    std::string sTemp = sPath + ".tmp";
    WriteFile(sTemp, sText);
    std::filesystem::rename(sTemp, sPath);
}

std::string HomeFile(const std::string& sName)
{
    return zu::WithSlash(Env("ZUFINDER_HOME")) + sName;
}

} // namespace zu::test

namespace {

// The child's work, as the one test of a child's run.
void RunChildAction()
{
    using namespace zu::test;
    const std::string sAction = Env("ZU_CHILD_ACTION");
    std::string sOut = Env("ZU_CHILD_OUT");
    if (sAction == "HoldMutex") {
        CNamedMutex mutex(Env("ZU_CHILD_NAME"));
        bool bWon = mutex.TryLock();
        WriteWhole(sOut, bWon ? "won" : "lost");
        if (!bWon) {
            std::_Exit(3);
        }
        IdleUntilKilled();
    } else if (sAction == "Listen") {
        CBroadcastBus bus;
        std::string sMsg = Env("ZU_CHILD_MSG");
        unsigned nMsg = CBroadcastBus::RegisterMessage(sMsg);
        ASSERT_TRUE(bus.Open(Env("ZU_CHILD_ROLE")));
        WriteWhole(sOut + ".ready", "");
        std::string sLines;
        auto tEnd = std::chrono::steady_clock::now() + kChildLifetime;
        while (std::chrono::steady_clock::now() < tEnd) {
            pollfd pfd{bus.Fd(), POLLIN, 0};
            poll(&pfd, 1, 100);
            for (const CBroadcastBus::Message& m : bus.Receive()) {
                if (m.nMsg == nMsg) {
                    sLines += m.sName + " " + std::to_string(m.wParam) + " " + std::to_string(m.lParam) + " " +
                              std::to_string(m.nFromPid) + "\n";
                    WriteWhole(sOut, sLines);
                }
            }
        }
    } else if (sAction == "RegWrite") {
        std::shared_ptr<CRegStore> pStore = CRegStore::Default();
        ASSERT_TRUE(pStore->IsOpen());
        std::string sId = Env("ZU_CHILD_ID");
        for (uint32_t i = 0; i < 200; ++i) {
            ASSERT_TRUE(pStore->SetDword("Test\\Writers", "v" + sId + "_" + std::to_string(i), i).Ok());
            CRegStore::Status st = pStore->RunInTransaction([](CRegStore& store) {
                uint32_t n = 0;
                store.GetDword("Test\\Counter", "N", n);
                return store.SetDword("Test\\Counter", "N", n + 1).Ok();
            });
            ASSERT_TRUE(st.Ok()) << st.sMessage;
        }
    } else if (sAction == "EchoArgs") {
        std::string sCmdline = ReadCmdline();
        std::string sMarker = std::string("--zu-args") + '\0';
        size_t nPos = sCmdline.find(sMarker);
        ASSERT_NE(nPos, std::string::npos);
        WriteWhole(sOut, sCmdline.substr(nPos + sMarker.size()));
    } else if (sAction == "Exit") {
        std::_Exit(std::atoi(Env("ZU_CHILD_CODE").c_str()));
    } else if (sAction == "Idle") {
        IdleUntilKilled();
    } else {
        FAIL() << "unknown child action " << sAction;
    }
}

class CChildAct : public ::testing::Test
{
    void TestBody() override { RunChildAction(); }
};

// PlatformChild.Act exists only in a child (ZU_TEST_CHILD and ZU_CHILD_ACTION set): a normal run does not
// list a test that checks nothing.
[[maybe_unused]] const bool s_bChildActRegistered = [] {
    const char* pszAction = std::getenv("ZU_CHILD_ACTION");
    if (std::getenv("ZU_TEST_CHILD") == nullptr || pszAction == nullptr || *pszAction == '\0') {
        return false;
    }
    ::testing::RegisterTest("PlatformChild", "Act", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new CChildAct; });
    return true;
}();

} // namespace

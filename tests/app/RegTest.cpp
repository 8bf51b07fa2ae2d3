// The registry wrapper over the registry store, and the process launcher with its argument vector.
#include "app/CProcessLauncher.h"
#include "app/CReg.h"

#include "base/util/CUserMessage.h"
#include "platform/CRegStore.h"
#include "platform/ZuPaths.h"
#include "platform/ZuProcess.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kKey = "SOFTWARE\\VelbroSoft\\Zu-Finder\\RegTest";

TEST(RegTest, StringsAndNumbersRoundTrip)
{
    CReg reg;
    ASSERT_TRUE(reg.Open(kKey));
    EXPECT_TRUE(reg.m_bCreated);
    EXPECT_EQ(reg.m_sKeyPath, kKey);
    const std::string sShort = "short";
    const std::string sLong(300, 'x'); // longer than any first read buffer
    const std::string sUtf8 = "Café \"quoted\" /home/ann";
    EXPECT_TRUE(reg.WriteString("Short", sShort));
    EXPECT_TRUE(reg.WriteString("Long", sLong));
    EXPECT_TRUE(reg.WriteString("Utf8", sUtf8));
    EXPECT_TRUE(reg.WriteString("", "the default value"));
    EXPECT_TRUE(reg.WriteDword("Number", 0xFFFFFFFFu));
    std::string sOut;
    EXPECT_TRUE(reg.ReadString("Short", sOut));
    EXPECT_EQ(sOut, sShort);
    EXPECT_TRUE(reg.ReadString("long", sOut)); // names compare without regard to case
    EXPECT_EQ(sOut, sLong);
    EXPECT_TRUE(reg.ReadString("Utf8", sOut));
    EXPECT_EQ(sOut, sUtf8);
    EXPECT_TRUE(reg.ReadString("", sOut));
    EXPECT_EQ(sOut, "the default value");
    EXPECT_EQ(reg.ReadDword("Number", 7), 0xFFFFFFFFu);

    // Missing values: empty text and false; the default number.
    sOut = "junk";
    EXPECT_FALSE(reg.ReadString("Missing", sOut));
    EXPECT_EQ(sOut, "");
    EXPECT_EQ(reg.ReadDword("Missing", 7), 7u);
    // A text of other than 4 bytes is no number; the type is not compared otherwise.
    EXPECT_EQ(reg.ReadDword("Short", 7), 7u);
    EXPECT_TRUE(reg.DeleteValue("Short"));
    EXPECT_FALSE(reg.DeleteValue("Short"));
    EXPECT_FALSE(reg.ReadString("Short", sOut));
    EXPECT_TRUE(reg.Close());
    EXPECT_EQ(reg.m_sKeyPath, "");

    // Another object (as another process would) sees the values.
    CReg other;
    ASSERT_TRUE(other.OpenExisting(kKey));
    EXPECT_FALSE(other.m_bCreated);
    EXPECT_TRUE(other.ReadString("Long", sOut));
    EXPECT_EQ(sOut, sLong);
}

TEST(RegTest, OneKeyPerObjectAndOpenForms)
{
    CReg reg;
    EXPECT_TRUE(reg.Close()); // nothing open: true, nothing shown
    std::string sOut = "untouched";
    EXPECT_FALSE(reg.ReadString("x", sOut));
    EXPECT_EQ(sOut, "untouched");
    EXPECT_EQ(reg.ReadDword("x", 3), 3u);
    EXPECT_FALSE(reg.WriteDword("x", 1));

    EXPECT_FALSE(reg.OpenExisting("SOFTWARE\\NoSuchKey")); // no create, no message
    EXPECT_FALSE(reg.OpenReadOnly("SOFTWARE\\NoSuchKey"));
    ASSERT_TRUE(reg.Open(kKey));
    EXPECT_FALSE(reg.Open("SOFTWARE\\Other")); // while a key is open
    EXPECT_EQ(reg.m_sKeyPath, kKey);
    EXPECT_FALSE(CRegStore::Default()->KeyExists("SOFTWARE\\Other"));
    EXPECT_TRUE(reg.WriteDword("Kept", 5));
    reg.Close();

    CReg ro;
    ASSERT_TRUE(ro.OpenReadOnly(kKey));
    EXPECT_EQ(ro.ReadDword("Kept", 0), 5u);
    EXPECT_FALSE(ro.WriteDword("Kept", 6));
    EXPECT_EQ(ro.ReadDword("Kept", 0), 5u);

    // Under a parent key; the classes root is a key space of its own.
    CReg child;
    child.SetParentKey("SOFTWARE\\VelbroSoft");
    ASSERT_TRUE(child.OpenExisting("Zu-Finder\\RegTest"));
    EXPECT_EQ(child.ReadDword("Kept", 0), 5u);
    CReg made;
    made.SetParentKey("SOFTWARE\\VelbroSoft");
    ASSERT_TRUE(made.Open("Zu-Finder\\Made")); // created where it was looked for
    EXPECT_TRUE(made.m_bCreated);
    EXPECT_TRUE(CRegStore::Default()->KeyExists("SOFTWARE\\VelbroSoft\\Zu-Finder\\Made"));
    EXPECT_FALSE(CRegStore::Default()->KeyExists("Zu-Finder\\Made"));
    CReg classes(HKEY_CLASSES_ROOT);
    EXPECT_FALSE(classes.OpenExisting(kKey));
    ASSERT_TRUE(classes.Open(".txt"));
    EXPECT_TRUE(CRegStore::Default()->KeyExists("HKEY_CLASSES_ROOT\\.txt"));
}

TEST(RegTest, ReportErrorFillsTheFixedText)
{
    CUserMessage::ClearScript();
    CUserMessage::SetNextAnswer(1);
    CReg reg;
    reg.ReportError(0, "nothing"); // no error: nothing shown
    EXPECT_EQ(CUserMessage::ScriptedTexts().size(), 0u);
    errno = 0;
    reg.ReportError(5, "Error when Creating registry key [SOFTWARE\\X]", "database is locked");
    EXPECT_EQ(reg.m_sError, "database is locked\nError when Creating registry key [SOFTWARE\\X]\n"
                            "GetLastError() == 0\nSqlError == 5");
    ASSERT_EQ(CUserMessage::ScriptedTexts().size(), 1u);
    EXPECT_EQ(CUserMessage::ScriptedTexts()[0], reg.m_sError);
    CUserMessage::ClearScript();
}

// A full disk is said as such, with the store's file, instead of "GetLastError() == 17 / SqlError == 4874".
TEST(RegTest, AFullDiskIsSaidAsSuchAndWhere)
{
    CUserMessage::ClearScript();
    CReg reg;
    for (const int nCode : {SQLITE_FULL, SQLITE_IOERR_WRITE}) {
        CUserMessage::SetNextAnswer(1);
        errno = nCode == SQLITE_FULL ? EEXIST : ENOSPC;
        reg.ReportError(nCode, "Error when Creating registry key [SOFTWARE\\X]");
        EXPECT_NE(reg.m_sError.find("The disk is full"), std::string::npos) << reg.m_sError;
        EXPECT_NE(reg.m_sError.find(CRegStore::Default()->Path()), std::string::npos) << reg.m_sError;
        EXPECT_EQ(reg.m_sError.find("GetLastError()"), std::string::npos) << reg.m_sError;
    }
    EXPECT_FALSE(CReg::IsDiskFull(SQLITE_BUSY, 0, CRegStore::Default()->Path()));
    CUserMessage::ClearScript();
}

// Waits (bounded) until process nPid has ended.
void WaitForExit(pid_t nPid, int nTimeoutMs)
{
    int nFd = zu::OpenPidFd(nPid);
    if (nFd < 0) {
        return; // ended and reaped already
    }
    pollfd pfd{nFd, POLLIN, 0};
    poll(&pfd, 1, nTimeoutMs);
    close(nFd);
}

TEST(RegTest, LauncherPassesEachArgumentWhole)
{
    // The child is /bin/sh printing its arguments one per line: blanks, quotes, option-like words and
    // "::" arrive as they were given, never split or joined.
    std::string sOut = zu::WithSlash(std::getenv("ZUFINDER_HOME")) + "args.txt";
    const std::vector<std::string> arrArgs = {"/IntegratedTest", "/home/ann/My \"Docs\"", "a::b", "-x y", "$HOME"};
    std::vector<std::string> arrShArgs = {"-c", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0\"", sOut};
    arrShArgs.insert(arrShArgs.end(), arrArgs.begin(), arrArgs.end());
    CProcessLauncher launcher;
    ASSERT_TRUE(launcher.Run("/bin/sh", arrShArgs)) << launcher.m_sError;
    EXPECT_TRUE(launcher.m_bRunning);
    pid_t nPid = launcher.m_nPid;
    EXPECT_GT(nPid, 0);
    launcher.CloseHandles();
    EXPECT_FALSE(launcher.m_bRunning);
    WaitForExit(nPid, 10000);
    std::string sText = zu::test::ReadFile(sOut);
    EXPECT_EQ(sText, "/IntegratedTest\n/home/ann/My \"Docs\"\na::b\n-x y\n$HOME\n");
}

TEST(RegTest, LauncherFailureShowsTheFixedBox)
{
    CUserMessage::ClearScript();
    CUserMessage::SetNextAnswer(1);
    CProcessLauncher launcher;
    EXPECT_FALSE(launcher.Run("/nonexistent/zu-no-such-program", {"/x"}));
    EXPECT_FALSE(launcher.m_bRunning);
    std::string sCwd = std::filesystem::current_path().string();
    EXPECT_EQ(launcher.m_sError.rfind("Cannot create process [/nonexistent/zu-no-such-program].\r", 0), 0u)
        << launcher.m_sError;
    EXPECT_NE(launcher.m_sError.find("\rCurrent Directory=" + sCwd), std::string::npos);
    ASSERT_EQ(CUserMessage::ScriptedTexts().size(), 1u);
    EXPECT_EQ(CUserMessage::ScriptedTexts()[0], launcher.m_sError);

    // An empty program starts nothing and shows nothing.
    CUserMessage::ClearScript();
    CProcessLauncher none("", {"/x"});
    EXPECT_FALSE(none.m_bRunning);
    EXPECT_EQ(CUserMessage::ScriptedTexts().size(), 0u);
}

TEST(RegTest, OwnNamesStartThisExecutable)
{
    EXPECT_TRUE(CProcessLauncher::IsSelf("Zu-Finder.exe"));
    EXPECT_TRUE(CProcessLauncher::IsSelf("zu-finder.EXE"));
    EXPECT_TRUE(CProcessLauncher::IsSelf("zu-finder"));
    EXPECT_FALSE(CProcessLauncher::IsSelf("/usr/bin/zu-finder2"));
    EXPECT_EQ(CProcessLauncher::OptionArg("Search"), "/Search");
    EXPECT_EQ(CProcessLauncher::OptionArg("Search", "/home/ann/My Docs"), "/Search:/home/ann/My Docs");
}

} // namespace

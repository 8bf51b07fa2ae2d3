// The file manager's properties window over the session bus: the request's arguments (a path that no
// special character can break), and each outcome through a stand-in dbus-send of the test's own: taken,
// refused (no file manager on the bus), never answered, not installed, and a file that is not there.
#include "platform/ZuDesktop.h"

#include "platform/CSpawn.h"
#include "platform/ZuQuoting.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::string Home()
{
    return std::string(std::getenv("ZUFINDER_HOME")) + "/";
}

// A stand-in dbus-send: writes its arguments, one a line, to args.txt, then runs sBody.
std::string StandIn(const std::string& sBody)
{
    const std::string sPath = Home() + "dbus-send";
    EXPECT_TRUE(zu::test::WriteFile(sPath, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + Home() +
                                               "args.txt\"\n" + sBody + "\n"));
    ::chmod(sPath.c_str(), 0755);
    return sPath;
}

} // namespace

TEST(ZuDesktop, TheRequestCarriesTheFileAsOneEscapedUri)
{
    EXPECT_EQ(zu::PercentEncode("a b/ü,%", true), "a%20b/%C3%BC%2C%25");
    EXPECT_EQ(zu::PercentEncode("a/b", false), "a%2Fb");
    EXPECT_EQ(zu::FileUriOf("/home/ann/My Docs,old/x'$.txt"), "file:///home/ann/My%20Docs%2Cold/x%27%24.txt");
    EXPECT_EQ(zu::ShowItemPropertiesArgs("/srv/a,b c", 4000),
              (std::vector<std::string>{"--session", "--print-reply", "--reply-timeout=4000",
                                        "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                        "org.freedesktop.FileManager1.ShowItemProperties",
                                        "array:string:file:///srv/a%2Cb%20c", "string:"}));
}

TEST(ZuDesktop, EachOutcomeOfTheRequest)
{
    const std::string sFile = Home() + "My Docs/report, final.txt";
    ASSERT_TRUE(zu::test::WriteFile(sFile, "x"));

    // A file manager takes it: the stand-in got the request.
    zu::Status st = zu::ShowItemProperties(sFile, 4000, StandIn("exit 0"));
    EXPECT_TRUE(st.Ok()) << st.sMessage;
    const std::string sArgs = zu::test::ReadFile(Home() + "args.txt");
    EXPECT_NE(sArgs.find("array:string:" + zu::FileUriOf(sFile) + "\n"), std::string::npos) << sArgs;

    // No file manager on the bus: the message says so and passes on dbus-send's reason.
    st = zu::ShowItemProperties(
        sFile, 4000,
        StandIn("echo 'Error org.freedesktop.DBus.Error.ServiceUnknown: The name was not provided' >&2; exit 1"));
    EXPECT_EQ(st.nCode, zu::Status::kFailed);
    EXPECT_NE(st.sMessage.find("No file manager could show the properties of " + sFile), std::string::npos)
        << st.sMessage;
    EXPECT_NE(st.sMessage.find("ServiceUnknown"), std::string::npos) << st.sMessage;

    // None answers in time: dbus-send is ended and the message says so.
    st = zu::ShowItemProperties(sFile, 200, StandIn("exec sleep 30"));
    EXPECT_EQ(st.nCode, zu::Status::kFailed);
    EXPECT_NE(st.sMessage.find("No file manager answered within"), std::string::npos) << st.sMessage;

    // dbus-send missing: which package brings it.
    st = zu::ShowItemProperties(sFile, 4000, "zu-no-such-dbus-send");
    EXPECT_EQ(st.nCode, zu::Status::kFailed);
    EXPECT_NE(st.sMessage.find("not installed"), std::string::npos) << st.sMessage;
    EXPECT_NE(CSpawn::MissingProgramText("dbus-send").find("dbus-bin"), std::string::npos);

    // A file that is not there, or a path that is not absolute, is not asked about.
    for (const std::string& sPath : {Home() + "gone.txt", std::string("relative.txt"), std::string()}) {
        EXPECT_TRUE(zu::ShowItemProperties(sPath, 4000, StandIn("exit 0")).IsNotFound()) << sPath;
    }
}

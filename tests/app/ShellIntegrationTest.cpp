// The folder verbs and the companion server as the application object drives them: which verbs are
// written and removed, what the log-on entries hold, and the companion's start, stop and take-over against
// a stand-in companion (a copy of sleep(1), found by its path) and a stand-in HTTP server of the test's own.
#include "app/CAppRoles.h"
#include "app/CProcessLauncher.h"
#include "app/CZubrick2App.h"
#include "base/util/CUserMessage.h"
#include "platform/CFolderVerbFiles.h"
#include "platform/CRegStore.h"
#include "platform/CSpawn.h"
#include "platform/ZuContextServer.h"
#include "platform/ZuPaths.h"
#include "platform/ZuProcess.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace {

const char* const kVerbs[][2] = {{"Search", "Zu-Finder"},
                                 {"Reindex", "Zu-Finder Reindex"},
                                 {"FileAnalyzer", "Zu-Finder File Analyzer"},
                                 {"FindDups", "Zu-Finder File Duplicates"},
                                 {"FindTypes", "Zu-Finder Find Files Types"},
                                 {"FolderSize", "Zu-Finder Folder Size"}};

class ShellIntegrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sRoot = zu::WithSlash(std::getenv("ZUFINDER_HOME"));
        CUserMessage::ClearScript();
        CAppRoles::Clear();
        CAppRoles::Services& svc = CAppRoles::Svc();
        svc.fnSetAutoIndexRunKey = [this](CZubrick2App&) { m_sCalls += "autoindex;"; };
        svc.fnStartContextServer = [this](CZubrick2App& app, bool bShowUi) {
            m_sCalls += bShowUi ? "context ui;" : "context;";
            app.StartContextServer(bShowUi);
        };
        zu::SetContextServerDirForTest(m_sRoot + "app/ZuContext/");
        zu::SetContextServerPortForTest(m_server.Port());
        zu::SetProcessRootForTest(m_sRoot);
    }
    void TearDown() override
    {
        for (pid_t nPid : m_arrPids) {
            kill(nPid, SIGKILL);
        }
        CAppRoles::Clear();
        CUserMessage::ClearScript();
        zu::SetContextServerDirForTest("");
        zu::SetContextServerPortForTest(0);
        zu::SetProcessRootForTest("");
        CZubrick2App::HelpOpener() = [](const std::string& sPath, std::string& sError) {
            return CSpawn::StartDetached({sPath}, "xdg-open", &sError);
        };
    }

    // A companion executable in sDir: a copy of sleep, so that /proc shows its path as its executable.
    std::string InstallCompanion(const std::string& sDir)
    {
        std::filesystem::create_directories(sDir);
        const std::string sExe = sDir + zu::kContextServerExeName;
        std::filesystem::copy_file("/bin/sleep", sExe, std::filesystem::copy_options::overwrite_existing);
        chmod(sExe.c_str(), 0755);
        return sExe;
    }
    pid_t RunCompanion(const std::string& sExe)
    {
        CSpawn spawn;
        EXPECT_TRUE(spawn.Start({"60"}, sExe)) << spawn.Error();
        const pid_t nPid = spawn.Pid();
        spawn.Detach();
        m_arrPids.push_back(nPid);
        return nPid;
    }
    static bool WaitGone(pid_t nPid)
    {
        for (int i = 0; i < 100 && zu::IsPidAlive(nPid); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return !zu::IsPidAlive(nPid);
    }
    // The stand-in server ends nPid when the shutdown request comes.
    void EndOnShutdown(pid_t nPid)
    {
        m_server.OnRequest([nPid](const std::string& sRequest) {
            if (sRequest.rfind("POST /v1/admin/shutdown HTTP/1.1\r\n", 0) == 0 &&
                sRequest.find("\r\nUser-Agent: Zubrick2/1.0\r\n") != std::string::npos) {
                kill(nPid, SIGTERM);
            }
        });
    }

    std::string m_sRoot;
    std::string m_sCalls;
    std::vector<pid_t> m_arrPids;
    zu::test::LoopbackServer m_server;
};

} // namespace

TEST_F(ShellIntegrationTest, VerbsFollowTheirSwitchesAndUninstallRemovesThemAll)
{
    CZubrick2App app;
    const CFolderVerbFiles files;
    // Only Search and FolderSize switched on (the settings keep Reindex, Search, Dups, Types, Size, Analyzer).
    app.m_Settings.m_Sys.nVerbs = {0, 1, 0, 0, 1, 0};
    // A verb left from before that is now off goes.
    std::string sError;
    ASSERT_TRUE(files.Write({"zufinderReindex", "Zu-Finder Reindex", "Reindex"}, zu::ExecutablePath(), sError));
    app.ShellIntFunc(true, true);
    for (const auto& v : kVerbs) {
        const FolderVerb verb{std::string("zufinder") + v[0], v[1], v[0]};
        const bool bOn = std::string(v[0]) == "Search" || std::string(v[0]) == "FolderSize";
        SCOPED_TRACE(v[0]);
        EXPECT_EQ(std::filesystem::exists(files.DolphinPath(verb)), bOn);
        EXPECT_EQ(std::filesystem::exists(files.NautilusPath(verb)), bOn);
        EXPECT_EQ(std::filesystem::exists(files.NemoPath(verb)), bOn);
    }
    EXPECT_NE(zu::test::ReadFile(files.DolphinPath({"zufinderSearch", "Zu-Finder", "Search"})).find(" /Search %f"),
              std::string::npos);
    EXPECT_EQ(m_sCalls, "") << "install leaves the log-on entries alone";

    // Uninstall: every verb goes, AutoIndex and ZuContext count as off and their entries go.
    app.m_Settings.m_bAutoIndex = true;
    app.m_Settings.m_bZuContext = true;
    ASSERT_TRUE(zu::test::WriteFile(CZubrick2App::ContextServerAutostartPath(), "[Desktop Entry]\n"));
    app.m_bNoSaveSettings = true;
    app.ShellIntFunc(false, false);
    EXPECT_EQ(m_sCalls, "autoindex;context;");
    EXPECT_FALSE(app.m_Settings.m_bAutoIndex);
    EXPECT_FALSE(app.m_Settings.m_bZuContext);
    EXPECT_FALSE(std::filesystem::exists(CZubrick2App::ContextServerAutostartPath()));
    for (const auto& v : kVerbs) {
        const FolderVerb verb{std::string("zufinder") + v[0], v[1], v[0]};
        EXPECT_FALSE(std::filesystem::exists(files.DolphinPath(verb))) << v[0];
        EXPECT_FALSE(std::filesystem::exists(files.NautilusPath(verb))) << v[0];
    }
}

TEST_F(ShellIntegrationTest, StopAsksTheCompanionToShutDownAndEndsOneThatIgnoresIt)
{
    CZubrick2App app;
    const std::string sExe = InstallCompanion(app.GetContextServerDir());
    struct Case
    {
        const char* pszName;
        bool bHonours; // the companion ends on the shutdown request
    };
    for (const Case& c : {Case{"honours the request", true}, Case{"ignores it", false}}) {
        SCOPED_TRACE(c.pszName);
        const pid_t nPid = RunCompanion(sExe);
        ASSERT_TRUE(zu::IsProcessRunningAtPath(zu::kContextServerExeName, app.GetContextServerDir()));
        m_server.OnRequest({});
        if (c.bHonours) {
            EndOnShutdown(nPid);
        }
        const size_t nBefore = m_server.Requests().size();
        const auto tStart = std::chrono::steady_clock::now();
        app.StopContextServer();
        EXPECT_TRUE(WaitGone(nPid));
        EXPECT_EQ(m_server.Requests().size(), nBefore + 1);
        // Honoured, the stop returns at the next look; ignored, after the 4 s of waiting.
        EXPECT_EQ(std::chrono::steady_clock::now() - tStart > std::chrono::milliseconds(3500), !c.bHonours);
    }
    // Nothing runs: no request at all.
    const size_t nBefore = m_server.Requests().size();
    app.StopContextServer();
    EXPECT_EQ(m_server.Requests().size(), nBefore);
}

TEST_F(ShellIntegrationTest, StartMatchesTheSettingWithoutACompanionNothingIsWritten)
{
    CZubrick2App app;
    app.m_Settings.m_bZuContext = true;
    const std::string sEntry = CZubrick2App::ContextServerAutostartPath();
    // Not installed: no box, no entry, one log line.
    app.StartContextServer(false);
    EXPECT_FALSE(std::filesystem::exists(sEntry));
    EXPECT_TRUE(CUserMessage::ScriptedTexts().empty());

    // Installed and running: nothing more is started, the entry names it (quoted for the desktop entry).
    const std::string sExe = InstallCompanion(app.GetContextServerDir());
    const pid_t nPid = RunCompanion(sExe);
    app.StartContextServer(false);
    EXPECT_EQ(zu::FindOtherInstances(sExe).size(), 1u);
    EXPECT_NE(zu::test::ReadFile(sEntry).find("\nExec=\"" + sExe + "\"\n"), std::string::npos);

    // Switched off: the entry goes and the running companion is stopped.
    EndOnShutdown(nPid);
    app.m_Settings.m_bZuContext = false;
    app.StartContextServer(false);
    EXPECT_FALSE(std::filesystem::exists(sEntry));
    EXPECT_TRUE(WaitGone(nPid));
}

TEST_F(ShellIntegrationTest, TakeOverFromTheOlderVersion)
{
    struct Case
    {
        const char* pszName;
        int nAnswer;   // the user's answer to the question
        bool bHonours; // the old companion ends on the shutdown request
        bool bOn;      // ZuContext afterwards
    };
    const Case arrCases[] = {
        {"the user cancels", IDCANCEL, true, false},
        {"the user switches", 1, true, true},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.pszName);
        CUserMessage::ClearScript();
        CZubrick2App app;
        app.m_Settings.m_bZuContext = true;
        const std::string sOld = InstallCompanion(m_sRoot + c.pszName + "/Velbrosoft/Zu-Finder9.50/ZuContext/");
        ASSERT_TRUE(zu::test::WriteFile(zu::AutostartFolder() + "zu-finder9.50-zucontext.desktop", "x"));
        const pid_t nOld = RunCompanion(sOld);
        EndOnShutdown(nOld);
        ASSERT_TRUE(
            CRegStore::Default()->SetDword("SOFTWARE\\VelbroSoft\\Zu-Finder\\App Settings", "ZuContext", 1).Ok());
        CUserMessage::SetNextAnswer(c.nAnswer);
        app.StartContextServer(false);
        ASSERT_EQ(CUserMessage::ScriptedTexts().size(), 1u);
        EXPECT_NE(CUserMessage::ScriptedTexts()[0].find("ZuContext 9.50 is running"), std::string::npos);
        EXPECT_EQ(app.m_Settings.m_bZuContext, c.bOn);
        uint32_t n = 7;
        CRegStore::Default()->GetDword("SOFTWARE\\VelbroSoft\\Zu-Finder\\App Settings", "ZuContext", n);
        EXPECT_EQ(n, c.bOn ? 1u : 0u);
        EXPECT_EQ(std::filesystem::exists(zu::AutostartFolder() + "zu-finder9.50-zucontext.desktop"), !c.bOn);
        EXPECT_EQ(WaitGone(nOld), c.bOn);
        kill(nOld, SIGKILL);
        WaitGone(nOld);
    }
}

TEST_F(ShellIntegrationTest, ContextTipsOpenTheCompanionOrTheProgramsOwnPage)
{
    CZubrick2App app;
    std::vector<std::string> arrOpened;
    CZubrick2App::HelpOpener() = [&](const std::string& sPath, std::string&) {
        arrOpened.push_back(sPath);
        return true;
    };
    // Without a companion: the program's own page of the topic (an unknown or no topic: the index).
    for (const char* pszTopic :
         {"", "zufinder-home", "zufinder-simple", "zufinder-advanced", "zufinder-explore", "../../etc/passwd"}) {
        app.ShowContextTips(pszTopic);
    }
    ASSERT_EQ(arrOpened.size(), 6u) << "the help pages are built beside the executable";
    const char* const arrFiles[] = {
        "index.html", "zufinder-home.html", "zufinder-simple.html", "zufinder-advanced.html", "zufinder-explore.html",
        "index.html"};
    for (size_t i = 0; i < arrOpened.size(); ++i) {
        EXPECT_EQ(arrOpened[i].substr(arrOpened[i].rfind('/') + 1), arrFiles[i]);
        EXPECT_NE(arrOpened[i].find("/share/zu-finder/help/"), std::string::npos) << arrOpened[i];
        EXPECT_TRUE(std::filesystem::is_regular_file(arrOpened[i]));
    }
    // A failing opener says why.
    CZubrick2App::HelpOpener() = [](const std::string&, std::string& sError) {
        sError = CSpawn::MissingProgramText("xdg-open");
        return false;
    };
    CUserMessage::SetNextAnswer(1);
    app.ShowContextTips("");
    ASSERT_EQ(CUserMessage::ScriptedTexts().size(), 1u);
    EXPECT_NE(CUserMessage::ScriptedTexts()[0].find("xdg-utils"), std::string::npos);

    // With a companion: it is started with "--tips" and the topic.
    const std::string sDir = app.GetContextServerDir();
    const std::string sOut = m_sRoot + "tips.out";
    ASSERT_TRUE(zu::test::WriteFile(sDir + zu::kContextServerExeName, "#!/bin/sh\nprintf '%s|' \"$@\" > '" + sOut +
                                                                          ".tmp' && mv '" + sOut + ".tmp' '" + sOut +
                                                                          "'\n"));
    chmod((sDir + zu::kContextServerExeName).c_str(), 0755);
    for (const auto& [pszTopic, pszArgs] :
         {std::pair{"", "--tips|"}, std::pair{"zufinder-explore", "--tips|zufinder-explore|"}}) {
        std::filesystem::remove(sOut);
        app.ShowContextTips(pszTopic);
        for (int i = 0; i < 250 && !std::filesystem::exists(sOut); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(zu::test::ReadFile(sOut), pszArgs);
    }
}

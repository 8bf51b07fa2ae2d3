// The main window's helpers over fake hosts: each helper reaches its window only through its host
// interface, so these tests build the helper alone (no main window, no index) and read what it asked of
// the host: timers, addresses, status lines, message boxes.
#include "app/CAppSettings.h"
#include "app/CUpdateState.h"
#include "kit/FooButton.h"
#include "kit/MMessageBox.h"
#include "mainwnd/CMainTimers.h"
#include "mainwnd/ui/CUpdateNotice.h"
#include "mainwnd/ui/IUpdateNoticeHost.h"
#include "support/TempHome.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

using namespace zu::mainwnd;
namespace fs = std::filesystem;

namespace {

// The settings of a fake host: the data and application folders in the test's temporary home.
struct HostSettings
{
    HostSettings()
    {
        const std::string sHome = std::getenv("ZUFINDER_HOME");
        settings.m_sDBPath = sHome + "/data/";
        settings.m_sLogsPath = settings.m_sDBPath + "Logs/";
        settings.m_sAppPath = sHome + "/app/";
        fs::create_directories(settings.m_sLogsPath);
        fs::create_directories(settings.m_sAppPath);
    }
    // Puts an updater program beside the (fake) executable.
    void AddUpdater()
    {
        const std::string sPath = settings.m_sAppPath + "AppUpdater";
        ASSERT_TRUE(zu::test::WriteFile(sPath, "#!/bin/sh\n"));
        fs::permissions(sPath, fs::perms::owner_all);
    }
    void WriteState(const std::string& sText)
    {
        ASSERT_TRUE(zu::test::WriteFile(settings.m_sDBPath + CUpdateState::kFileName, sText));
    }
    CAppSettings settings;
};

class FakeUpdateHost : public IUpdateNoticeHost
{
public:
    FakeUpdateHost() : m_button(&m_window) { m_window.show(); } // a blink tick needs a visible button

    CAppSettings* Settings() const override { return m_pSettings; }
    FooButton* UpdateButton() const override { return m_bNoButton ? nullptr : const_cast<FooButton*>(&m_button); }
    bool IsDark() const override { return m_bDark; }
    bool IsMini() const override { return m_bMini; }
    bool SetTimer(int nIdEvent, unsigned nElapseMs) override
    {
        m_mapTimers[nIdEvent] = nElapseMs;
        return true;
    }
    bool KillTimer(int nIdEvent) override { return m_mapTimers.erase(nIdEvent) != 0; }
    QWidget* HostWidget() override { return &m_window; }
    void OpenUrl(const std::string& sUrl) override { m_arrUrls.push_back(sUrl); }

    bool Running(int nIdEvent) const { return m_mapTimers.count(nIdEvent) != 0; }

    CAppSettings* m_pSettings = nullptr;
    bool m_bNoButton = false;
    bool m_bDark = true;
    bool m_bMini = false;
    std::map<int, unsigned> m_mapTimers; // the running timers: id -> period
    std::vector<std::string> m_arrUrls;
    QWidget m_window;
    FooButton m_button;
};

} // namespace

// The state poll: a started check polls every five seconds, 60 times, then stops for good; a check
// without an updater says so and starts no poll; no settings, no button: nothing at all.
TEST(UpdateNoticeHost, PollRunsSixtyTicksAfterAStartedCheck)
{
    HostSettings hs;
    FakeUpdateHost host;
    host.m_pSettings = &hs.settings;
    CUpdateNotice notice(host);
    std::vector<std::vector<std::string>> arrStarts;
    notice.m_fnLaunch = [&arrStarts](const std::string& sProgram, const std::vector<std::string>& arrArgs) {
        std::vector<std::string> v{sProgram};
        v.insert(v.end(), arrArgs.begin(), arrArgs.end());
        arrStarts.push_back(v);
        return true;
    };

    MMessageBox::ClearScript();
    MMessageBox::SetNextAnswer(IDOK);
    notice.OnCheckForUpdate();
    ASSERT_EQ(MMessageBox::ScriptedTexts().size(), 1u);
    EXPECT_NE(MMessageBox::ScriptedTexts()[0].find("No updater is installed"), std::string::npos);
    MMessageBox::ClearScript();
    EXPECT_TRUE(arrStarts.empty());
    EXPECT_FALSE(host.Running(kTimerUpdatePoll));

    hs.AddUpdater();
    notice.OnCheckForUpdate();
    ASSERT_EQ(arrStarts.size(), 1u);
    EXPECT_EQ(arrStarts[0], (std::vector<std::string>{hs.settings.m_sAppPath + "AppUpdater", "/Silent"}));
    ASSERT_TRUE(host.Running(kTimerUpdatePoll));
    EXPECT_EQ(host.m_mapTimers[kTimerUpdatePoll], kUpdatePollMs);
    EXPECT_EQ(notice.PollsLeft(), kUpdatePolls);
    int nTicks = 0;
    while (host.Running(kTimerUpdatePoll) && nTicks < 2 * kUpdatePolls) {
        notice.OnPollTick();
        ++nTicks;
    }
    EXPECT_EQ(nTicks, kUpdatePolls);
    EXPECT_EQ(notice.PollsLeft(), 0);
    notice.OnPollTick(); // a late tick after the end starts nothing again
    EXPECT_FALSE(host.Running(kTimerUpdatePoll));

    FakeUpdateHost bare;
    CUpdateNotice idle(bare);
    idle.OnStartup();
    idle.OnCheckForUpdate();
    idle.OnUpdateButton();
    idle.UpdateUpdateButton();
    EXPECT_TRUE(bare.m_mapTimers.empty());
    EXPECT_TRUE(bare.m_arrUrls.empty());
}

// The button follows the state file and the host's mini mode; the blink timer runs only while the
// button is shown, and a click on a manual download opens its page through the host.
TEST(UpdateNoticeHost, ButtonAndBlinkFollowStateAndMiniMode)
{
    HostSettings hs;
    FakeUpdateHost host;
    host.m_pSettings = &hs.settings;
    CUpdateNotice notice(host);
    notice.m_fnLaunch = [](const std::string&, const std::vector<std::string>&) { return true; };

    notice.UpdateUpdateButton();
    EXPECT_FALSE(host.m_button.isVisible());
    EXPECT_FALSE(host.Running(kTimerUpdateBlink));

    hs.WriteState("Status=ManualDownload\r\nFallbackUrl=https://example.org/get\r\n");
    notice.UpdateUpdateButton();
    EXPECT_TRUE(host.m_button.isVisible());
    EXPECT_TRUE(host.m_button.isEnabled());
    ASSERT_TRUE(host.Running(kTimerUpdateBlink));
    EXPECT_EQ(host.m_mapTimers[kTimerUpdateBlink], kUpdateBlinkMs);
    int nTicks = 0;
    while (host.Running(kTimerUpdateBlink) && nTicks < 20) {
        notice.OnBlinkTick();
        ++nTicks;
    }
    EXPECT_EQ(nTicks, 5); // five blinks, then steady
    EXPECT_FALSE(notice.State().IsBlinking());

    host.m_bMini = true;
    notice.UpdateUpdateButton();
    EXPECT_FALSE(host.m_button.isVisible());
    EXPECT_FALSE(host.Running(kTimerUpdateBlink));
    host.m_bMini = false;
    notice.UpdateUpdateButton();
    EXPECT_TRUE(host.m_button.isVisible());

    notice.OnUpdateButton();
    EXPECT_EQ(host.m_arrUrls, (std::vector<std::string>{"https://example.org/get"}));

    // Without a button the blink stops at its next tick.
    host.m_bNoButton = true;
    host.SetTimer(kTimerUpdateBlink, kUpdateBlinkMs);
    notice.OnBlinkTick();
    EXPECT_FALSE(host.Running(kTimerUpdateBlink));
    EXPECT_FALSE(notice.State().Look().bVisible);
}

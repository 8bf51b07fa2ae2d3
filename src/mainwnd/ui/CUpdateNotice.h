// The title bar's Update button and the update check of the main window. After a check starts (at the
// window's start-up, from Check For Updates, after applying an update) the window reads the update
// state file every five seconds, at most 60 times, and shows the button while an update is offered
// ("Ready" with its installer present, or "ManualDownload"); a newly shown button blinks five times.
// A click offers to apply a ready update, or opens the download page.
//
// Without an updater program beside the executable a manual check says so and changes nothing.
//
// It reaches the window only through IUpdateNoticeHost (the button, the timers, the theme), so that a
// test drives it over a fake host without a main window.
//
// Threading: the UI thread.
#pragma once

#include "mainwnd/CUpdateButtonState.h"

#include <functional>
#include <string>
#include <vector>

class IUpdateNoticeHost;

class CUpdateNotice
{
public:
    explicit CUpdateNotice(IUpdateNoticeHost& host);

    // Starts the updater (tests catch the call); default: the process launcher.
    std::function<bool(const std::string& sProgram, const std::vector<std::string>& arrArgs)> m_fnLaunch;

    // Help > Check For Updates.
    void OnCheckForUpdate();
    // The start-up tick: the automatic check, then one read of the state right away.
    void OnStartup();
    // Reads the state and shows, hides or starts blinking the button.
    void UpdateUpdateButton();
    // Ticks of the poll and blink timers.
    void OnPollTick();
    void OnBlinkTick();
    void StopUpdateBlink(bool bRestore);
    // A click on the button.
    void OnUpdateButton();
    // The colours after a theme change.
    void ApplyTheme();

    const zu::mainwnd::CUpdateButtonState& State() const { return m_state; }
    int PollsLeft() const { return m_nUpdatePolls; }

private:
    void StartPolling();
    void ApplyLook();
    std::string DataFolder() const;

    IUpdateNoticeHost& m_host;
    zu::mainwnd::CUpdateButtonState m_state;
    int m_nUpdatePolls = 0; // remaining ticks of the state poll
};

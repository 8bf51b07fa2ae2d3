// What the Update button's logic (CUpdateNotice) needs of the window that holds it: the settings (the
// data folder with the update state file, the updater's path), the button, the theme and mini mode that
// choose its look, the window's timers for the state poll and the blink, the parent of its message
// boxes and the opening of an address. The main window implements it; tests give a fake.
//
// Threading: the UI thread.
#pragma once

#include <string>

class CAppSettings;
class FooButton;
class QWidget;

class IUpdateNoticeHost
{
public:
    virtual ~IUpdateNoticeHost() = default;

    // The settings (nullptr: no check, no button) and the button (nullptr: nothing to show).
    virtual CAppSettings* Settings() const = 0;
    virtual FooButton* UpdateButton() const = 0;
    virtual bool IsDark() const = 0;
    virtual bool IsMini() const = 0;
    // The window's timers by id (mainwnd/CMainTimers.h); a tick comes back to CUpdateNotice through the
    // window's timer dispatcher.
    virtual bool SetTimer(int nIdEvent, unsigned nElapseMs) = 0;
    virtual bool KillTimer(int nIdEvent) = 0;
    // The parent of the message boxes.
    virtual QWidget* HostWidget() = 0;
    // Opens a web address (the download page) through the window's launch seam.
    virtual void OpenUrl(const std::string& sUrl) = 0;
};

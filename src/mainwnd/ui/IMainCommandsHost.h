// What the title menus' commands (CMainCommands) need of the main window, in seven calls grouped by
// concern: the window as the commands see it at the call (the parent and theme of their boxes and menus,
// its mode, whether it runs a re-index of its own), the menu buttons the popups drop from, what the
// commands read and change (the settings, the index, the application, the search history), the panels
// they act on (the filter panel, the explore view with its tree, the favourites header), the status line
// and the log, and the window's own steps that a command runs (IMainWindowSteps: closing, the options
// dialog, the opacity, the viewer's status bar, a search, Explore mode and the update check). The main
// window implements both; tests give fakes.
//
// Threading: the UI thread.
#pragma once

#include "mainwnd/ui/CMainParts.h"

#include <string>

class FooButton;
class QWidget;

// The window at the time of the call.
struct CMainCommandsWindow
{
    QWidget* pWidget = nullptr;   // the parent of the boxes, pickers and menus
    bool bDark = true;            // their theme
    int nMode = 2;                // 0 Explore, 1 Simple, 2 Advanced, 3 Home
    bool bReindexRunning = false; // the window runs a re-index of its own (it then stays open)
};

// The window's own steps that commands run.
class IMainWindowSteps
{
public:
    virtual ~IMainWindowSteps() = default;

    // Ends the window as its close box does.
    virtual void CloseWindow() = 0;
    // The options dialog at page nPage (-1: the page shown last; 6: About).
    virtual void OnConfigure(int nPage) = 0;
    virtual void SetOpacity(int nPercent) = 0;
    virtual void ApplyStatusBar() = 0;
    virtual void DoSearch() = 0;
    virtual void SetModeExplore(bool bForce) = 0;
    // Help > Check For Updates (the Update button's check).
    virtual void CheckForUpdates() = 0;
};

class IMainCommandsHost
{
public:
    virtual ~IMainCommandsHost() = default;

    virtual CMainCommandsWindow CommandsWindow() = 0;
    // The button a title menu of kind nKind (ETitleMenu) drops from; nullptr for a kind without one.
    virtual FooButton* MenuButton(int nKind) const = 0;
    virtual CMainCore Core() = 0;
    virtual CMainPanels Panels() const = 0;
    virtual void ShowStatus(const std::string& sText) = 0;
    // A line of the log (bAlways: whatever the diagnostics level).
    virtual void Log(const std::string& sText, bool bAlways) = 0;
    virtual IMainWindowSteps& WindowSteps() = 0;
};

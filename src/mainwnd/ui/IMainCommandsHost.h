// What the title menus' commands (CMainCommands) need of the main window: the parent and theme of their
// boxes and menus, the window's mode, the settings, index, application and search history they change,
// the panels they act on (the filter panel, the explore view with its tree, the favourites header), the
// menu buttons the popups drop from, and the window's own steps that a command runs (the status line and
// the log, closing, the options dialog, the opacity, the viewer's status bar, a search, Explore mode and
// the update check). The main window implements it; tests give a fake.
//
// Threading: the UI thread.
#pragma once

#include <string>

class CAppSettings;
class CDlgFilters;
class CDlgHeaderFavs;
class CExploreView;
class CFileTreeCtrl;
class CSearchHistory;
class CZubrick2App;
class FooButton;
class MLiteDb;
class QWidget;

class IMainCommandsHost
{
public:
    virtual ~IMainCommandsHost() = default;

    // ---- The window --------------------------------------------------------------------------------
    // The parent of the boxes, pickers and menus, and their theme.
    virtual QWidget* HostWidget() = 0;
    virtual bool IsDark() const = 0;
    // 0 Explore, 1 Simple, 2 Advanced, 3 Home.
    virtual int WindowMode() const = 0;
    // The button a title menu of kind nKind (ETitleMenu) drops from; nullptr for a kind without one.
    virtual FooButton* MenuButton(int nKind) const = 0;

    // ---- What the commands read and change (the pointers may be nullptr) ---------------------------
    virtual CAppSettings* Settings() const = 0;
    virtual MLiteDb* Db() const = 0;
    // The application whose help the commands show.
    virtual CZubrick2App& App() = 0;
    virtual CSearchHistory& SearchHistory() = 0;
    virtual CDlgFilters* Filters() const = 0;
    virtual CExploreView* Explore() const = 0;
    virtual CFileTreeCtrl* Tree() const = 0;
    virtual CDlgHeaderFavs* HeaderFavs() const = 0;
    // Whether the window runs a re-index of its own (it then stays open).
    virtual bool IsReindexRunning() const = 0;

    // ---- The window's steps that commands run ------------------------------------------------------
    virtual void ShowStatus(const std::string& sText) = 0;
    // A line of the log (bAlways: whatever the diagnostics level).
    virtual void Log(const std::string& sText, bool bAlways) = 0;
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

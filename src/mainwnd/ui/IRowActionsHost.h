// What the lists' row actions (CRowActions) need of the window that holds the lists: the parent and theme
// of their boxes and menus, the status line, the removal of vanished files' rows, a fresh explore
// listing, the window's note that the index may be stale, and the title commands' seams for starting
// programs, opening addresses, tracking a menu and running a title command. The main window implements
// it; tests give a fake.
//
// Threading: the UI thread.
#pragma once

#include <string>
#include <vector>

class CTitleMenu;
class QWidget;

class IRowActionsHost
{
public:
    virtual ~IRowActionsHost() = default;

    // The parent of the boxes, dialogs and menus, and their theme.
    virtual QWidget* HostWidget() = 0;
    virtual bool IsDark() const = 0;
    virtual void ShowStatus(const std::string& sText) = 0;
    // Removes the rows (and index rows) of the files among these paths that no longer exist.
    virtual void RemoveMissingFiles(const std::vector<std::string>& arrPaths) = 0;
    // In Explore mode, lists the tree's folder again (files left it); otherwise nothing.
    virtual void RefreshExploreListing() = 0;
    // Whether a file shown or chosen had gone, so that the context menu offers the re-index; the menu
    // sets it when it finds a vanished file among the selection.
    virtual bool IndexMayBeStale() const = 0;
    virtual void SetIndexMayBeStale() = 0;
    // The title commands' seams: start a program (no shell), open an address or file, show a menu and
    // return the chosen id (0 none), carry out a title command by id.
    virtual bool Launch(const std::string& sProgram, const std::vector<std::string>& arrArgs) = 0;
    virtual void OpenUrl(const std::string& sUrl) = 0;
    virtual int TrackMenu(CTitleMenu& menu, int nKind) = 0;
    virtual void RunCommand(int nId) = 0;
};

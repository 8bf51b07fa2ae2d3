// The main window's title menus and their commands. Each click on a menu button builds a new popup from
// the current settings (mainwnd/CTitleMenuItems.h), tracks it and carries out the chosen command: the
// setting toggles, opacity, the options dialog, clearing the search history (after a question),
// re-index and re-index of one folder, the rebuild, the tools (each a new process of this executable
// with its option), favourites, the AutoIndexer's window, the update check and the web pages.
//
// Nothing here runs a shell: every program is an argument vector. A re-index of everything goes to a
// running AutoIndexer over the bus when one listens; otherwise (and for one folder) it runs as its own
// process ("zu-finder /Reindex[:folder]"), which itself hands the request on when an AutoIndexer
// indexes, so this window stays usable and never restarts. A tool whose role is not in this build says
// so in a message instead of starting a process that would only fail.
//
// The window is reached only through IMainCommandsHost, so that a test carries out the commands over a
// fake host.
//
// Threading: the UI thread.
#pragma once

#include "mainwnd/CFolderStats.h"
#include "mainwnd/CTitleMenuItems.h"
#include "mainwnd/MRegStringArray.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class CAppSettings;
class IMainCommandsHost;
class CTitleMenu;
class FooButton;
class QWidget;

class CMainCommands
{
public:
    explicit CMainCommands(IMainCommandsHost& host);

    // ---- Seams (tests replace them; the defaults do the real thing) ---------------------------------
    // Starts a program (the program's own name "zu-finder" is this executable) and does not wait.
    std::function<bool(const std::string& sProgram, const std::vector<std::string>& arrArgs)> m_fnLaunch;
    // Shows the filled menu at its button and returns the chosen id (0 none).
    std::function<int(CTitleMenu& menu, int nKind)> m_fnTrack;
    // The folder picker: the chosen folder, "" when cancelled.
    std::function<std::string(const std::string& sTitle)> m_fnBrowseFolder;
    // Whether an AutoIndexer listens on the bus, and the broadcast of a registered message.
    std::function<bool()> m_fnAutoIndexerListening;
    std::function<void(unsigned nMsg, int64_t wParam, int64_t lParam)> m_fnBroadcast;
    // Whether the desktop has a notification area for the AutoIndexer.
    std::function<bool()> m_fnHasTray;
    // The integrated tester's dialog over the main window, when the executable has it (empty: the
    // headless test starts as a process of its own).
    static inline std::function<void(QWidget* pParent)> s_fnIntegratedTester;

    // Builds, tracks and dispatches title menu nKind (ETitleMenu).
    void OnMenuButton(int nKind);
    // Fills menu with the items of nKind; returns the chosen id (0 none, -1 for an unknown kind). The
    // Favourites button adds a new favourite without a menu and returns 0.
    int BuildTitleMenu(CTitleMenu& menu, int nKind);
    // Carries out command nId: a tool, an opacity, a colouring or a favourite by its range, any other
    // through the table of single commands (HandlerOf). An unknown id does nothing.
    void Dispatch(int nId);
    // The menus' state from the settings and the window.
    zu::mainwnd::CTitleMenuState MenuState() const;

    // sFolder "" re-indexes every index path.
    void Reindex(const std::string& sFolder);
    void AddFavorite();
    // A favourite's button in the favourites header was pressed (bChosen) or released: Advanced mode
    // sets the path filter to it (or empties it), Simple mode searches again, the others list it. A
    // favourite whose folder is gone is offered for removal.
    void OnFavoriteNav(int nIndex, bool bChosen);
    void OnClearSearchHistory();
    void ShowAutoIndexer();
    void OpenUrl(const std::string& sUrl);
    MRegStringArray& Favorites() { return m_favorites; }
    // The folder sums of a data colouring (ExpColorize 3..6) as computed so far (empty until its first
    // use), for the folder tree's colours; nullptr for another value.
    const CFolderStats* FolderStats(int nColorize) const;
    // The sums the folder tree's colouring nColorize draws from: for 3..6 FolderStats; for 2 (indexed or
    // not) any sums computed so far, the file sizes computed first when there are none yet.
    const CFolderStats* StatsForColoring(int nColorize);
    // Starts a program through m_fnLaunch, or the process launcher without one.
    bool Launch(const std::string& sProgram, const std::vector<std::string>& arrArgs);

    static constexpr const char* kSupportAddress = "support@velbrosoft.com";

private:
    // The member that carries out one of the single commands; nullptr for a range's id or an unknown one.
    using Handler = void (CMainCommands::*)();
    static Handler HandlerOf(int nId);

    // The parent of the boxes, pickers and menus, and their theme (the host's window at the call).
    QWidget* Parent();
    bool IsDark();

    // Flips one of the settings' switches; false (nothing done) without settings.
    bool Flip(bool CAppSettings::*pbSetting);

    // The single commands, one member each.
    void OnFavorite(int i);
    void OnExit();
    void OnToggleShowHidden();
    void OnToggleAutoExpand();
    void OnToggleAutoRefresh();
    void OnToggleUseCombo();
    void OnToggleAutoWords();
    void OnToggleAutoSearch();
    void OnToggleStatusBar();
    void OnConfigure();
    void OnReindexAll();
    void OnReindexPath();
    void OnIntegratedTest();
    void OnResetIndex();
    void OnAbout();
    void OnCheckUpdates();
    void OnHowItWorks();
    void OnReleaseHistory();
    void OnWebsite();
    void OnContact();
    void OnUnfavorite();
    void OnUnfavoriteAll();

    void StartTool(const zu::mainwnd::CToolCommand& tool);
    void ToggleDataColoring(int nValue);
    // Computes the sums of colouring nValue with a progress window; false when cancelled or failed.
    bool ComputeStats(int nValue);
    // After a change of the favourites: the favourites map again, and the explore header's Star shows
    // whether the tree's folder is a favourite.
    void UpdateStar();

    IMainCommandsHost& m_host;
    MRegStringArray m_favorites;
    std::array<CFolderStats, 4> m_arrStats; // ExpColorize 3..6, kept for the window's life
};

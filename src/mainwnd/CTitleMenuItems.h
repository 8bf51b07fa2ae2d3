// The items of the main window's seven title menus (File, Options, Tools, Help, Opacity, Favourites,
// Explore options) for a given state: ids, texts, check marks and which items a state shows. The window
// builds its popup from this list at each click, so the marks always show the current values; the
// dispatcher acts on the chosen id. The tool commands' table (id, option, run mode) lives here too.
//
// Threading: pure functions.
#pragma once

#include <string>
#include <vector>

namespace zu::mainwnd {

// Menu kinds, as the title and header buttons open them.
enum ETitleMenu
{
    kMenuFile = 0,
    kMenuOptions = 1,
    kMenuTools = 2,
    kMenuHelp = 3,
    kMenuOpacity = 4,
    kMenuFavorites = 5,
    kMenuExploreOptions = 6,
};

// Command ids of the title menus.
enum ETitleCmd
{
    kCmdExit = 1,
    kCmdExpShowHidden = 2,
    kCmdExpAutoExpand = 3,
    kCmdExpAutoRefresh = 4,
    kCmdExpUseCombo = 5,
    kCmdColorAttributes = 6,
    kCmdColorIndexed = 7,
    kCmdColorDuration = 8,
    kCmdColorIndexSize = 9,
    kCmdColorUpdates = 10,
    kCmdColorFileSize = 11,
    kCmdOpacityFirst = 12, // 12..23: 45%..100%
    kCmdOpacityLast = 23,
    kCmdAutoWords = 24,
    kCmdAutoSearch = 25,
    kCmdStatusBar = 26,
    kCmdClearHistory = 27,
    kCmdConfigure = 28,
    kCmdReindex = 29,
    kCmdReindexPath = 30,
    kCmdAnalysis = 31,
    kCmdIntegratedTest = 32,
    kCmdResetIndex = 33,
    kCmdFileAnalyzer = 34,
    kCmdFindDups = 35,
    kCmdFileTail = 36,
    kCmdFindTypes = 37,
    kCmdFolderSize = 38,
    kCmdTextTool = 39,
    kCmdAbout = 40,
    kCmdCheckUpdates = 41,
    kCmdHowItWorks = 43,
    kCmdReleaseHistory = 44,
    kCmdWebsite = 45,
    kCmdContact = 46,
    kCmdAddFavorite = 47,
    kCmdUnfavorite = 48,
    kCmdUnfavoriteAll = 49,
    kCmdShowAutoIndexer = 50, // only where the desktop has no notification area
    kCmdFavoriteFirst = 1000, // 1000 + i: favourite i
};

inline constexpr int kMaxFavoritesWithoutMenu = 14;

struct CTitleMenuItem
{
    int nId = 0; // 0 for a separator
    std::string sText;
    bool bChecked = false;
    bool IsSeparator() const { return nId == 0; }
};

// What the menus show, taken from the settings and the window at the click.
struct CTitleMenuState
{
    bool bAutoWords = true;
    bool bAutoSearch = true;
    bool bStatusBar = false;
    int nShowSearchDiag = 0;
    bool bIntegratedTest = false;
    int nOpacity = 100;
    bool bExpAutoExpand = true;
    bool bExpAutoRefresh = false;
    bool bExpShowHid = false;
    bool bExpUseCombo = true;
    int nExpColorize = 0;
    bool bNoTray = false;                  // the desktop has no notification area for the AutoIndexer
    std::vector<std::string> arrFavorites; // favourite folders, in order
    std::string sTreePath;                 // the folder tree's selected folder
};

// The menu's title ("" for File, Options, Tools and Help).
std::string TitleMenuTitle(int nKind);
// The items of menu nKind for the state, in order; none for an unknown kind.
std::vector<CTitleMenuItem> TitleMenuItems(int nKind, const CTitleMenuState& state);
// The Favourites button adds the selected folder at once, without a menu: a folder that is not a
// favourite yet, while fewer than 14 are kept.
bool FavoritesAddWithoutMenu(const CTitleMenuState& state);
// The opacity of an Opacity command (45..100), or -1 for another id.
int OpacityOfCommand(int nId);

// The window's menu resource carries the title menus' commands under ids of its own (32773 "&More ..." to
// 32830 "Clear Search History"); each of them reaches the command of its title-menu twin. The twin of
// nResourceId, or 0 for an id without one.
int TwinCommandOf(int nResourceId);
inline constexpr int kResourceCmdFirst = 32773;
inline constexpr int kResourceCmdLast = 32830;

// The tools that run as processes of this executable.
struct CToolCommand
{
    int nId;
    const char* pszText;   // the menu text
    const char* pszOption; // the command-line option, e.g. "FindDups" (written "/FindDups")
    int nRunMode;          // the run mode the option selects
};
const std::vector<CToolCommand>& ToolCommands();
const CToolCommand* FindToolCommand(int nId);

} // namespace zu::mainwnd

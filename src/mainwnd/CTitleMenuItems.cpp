// The title menus' items.
#include "mainwnd/CTitleMenuItems.h"

#include "base/util/ZuStrings.h"

#include <algorithm>

namespace zu::mainwnd {

namespace {

// Builds the entries of the title menus from a snapshot of the window's state, and translates
// command ids into what they stand for. TitleMenuItems picks the list by menu kind; a default-made
// item serves as the separator. The tool table feeds both the Tools menu and FindToolCommand, so a
// tool's id, text and run mode are kept in one place. Opacity and favorite ids carry their value
// as an offset from a first id. Nothing here runs a command or changes the state it is given.
CTitleMenuItem Sep()
{
    return {};
}

bool IsFavorite(const CTitleMenuState& state, const std::string& sPath)
{
    // Compares exact texts, so "/home/a" and "/home/a/" are two different favorites.
    return std::find(state.arrFavorites.begin(), state.arrFavorites.end(), sPath) != state.arrFavorites.end();
}

} // namespace

// Translates a menu resource number into the command id used by these menus, so both lead to the
// same action.
int TwinCommandOf(int nResourceId)
{
    switch (nResourceId) {
    case 32773: // "&More ..."
        return kCmdConfigure;
    case 32776: // "&About"
        return kCmdAbout;
    case 32778: // "&Reindex"
        return kCmdReindex;
    case 32783: // "&Help"
        return kCmdHowItWorks;
    case 32784: // "File Duplicates"
        return kCmdFindDups;
    case 32790: // "File Types"
        return kCmdFindTypes;
    case 32791: // "&Website"
        return kCmdWebsite;
    case 32792: // "Analysis"
        return kCmdAnalysis;
    case 32793: // "&Release History"
        return kCmdReleaseHistory;
    case 32794: // "Contact Us"
        return kCmdContact;
    case 32804: // "Status Bar"
        return kCmdStatusBar;
    case 32815: // "Check For Update"
        return kCmdCheckUpdates;
    case 32820: // "File Analyzer"
        return kCmdFileAnalyzer;
    case 32825: // "Auto Complete"
        return kCmdAutoWords;
    case 32826: // "Auto Search (Simple Layout only)"
        return kCmdAutoSearch;
    case 32827: // "File Tail"
        return kCmdFileTail;
    case 32828: // "Text Tool"
        return kCmdTextTool;
    case 32829: // "Folder Size"
        return kCmdFolderSize;
    case 32830: // "Clear Search History"
        return kCmdClearHistory;
    default:
        // 0 means that the number has no counterpart here; callers must test for it before using
        // the result.
        return 0;
    }
}

const std::vector<CToolCommand>& ToolCommands()
{
    // Run modes as the command line gives them (app/CZubrick2App.h).
    static const std::vector<CToolCommand> s_arr = {
        {kCmdAnalysis, "Analysis (Diagnostic)", "Analysis", 11},
        {kCmdFileAnalyzer, "File Analyzer", "FileAnalyzer", 8},
        {kCmdFindDups, "File Duplicates", "FindDups", 7},
        {kCmdFileTail, "File Tail", "FileTail", 9},
        {kCmdFindTypes, "File Types", "FindTypes", 10},
        {kCmdFolderSize, "Folder Size", "FolderSize", 25},
        {kCmdTextTool, "Text Tool", "TextTool", 24},
    };
    return s_arr;
}

// Returns a pointer into the static table, which the caller must not free, or null when the id is
// not a tool's.
const CToolCommand* FindToolCommand(int nId)
{
    for (const CToolCommand& t : ToolCommands()) {
        if (t.nId == nId) {
            return &t;
        }
    }
    return nullptr;
}

std::string TitleMenuTitle(int nKind)
{
    switch (nKind) {
    case kMenuOpacity:
        return "Opacity";
    case kMenuFavorites:
        return "Favorites";
    case kMenuExploreOptions:
        return "Explore options";
    default:
        // The other menu kinds get an empty title, as does an unknown one.
        return {};
    }
}

int OpacityOfCommand(int nId)
{
    // Ids run in steps of 5 percent from 45: the first gives 45, the third 45 + 5 * 2 = 55. An id
    // outside the range gives -1, which cannot be mistaken for a percentage.
    return nId >= kCmdOpacityFirst && nId <= kCmdOpacityLast ? 45 + 5 * (nId - kCmdOpacityFirst) : -1;
}

bool FavoritesAddWithoutMenu(const CTitleMenuState& state)
{
    // Trimmed in the same way as for the Favorites menu, so both look up the same text.
    const std::string sCur = zu::Trim(state.sTreePath, " \t");
    // True only for a current folder that is not yet a favorite while the list is below the limit;
    // a list already at kMaxFavoritesWithoutMenu gives false.
    return !sCur.empty() && !IsFavorite(state, sCur) &&
           static_cast<int>(state.arrFavorites.size()) < kMaxFavoritesWithoutMenu;
}

// An unknown kind gives an empty list. The caller gets a fresh list built from s, so a change of
// state shows only after another call.
std::vector<CTitleMenuItem> TitleMenuItems(int nKind, const CTitleMenuState& s)
{
    std::vector<CTitleMenuItem> arr;
    switch (nKind) {
    case kMenuFile:
        arr = {{kCmdExit, "Exit"}};
        break;
    case kMenuOptions:
        // The third value is the option's present state; entries without one are plain commands.
        arr = {{kCmdAutoWords, "Auto Complete (Advanced Search)", s.bAutoWords},
               {kCmdAutoSearch, "Auto Search   (Simple Search)", s.bAutoSearch},
               {kCmdStatusBar, "Status Bar", s.bStatusBar},
               Sep(),
               {kCmdClearHistory, "Clear Search History"},
               {kCmdConfigure, "Configure"}};
        break;
    case kMenuTools:
        arr = {{kCmdReindex, "Reindex"}, {kCmdReindexPath, "Reindex Path"}};
        if (s.bNoTray) {
            arr.push_back({kCmdShowAutoIndexer, "AutoIndexer"});
        }
        // The diagnostic entries need nShowSearchDiag above 0; they bring their own separator, so
        // none is left over when they are absent.
        if (s.nShowSearchDiag > 0) {
            arr.push_back(Sep());
            arr.push_back({kCmdResetIndex, "Reset Index (Diagnostic)"});
            arr.push_back({kCmdAnalysis, "Analysis (Diagnostic)"});
        }
        if (s.bIntegratedTest) {
            arr.push_back({kCmdIntegratedTest, "IntegratedTest (Diagnostic)"});
        }
        arr.push_back(Sep());
        for (const CToolCommand& t : ToolCommands()) {
            // Analysis stays in the table so that FindToolCommand can find it, but the menu offers
            // it only in the diagnostic group above.
            if (t.nId != kCmdAnalysis) {
                arr.push_back({t.nId, t.pszText});
            }
        }
        break;
    case kMenuHelp:
        arr = {{kCmdAbout, "About"},
               Sep(),
               {kCmdHowItWorks, "How it works"},
               {kCmdCheckUpdates, "Check For Updates"},
               {kCmdReleaseHistory, "Release History"},
               {kCmdWebsite, "Website"},
               {kCmdContact, "Contact"}};
        break;
    case kMenuOpacity:
        for (int nId = kCmdOpacityFirst; nId <= kCmdOpacityLast; ++nId) {
            // The same function gives the percentage for any id in this range, so the entry's text
            // and its command agree. An opacity between two steps, such as 47, matches no entry.
            const int nPct = OpacityOfCommand(nId);
            arr.push_back({nId, std::to_string(nPct) + "%", nPct == s.nOpacity});
        }
        break;
    case kMenuFavorites: {
        const std::string sCur = zu::Trim(s.sTreePath, " \t");
        for (std::size_t i = 0; i < s.arrFavorites.size(); ++i) {
            // The id holds the position in the list: the third favorite gets kCmdFavoriteFirst +
            // 2. It is meaningful only while arrFavorites keeps this order.
            arr.push_back({kCmdFavoriteFirst + static_cast<int>(i), s.arrFavorites[i]});
        }
        // Offered only when the current folder is in the list, so the command has something to
        // remove.
        if (!sCur.empty() && IsFavorite(s, sCur)) {
            arr.push_back({kCmdUnfavorite, "==> Unfavorite " + sCur});
        }
        // Added even when there are no favorites, so this menu has at least one entry.
        arr.push_back({kCmdUnfavoriteAll, "==> Unfavorite All"});
        break;
    }
    case kMenuExploreOptions:
        arr = {{kCmdExpAutoExpand, "Auto expand folder tree", s.bExpAutoExpand},
               {kCmdExpAutoRefresh, "Auto refresh folder tree and file list", s.bExpAutoRefresh},
               {kCmdExpShowHidden, "Show hidden folders in folder tree", s.bExpShowHid},
               {kCmdExpUseCombo, "Show path suggestions in address bar", s.bExpUseCombo},
               Sep(),
               {kCmdColorAttributes, "Colorize folder tree: Compressed, Hidden, Inaccessible", s.nExpColorize == 1},
               {kCmdColorFileSize, "Colorize folder tree: File Size", s.nExpColorize == 6},
               {kCmdColorDuration, "Colorize folder tree: Indexing Duration", s.nExpColorize == 4},
               {kCmdColorIndexSize, "Colorize folder tree: Index Size", s.nExpColorize == 3},
               {kCmdColorUpdates, "Colorize folder tree: Index Updates", s.nExpColorize == 5},
               {kCmdColorIndexed, "Colorize folder tree: Indexed, Not Indexed", s.nExpColorize == 2}};
        break;
    default:
        break;
    }
    return arr;
}

} // namespace zu::mainwnd

// The private messages between the main window, its panels, the kit's controls and the viewer: one
// number per meaning, WM_USER + 2019 .. 2097 as the program's message maps name them, and the few that
// the kit's fields post to their panel. A panel or control posts them to the window it was given.
#pragma once

#include "kit/MWinMsg.h"

inline constexpr unsigned WMU_LIST_NOTIFY = WM_USER + 2019; // wParam: list action code
inline constexpr unsigned WMU_TREE_SELCHANGE = WM_USER + 2022;
inline constexpr unsigned WMU_FOLDER_CHANGED = WM_USER + 2023;
inline constexpr unsigned WMU_EXPLORE_NAV_EDIT = WM_USER + 2024;
inline constexpr unsigned WMU_LOAD_PRODUCT_VERSIONS = WM_USER + 2025;
inline constexpr unsigned WMU_EXPLORE_FILTER_CHANGED = WM_USER + 2037;
inline constexpr unsigned WMU_SHOW_SELECTION = WM_USER + 2047;
inline constexpr unsigned WMU_VIEWER_NEXTFILE = WM_USER + 2048; // wParam 1 next / 0 previous; lParam 1 media only
inline constexpr unsigned WMU_REMOVE_MISSING = WM_USER + 2050;
inline constexpr unsigned WMU_COMBO_COMMIT = WM_USER + 2056; // wParam: combo number
inline constexpr unsigned WMU_FOCUS_REQUEST = WM_USER + 2057;
inline constexpr unsigned WMU_PATH_COMBO_SELECT = WM_USER + 2068;
inline constexpr unsigned WMU_COMBO_CHANGED = WM_USER + 2069;  // wParam: combo number
inline constexpr unsigned WMU_COMBO_SELECTED = WM_USER + 2070; // wParam: combo number
inline constexpr unsigned WMU_COMBO_EDITED = WM_USER + 2071;   // wParam: combo number
inline constexpr unsigned WMU_SEARCH_NOW = WM_USER + 2075;
inline constexpr unsigned WMU_SELECT_ROW = WM_USER + 2078;
inline constexpr unsigned WMU_GO_EXPLORE = WM_USER + 2080;
inline constexpr unsigned WMU_OPEN_IN_EXPLORER = WM_USER + 2081;
inline constexpr unsigned WMU_DRILL_DOWN = WM_USER + 2082;
inline constexpr unsigned WMU_SEARCH_WITHIN = WM_USER + 2083;
inline constexpr unsigned WMU_AUTO_WIDTHS = WM_USER + 2084;
inline constexpr unsigned WMU_VIEWER_FONTSIZE = WM_USER + 2085;
inline constexpr unsigned WMU_HEADER_MENU = WM_USER + 2089;
inline constexpr unsigned WMU_FAVORITE_NAV = WM_USER + 2090;
inline constexpr unsigned WMU_TREE_REFRESH = WM_USER + 2092;
inline constexpr unsigned WMU_TOGGLE_VIEWER = WM_USER + 2093;    // wParam: pressed state
inline constexpr unsigned WMU_RUN_HISTORY_ITEM = WM_USER + 2096; // wParam: item ID; lParam: search after applying
inline constexpr unsigned WMU_FILTERS_CLEARED = WM_USER + 2097;

// Posted by the kit's fields to the panel that holds them.
inline constexpr unsigned WMU_RETURN_PRESSED = WM_USER + 2110; // wParam: combo number
inline constexpr unsigned WMU_RETURN_PRESSED2 = WM_USER + 2111;
inline constexpr unsigned WMU_DATE_CLICKED = WM_USER + 2112; // wParam: the picker's control id
inline constexpr unsigned WMU_COLUMNS_CHANGED = WM_USER + 2113;
inline constexpr unsigned WMU_BUTTON_ENTER = WM_USER + 2114;
inline constexpr unsigned WMU_BUTTON_LEAVE = WM_USER + 2115;

// List action codes of WMU_LIST_NOTIFY.
inline constexpr int kListActionTotals = 6;       // the totals box (from the list's menu)
inline constexpr int kListActionDelete = 10;      // the Delete key: move the selected files to the Trash
inline constexpr int kListActionOpen = 20;        // a row was activated (double click, Enter)
inline constexpr int kListActionSelChange = 21;   // the selection changed
inline constexpr int kListActionContextMenu = 24; // the context menu was asked for
inline constexpr int kListActionRefresh = 25;     // the list asks to be listed again

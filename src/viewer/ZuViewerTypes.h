// The small vocabulary that the file viewer's logic and its windows share: colours as 0x00BBGGRR values,
// the loader ids the viewer acts on, the viewer's private message numbers and its timer ids.
#pragma once

#include <cstdint>

using COLORREF = uint32_t;

constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c)
{
    return static_cast<int>(c & 0xFF);
}
constexpr int GetGValue(COLORREF c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int GetBValue(COLORREF c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}

namespace zu::viewer {

// Loader ids (FtsAppID) with a meaning of their own in the viewer.
inline constexpr int kLoaderNone = 0;
inline constexpr int kLoaderText = 100;
inline constexpr int kLoaderTextHtml = 101;
inline constexpr int kLoaderBinaryExe = 400;
inline constexpr int kLoaderBinaryDoc = 401;
inline constexpr int kLoaderMedia = 500;
inline constexpr int kLoaderArchive = 801; // also the loader of every text tab
inline constexpr int kLoader7z = 804;

// Match modes of a term.
inline constexpr int kModeWholeWord = -3;
inline constexpr int kModeSubstring = -2;
// The term is the stem of a trailing-star term ("spin*"): it matches where a word begins with it, and the
// whole word is marked ("spinning", never the "spin" inside "unspin").
inline constexpr int kModeWordPrefix = -4;

// Load state of a text.
enum ELoadState : int
{
    kLoadNone = 0,
    kLoadPartial = 1,
    kLoadEntire = 2,
};

} // namespace zu::viewer

// The viewer's private messages (WM_USER = 0x400).
inline constexpr unsigned WMU_VIEWER_NEXTFILE = 0x400 + 2048; // to the owner: wParam 1 next, 0 previous
inline constexpr unsigned WMU_VIEWER_EXPLORE_PATH = 0x400 + 2049;
inline constexpr unsigned WMU_VIEWER_REMARKUP = 0x400 + 2052;
inline constexpr unsigned WMU_VIEWER_FIND_FOCUS = 0x400 + 2054;
inline constexpr unsigned WMU_VIEWER_FIND_KEY = 0x400 + 2055;
inline constexpr unsigned WMU_COMBO_COMMIT = 0x400 + 2056;
inline constexpr unsigned WMU_VIEWER_LINK_CLICKED = 0x400 + 2058;
inline constexpr unsigned WMU_VIEWER_SAME_FILE = 0x400 + 2059;
inline constexpr unsigned WMU_VIEWER_SELECTION = 0x400 + 2060;
inline constexpr unsigned WMU_MEDIA_SLIDER = 0x400 + 2063;
inline constexpr unsigned WMU_MEDIA_ENDED = 0x400 + 2064;
inline constexpr unsigned WMU_VIEWER_LOADFULL = 0x400 + 2066;
inline constexpr unsigned WMU_VIEWER_LOADNOTE = 0x400 + 2067;
inline constexpr unsigned WMU_PATH_COMBO_SELECT = 0x400 + 2068;
inline constexpr unsigned WMU_COMBO_CHANGED = 0x400 + 2069;
inline constexpr unsigned WMU_VIEWER_TAB_SELECTED = 0x400 + 2072;
inline constexpr unsigned WMU_TERM_BUTTON_RCLICK = 0x400 + 2074;
inline constexpr unsigned WMU_VIEWER_FONTSIZE = 0x400 + 2085; // to the owner: the font size was saved

// Timer ids of the viewer and its text control.
inline constexpr int kTimerPasteClean = 26981;
inline constexpr int kTimerStatusMsg = 26983;
inline constexpr int kTimerResize = 26998;

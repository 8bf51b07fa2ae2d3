// The message vocabulary of the window kit: the parameter types of a message and the standard message,
// notification, command and show numbers that the program's dialogs and message maps use. The values are
// the classic ones, so that a number in a message map means what a reader of the program expects.
#pragma once

#include "base/util/ZuBoxStyle.h" // the dialog results and the ids of the standard buttons

#include <cstdint>

// The parameters and result of a message. All three are signed 64-bit: a negative lParam (a negated id)
// passes unchanged, and comparing a parameter with an int needs no cast.
using WPARAM = int64_t;
using LPARAM = int64_t;
using LRESULT = int64_t;

// Message numbers. Private messages are WM_USER + n; registered messages (CBroadcastBus::RegisterMessage)
// are 0xC000 and up.
inline constexpr unsigned WM_DESTROY = 0x0002;
inline constexpr unsigned WM_CLOSE = 0x0010;
inline constexpr unsigned WM_COMMAND = 0x0111; // wParam = MAKEWPARAM(control id, notification code)
inline constexpr unsigned WM_TIMER = 0x0113;   // wParam = the timer id
inline constexpr unsigned WM_USER = 0x0400;
inline constexpr unsigned WM_APP = 0x8000;
inline constexpr unsigned kFirstRegisteredMsg = 0xC000;

// Control notification codes, as they appear in a message map's control entries.
inline constexpr int BN_CLICKED = 0; // also a menu command
inline constexpr int BN_DOUBLECLICKED = 5;
inline constexpr int CBN_SELCHANGE = 1; // the user chose an entry of the list
inline constexpr int CBN_DBLCLK = 2;
inline constexpr int CBN_SETFOCUS = 3;
inline constexpr int CBN_KILLFOCUS = 4;
inline constexpr int CBN_EDITCHANGE = 5; // the user edited the text
inline constexpr int CBN_DROPDOWN = 7;
inline constexpr int CBN_CLOSEUP = 8;
inline constexpr int EN_SETFOCUS = 0x0100;
inline constexpr int EN_KILLFOCUS = 0x0200;
inline constexpr int EN_CHANGE = 0x0300; // the text changed, by the user or by the program
inline constexpr int LBN_SELCHANGE = 1;
inline constexpr int LBN_DBLCLK = 2;
inline constexpr int STN_CLICKED = 0;

// MDialog::ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// The low and high 16 bits of a WM_COMMAND wParam.
constexpr int LOWORD(WPARAM w)
{
    return static_cast<int>(static_cast<uint64_t>(w) & 0xFFFFu);
}
constexpr int HIWORD(WPARAM w)
{
    return static_cast<int>((static_cast<uint64_t>(w) >> 16) & 0xFFFFu);
}
constexpr WPARAM MAKEWPARAM(int nLow, int nHigh)
{
    return static_cast<WPARAM>((static_cast<uint64_t>(nLow) & 0xFFFFu) |
                               ((static_cast<uint64_t>(nHigh) & 0xFFFFu) << 16));
}

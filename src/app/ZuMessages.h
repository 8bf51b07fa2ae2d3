// The registered messages between the program's processes. Each names the program's major.minor version,
// so that an instance of another version neither reacts to nor disturbs them. They are registered when
// the program loads (before start-up), in the order below, and keep their ids for the life of the
// process; every file that includes this header sees the same ids. They are always posted, never sent:
// PostBroadcast hands one to the broadcast bus, which delivers it to the top-level windows of every
// running process of the program, the sender's own included, where each window's message map decides
// whether it knows the message. Nothing acknowledges a message; one that no window knows is lost.
//
//   wm_ExitNow          every instance of this version ends (wParam 0, lParam 0)
//   wm_Reindex          wParam 1: a re-index request for the AutoIndexer, lParam 0 all index paths, above
//                       0 a PathID, below -1 a negated IdxPathID; wParam 0: the AutoIndexer ends
//   wm_ShowSearchDlg    the running main window comes to the front
//   wm_PathsChange      wParam 0 index paths or noise folders, 1 text-indexed file types, 2 the OneDrive
//                       option changed
//   wm_PathsClearCache  cached path data is to be dropped
//   wm_ThemeChange      the dark/light theme setting changed
//   wm_ShowAutoIndexer  the running AutoIndexer shows its window (where the desktop has no tray)
//
// Threading: the ids may be read from any thread; PostBroadcast may be called from any thread.
#pragma once

#include "platform/CBroadcastBus.h"

#include <cstdint>
#include <vector>

namespace zu {

inline constexpr const char* kMsgExitNow = "26.0ZUFINDER-EXIT-NOW";
inline constexpr const char* kMsgReindex = "26.0ZUFINDER-REINDEX";
inline constexpr const char* kMsgShowSearchDlg = "26.0ZUFINDER-SHOW-SEARCHDLG";
inline constexpr const char* kMsgPathsChange = "26.0ZUFINDER-PATHS-CHANGE";
inline constexpr const char* kMsgPathsClearCache = "26.0ZUFINDER-PATHS-CLEARCACHE";
inline constexpr const char* kMsgThemeChange = "26.0ZUFINDER-THEME-CHANGE";
inline constexpr const char* kMsgShowAutoIndexer = "26.0ZUFINDER-SHOW-AUTOINDEXER";

// Posts nMsg with its two parameters to every top-level window of every running process of the program
// (this one included). Returns the number of processes it reached; the result is for logs and tests,
// since the program's senders ignore it, as a post to HWND_BROADCAST gives nothing back. pReached, when
// given, receives the processes reached.
int PostBroadcast(unsigned nMsg, int64_t wParam, int64_t lParam, std::vector<pid_t>* pReached = nullptr);

} // namespace zu

// Inline variables of one header are initialised in the order they are defined, so these are always
// registered in this order, whichever file's initialisation comes first.
inline const unsigned wm_ExitNow = CBroadcastBus::RegisterMessage(zu::kMsgExitNow);
inline const unsigned wm_Reindex = CBroadcastBus::RegisterMessage(zu::kMsgReindex);
inline const unsigned wm_ShowSearchDlg = CBroadcastBus::RegisterMessage(zu::kMsgShowSearchDlg);
inline const unsigned wm_PathsChange = CBroadcastBus::RegisterMessage(zu::kMsgPathsChange);
inline const unsigned wm_PathsClearCache = CBroadcastBus::RegisterMessage(zu::kMsgPathsClearCache);
inline const unsigned wm_ThemeChange = CBroadcastBus::RegisterMessage(zu::kMsgThemeChange);
inline const unsigned wm_ShowAutoIndexer = CBroadcastBus::RegisterMessage(zu::kMsgShowAutoIndexer);

// The AutoIndexer's log-on start: a freedesktop autostart entry ("zu-finder-autoindex.desktop") that runs
// "zu-finder /AutoIndex" when the user logs on, written while the AutoIndex setting is on and removed when
// it is switched off.
//
// The entry lives in $XDG_CONFIG_HOME/autostart (default ~/.config/autostart); under ZUFINDER_HOME (tests,
// a moved installation) in <ZUFINDER_HOME>/autostart, so that nothing outside it is touched.
//
// Threading: any thread; the file is replaced in one rename.
#pragma once

#include "platform/ZuPaths.h"

#include <string>

namespace zu {

// The full path of the AutoIndexer's entry.
std::string AutoIndexAutostartPath();
// The entry's text for the executable sExe: its Exec line quotes the path as the desktop-entry format
// asks (backslash before '"', '`', '$' and '\', '%' doubled), so any path starts the right program.
std::string AutoIndexAutostartText(const std::string& sExe);
// Writes (bOn) or removes the entry. True when the file is as asked afterwards; false with sError set when
// it cannot be written or removed.
bool SetAutoIndexAutostart(bool bOn, const std::string& sExe, std::string& sError);

} // namespace zu

// The programs that the System page's diagnostics buttons start: the SQLite shell on the index (inside a
// terminal window, since it is a terminal program) and a system-information program. Each is looked up in
// PATH; a button whose program is missing says so and stays disabled. Programs are started with argument
// vectors, never through a shell.
//
// Threading: any thread; the look-ups read PATH only.
#pragma once

#include <string>
#include <vector>

namespace zu::config {

// The full path of sProgram found in sPathVar (a PATH value; empty: this process's PATH), "" when absent.
std::string FindProgram(const std::string& sProgram, const std::string& sPathVar = "");

// The argument vector (program first) that opens the SQLite shell on sDbFile in a terminal window: the
// terminal of $TERMINAL, else the first of x-terminal-emulator, gnome-terminal, konsole, xfce4-terminal,
// xterm. Empty when sqlite3 or every terminal is missing; psMissing then names what is missing.
std::vector<std::string> SqliteShellCommand(const std::string& sDbFile, std::string* psMissing = nullptr,
                                            const std::string& sPathVar = "");
// The argument vector of the first installed system-information program (hardinfo2, hardinfo,
// kinfocenter, gnome-system-monitor); empty when none is installed.
std::vector<std::string> SystemInfoCommand(const std::string& sPathVar = "");

} // namespace zu::config

// Where Zu-Finder keeps its files: the data folder (index, state files, Logs), the config folder (the
// registry store), the run-time folder (mutex lock files, the message bus) and the executable's own path.
// ZUFINDER_HOME, when set, replaces all three folders by sub-folders of itself (tests set it).
#pragma once

#include <string>
#include <vector>

namespace zu {

// Each folder function returns an absolute path ending with '/', creating the folder (and its parents)
// when missing. The run-time folder is created with mode 0700. They never fail: when a folder cannot be
// created the path is still returned, and the caller's own open or create reports the error.
std::string DataFolder();    // $XDG_DATA_HOME/Zu-Finder/ or ~/.local/share/Zu-Finder/
std::string LogsFolder();    // <data folder>Logs/
std::string ConfigFolder();  // $XDG_CONFIG_HOME/Zu-Finder/ or ~/.config/Zu-Finder/
std::string RuntimeFolder(); // $XDG_RUNTIME_DIR/zu-finder/ or /tmp/zu-finder-<uid>/
std::string TempFolder();    // $TMPDIR/ or /tmp/

// The user's XDG data and config homes ($XDG_DATA_HOME, else ~/.local/share/; $XDG_CONFIG_HOME, else
// ~/.config/), ending with '/': where the program writes files that other programs read, such as the file
// managers' folder actions. Under ZUFINDER_HOME they are <ZUFINDER_HOME>/xdg-data/ and
// <ZUFINDER_HOME>/xdg-config/, so a test never writes into the user's own. Not created.
std::string UserDataHome();
std::string UserConfigHome();
// The system's config folders, most important first ($XDG_CONFIG_DIRS, default /etc/xdg/), each ending
// with '/'; under ZUFINDER_HOME only <ZUFINDER_HOME>/xdg-config-dirs/.
std::vector<std::string> SystemConfigDirs();

// The freedesktop autostart folder, ending with '/' and created when missing: $XDG_CONFIG_HOME/autostart/
// (default ~/.config/autostart/); under ZUFINDER_HOME <ZUFINDER_HOME>/autostart/.
std::string AutostartFolder();

// The local path of a "file://" URI ("file:///home/a%20b/" gives "/home/a b/"; the host may be empty or
// "localhost"). False for any other text, another host, a path that is not absolute or holds NUL, or a
// broken %-escape.
bool PathFromFileUri(const std::string& sUri, std::string& sPath);

// The running executable (/proc/self/exe), and its folder ending with '/'.
std::string ExecutablePath();
std::string ExecutableFolder();

// Creates sFolder and its parents; true when it exists afterwards. nMode applies to folders it creates.
bool EnsureFolder(const std::string& sFolder, unsigned nMode = 0755);

// sFolder with exactly one trailing '/' (empty stays empty).
std::string WithSlash(const std::string& sFolder);

// A file name (no folder) made from any text, such as a mutex or role name: letters, digits, '-', '_' and
// '.' stay, every other byte becomes "%XX" (a leading '.' too), so different texts give different names and
// none is hidden, "." or "..". A result longer than 200 bytes keeps its first 180 bytes and ends with '~' and
// a hash of the whole text. An empty text gives "%".
std::string SafeFileName(const std::string& sText);

} // namespace zu

// The external programs of the System page.
#include "config/CConfigTools.h"

#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace zu::config {

// Finds installed programs by walking a PATH-like list, and builds the argument vectors that start
// them. SqliteShellCommand and SystemInfoCommand both try their candidates in a fixed order
// through FindProgram and return at the first hit. Nothing is started here: an empty string or an
// empty vector is the answer for "not available".
std::string FindProgram(const std::string& sProgram, const std::string& sPathVar)
{
    if (sProgram.empty()) {
        return "";
    }
    // A name with a slash is taken as a path and tested directly; sPathVar and PATH play no part.
    if (sProgram.find('/') != std::string::npos) {
        return access(sProgram.c_str(), X_OK) == 0 ? sProgram : "";
    }
    std::string sPath = sPathVar;
    if (sPath.empty()) {
        const char* psz = std::getenv("PATH");
        // The built-in list serves only when PATH is unset. A PATH that is set but empty yields no
        // folders, so nothing is found.
        sPath = psz ? psz : "/usr/local/bin:/usr/bin:/bin";
    }
    std::stringstream ss(sPath);
    std::string sDir;
    while (std::getline(ss, sDir, ':')) {
        if (sDir.empty()) {
            continue; // an empty entry would mean the current folder, which is never searched
        }
        const std::string sFull = sDir + (sDir.back() == '/' ? "" : "/") + sProgram;
        if (access(sFull.c_str(), X_OK) == 0) {
            return sFull;
        }
    }
    return "";
}

std::vector<std::string> SqliteShellCommand(const std::string& sDbFile, std::string* psMissing,
                                            const std::string& sPathVar)
{
    // Looked up before the terminals, so when both are missing psMissing names sqlite3.
    const std::string sSqlite = FindProgram("sqlite3", sPathVar);
    if (sSqlite.empty()) {
        if (psMissing) {
            *psMissing = "sqlite3";
        }
        return {};
    }
    std::vector<std::string> arrTerminals;
    // The user's choice goes in front of the fixed names but must pass the same look-up; if it is
    // not found, the search simply moves on.
    if (const char* psz = std::getenv("TERMINAL"); psz && *psz) {
        arrTerminals.push_back(psz);
    }
    for (const char* psz : {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "xterm"}) {
        arrTerminals.push_back(psz);
    }
    for (const std::string& sTerm : arrTerminals) {
        const std::string sFull = FindProgram(sTerm, sPathVar);
        if (sFull.empty()) {
            continue;
        }
        // gnome-terminal takes the command after "--"; the others after "-e" as separate arguments.
        if (sTerm == "gnome-terminal") {
            // The file name is an element of its own, so blanks in it need no quoting.
            return {sFull, "--", sSqlite, sDbFile};
        }
        return {sFull, "-e", sSqlite, sDbFile};
    }
    if (psMissing) {
        *psMissing = "a terminal";
    }
    return {};
}

std::vector<std::string> SystemInfoCommand(const std::string& sPathVar)
{
    for (const char* psz : {"hardinfo2", "hardinfo", "kinfocenter", "gnome-system-monitor"}) {
        const std::string sFull = FindProgram(psz, sPathVar);
        if (!sFull.empty()) {
            return {sFull};
        }
    }
    return {};
}

} // namespace zu::config

// The AutoIndexer's freedesktop autostart entry.
#include "indexing/CAutoIndexAutostart.h"

#include "platform/ZuPaths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace zu {

std::string AutostartFolder()
{
    std::string sFolder;
    const char* pszHome = std::getenv("ZUFINDER_HOME");
    const char* pszXdg = std::getenv("XDG_CONFIG_HOME");
    const char* pszUser = std::getenv("HOME");
    if (pszHome != nullptr && *pszHome != '\0') {
        sFolder = WithSlash(pszHome) + "autostart/";
    } else if (pszXdg != nullptr && pszXdg[0] == '/') {
        sFolder = WithSlash(pszXdg) + "autostart/";
    } else {
        sFolder = WithSlash(pszUser != nullptr ? pszUser : "/tmp") + ".config/autostart/";
    }
    EnsureFolder(sFolder);
    return sFolder;
}

std::string AutoIndexAutostartPath()
{
    return AutostartFolder() + "zu-finder-autoindex.desktop";
}

std::string AutoIndexAutostartText(const std::string& sExe)
{
    std::string sQuoted = "\"";
    for (char c : sExe) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            sQuoted += '\\';
        }
        sQuoted += c;
        if (c == '%') {
            sQuoted += '%';
        }
    }
    sQuoted += '"';
    // Inside a desktop-entry value a backslash itself is escaped once more.
    std::string sValue;
    for (char c : sQuoted) {
        sValue += c;
        if (c == '\\') {
            sValue += '\\';
        }
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Zu-Finder AutoIndexer\n"
           "Comment=Keeps the Zu-Finder search index current as files change\n"
           "Exec=" +
           sValue +
           " /AutoIndex\n"
           "Icon=system-search\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool SetAutoIndexAutostart(bool bOn, const std::string& sExe, std::string& sError)
{
    const std::string sPath = AutoIndexAutostartPath();
    if (!bOn) {
        if (std::remove(sPath.c_str()) != 0 && errno != ENOENT) {
            sError = "Cannot remove [" + sPath + "]: " + std::strerror(errno);
            return false;
        }
        return true;
    }
    const std::string sTemp = sPath + ".tmp";
    {
        std::ofstream out(sTemp, std::ios::binary | std::ios::trunc);
        out << AutoIndexAutostartText(sExe);
        out.close();
        if (!out) {
            sError = "Cannot write [" + sTemp + "]";
            std::remove(sTemp.c_str());
            return false;
        }
    }
    if (std::rename(sTemp.c_str(), sPath.c_str()) != 0) {
        sError = "Cannot write [" + sPath + "]: " + std::strerror(errno);
        std::remove(sTemp.c_str());
        return false;
    }
    return true;
}

} // namespace zu

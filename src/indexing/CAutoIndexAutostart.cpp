// The AutoIndexer's freedesktop autostart entry.
#include "indexing/CAutoIndexAutostart.h"

#include "platform/ZuAtomicFile.h"
#include "platform/ZuPaths.h"
#include "platform/ZuQuoting.h"

namespace zu {

std::string AutoIndexAutostartPath()
{
    // The name is appended directly, so AutostartFolder() has to end in a slash.
    return AutostartFolder() + "zu-finder-autoindex.desktop";
}

std::string AutoIndexAutostartText(const std::string& sExe)
{
    // Only the path goes through DesktopExecArg(); the switch is appended after it, with a leading
    // space, so that it remains a separate argument.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Zu-Finder AutoIndexer\n"
           "Comment=Keeps the Zu-Finder search index current as files change\n"
           "Exec=" +
           zu::DesktopExecArg(sExe) +
           " /AutoIndex\n"
           "Icon=system-search\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool SetAutoIndexAutostart(bool bOn, const std::string& sExe, std::string& sError)
{
    const std::string sPath = AutoIndexAutostartPath();
    // sExe matters only when switching on; removal goes by the path alone.
    return bOn ? WriteFileAtomic(sPath, AutoIndexAutostartText(sExe), 0644, sError) : RemoveFileIfThere(sPath, sError);
}

} // namespace zu

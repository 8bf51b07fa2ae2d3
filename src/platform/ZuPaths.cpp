// The program's folders on Linux (XDG base directories), movable as a whole by ZUFINDER_HOME.
#include "platform/ZuPaths.h"
#include "platform/ZuRuntimeFolder.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zu {

namespace {

// Works out the program's folders from environment variables, where an empty variable counts as
// unset, and holds the path helpers used with them. For the data, config, run-time and autostart
// folders ZUFINDER_HOME decides first, then an absolute XDG variable, then a default. The
// variables are read again on each call. DataFolder, LogsFolder, ConfigFolder and RuntimeFolder
// create their folder through EnsurePrivateFolder, which reports nothing; CheckRuntimeFolder is
// what tells why a run-time folder is unfit. WithSlash gives folders their final '/', so callers
// can append a name directly.
std::string Env(const char* pName)
{
    const char* p = std::getenv(pName);
    return (p && *p) ? std::string(p) : std::string();
}

// Without HOME the password database is asked for the real user's folder; /tmp is the last resort
// when there is no entry.
std::string HomeDir()
{
    std::string s = Env("HOME");
    if (!s.empty()) {
        return s;
    }
    if (const passwd* pw = getpwuid(getuid())) {
        return pw->pw_dir;
    }
    return "/tmp";
}

// pSub counts only under ZUFINDER_HOME, the other three only without it. For the data folder,
// ZUFINDER_HOME=/t gives "/t/data/", while XDG_DATA_HOME=/x gives "/x/Zu-Finder/".
std::string Resolve(const char* pSub, const char* pXdg, const char* pDefault, const char* pLeaf)
{
    std::string sHome = Env("ZUFINDER_HOME");
    if (!sHome.empty()) {
        return WithSlash(WithSlash(sHome) + pSub);
    }
    std::string sBase = Env(pXdg);
    // The XDG rules want absolute paths, so a relative value is treated as unset.
    if (sBase.empty() || sBase[0] != '/') {
        sBase = WithSlash(HomeDir()) + pDefault;
    }
    return WithSlash(WithSlash(sBase) + pLeaf);
}

} // namespace

std::string WithSlash(const std::string& sFolder)
{
    if (sFolder.empty()) {
        return sFolder;
    }
    std::string s = sFolder;
    // Stopping at one character keeps the root: "//" becomes "/", while "/a//" becomes "/a" and
    // gets its single slash back below.
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    if (s != "/") {
        s += '/';
    }
    return s;
}

bool EnsureFolder(const std::string& sFolder, unsigned nMode)
{
    if (sFolder.empty()) {
        return false;
    }
    std::string sPath;
    size_t nPos = 0;
    while (nPos != std::string::npos) {
        // Searching from nPos + 1 passes over a leading '/'. "/a/b/" is thus made as "/a", "/a/b"
        // and lastly "/a/b/", parents before children.
        nPos = sFolder.find('/', nPos + 1);
        sPath = sFolder.substr(0, nPos);
        if (sPath.empty()) {
            continue;
        }
        // EEXIST is accepted even if the name is a file; the stat at the end decides whether the
        // result is a folder. The umask can still take bits from nMode.
        if (mkdir(sPath.c_str(), static_cast<mode_t>(nMode)) != 0 && errno != EEXIST) {
            return false;
        }
    }
    struct stat st
    {
    };
    return stat(sFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Makes the folder the user's alone (0700), also when an older build made it 0755. Only this user's own
// real folder is changed: chmod would follow a planted link, and a folder of someone else's is refused
// where it matters (CheckRuntimeFolder).
void EnsurePrivateFolder(const std::string& s)
{
    EnsureFolder(s, 0700);
    struct stat st
    {
    };
    // The final '/' is cut off because lstat would follow a link if the path ended with one. So s
    // must end with '/'.
    if (lstat(s.substr(0, s.size() - 1).c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
        (st.st_mode & 077) != 0) {
        chmod(s.c_str(), 0700);
    }
}

} // namespace

std::string DataFolder()
{
    // The index holds every indexed path and word: the folder is the user's alone.
    std::string s = Resolve("data", "XDG_DATA_HOME", ".local/share", "Zu-Finder");
    EnsurePrivateFolder(s);
    return s;
}

std::string LogsFolder()
{
    // DataFolder runs first, so the parent is already private when Logs is made.
    std::string s = DataFolder() + "Logs/";
    EnsurePrivateFolder(s);
    return s;
}

std::string ConfigFolder()
{
    std::string s = Resolve("config", "XDG_CONFIG_HOME", ".config", "Zu-Finder");
    EnsurePrivateFolder(s);
    return s;
}

std::string RuntimeFolder()
{
    std::string s;
    std::string sHome = Env("ZUFINDER_HOME");
    if (!sHome.empty()) {
        s = WithSlash(sHome) + "run/";
    } else {
        std::string sXdg = Env("XDG_RUNTIME_DIR");
        if (!sXdg.empty() && sXdg[0] == '/') {
            s = WithSlash(sXdg) + "zu-finder/";
        } else {
            // /tmp is shared by all users, so the uid keeps their folders apart. The name may
            // still be taken by someone else, which CheckRuntimeFolder finds out.
            s = "/tmp/zu-finder-" + std::to_string(getuid()) + "/";
        }
    }
    EnsurePrivateFolder(s);
    return s;
}

std::string UserDataHome()
{
    const std::string sHome = Env("ZUFINDER_HOME");
    if (!sHome.empty()) {
        return WithSlash(sHome) + "xdg-data/";
    }
    const std::string sXdg = Env("XDG_DATA_HOME");
    return (!sXdg.empty() && sXdg[0] == '/') ? WithSlash(sXdg) : WithSlash(HomeDir()) + ".local/share/";
}

std::string UserConfigHome()
{
    const std::string sHome = Env("ZUFINDER_HOME");
    if (!sHome.empty()) {
        return WithSlash(sHome) + "xdg-config/";
    }
    const std::string sXdg = Env("XDG_CONFIG_HOME");
    return (!sXdg.empty() && sXdg[0] == '/') ? WithSlash(sXdg) : WithSlash(HomeDir()) + ".config/";
}

bool PathFromFileUri(const std::string& sUri, std::string& sPath)
{
    static const std::string s_sScheme = "file://";
    if (sUri.size() < s_sScheme.size() || strncasecmp(sUri.c_str(), s_sScheme.c_str(), s_sScheme.size()) != 0) {
        return false;
    }
    std::string sRest = sUri.substr(s_sScheme.size());
    if (strncasecmp(sRest.c_str(), "localhost/", 10) == 0) {
        sRest.erase(0, 9);
    }
    if (sRest.empty() || sRest[0] != '/') {
        return false;
    }
    auto fnHex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::string sOut;
    for (size_t i = 0; i < sRest.size(); ++i) {
        if (sRest[i] != '%') {
            sOut += sRest[i];
            continue;
        }
        // Both digits must be there: a text ending in "%4" is refused.
        if (i + 2 >= sRest.size()) {
            return false;
        }
        const int nHigh = fnHex(sRest[i + 1]);
        const int nLow = fnHex(sRest[i + 2]);
        // fnHex gives -1 for anything but a hex digit. "%00" is refused because a NUL would cut
        // the path short in C calls.
        if (nHigh < 0 || nLow < 0 || (nHigh == 0 && nLow == 0)) {
            return false;
        }
        // "%20" gives 2 * 16 + 0 = 32, a blank.
        sOut += static_cast<char>(nHigh * 16 + nLow);
        i += 2;
    }
    // The caller's sPath is written only here, so it keeps its old value on failure.
    sPath = sOut;
    return true;
}

std::string AutostartFolder()
{
    const std::string sHome = Env("ZUFINDER_HOME");
    const std::string sFolder = !sHome.empty() ? WithSlash(sHome) + "autostart/" : UserConfigHome() + "autostart/";
    EnsureFolder(sFolder);
    return sFolder;
}

std::vector<std::string> SystemConfigDirs()
{
    const std::string sHome = Env("ZUFINDER_HOME");
    if (!sHome.empty()) {
        return {WithSlash(sHome) + "xdg-config-dirs/"};
    }
    std::vector<std::string> arr;
    const std::string sDirs = Env("XDG_CONFIG_DIRS");
    size_t nStart = 0;
    while (nStart <= sDirs.size()) {
        // min turns "no more colons" into the text's end; nStart then moves past the end and the
        // loop stops. "/a::/b" gives "/a/" and "/b/", as the empty piece is skipped.
        const size_t nEnd = std::min(sDirs.find(':', nStart), sDirs.size());
        const std::string sDir = sDirs.substr(nStart, nEnd - nStart);
        if (!sDir.empty() && sDir[0] == '/') {
            arr.push_back(WithSlash(sDir));
        }
        nStart = nEnd + 1;
    }
    // The default also applies when the variable holds only empty or relative entries.
    if (arr.empty()) {
        arr.push_back("/etc/xdg/");
    }
    return arr;
}

bool CheckRuntimeFolder(std::string& sProblem)
{
    // RuntimeFolder has already tried to create the folder and narrow its mode, so what is found
    // below is what it could not put right.
    const std::string sFolder = RuntimeFolder();
    const std::string sPath = sFolder.substr(0, sFolder.size() - 1);
    struct stat st
    {
    };
    // lstat looks at the name itself; stat would show a link's target and the link test could
    // never match.
    if (lstat(sPath.c_str(), &st) != 0) {
        sProblem = "it cannot be created (" + std::string(std::strerror(errno)) + ")";
    } else if (S_ISLNK(st.st_mode)) {
        sProblem = "it is a symbolic link";
    } else if (!S_ISDIR(st.st_mode)) {
        sProblem = "it is not a folder";
    } else if (st.st_uid != geteuid()) {
        sProblem = "it belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    } else if ((st.st_mode & 077) != 0) {
        sProblem = "other users can use it (mode " + fmt::format("{:04o}", st.st_mode & 07777) + ")";
    } else {
        sProblem.clear();
        return true;
    }
    return false;
}

// '%' is itself escaped, as "%25", so an escaped byte cannot be confused with the same characters
// in the text. "a/b" gives "a%2Fb" and ".x" gives "%2Ex".
std::string SafeFileName(const std::string& sText)
{
    static const char s_szHex[] = "0123456789ABCDEF";
    if (sText.empty()) {
        return "%";
    }
    std::string s;
    for (size_t i = 0; i < sText.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(sText[i]);
        bool bKeep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || (c == '.' && i > 0);
        if (bKeep) {
            s += static_cast<char>(c);
        } else {
            s += '%';
            s += s_szHex[c >> 4];
            s += s_szHex[c & 15];
        }
    }
    // The limit applies to the escaped name, where one byte may take three. A cut name has 180 + 1
    // + 16 = 197 bytes, within the 255 that Linux file systems commonly allow.
    if (s.size() > 200) {
        // FNV-1a over the original text keeps long names distinct after the cut.
        uint64_t nHash = 1469598103934665603ull;
        for (unsigned char c : sText) {
            nHash = (nHash ^ c) * 1099511628211ull;
        }
        s.resize(180);
        s += '~';
        // Shifts from 60 down to 0 in steps of 4 write 16 hex digits, the highest first.
        for (int nShift = 60; nShift >= 0; nShift -= 4) {
            s += s_szHex[(nHash >> nShift) & 15];
        }
    }
    return s;
}

std::string TempFolder()
{
    std::string s = Env("TMPDIR");
    // A relative TMPDIR would depend on the current folder, so it is ignored. The folder is not
    // created here, and ZUFINDER_HOME does not move it.
    if (s.empty() || s[0] != '/') {
        s = "/tmp";
    }
    return WithSlash(s);
}

std::string ExecutablePath()
{
    std::error_code ec;
    // With the error code a failed read gives an empty path instead of an exception.
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string ExecutableFolder()
{
    std::string s = ExecutablePath();
    size_t n = s.rfind('/');
    // An empty path has no '/', so the current folder stands in for it.
    return n == std::string::npos ? std::string("./") : s.substr(0, n + 1);
}

} // namespace zu

// The Trash mover.
#include "platform/CRecycleFile.h"

#include "platform/CUniqueFd.h"
#include "platform/ZuQuoting.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Moves files into a Trash folder on their own file system, so that a plain rename is enough.
// Recycle makes the path absolute, chooses between the home Trash and one at the mount point,
// reserves a name by writing the info file, then renames the file in and undoes the reservation if
// that fails. Recycle2 runs it over a list and sorts the paths into moved and failed, while
// m_sError carries the latest reason.
bool MakeFolder(const std::string& s, mode_t nMode)
{
    std::error_code ec;
    fs::create_directories(s, ec);
    // Success is judged by the folder being there, because create_directories returns false for
    // one that already existed.
    if (fs::is_directory(s, ec)) {
        ::chmod(s.c_str(), nMode);
        return true;
    }
    return false;
}

// The mount point of the file system that holds sPath's folder: the highest ancestor on its device.
std::string MountPoint(const std::string& sPath, dev_t nDev)
{
    // For /mnt/usb/a/b.txt on a stick mounted at /mnt/usb, the walk starts at /mnt/usb/a, climbs
    // to /mnt/usb and stops there, since /mnt reports another device.
    fs::path p = fs::path(sPath).parent_path();
    while (p.has_parent_path() && p != p.parent_path()) {
        struct stat st
        {
        };
        if (::stat(p.parent_path().c_str(), &st) != 0 || st.st_dev != nDev) {
            break;
        }
        p = p.parent_path();
    }
    return p.string();
}

} // namespace

std::string CRecycleFile::HomeTrash()
{
    const char* pszData = std::getenv("XDG_DATA_HOME");
    std::string s;
    // A relative or empty XDG_DATA_HOME is ignored in favour of HOME.
    if (pszData && *pszData == '/') {
        s = pszData;
    } else {
        const char* pszHome = std::getenv("HOME");
        s = std::string(pszHome ? pszHome : "") + "/.local/share";
    }
    return (s.empty() || s.back() != '/' ? s + "/" : s) + "Trash/";
}

std::string CRecycleFile::TrashInfo(const std::string& sPath, std::time_t t)
{
    std::tm tmLocal{};
    char szDate[32] = {};
    ::localtime_r(&t, &tmLocal);
    std::strftime(szDate, sizeof szDate, "%Y-%m-%dT%H:%M:%S", &tmLocal);
    return "[Trash Info]\nPath=" + zu::PercentEncode(sPath, true) + "\nDeletionDate=" + szDate + "\n";
}

bool CRecycleFile::Recycle(const std::string& sPathIn)
{
    std::error_code ec;
    const std::string sPath = fs::absolute(sPathIn, ec).lexically_normal().string();
    struct stat st
    {
    };
    if (ec || ::lstat(sPath.c_str(), &st) != 0) {
        m_sError = sPathIn + ": " + std::strerror(errno ? errno : ENOENT);
        return false;
    }
    std::string sTrash = HomeTrash();
    struct stat stTrashBase
    {
    };
    // The trailing slash makes the first parent_path only drop that slash: "/d/Trash/" gives
    // "/d/Trash", then "/d". The device is compared on this base, before any Trash folder is made
    // in it.
    const std::string sTrashBase = fs::path(sTrash).parent_path().parent_path().string();
    MakeFolder(sTrashBase, 0700);
    if (::stat(sTrashBase.c_str(), &stTrashBase) != 0 || stTrashBase.st_dev != st.st_dev) {
        // Another file system: its own top-level Trash, "$topdir/.Trash-$uid".
        sTrash = MountPoint(sPath, st.st_dev) + "/.Trash-" + std::to_string(::getuid()) + "/";
    }
    if (!MakeFolder(sTrash + "files", 0700) || !MakeFolder(sTrash + "info", 0700)) {
        m_sError = sPath + ": cannot create the Trash folder " + sTrash;
        return false;
    }
    ::chmod(sTrash.c_str(), 0700);
    const std::string sName = fs::path(sPath).filename().string();
    const std::string sStem = fs::path(sName).stem().string();
    const std::string sExt = fs::path(sName).extension().string();
    for (int n = 1; n < 10000; ++n) {
        // A taken "a.txt" is tried next as "a.2.txt", and "x.tar.gz" as "x.tar.2.gz".
        const std::string sTry = n == 1 ? sName : sStem + "." + std::to_string(n) + sExt;
        const std::string sInfo = sTrash + "info/" + sTry + ".trashinfo";
        CUniqueFd fd(::open(sInfo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd) {
            if (errno == EEXIST) {
                continue;
            }
            m_sError = sPath + ": " + std::strerror(errno);
            return false;
        }
        const std::string sText = TrashInfo(sPath, std::time(nullptr));
        const bool bWritten = ::write(fd.Get(), sText.data(), sText.size()) == static_cast<ssize_t>(sText.size());
        fd.Reset();
        const std::string sDest = sTrash + "files/" + sTry;
        struct stat stDest
        {
        };
        // rename would silently replace an existing file, so the target must be absent first. A
        // short write of the info text also prevents the move.
        if (bWritten && ::lstat(sDest.c_str(), &stDest) != 0 && ::rename(sPath.c_str(), sDest.c_str()) == 0) {
            return true;
        }
        // Saved at once, because unlink and lstat below may overwrite errno.
        const int nErr = errno;
        ::unlink(sInfo.c_str());
        if (bWritten && ::lstat(sDest.c_str(), &stDest) == 0) {
            continue; // a stray file without info holds the name
        }
        m_sError = sPath + ": " + std::strerror(bWritten ? nErr : EIO);
        return false;
    }
    m_sError = sPath + ": no free name in the Trash";
    return false;
}

int CRecycleFile::Recycle2(const std::vector<std::string>& arrPaths)
{
    // The results describe this call alone; a failed path does not stop the ones after it.
    m_arrMoved.clear();
    m_arrFailed.clear();
    m_sError.clear();
    for (const std::string& s : arrPaths) {
        if (Recycle(s)) {
            m_arrMoved.push_back(s);
        } else {
            m_arrFailed.push_back(s);
        }
    }
    return static_cast<int>(m_arrFailed.size());
}

// A folder's entries with their status (see ZuDirEntries.h).
#include "platform/ZuDirEntries.h"

#include <cstring>

#include <dirent.h>
#include <fcntl.h>

namespace zu {

// Walks one folder with opendir and readdir, reads each entry's status and hands name and status
// to the callback until that returns false.
bool ForEachDirEntry(const std::string& sFolder, const DirEntryFn& fnEntry)
{
    DIR* pDir = ::opendir(sFolder.c_str());
    if (pDir == nullptr) {
        return false;
    }
    const int fdDir = ::dirfd(pDir);
    while (const dirent* pEnt = ::readdir(pDir)) {
        if (std::strcmp(pEnt->d_name, ".") == 0 || std::strcmp(pEnt->d_name, "..") == 0) {
            continue;
        }
        struct stat st
        {
        };
        // Going through the folder's descriptor needs no joined path and stays with the opened
        // folder, even if it is renamed meanwhile.
        if (::fstatat(fdDir, pEnt->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (!fnEntry(pEnt->d_name, st)) {
            break;
        }
    }
    ::closedir(pDir);
    return true;
}

} // namespace zu

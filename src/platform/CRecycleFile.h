// Moving files to the desktop's Trash, as the freedesktop.org Trash layout has it: a file moved into
// "<trash>/files/<name>" with "<trash>/info/<name>.trashinfo" beside it, which records the original path
// (percent-encoded) and the deletion time, so that a file manager can put it back. The home Trash is
// "$XDG_DATA_HOME/Trash" (default ~/.local/share/Trash); a file on another file system goes to
// "<mount point>/.Trash-<uid>" there, since a move across file systems would be a copy. The info file is
// created first with O_EXCL, which also reserves the name; a file whose move fails loses its info file
// again, so the Trash never lists a file it does not hold.
//
// Threading: any thread; calls on different files do not interfere (the O_EXCL reservation).
#pragma once

#include <ctime>
#include <string>
#include <vector>

class CRecycleFile
{
public:
    CRecycleFile() = default;

    // Moves each path (a file or folder) to its Trash. Returns 0 when every path was moved; otherwise the
    // number that were not, with m_arrFailed and m_sError telling which and why. m_arrMoved lists the
    // paths that did go.
    int Recycle2(const std::vector<std::string>& arrPaths);
    // One path; false with m_sError on failure.
    bool Recycle(const std::string& sPath);

    // The home Trash folder ("$XDG_DATA_HOME/Trash/" or "~/.local/share/Trash/").
    static std::string HomeTrash();
    // The info file's text for sPath deleted at t (local time).
    static std::string TrashInfo(const std::string& sPath, std::time_t t);

    std::vector<std::string> m_arrMoved;
    std::vector<std::string> m_arrFailed;
    std::string m_sError; // the last failure: "<path>: <reason>"
};

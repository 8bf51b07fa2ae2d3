// Finding the program's other processes through /proc: the processes of one executable (same user),
// and the processes that hold given files open. Reads only; processes of other users, whose /proc
// entries cannot be read, are not seen.
#pragma once

#include <string>
#include <vector>

namespace zu {

struct ProcInfo
{
    int nPid = 0;
    std::string sExe; // the executable's path (/proc/<pid>/exe), without a " (deleted)" mark
};

// The path of the executable of process nPid, "" when it cannot be read (gone, a zombie, another user).
std::string ProcExePath(int nPid);

// The live processes of the current user, other than this one, whose executable is sExe: an absolute
// path compares with the whole executable path, a bare name with its file name (a trailing ".exe" in
// the name, as the program's texts write it, is ignored). Zombies are not counted.
std::vector<ProcInfo> FindOtherProcesses(const std::string& sExe);

// The processes (this one included) that hold one of the files open. Paths are compared after
// resolving symbolic links of their folders.
std::vector<ProcInfo> FindProcessesHoldingFiles(const std::vector<std::string>& arrPaths);

} // namespace zu

// The program's view of running processes, through /proc: whether a process lives, the processes of this
// user with their executables and command lines, the other instances of an executable (the way the
// program finds its other roles running), waiting until they have ended, and ending one.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zu {

// The whole content of a small file such as /proc/<pid>/cmdline, read with plain reads; "" when it cannot
// be read (the process may have ended meanwhile). Never throws.
std::string ReadProcFile(const std::string& sPath);

struct ProcessInfo
{
    pid_t nPid = 0;
    std::string sExe;                 // the executable's path, without the kernel's " (deleted)" mark
    std::vector<std::string> arrArgs; // the command line, argv[0] first
};

// A descriptor that becomes readable when process nPid ends (a pidfd, close-on-exec), or -1 when the
// process does not exist or the kernel has no pidfds. The caller closes it.
int OpenPidFd(pid_t nPid);

// True while process nPid exists and has not ended (a zombie counts as ended).
bool IsPidAlive(pid_t nPid);

// Every process of this user whose executable can be read, this one included.
std::vector<ProcessInfo> ListUserProcesses();

// The processes of this user that run the executable sExePath (empty: this executable), this process
// excluded. Paths are compared after resolving symbolic links; a process whose executable file was
// replaced or deleted since it started still counts.
std::vector<ProcessInfo> FindOtherInstances(const std::string& sExePath = "");

// Waits until none of arrPids runs any more (a zombie counts as ended), at most nTimeoutMs. True when
// they all ended.
bool WaitForPidsToEnd(const std::vector<pid_t>& arrPids, int64_t nTimeoutMs);

// Returns true as soon as no other process runs sExePath (empty: this executable), false when some still
// runs after nTimeoutMs milliseconds. It wakes when one of them ends and looks again at least every 100 ms.
bool WaitForNoOtherInstance(const std::string& sExePath, int64_t nTimeoutMs);

// Asks nPid to end (SIGTERM), waits up to nGraceMs, then kills it (SIGKILL) and waits up to one second
// more. True when the process is gone.
bool TerminateProcess(pid_t nPid, int64_t nGraceMs);

} // namespace zu

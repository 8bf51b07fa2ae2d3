// Processes through /proc: /proc/<pid>/exe names a process's executable (readable for this user's
// processes only), /proc/<pid>/cmdline its arguments, /proc/<pid>/stat its state. Waiting uses pidfds, which
// wake the waiter when a process ends, so nothing here polls faster than its stated interval.
#include "platform/ZuProcess.h"

#include "platform/CUniqueFd.h"
#include "platform/ZuPaths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace zu {

std::string ReadProcFile(const std::string& sPath)
{
    // Plain reads: a process can end while its /proc files are read (ESRCH), which must mean "gone",
    // never an exception from a stream buffer.
    std::string sOut;
    const CUniqueFd fd(open(sPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return sOut;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd.Get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        sOut.append(buf, static_cast<size_t>(n));
    }
    return sOut;
}

namespace {

std::string ReadWhole(const std::string& sPath)
{
    return ReadProcFile(sPath);
}

// The executable as the kernel reports it, without the " (deleted)" that marks a replaced file.
std::string ExeOf(const std::string& sLink)
{
    std::error_code ec;
    std::string s = std::filesystem::read_symlink(sLink, ec).string();
    if (ec) {
        return std::string();
    }
    static const std::string s_sDeleted = " (deleted)";
    if (s.size() > s_sDeleted.size() && s.compare(s.size() - s_sDeleted.size(), s_sDeleted.size(), s_sDeleted) == 0) {
        s.resize(s.size() - s_sDeleted.size());
    }
    return s;
}

std::vector<std::string> SplitNul(const std::string& s)
{
    std::vector<std::string> arr;
    size_t nStart = 0;
    while (nStart < s.size()) {
        size_t nEnd = s.find('\0', nStart);
        if (nEnd == std::string::npos) {
            nEnd = s.size();
        }
        arr.push_back(s.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return arr;
}

std::string CanonicalExe(const std::string& sExePath)
{
    if (sExePath.empty()) {
        return ExecutablePath();
    }
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(sExePath, ec);
    return ec ? sExePath : p.string();
}

int64_t MsLeft(std::chrono::steady_clock::time_point tEnd)
{
    auto tNow = std::chrono::steady_clock::now();
    return tNow >= tEnd ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - tNow).count() + 1;
}

// Waits up to nMs for nPid to end; true when it has.
bool WaitGone(pid_t nPid, int64_t nMs)
{
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    const CUniqueFd pidFd(OpenPidFd(nPid));
    while (IsPidAlive(nPid)) {
        int64_t nLeft = MsLeft(tEnd);
        if (nLeft <= 0) {
            break;
        }
        // A child of ours stays a zombie (the pidfd readable at once) until its parent reaps it; IsPidAlive
        // already counts that as ended, so this poll only sleeps while the process really runs.
        int nStep = static_cast<int>(std::min<int64_t>(nLeft, 100));
        if (pidFd) {
            pollfd pfd{pidFd.Get(), POLLIN, 0};
            poll(&pfd, 1, nStep);
        } else {
            poll(nullptr, 0, std::min(nStep, 10));
        }
    }
    return !IsPidAlive(nPid);
}

} // namespace

int OpenPidFd(pid_t nPid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, nPid, 0));
#else
    (void)nPid;
    errno = ENOSYS;
    return -1;
#endif
}

bool IsPidAlive(pid_t nPid)
{
    if (nPid <= 0) {
        return false;
    }
    if (kill(nPid, 0) != 0 && errno != EPERM) {
        return false;
    }
    // The state letter follows the command name in parentheses, which may itself hold ')'.
    std::string sStat = ReadWhole("/proc/" + std::to_string(nPid) + "/stat");
    size_t nParen = sStat.rfind(')');
    if (nParen != std::string::npos && nParen + 2 < sStat.size()) {
        char cState = sStat[nParen + 2];
        return cState != 'Z' && cState != 'X';
    }
    return true; // it exists, and its state cannot be read (another user's process under hidepid)
}

std::vector<ProcessInfo> ListUserProcesses()
{
    std::vector<ProcessInfo> arr;
    DIR* pDir = opendir("/proc");
    if (!pDir) {
        return arr;
    }
    uid_t nUid = geteuid();
    while (dirent* pEnt = readdir(pDir)) {
        char* pEndNum = nullptr;
        long nPid = std::strtol(pEnt->d_name, &pEndNum, 10);
        if (nPid <= 0 || *pEndNum != '\0') {
            continue;
        }
        std::string sProc = std::string("/proc/") + pEnt->d_name;
        struct stat st = {};
        if (stat(sProc.c_str(), &st) != 0 || st.st_uid != nUid) {
            continue;
        }
        ProcessInfo info;
        info.nPid = static_cast<pid_t>(nPid);
        info.sExe = ExeOf(sProc + "/exe");
        if (info.sExe.empty()) {
            continue; // a kernel thread, a zombie, or a process that just ended
        }
        info.arrArgs = SplitNul(ReadWhole(sProc + "/cmdline"));
        arr.push_back(std::move(info));
    }
    closedir(pDir);
    return arr;
}

std::vector<ProcessInfo> FindOtherInstances(const std::string& sExePath)
{
    std::string sExe = CanonicalExe(sExePath);
    std::vector<ProcessInfo> arr;
    if (sExe.empty()) {
        return arr;
    }
    pid_t nSelf = getpid();
    for (ProcessInfo& info : ListUserProcesses()) {
        if (info.nPid != nSelf && info.sExe == sExe) {
            arr.push_back(std::move(info));
        }
    }
    return arr;
}

bool WaitForPidsToEnd(const std::vector<pid_t>& arrPids, int64_t nTimeoutMs)
{
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(nTimeoutMs, 0));
    for (;;) {
        if (std::none_of(arrPids.begin(), arrPids.end(), IsPidAlive)) {
            return true;
        }
        const int64_t nLeft = MsLeft(tEnd);
        if (nLeft <= 0) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(nLeft, 20)));
    }
}

bool WaitForNoOtherInstance(const std::string& sExePath, int64_t nTimeoutMs)
{
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(nTimeoutMs, 0));
    for (;;) {
        std::vector<ProcessInfo> arrOthers = FindOtherInstances(sExePath);
        if (arrOthers.empty()) {
            return true;
        }
        int64_t nLeft = MsLeft(tEnd);
        if (nLeft <= 0) {
            return false;
        }
        // Sleep until one of them ends, or 100 ms pass (a new instance may have started meanwhile).
        std::vector<CUniqueFd> arrPidFds;
        std::vector<pollfd> arrFds;
        for (const ProcessInfo& info : arrOthers) {
            CUniqueFd pidFd(OpenPidFd(info.nPid));
            if (pidFd) {
                arrFds.push_back(pollfd{pidFd.Get(), POLLIN, 0});
                arrPidFds.push_back(std::move(pidFd));
            }
        }
        poll(arrFds.data(), arrFds.size(), static_cast<int>(std::min<int64_t>(nLeft, 100)));
    }
}

bool TerminateProcess(pid_t nPid, int64_t nGraceMs)
{
    if (!IsPidAlive(nPid)) {
        return true;
    }
    if (kill(nPid, SIGTERM) != 0 && errno == ESRCH) {
        return true;
    }
    if (WaitGone(nPid, std::max<int64_t>(nGraceMs, 0))) {
        return true;
    }
    if (kill(nPid, SIGKILL) != 0 && errno == ESRCH) {
        return true;
    }
    return WaitGone(nPid, 1000);
}

} // namespace zu

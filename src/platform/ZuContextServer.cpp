// The companion server's place and its processes, through /proc.
#include "platform/ZuContextServer.h"

#include "platform/ZuPaths.h"
#include "platform/ZuProcess.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zu {

namespace {

// Works out where the companion server lives and finds or ends its processes by executable path.
// The process queries share one candidate list, which a test root can narrow, and then match the
// executable's name together with either its resolved folder or a piece of its path. The mutex
// guards the two test strings, while the port is an atomic of its own.
std::mutex s_mutex;
std::string s_sDirForTest;
std::string s_sProcessRootForTest;
std::atomic<int> s_nPortForTest{0};

std::string BaseName(const std::string& sPath)
{
    // Without a '/' rfind gives npos, and npos + 1 wraps to 0, so the whole name is returned;
    // FolderOf gives an empty string in that case.
    return sPath.substr(sPath.rfind('/') + 1);
}

std::string FolderOf(const std::string& sPath)
{
    return sPath.substr(0, sPath.rfind('/') + 1);
}

// A folder with links resolved, ending with '/' (as given when it cannot be resolved).
std::string CanonicalFolder(const std::string& sFolder)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(sFolder, ec);
    return ec ? WithSlash(sFolder) : WithSlash(p.string());
}

// This user's processes; while a test has named a root, only those whose executable lies below it.
std::vector<ProcessInfo> CompanionCandidates()
{
    std::vector<ProcessInfo> arr = ListUserProcesses();
    std::string sRoot;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        sRoot = s_sProcessRootForTest;
    }
    if (!sRoot.empty()) {
        // The root ends with '/', so /tmp/a/ does not match a program in /tmp/ab/.
        std::erase_if(arr, [&](const ProcessInfo& info) { return info.sExe.rfind(sRoot, 0) != 0; });
    }
    return arr;
}

} // namespace

std::string ContextServerDir(const std::string& sAppPath)
{
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!s_sDirForTest.empty()) {
            return s_sDirForTest;
        }
    }
    const std::string sExe = ExecutablePath();
    if (sExe.empty() || sExe.find('/') == std::string::npos) {
        return WithSlash(sAppPath) + "ZuContext/";
    }
    return FolderOf(sExe) + "ZuContext/";
}

std::string ContextServerExe(const std::string& sAppPath)
{
    return ContextServerDir(sAppPath) + kContextServerExeName;
}

bool IsContextServerInstalled(const std::string& sAppPath)
{
    const std::string sExe = ContextServerExe(sAppPath);
    struct stat st
    {
    };
    // The file type is checked as well because a folder with search permission would also pass
    // X_OK.
    return stat(sExe.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(sExe.c_str(), X_OK) == 0;
}

void SetContextServerDirForTest(const std::string& sDir)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_sDirForTest = WithSlash(sDir);
}

void SetProcessRootForTest(const std::string& sRoot)
{
    // Links are resolved because the candidates' paths are compared with this text as a plain
    // prefix. An empty root stays empty, which switches the filter off.
    const std::string sCanonical = sRoot.empty() ? std::string() : CanonicalFolder(sRoot);
    std::lock_guard<std::mutex> lock(s_mutex);
    s_sProcessRootForTest = sCanonical;
}

int ContextServerPort()
{
    const int n = s_nPortForTest.load();
    // Zero and negative values both mean the default port.
    return n > 0 ? n : kContextServerPort;
}

void SetContextServerPortForTest(int nPort)
{
    s_nPortForTest = nPort;
}

bool IsProcessRunningAtPath(const std::string& sExeName, const std::string& sFolder)
{
    const std::string sWant = CanonicalFolder(sFolder);
    for (const ProcessInfo& info : CompanionCandidates()) {
        // The name is compared first, so folders are resolved on disk only for processes that
        // already match by name.
        if (BaseName(info.sExe) == sExeName && CanonicalFolder(FolderOf(info.sExe)) == sWant) {
            return true;
        }
    }
    return false;
}

void TerminateProcessAtPath(const std::string& sExeName, const std::string& sFolder)
{
    const std::string sWant = CanonicalFolder(sFolder);
    for (const ProcessInfo& info : CompanionCandidates()) {
        // The calling process is left out, since it would otherwise end itself when its own name
        // and folder match.
        if (info.nPid != getpid() && BaseName(info.sExe) == sExeName && CanonicalFolder(FolderOf(info.sExe)) == sWant) {
            TerminateProcess(info.nPid, 1000);
        }
    }
}

bool QueryProcessImagePathContaining(const std::string& sExeName, const std::string& sFragment, bool& bRunning)
{
    bRunning = false;
    // An empty process list would look the same as "not running", so /proc is probed first to tell
    // the two apart.
    if (access("/proc/self/exe", F_OK) != 0) {
        return false;
    }
    for (const ProcessInfo& info : CompanionCandidates()) {
        // The fragment is matched as plain, case-sensitive text anywhere in the path, file name
        // included, and no links are resolved. An empty fragment matches every path.
        if (BaseName(info.sExe) == sExeName && info.sExe.find(sFragment) != std::string::npos) {
            bRunning = true;
        }
    }
    return true;
}

void TerminateProcessImagePathContaining(const std::string& sExeName, const std::string& sFragment)
{
    for (const ProcessInfo& info : CompanionCandidates()) {
        if (info.nPid != getpid() && BaseName(info.sExe) == sExeName &&
            info.sExe.find(sFragment) != std::string::npos) {
            TerminateProcess(info.nPid, 1000);
        }
    }
}

} // namespace zu

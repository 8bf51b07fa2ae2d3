// Waits for the other processes of an executable: the platform layer does it for an executable path;
// for a bare file name /proc is polled here.
#include "base/util/CWaitHelper.h"

#include "base/util/ZuProcScan.h"
#include "platform/ZuPaths.h"
#include "platform/ZuProcess.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

std::string CWaitHelper::ResolveExe(const std::string& sExeName)
{
    std::string sLower = sExeName;
    std::transform(sLower.begin(), sLower.end(), sLower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (sLower == "zu-finder.exe" || sLower == "zu-finder")
        return zu::ExecutablePath();
    return sExeName;
}

bool CWaitHelper::IsOtherInstanceRunning(const std::string& sExeName)
{
    const std::string sExe = ResolveExe(sExeName);
    if (!sExe.empty() && sExe.front() == '/')
        return !zu::FindOtherInstances(sExe).empty();
    return !zu::FindOtherProcesses(sExe).empty();
}

bool CWaitHelper::WaitForOneInstance(const std::string& sExeName, int nMs)
{
    using namespace std::chrono;
    const std::string sExe = ResolveExe(sExeName);
    if (!sExe.empty() && sExe.front() == '/')
        return zu::WaitForNoOtherInstance(sExe, std::max(0, nMs));
    // A bare name: compare file names of the executables.
    const auto tEnd = steady_clock::now() + milliseconds(std::max(0, nMs));
    for (;;) {
        if (zu::FindOtherProcesses(sExe).empty())
            return true;
        const auto tNow = steady_clock::now();
        if (tNow >= tEnd)
            return false;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(milliseconds(50), tEnd - tNow));
    }
}

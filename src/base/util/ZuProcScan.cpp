// /proc scans for other processes of an executable and for the holders of open files.
#include "base/util/ZuProcScan.h"

#include "platform/ZuProcess.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace zu {

namespace {

// Gives the target of a symbolic link, "" on failure. readlink writes no terminating NUL, so the
// text is built from the returned length; a target longer than 4095 bytes is cut there.
std::string ReadLink(const std::string& sPath)
{
    char aBuf[4096];
    const ssize_t n = readlink(sPath.c_str(), aBuf, sizeof aBuf - 1);
    if (n <= 0)
        return {};
    return std::string(aBuf, size_t(n));
}

// A snapshot of the process ids. A process may end before the caller looks at it, so the scans
// below pass over entries they cannot read.
std::vector<int> ListPids()
{
    std::vector<int> arr;
    DIR* pDir = opendir("/proc");
    if (!pDir)
        return arr;
    while (dirent* pEnt = readdir(pDir)) {
        const char* psz = pEnt->d_name;
        if (!std::isdigit(static_cast<unsigned char>(*psz)))
            continue;
        // An entry that only begins with a digit is no process; the whole name must be digits
        // before atoi may read it.
        bool bDigits = true;
        for (const char* p = psz; *p; ++p)
            bDigits = bDigits && std::isdigit(static_cast<unsigned char>(*p));
        if (bDigits)
            arr.push_back(std::atoi(psz));
    }
    closedir(pDir);
    return arr;
}

// State letter of /proc/<pid>/stat ('Z' for a zombie), 0 when unreadable.
char ProcState(int nPid)
{
    const std::string sAll = zu::ReadProcFile("/proc/" + std::to_string(nPid) + "/stat");
    const std::string sLine = sAll.substr(0, sAll.find('\n'));
    if (sLine.empty())
        return 0;
    // The name in parentheses may hold blanks and ')': the state follows the last ')'.
    const size_t nClose = sLine.rfind(')');
    // One blank stands between ')' and the state: in "7 (a b) S 1" nClose is 6 and the state is at
    // 8. A line cut before that place counts as unreadable.
    if (nClose == std::string::npos || nClose + 2 >= sLine.size())
        return 0;
    return sLine[nClose + 2];
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Resolves the links of the folder only and puts the file name back as given, so the file itself
// need not exist. When the folder cannot be resolved, the path is returned unchanged.
std::string Resolve(const std::string& sPath)
{
    std::error_code ec;
    const fs::path p(sPath);
    const fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
    if (ec)
        return sPath;
    return (parent / p.filename()).string();
}

} // namespace

std::string ProcExePath(int nPid)
{
    std::string s = ReadLink("/proc/" + std::to_string(nPid) + "/exe");
    const std::string kDeleted = " (deleted)";
    // Linux appends this mark once the running file has been unlinked. Without the cut, a process
    // whose executable was replaced on disk would no longer match its own path.
    if (s.size() > kDeleted.size() && s.compare(s.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
        s.resize(s.size() - kDeleted.size());
    return s;
}

std::vector<ProcInfo> FindOtherProcesses(const std::string& sExe)
{
    std::vector<ProcInfo> arr;
    if (sExe.empty())
        return arr;
    const bool bPath = sExe.front() == '/';
    std::string sName = sExe;
    // The length test keeps a name that is just ".exe" from becoming empty.
    if (!bPath && sName.size() > 4 && EqualsNoCase(sName.substr(sName.size() - 4), ".exe"))
        sName.resize(sName.size() - 4);
    const std::string sWant = bPath ? Resolve(sExe) : sName;
    const int nSelf = getpid();
    const uid_t nUid = getuid();
    for (int nPid : ListPids()) {
        if (nPid == nSelf)
            continue;
        struct stat st
        {
        };
        // The owner of /proc/<pid> tells the process's user; a failing stat means that the process
        // ended after the listing.
        if (stat(("/proc/" + std::to_string(nPid)).c_str(), &st) != 0 || st.st_uid != nUid)
            continue;
        const std::string sProcExe = ProcExePath(nPid);
        if (sProcExe.empty())
            continue;
        const bool bMatch = bPath ? sProcExe == sWant : fs::path(sProcExe).filename().string() == sWant;
        // The state is read last, so that its file is opened only for processes that match.
        if (!bMatch || ProcState(nPid) == 'Z')
            continue;
        arr.push_back({nPid, sProcExe});
    }
    return arr;
}

std::vector<ProcInfo> FindProcessesHoldingFiles(const std::vector<std::string>& arrPaths)
{
    // The wanted paths are resolved once, before the scan, because the kernel's descriptor links
    // show resolved paths.
    std::set<std::string> setWant;
    for (const auto& s : arrPaths)
        setWant.insert(Resolve(s));
    std::vector<ProcInfo> arr;
    for (int nPid : ListPids()) {
        const std::string sFdDir = "/proc/" + std::to_string(nPid) + "/fd";
        DIR* pDir = opendir(sFdDir.c_str());
        if (!pDir)
            continue;
        bool bHolds = false;
        while (dirent* pEnt = readdir(pDir)) {
            if (pEnt->d_name[0] == '.')
                continue;
            // One hit is enough: the process is listed once, however many of the files it holds.
            // The break still passes through closedir.
            if (setWant.count(ReadLink(sFdDir + "/" + pEnt->d_name))) {
                bHolds = true;
                break;
            }
        }
        closedir(pDir);
        if (bHolds)
            arr.push_back({nPid, ProcExePath(nPid)});
    }
    return arr;
}

} // namespace zu

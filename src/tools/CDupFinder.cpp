// One run of the File Duplicates tool: the listing, the per-file pass and the engine's analysis.
#include "tools/CDupFinder.h"

#include "base/util/ZuStrings.h"
#include "platform/CRecycleFile.h"
#include "platform/ZuPaths.h"

#include <fmt/format.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string Upper(std::string s)
{
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return s;
}

std::string Lower(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return s;
}

std::string EnvOr(const char* pszName, const std::string& sDefault)
{
    const char* p = std::getenv(pszName);
    return p != nullptr && *p != '\0' ? std::string(p) : sDefault;
}

// The entry of arrFolders that sFolder (with a trailing '/') lies in, or null.
const std::string* Containing(const std::vector<std::string>& arrFolders, const std::string& sFolder)
{
    for (const std::string& s : arrFolders) {
        if (!s.empty() && sFolder.compare(0, s.size(), s) == 0) {
            return &s;
        }
    }
    return nullptr;
}

std::string FolderSection(const char* pszName, const std::set<std::string>& setMatched)
{
    std::string s = CDupEngine::Rule();
    if (!setMatched.empty()) {
        s += fmt::format("Ignored {} Folders\n", pszName);
        for (const std::string& f : setMatched) {
            s += "  " + f + "\n";
        }
    }
    s += fmt::format("Ignored {} Folders Count={}\n\n", pszName, setMatched.size());
    return s;
}

// The engine streams every file of a group at once: the soft limit of open files goes up to the hard one.
void RaiseOpenFileLimit()
{
    rlimit rl{};
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
        rl.rlim_cur = std::min<rlim_t>(rl.rlim_max, 65536);
        ::setrlimit(RLIMIT_NOFILE, &rl);
    }
}

CDupFinder::Result MessageResult(const std::string& sRow, bool bClick)
{
    CDupFinder::Result r;
    CDupEngine::Row row;
    row.sLabel = sRow;
    row.bMessage = true;
    r.arrRows.push_back(row);
    r.bClick = bClick;
    r.status = zu::Status::Failed(sRow);
    return r;
}

// The listing stopped by the user.
CDupFinder::Result CancelledResult()
{
    CDupFinder::Result r = MessageResult("Canceled by user", false);
    r.status = zu::Status::Cancelled("Canceled by user");
    return r;
}

// One file of the listing: its size (or, after SizeFiles, its content's size without what the options
// leave out).
struct CListedFile
{
    uint64_t nSize;
    std::string sPath;
};

// Phase 1: what the start folder holds. Only regular files; links are counted and not followed; a file
// reached again through another hard link is listed once; the System and Program folders (when ignored)
// are matched and not entered, and a start folder inside one lists nothing.
struct CListing
{
    enum class EEnd
    {
        Done,
        Failed,   // the start folder could not be read
        Canceled, // the user or the caller stopped the run
    };
    EEnd eEnd = EEnd::Done;
    std::vector<CListedFile> arrEntries;
    std::set<std::string> setSysMatched, setProgMatched;
    int64_t nLinks = 0, nHardLinks = 0;
};

// True when the folder (ending with '/') lies in one of the folders that opt ignores; the folder it lies
// in is noted in listing.
bool IgnoredFolder(const CDupFinder::Options& opt, const std::string& sDir, CListing& listing)
{
    if (opt.bIgnoreSystem) {
        if (const std::string* p = Containing(opt.arrSysFolders, sDir)) {
            listing.setSysMatched.insert(*p);
            return true;
        }
    }
    if (opt.bIgnoreProgram) {
        if (const std::string* p = Containing(opt.arrProgFolders, sDir)) {
            listing.setProgMatched.insert(*p);
            return true;
        }
    }
    return false;
}

CListing ListFiles(const CDupFinder::Options& opt, const std::string& sPath, const std::set<std::string>& setExts,
                   CDupProgress* pProgress, const std::function<bool()>& fnCanceled)
{
    CListing out;
    std::set<std::pair<dev_t, ino_t>> setSeen;
    std::error_code ec;
    fs::recursive_directory_iterator it(sPath, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        out.eEnd = CListing::EEnd::Failed;
        return out;
    }
    int nSinceCheck = 0;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) {
            ec.clear();
            continue;
        }
        if (++nSinceCheck >= 256) {
            nSinceCheck = 0;
            if (fnCanceled()) {
                out.eEnd = CListing::EEnd::Canceled;
                return out;
            }
        }
        const fs::directory_entry& de = *it;
        const std::string sEntry = de.path().string();
        struct stat st
        {
        };
        if (::lstat(sEntry.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            ++out.nLinks;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (IgnoredFolder(opt, zu::WithSlash(sEntry), out)) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            continue; // devices, pipes and sockets have no content to compare (and a pipe would block)
        }
        if (!setExts.empty()) {
            const std::string sName = de.path().filename().string();
            const size_t nDot = sName.rfind('.');
            if (nDot == std::string::npos || nDot == 0 || setExts.count(Lower(sName.substr(nDot))) == 0) {
                continue;
            }
        }
        if (st.st_nlink > 1 && !setSeen.insert({st.st_dev, st.st_ino}).second) {
            ++out.nHardLinks;
            continue;
        }
        out.arrEntries.push_back({static_cast<uint64_t>(st.st_size), sEntry});
        if (pProgress != nullptr && out.arrEntries.size() % 500 == 0) {
            pProgress->Display(0, fmt::format("{} Files ({})",
                                              zu::GroupThousands(static_cast<int64_t>(out.arrEntries.size())),
                                              de.path().parent_path().string()));
        }
    }
    // The System and Program folders the start folder itself lies in.
    if (opt.bIgnoreSystem) {
        if (const std::string* p = Containing(opt.arrSysFolders, sPath)) {
            out.setSysMatched.insert(*p);
            out.arrEntries.clear();
        }
    }
    if (opt.bIgnoreProgram) {
        if (const std::string* p = Containing(opt.arrProgFolders, sPath)) {
            out.setProgMatched.insert(*p);
            out.arrEntries.clear();
        }
    }
    return out;
}

// The per-file pass: content sizes, the name filter and the minimum size. The files kept, how many files
// of each size there are (empty files never form a bucket), and what was left out.
struct CSizedFiles
{
    std::vector<CListedFile> arrKept;
    std::map<uint64_t, int> mapSizes;
    double dListedKB = 0;
    int64_t nIgnoredFiles = 0;
    bool bCanceled = false;
};

CSizedFiles SizeFiles(const CDupFinder::Options& opt, std::vector<CListedFile>& arrEntries,
                      const std::set<std::string>& setNames, int64_t nProgressTotal, CDupEngine& engine)
{
    CSizedFiles out;
    const std::string sMin = zu::Trim(opt.sMinMB);
    const int64_t nMinMB = sMin.empty() ? 0 : std::atoll(sMin.c_str());
    const bool bContentSize = !engine.m_IgnoreToken.empty() || opt.bSkipWhitespace;
    int64_t nStep = 0;
    for (CListedFile& e : arrEntries) {
        if (bContentSize) {
            e.nSize = CDupFileReader::ContentSize(e.sPath, engine.m_IgnoreToken, opt.bSkipWhitespace);
        }
        if (!setNames.empty() && setNames.count(Upper(fs::path(e.sPath).filename().string())) == 0) {
            ++out.nIgnoredFiles;
            continue;
        }
        if (nMinMB * 1024 > static_cast<int64_t>(e.nSize / 1024)) {
            ++out.nIgnoredFiles;
            continue;
        }
        out.dListedKB += static_cast<double>(e.nSize / 1024);
        if (engine.UpdateProgress_IsCanceled(e.sPath, nStep++, nProgressTotal)) {
            out.bCanceled = true;
            return out;
        }
        if (e.nSize == 0) {
            if (++engine.m_nEmptyCount <= 100) {
                engine.m_EmptyFiles.push_back(e.sPath);
            }
            out.mapSizes[0] = 1;
        } else {
            ++out.mapSizes[e.nSize];
        }
        out.arrKept.push_back(std::move(e));
    }
    return out;
}

// The result of a run the engine stopped: its rows so far and the cancelled status.
CDupFinder::Result StoppedResult(CDupEngine& engine)
{
    CDupFinder::Result res;
    res.arrRows = std::move(engine.m_arrRows);
    res.status = zu::Status::Cancelled("Canceled by user");
    return res;
}

// The scan report's lines on what was left out, after the engine's run.
void ReportSkipped(CDupEngine& engine, const CListing& listing)
{
    engine.m_ScanReport += CDupEngine::Rule() + fmt::format("Locked Files Count={}\n\n", engine.m_nLockedCount);
    if (listing.nLinks > 0) {
        engine.m_ScanReport +=
            CDupEngine::Rule() + fmt::format("Skipped Links (Symlinks) Count={}\n\n", listing.nLinks);
    }
    if (listing.nHardLinks > 0) {
        engine.m_ScanReport +=
            CDupEngine::Rule() +
            fmt::format("Skipped Hard Links (a second name of a listed file) Count={}\n\n", listing.nHardLinks);
    }
}

} // namespace

using Result = CDupFinder::Result;

void CDupFinder::ParseInclude(const std::string& sInclude, std::set<std::string>& setExts,
                              std::set<std::string>& setNames)
{
    std::string s = zu::Trim(sInclude);
    std::replace(s.begin(), s.end(), ',', ';');
    size_t nStart = 0;
    while (nStart <= s.size()) {
        const size_t nEnd = std::min(s.find(';', nStart), s.size());
        std::string sTok = zu::Trim(s.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
        if (sTok.empty()) {
            continue;
        }
        if (sTok.find('.') == std::string::npos) {
            sTok = "." + sTok;
        }
        if (sTok.front() == '.') {
            setExts.insert(Lower(sTok));
        } else {
            setNames.insert(Upper(sTok));
        }
    }
}

std::vector<std::string> CDupFinder::RemoveNested(std::vector<std::string> arr)
{
    std::vector<std::string> arrOut;
    for (const std::string& s : arr) {
        if (s.empty() || std::find(arrOut.begin(), arrOut.end(), s) != arrOut.end()) {
            continue;
        }
        bool bInside = false;
        for (const std::string& o : arr) {
            if (o != s && !o.empty() && s.compare(0, o.size(), o) == 0) {
                bInside = true;
                break;
            }
        }
        if (!bInside) {
            arrOut.push_back(s);
        }
    }
    return arrOut;
}

std::vector<std::string> CDupFinder::SystemFolders()
{
    // The operating system's own folders, and the Trash (what was thrown away is not a duplicate to clean).
    std::vector<std::string> arr = {"/bin/",         "/boot/",     "/dev/",     "/etc/",       "/lib/",
                                    "/lib32/",       "/lib64/",    "/proc/",    "/run/",       "/sbin/",
                                    "/sys/",         "/usr/bin/",  "/usr/lib/", "/usr/lib32/", "/usr/lib64/",
                                    "/usr/libexec/", "/usr/sbin/", "/var/lib/", "/var/cache/"};
    arr.push_back(zu::WithSlash(CRecycleFile::HomeTrash()));
    return RemoveNested(arr);
}

std::vector<std::string> CDupFinder::ProgramFolders()
{
    // Installed programs and their data, and the programs' settings and caches in the home folder.
    const std::string sHome = EnvOr("HOME", "/root");
    std::vector<std::string> arr = {"/opt/",         "/usr/share/", "/usr/local/",
                                    "/usr/include/", "/snap/",      "/var/lib/flatpak/"};
    arr.push_back(zu::WithSlash(EnvOr("XDG_CONFIG_HOME", sHome + "/.config")));
    arr.push_back(zu::WithSlash(EnvOr("XDG_CACHE_HOME", sHome + "/.cache")));
    arr.push_back(zu::WithSlash(sHome + "/.local/lib"));
    arr.push_back(zu::WithSlash(sHome + "/.local/share/flatpak"));
    return RemoveNested(arr);
}

CDupFinder::Result CDupFinder::Run(const Options& opt, CDupProgress* pProgress, std::stop_token stop)
{
    CDupEngine engine(opt.bVerify);
    engine.Start(nullptr, 0);
    engine.m_pProgress = pProgress;
    engine.m_stop = stop;
    engine.m_bSkipWhitespace = opt.bSkipWhitespace;
    auto canceled = [&] { return stop.stop_requested() || (pProgress != nullptr && pProgress->CanceledByUser(true)); };

    std::string sPath = zu::Trim(opt.sPath);
    if (sPath.empty()) {
        return MessageResult("Specify a path with the [...] button", false);
    }
    if (pProgress != nullptr) {
        pProgress->Display(2, "Zu-Finder 26.0 - File Duplicates (1/4) Building List...");
    }
    std::error_code ec;
    if (!fs::is_directory(sPath, ec)) {
        return MessageResult("Path was not found: " + sPath, false);
    }
    sPath = zu::WithSlash(sPath);
    engine.m_IgnoreToken = Lower(zu::Trim(opt.sToken));
    std::set<std::string> setExts, setNames;
    ParseInclude(opt.sInclude, setExts, setNames);

    // Phase 1: the listing.
    CListing listing = ListFiles(opt, sPath, setExts, pProgress, canceled);
    if (listing.eEnd == CListing::EEnd::Failed) {
        return MessageResult("failed.", false);
    }
    if (listing.eEnd == CListing::EEnd::Canceled) {
        return CancelledResult();
    }
    const int64_t n = static_cast<int64_t>(listing.arrEntries.size());
    engine.m_nFileCount = n;
    if (n <= 1) {
        Result r = MessageResult("Path Contains No Duplicates.", true);
        r.nTotalFiles = n;
        return r;
    }

    // The per-file pass.
    const int64_t nProgressTotal = static_cast<int64_t>(3.6 * static_cast<double>(n));
    CSizedFiles sized = SizeFiles(opt, listing.arrEntries, setNames, nProgressTotal, engine);
    if (sized.bCanceled) {
        Result res = StoppedResult(engine);
        res.nTotalFiles = n;
        return res;
    }
    engine.m_nFileCount = static_cast<int64_t>(sized.arrKept.size());
    Result res;
    res.nTotalFiles = n;
    res.nIgnored =
        sized.nIgnoredFiles + static_cast<int64_t>(listing.setSysMatched.size() + listing.setProgMatched.size());
    engine.m_ScanReport +=
        CDupEngine::Rule() + fmt::format("Ignored Files (SYSTEM or HIDDEN) Count={}\n\n", sized.nIgnoredFiles);
    engine.m_ScanReport += FolderSection("SYSTEM", listing.setSysMatched);
    engine.m_ScanReport += FolderSection("PROGRAM", listing.setProgMatched);

    // Phases 2 and 3: the sizes held by two or more files go to the engine.
    RaiseOpenFileLimit();
    for (size_t i = 0; i < sized.arrKept.size(); ++i) {
        const CListedFile& e = sized.arrKept[i];
        if (sized.mapSizes[e.nSize] > 1) {
            engine.AddFileBySize(e.nSize, e.sPath);
            if (engine.UpdateProgress_IsCanceled(e.sPath, static_cast<int64_t>(i) + n,
                                                 engine.m_nFileCount + nProgressTotal + 2)) {
                Result stopped = StoppedResult(engine);
                stopped.nTotalFiles = n;
                stopped.nIgnored = res.nIgnored;
                return stopped;
            }
        }
    }
    const bool bOk = engine.AnalyzeGroups(n, "", sized.dListedKB);
    res.arrRows = std::move(engine.m_arrRows);
    if (!bOk) {
        if (res.arrRows.empty() || !res.arrRows.back().bMessage) {
            CDupEngine::Row row;
            row.sLabel = "Canceled by user";
            row.bMessage = true;
            res.arrRows.push_back(row);
        }
        res.status = zu::Status::Cancelled("Canceled by user");
    }
    ReportSkipped(engine, listing);
    engine.GetReport(res.sReport);
    res.nIgnored += engine.m_nLockedCount + listing.nLinks + listing.nHardLinks;
    if (bOk) {
        res.status = zu::Status::Success();
        res.bClick = engine.m_nDupCount >= 1;
        res.nDuplicate = engine.m_nDupCount;
        res.nUnique = engine.m_nFileCount - engine.m_nDupCount;
        res.dWastedKB = engine.m_dWastedKB;
        res.sSummary = engine.m_Summary;
        res.sSearchedPath = sPath;
    }
    return res;
}

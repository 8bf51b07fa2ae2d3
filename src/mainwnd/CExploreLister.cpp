// The explore listing on its worker thread.
#include "mainwnd/CExploreLister.h"

#include "base/index/MFileFind.h"
#include "base/text/ZuText.h"
#include "platform/CUniqueFd.h"
#include "query/CResultRows.h"

#include <cstring>
#include <set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One listing's walk over the folders; the state that the recursion shares.
struct CWalk
{
    // The references are to the arguments of List, so a walk must not outlive that call.
    const CExploreLister::Request& req;
    const std::function<bool(CExploreRow&&)>& fnRow;
    const std::atomic<bool>& bCancel;
    std::atomic<int64_t>* pEntries;
    std::string sExt; // the extension choice, lower-cased
    CExploreLister::Summary summary;
    std::set<std::pair<dev_t, ino_t>> setVisited; // folders listed (or being listed) by this walk
    bool bStop = false;

    // Lists the folder open on fd (taken over and closed) whose path is sFolder (ending with '/').
    void Folder(CUniqueFd fd, const std::string& sFolder);
    // Records the folder by device and inode. False when fstat fails or when the pair is in the
    // set already, and the caller then skips the folder.
    bool Enter(const CUniqueFd& fd)
    {
        struct stat st
        {
        };
        return ::fstat(fd.Get(), &st) == 0 && setVisited.emplace(st.st_dev, st.st_ino).second;
    }
};

// Goes through one folder completely, handing over its files, and then calls itself for the
// subfolders whose names it collected on the way.
void CWalk::Folder(CUniqueFd fd, const std::string& sFolder)
{
    // On failure fd still owns the descriptor and closes it; on success the DIR takes it over,
    // hence the Release below.
    DIR* pDir = ::fdopendir(fd.Get());
    if (!pDir) {
        return;
    }
    fd.Release(); // closedir closes it
    // The folder path is the same for every file here: the path filter is asked once per folder.
    const bool bPathOk = req.pathFilter.Matches(sFolder);
    std::vector<std::string> arrSubFolders;
    constexpr unsigned kMask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME;
    while (const dirent* pEnt = ::readdir(pDir)) {
        if (bCancel.load(std::memory_order_relaxed)) {
            summary.bCancelled = true;
            bStop = true;
            break;
        }
        // Counted before "." and ".." are skipped, so these two are in the number as well.
        ++summary.nEntries;
        if (pEntries) {
            pEntries->store(summary.nEntries, std::memory_order_relaxed);
        }
        if (req.fnEntry) {
            req.fnEntry(summary.nEntries);
        }
        const char* pszName = pEnt->d_name;
        if (std::strcmp(pszName, ".") == 0 || std::strcmp(pszName, "..") == 0) {
            continue;
        }
        struct statx stx
        {
        };
        // A link is listed as what it points to; a dangling link as the link itself.
        if (::statx(::dirfd(pDir), pszName, 0, kMask, &stx) != 0 &&
            ::statx(::dirfd(pDir), pszName, AT_SYMLINK_NOFOLLOW, kMask, &stx) != 0) {
            // Neither call could read the entry, for example because it was deleted after readdir
            // returned it. It gives no row and sets no flag.
            continue;
        }
        if (S_ISDIR(stx.stx_mode)) {
            if (req.bDrill) {
                arrSubFolders.emplace_back(pszName);
            }
            continue; // folders never become rows
        }
        CExploreRow row;
        row.sName = pszName;
        // A path that does not match drops the files here but not the subfolders, which were
        // collected above: with the path filter "src", "/home/" gives no rows while "/home/src/"
        // still does.
        if (!req.fileFilter.Matches(row.sName) || !bPathOk) {
            summary.bFiltered = true;
            continue;
        }
        row.sExt = CResultRows::FileExt(row.sName);
        // With bNoExtOnly any extension rules the file out; otherwise an empty sExt lets every
        // file through and a set one must be equal, dot included.
        if (req.bNoExtOnly ? !row.sExt.empty() : !sExt.empty() && row.sExt != sExt) {
            summary.bFiltered = true;
            continue;
        }
        // Tested after the filters and before the row is added, so bLimited means that one more
        // matching file was found. With a limit of 2, exactly two matches leave it false.
        if (static_cast<std::size_t>(summary.nRows) >= req.nMaxRows) {
            summary.bLimited = true;
            bStop = true;
            break;
        }
        row.sFolder = sFolder;
        row.nSize = static_cast<int64_t>(stx.stx_size);
        row.nModN = MFileFind::FileTimeFromUnix(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
        // stx_mask tells which fields the file system really filled in, so the birth time is read
        // only when its bit is set.
        row.nCreN = (stx.stx_mask & STATX_BTIME) != 0
                        ? MFileFind::FileTimeFromUnix(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec)
                        : 0;
        // Must come before the move below, after which row.sExt can no longer be relied on.
        ++summary.mapExtCounts[row.sExt];
        ++summary.nRows;
        if (!fnRow(std::move(row))) {
            bStop = true;
            break;
        }
    }
    ::closedir(pDir); // closed before going down, so that a deep tree holds one folder open at a time
    for (const std::string& sSub : arrSubFolders) {
        // bStop is shared by the whole recursion, so a stop in a deep folder ends the loops of all
        // its parents too.
        if (bStop) {
            return;
        }
        const std::string sPath = sFolder + sSub + "/";
        CUniqueFd subFd(::open(sPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // A subfolder that cannot be opened is passed over without a flag; bReadable speaks of the
        // start folder alone.
        if (!subFd) {
            continue;
        }
        if (!Enter(subFd)) {
            continue; // visited already: a link back up the tree, or a second way to one folder
        }
        Folder(std::move(subFd), sPath);
    }
}

} // namespace

CExploreLister::~CExploreLister()
{
    // Cancel moves the current run into m_arrOld, so that the Reap after it joins that worker as
    // well.
    Cancel();
    Reap(true);
}

CExploreLister::Summary CExploreLister::List(const Request& req, const std::function<bool(CExploreRow&&)>& fnRow,
                                             const std::atomic<bool>& bCancel, std::atomic<int64_t>* pEntries)
{
    // The values follow the order of CWalk's members; a member added or moved there must be
    // matched here.
    CWalk walk{req, fnRow, bCancel, pEntries, zu::LowerText(req.sExt), {}, {}, false};
    // "pdf" and ".PDF" both become ".pdf".
    if (!walk.sExt.empty() && walk.sExt.front() != '.') {
        walk.sExt.insert(0, 1, '.'); // the rows' extensions keep their dot, as in the result list
    }
    std::string sFolder = req.sFolder;
    if (sFolder.empty() || sFolder.back() != '/') {
        sFolder += '/';
    }
    CUniqueFd fd(::open(sFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        walk.summary.bReadable = false;
        return walk.summary;
    }
    // Puts the start folder into the visited set, so a link that leads back to it is not followed.
    walk.Enter(fd);
    walk.Folder(std::move(fd), sFolder);
    return std::move(walk.summary);
}

int CExploreLister::Start(const Request& req)
{
    Cancel();
    // Joins only the workers that have finished, so a new listing does not wait for a cancelled
    // one still reading.
    Reap(false);
    auto pRun = std::make_shared<Run>();
    m_pRun = pRun;
    ++m_nGeneration;
    // The worker gets its own copies of the callback and the request. A later change of
    // fnRowsReady takes effect with the next Start.
    std::function<void()> fnReady = fnRowsReady;
    Run* p = pRun.get(); // alive until its worker is joined (Reap)
    pRun->worker = std::thread([req, fnReady, p] {
        Summary summary = List(
            req,
            [p, &fnReady](CExploreRow&& row) {
                bool bFirst = false;
                {
                    std::lock_guard<std::mutex> lock(p->mx);
                    if (p->bCancel.load()) {
                        return false;
                    }
                    // Only a row that lands in an empty batch calls fnReady: 500 rows arriving
                    // before the next TakeRows cause one call.
                    bFirst = p->arrRows.empty();
                    p->arrRows.push_back(std::move(row));
                }
                // Called after the lock is released, so the callback does not run with the run's
                // mutex held.
                if (bFirst && fnReady) {
                    fnReady();
                }
                return true;
            },
            p->bCancel, &p->nEntries);
        {
            // The summary and bDone change under one lock, so whoever sees bDone set also sees the
            // finished summary.
            std::lock_guard<std::mutex> lock(p->mx);
            p->summary = std::move(summary);
            p->bDone = true;
        }
        if (!p->bCancel.load() && fnReady) {
            fnReady();
        }
    });
    return m_nGeneration;
}

// Only sets the flag and puts the run aside; the worker ends by itself at its next check. From
// here on TakeRows and IsRunning return false, and the generation number stays as it is.
void CExploreLister::Cancel()
{
    if (m_pRun) {
        m_pRun->bCancel.store(true);
        m_arrOld.push_back(std::move(m_pRun));
        m_pRun.reset();
    }
}

void CExploreLister::Reap(bool bAll)
{
    for (auto it = m_arrOld.begin(); it != m_arrOld.end();) {
        bool bDone = bAll;
        if (!bDone) {
            std::lock_guard<std::mutex> lock((*it)->mx);
            bDone = (*it)->bDone;
        }
        if (bDone) {
            // A std::thread that is destroyed while still joinable terminates the program, so the
            // join has to come before the erase.
            if ((*it)->worker.joinable()) {
                (*it)->worker.join();
            }
            it = m_arrOld.erase(it);
        } else {
            ++it;
        }
    }
}

bool CExploreLister::TakeRows(std::vector<CExploreRow>& arrOut, Summary& summary)
{
    if (!m_pRun) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_pRun->mx);
    // Swapping hands over the whole batch without moving row by row, and leaves the worker the
    // empty vector that makes its next row call fnReady.
    if (arrOut.empty()) {
        arrOut.swap(m_pRun->arrRows);
    } else {
        for (CExploreRow& r : m_pRun->arrRows) {
            arrOut.push_back(std::move(r));
        }
    }
    m_pRun->arrRows.clear();
    // The worker sets bDone after its last row, and the rows were taken under this same lock, so
    // true means that none are left. The run stays current, so a further call returns true again.
    if (!m_pRun->bDone) {
        return false;
    }
    summary = m_pRun->summary;
    return true;
}

bool CExploreLister::IsRunning() const
{
    if (!m_pRun) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_pRun->mx);
    return !m_pRun->bDone;
}

int64_t CExploreLister::EntriesSoFar() const
{
    // The count of a finished listing stays readable until Cancel or the next Start.
    return m_pRun ? m_pRun->nEntries.load() : 0;
}

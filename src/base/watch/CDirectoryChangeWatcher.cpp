// The folder watcher over inotify: one watch per folder, a thread that reads the events, pairs renames by
// their cookie and calls the handlers.
#include "base/watch/CDirectoryChangeWatcher.h"

#include "base/index/CPathMgr.h"
#include "platform/ZuPaths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// IN_CLOSE_WRITE reports a file once its writer closes it, instead of once for each write.
// IN_ONLYDIR makes the call fail if a file has taken the folder's place since it was listed.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF |
                           IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
// A folder above an awaited root: what appears in it, and its own end. Links on the way are followed.
constexpr uint32_t kAboveMask = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Follows symbolic links, and takes a failing stat, for whatever reason, as "no folder".
bool IsFolder(const std::string& sPath)
{
    struct stat st;
    return stat(sPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder that holds sFolder (both end with '/'); "/" for "/".
std::string ParentFolder(const std::string& sFolder)
{
    // The search starts before the closing '/': for "/a/b/" it begins at index 3, finds the '/' at
    // 2 and gives "/a/".
    const std::size_t n = sFolder.size() > 1 ? sFolder.rfind('/', sFolder.size() - 2) : std::string::npos;
    return n == std::string::npos ? std::string("/") : sFolder.substr(0, n + 1);
}

} // namespace

CDirectoryChangeWatcher::CDirectoryChangeWatcher(bool /*bAppHasGui*/, int nFilterFlags) : m_nFilterFlags(nFilterFlags)
{
    // Two inotify instances, because one instance holds a single watch per folder and a second add
    // replaces its mask. A folder above an awaited root may itself lie in a watched tree; in one
    // instance the two uses would overwrite each other.
    m_inotify.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    m_inotifyAbove.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    int arrPipe[2] = {-1, -1};
    if (pipe2(arrPipe, O_NONBLOCK | O_CLOEXEC) == 0) {
        m_wakeRead.Reset(arrPipe[0]);
        m_wakeWrite.Reset(arrPipe[1]);
    }
    // The thread starts last, when its descriptors exist. Without inotify or the pipe there is no
    // thread, and WatchDirectory answers ENOSYS.
    if (m_inotify && m_wakeRead) {
        m_thread = std::thread([this] { ThreadMain(); });
    }
}

CDirectoryChangeWatcher::~CDirectoryChangeWatcher()
{
    // The roots are taken off while the thread still runs, because UnwatchDirectory waits for one
    // of its rounds. The stop flag is set before the wake-up, so that the woken thread sees it.
    UnwatchAllDirectories();
    m_bStop = true;
    Wake();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CDirectoryChangeWatcher::SetPathMgr(CPathMgr* pPathMgr)
{
    // The tree walks read this pointer under the same lock, on the watcher's thread as well as on
    // a caller's. Watches that exist already are not judged anew.
    std::lock_guard<std::mutex> lock(m_mx);
    m_pPathMgr = pPathMgr;
}

void CDirectoryChangeWatcher::Wake()
{
    if (m_wakeWrite) {
        // The byte's value means nothing; its arrival ends the thread's poll. The pipe does not
        // block, and when it is full the write may fail, since the bytes already in it wake the
        // thread.
        const char c = 1;
        (void)!write(m_wakeWrite.Get(), &c, 1);
    }
}

// Adds a single folder and gives 0 or the errno. The caller holds m_mx, as for the other methods
// named Locked. The two maps mirror each other, descriptor to folder and folder to descriptor, and
// must be changed together.
int CDirectoryChangeWatcher::AddOneLocked(const std::string& sFolder, const std::string& sRoot)
{
    if (m_mapFolderWd.count(sFolder) != 0) {
        return 0; // watched already (by an overlapping root)
    }
    const int nWd = inotify_add_watch(m_inotify.Get(), sFolder.c_str(), kMask);
    if (nWd < 0) {
        return errno;
    }
    if (m_mapWatches.count(nWd) != 0) {
        return 0; // the same folder under another path (a bind mount): one watch reports it
    }
    m_mapWatches[nWd] = {sFolder, sRoot};
    m_mapFolderWd[sFolder] = nWd;
    return 0;
}

// Walks the tree with a stack of its own instead of recursion and collects failures as pairs of
// errno and folder. Folder paths end with '/', which lets the prefix tests elsewhere match whole
// names only: "/a/b/" is no prefix of "/a/bc/".
void CDirectoryChangeWatcher::AddTreeLocked(const std::string& sFolder, const std::string& sRoot,
                                            std::vector<std::pair<int, std::string>>& arrErrors)
{
    std::vector<std::string> arrStack = {sFolder};
    while (!arrStack.empty()) {
        const std::string s = arrStack.back();
        arrStack.pop_back();
        // A folder that the path manager excludes is left out with its whole subtree. The root is
        // exempt, because it was asked for by name.
        if (s != sRoot && m_pPathMgr != nullptr && m_pPathMgr->DetermineOp(s) == CPathMgr::kOpNotIndexed) {
            continue;
        }
        // The watch is set before the folder is listed. A subfolder made meanwhile is then found
        // by the listing, by an event or by both, and the second find does nothing because
        // AddOneLocked knows the path. In the other order it could be missed.
        const int nErr = AddOneLocked(s, sRoot);
        if (nErr != 0) {
            arrErrors.emplace_back(nErr, s);
            if (nErr == ENOSPC) {
                // No watch is left: the rest of the tree would fail the same way. The folders still waiting
                // stay unwatched with their subtrees, and each is reported, so that its user can look at
                // them some other way.
                for (const std::string& sLeft : arrStack) {
                    arrErrors.emplace_back(ENOSPC, sLeft);
                }
                return;
            }
            continue;
        }
        DIR* pDir = opendir(s.c_str());
        // The folder itself stays watched when it cannot be listed; only its subfolders are left
        // out.
        if (pDir == nullptr) {
            continue;
        }
        while (dirent* pEnt = readdir(pDir)) {
            if (std::strcmp(pEnt->d_name, ".") == 0 || std::strcmp(pEnt->d_name, "..") == 0) {
                continue;
            }
            bool bDir = pEnt->d_type == DT_DIR;
            // Some file systems give no type with the entry. lstat is used so that a link to a
            // folder does not count as one, which also keeps the walk out of link loops.
            if (pEnt->d_type == DT_UNKNOWN) {
                struct stat st;
                bDir = lstat((s + pEnt->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            if (bDir) {
                arrStack.push_back(s + pEnt->d_name + "/");
            }
        }
        closedir(pDir);
    }
}

void CDirectoryChangeWatcher::RemoveTreeLocked(const std::string& sFolder)
{
    for (auto it = m_mapFolderWd.begin(); it != m_mapFolderWd.end();) {
        // The prefix takes in the folder itself and what lies below it. For a folder already
        // deleted the kernel has dropped the watch, and the failing inotify_rm_watch is ignored.
        if (it->first.starts_with(sFolder)) {
            inotify_rm_watch(m_inotify.Get(), it->second);
            m_mapWatches.erase(it->second);
            it = m_mapFolderWd.erase(it);
        } else {
            ++it;
        }
    }
}

// An inotify watch belongs to the folder, not to its path, so it survives a rename and only the
// recorded paths change. With "/d/a/" renamed to "/d/b/", the entry "/d/a/x/" becomes "/d/b/x/"
// under the same descriptor.
void CDirectoryChangeWatcher::RenameTreeLocked(const std::string& sOld, const std::string& sNew)
{
    // The new paths are entered after the loop, so that the map does not grow while it is being
    // walked.
    std::vector<std::pair<std::string, int>> arrMoved;
    for (auto it = m_mapFolderWd.begin(); it != m_mapFolderWd.end();) {
        if (it->first.starts_with(sOld)) {
            arrMoved.emplace_back(sNew + it->first.substr(sOld.size()), it->second);
            it = m_mapFolderWd.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [sPath, nWd] : arrMoved) {
        m_mapFolderWd[sPath] = nWd;
        m_mapWatches[nWd].sFolder = sPath;
    }
}

void CDirectoryChangeWatcher::RemoveRootWatchesLocked(const std::string& sRoot)
{
    for (auto it = m_mapWatches.begin(); it != m_mapWatches.end();) {
        // Chosen by the owning root and not by path, so watches recorded for another root that
        // lies below this one stay.
        if (it->second.sRoot == sRoot) {
            inotify_rm_watch(m_inotify.Get(), it->first);
            m_mapFolderWd.erase(it->second.sFolder);
            it = m_mapWatches.erase(it);
        } else {
            ++it;
        }
    }
}

void CDirectoryChangeWatcher::RemoveRootLocked(const std::string& sRoot)
{
    RemoveRootWatchesLocked(sRoot);
    auto it = m_mapRoots.find(sRoot);
    if (it != m_mapRoots.end()) {
        // Must come before the erase: it works on the root's entry and gives up the watch above it
        // if no other root needs that.
        SetAboveLocked(it->second, "", -1);
        m_mapRoots.erase(it);
    }
}

// Moves a root's upper watch to another folder; "" and -1 mean none. The new values are stored
// first, so that the search below finds the old descriptor only in other roots.
void CDirectoryChangeWatcher::SetAboveLocked(Root& r, const std::string& sAbove, int nWd)
{
    const int nOld = r.nAboveWd;
    r.sAbove = sAbove;
    r.nAboveWd = nWd;
    // Adding a watch for the same folder again returns the same descriptor, which must then not be
    // removed as the old one.
    if (nOld < 0 || nOld == nWd) {
        return;
    }
    // Roots that wait below the same folder share its watch.
    for (const auto& [sRoot, other] : m_mapRoots) {
        if (other.nAboveWd == nOld) {
            return;
        }
    }
    inotify_rm_watch(m_inotifyAbove.Get(), nOld);
}

// Looks for a missing root and, while it is missing, watches the folder above it. True means that
// the root is there and watched again; false means that it still counts as awaited. The root must
// be in m_mapRoots already, since SetAboveLocked searches there for shared watches.
bool CDirectoryChangeWatcher::AwaitLocked(Root& r, std::vector<std::pair<int, std::string>>& arrErrors)
{
    r.bAwaiting = true;
    // Each round watches the nearest existing folder above the root first and only then looks below it,
    // so that a folder made after the look is reported by the watch. A folder on the way that is there
    // already moves the watch down; one that vanishes meanwhile moves it up. The rounds are bounded for a
    // tree that keeps changing; the folder's next event above starts them again.
    for (int nRound = 0; nRound < 32; ++nRound) {
        std::string sAbove = ParentFolder(r.sPath);
        while (sAbove.size() > 1 && !IsFolder(sAbove)) {
            sAbove = ParentFolder(sAbove);
        }
        const int nWd = inotify_add_watch(m_inotifyAbove.Get(), sAbove.c_str(), kAboveMask);
        if (nWd < 0) {
            if (errno == ENOENT || errno == ENOTDIR) {
                continue; // gone since the look: look again
            }
            SetAboveLocked(r, "", -1); // cannot be watched (no watches left, no access)
            return false;
        }
        SetAboveLocked(r, sAbove, nWd);
        // The next folder on the way down: for the root "/a/b/c/" and sAbove "/a/" the search from
        // index 3 finds the '/' at 4, which gives "/a/b/".
        const std::string sNext = r.sPath.substr(0, r.sPath.find('/', sAbove.size()) + 1);
        if (!IsFolder(sNext)) {
            return false; // awaited
        }
        // An intermediate folder that exists becomes the nearest one in the next round. The same
        // path is taken when the root was seen but could not be watched.
        if (sNext != r.sPath || AddOneLocked(r.sPath, r.sPath) != 0) {
            continue;
        }
        // The upper watch is dropped only now that the root has its own, so there is no moment
        // without either.
        SetAboveLocked(r, "", -1);
        r.bAwaiting = false;
        if (r.bSubtree) {
            AddTreeLocked(r.sPath, r.sPath, arrErrors);
        }
        return true;
    }
    return false;
}

// Gives 0 or an errno value. With m_bAwaitReturns set, a missing folder gives ENOENT and yet stays
// registered, to be watched when it appears. The handler is not called from here: start and error
// notices are queued for the thread.
int CDirectoryChangeWatcher::WatchDirectory(const std::string& sPathIn, unsigned nChangeFlags,
                                            CDirectoryChangeHandler* pHandler, bool bWatchSubtree,
                                            const std::string& /*sIncludeFilter*/,
                                            const std::string& /*sExcludeFilter*/)
{
    const std::string sPath = zu::WithSlash(sPathIn);
    if (!m_inotify || !m_thread.joinable()) {
        return ENOSYS;
    }
    if (pHandler == nullptr || sPath.empty()) {
        return EINVAL;
    }
    struct stat st;
    const int nStatErr = stat(sPath.c_str(), &st) != 0 ? errno : 0;
    // Only a missing folder can be awaited; other errors, such as a refused access, end the call.
    if (nStatErr != 0 && !(nStatErr == ENOENT && m_bAwaitReturns)) {
        return nStatErr;
    }
    if (nStatErr == 0 && !S_ISDIR(st.st_mode)) {
        return ENOTDIR;
    }
    std::vector<std::pair<int, std::string>> arrErrors;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        auto itRoot = m_mapRoots.find(sPath);
        if (itRoot != m_mapRoots.end()) {
            // An actively watched root is not replaced: the caller must unwatch it before giving
            // other flags or another handler.
            if (!itRoot->second.bAwaiting) {
                return EEXIST;
            }
            RemoveRootLocked(sPath); // awaited: started anew below
        }
        if (nStatErr == ENOENT) {
            // The entry goes into the map before the search starts, because AwaitLocked and
            // SetAboveLocked work on the stored root.
            Root& r = m_mapRoots[sPath] = {sPath, nChangeFlags, bWatchSubtree, pHandler, false, "", -1};
            if (!AwaitLocked(r, arrErrors)) {
                return ENOENT;
            }
            // Made since the look above: watched.
            m_arrStarted.emplace_back(0, sPath);
            for (auto& e : arrErrors) {
                m_arrStarted.emplace_back(e.first, e.second);
            }
            Wake();
            return 0;
        }
        // The root's own watch comes first, so that a failure leaves no entry behind. An event
        // that arrives before the entry below is made waits for the lock, and therefore finds its
        // root.
        const int nErr = AddOneLocked(sPath, sPath);
        if (nErr != 0) {
            return nErr;
        }
        m_mapRoots[sPath] = {sPath, nChangeFlags, bWatchSubtree, pHandler, false, "", -1};
        if (bWatchSubtree) {
            // The walk meets the root again, gets 0 for it as already watched, and goes on to its
            // subfolders.
            AddTreeLocked(sPath, sPath, arrErrors);
        }
        // Queued ahead of the subfolder errors, so that the handler hears of the start first.
        m_arrStarted.emplace_back(0, sPath);
        for (auto& e : arrErrors) {
            // A subfolder that cannot be watched: reported as an error of that folder.
            m_arrStarted.emplace_back(e.first, e.second);
        }
    }
    Wake();
    return 0;
}

// Gives 1 when the root was registered, watched or awaited, and 0 otherwise. On_WatchStopped is
// called on the caller's thread with no lock held, so the handler may call the watcher from it.
int CDirectoryChangeWatcher::UnwatchDirectory(const std::string& sPathIn)
{
    const std::string sPath = zu::WithSlash(sPathIn);
    CDirectoryChangeHandler* pHandler = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        auto it = m_mapRoots.find(sPath);
        if (it == m_mapRoots.end()) {
            return 0;
        }
        pHandler = it->second.pHandler;
        RemoveRootLocked(sPath);
    }
    // The thread may be inside one of this handler's calls: wait until its round is over, so that the
    // handler is never called after this returns.
    if (m_thread.joinable() && std::this_thread::get_id() != m_thread.get_id()) {
        uint64_t nTarget = 0;
        {
            std::lock_guard<std::mutex> lock(m_mxSeq);
            // The thread notes this number at the start of a round and publishes it at the end. A
            // round under way noted a smaller one, so reaching nTarget takes a round that began
            // after the root was removed. The wait lasts five seconds at most.
            nTarget = ++m_nRequestSeq;
        }
        Wake();
        std::unique_lock<std::mutex> lock(m_mxSeq);
        m_cvSeq.wait_for(lock, std::chrono::seconds(5), [&] { return m_nDoneSeq >= nTarget; });
    }
    pHandler->On_WatchStopped(sPath);
    return 1;
}

void CDirectoryChangeWatcher::UnwatchAllDirectories()
{
    // Works on a copy of the paths, since UnwatchDirectory takes the lock itself and changes the
    // map.
    for (const auto& s : GetWatchedDirectories()) {
        UnwatchDirectory(s);
    }
}

bool CDirectoryChangeWatcher::IsWatchingDirectory(const std::string& sPath) const
{
    std::lock_guard<std::mutex> lock(m_mx);
    auto it = m_mapRoots.find(zu::WithSlash(sPath));
    return it != m_mapRoots.end() && !it->second.bAwaiting;
}

bool CDirectoryChangeWatcher::IsAwaitingDirectory(const std::string& sPath) const
{
    std::lock_guard<std::mutex> lock(m_mx);
    auto it = m_mapRoots.find(zu::WithSlash(sPath));
    return it != m_mapRoots.end() && it->second.bAwaiting;
}

// Lists the awaited roots too, not only those watched at the moment, which is why
// UnwatchAllDirectories ends the waiting as well.
std::vector<std::string> CDirectoryChangeWatcher::GetWatchedDirectories() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    std::vector<std::string> arr;
    for (const auto& [s, r] : m_mapRoots) {
        arr.push_back(s);
    }
    return arr;
}

int CDirectoryChangeWatcher::GetWatchCount() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    // Counts folders of the watched trees; watches above awaited roots belong to the other inotify
    // instance and are not included.
    return static_cast<int>(m_mapWatches.size());
}

// One round notes the request number, delivers the queued notices, empties both event queues,
// publishes the number and then sleeps in poll. Handlers are called between the locked parts, so
// they may use the watcher's methods.
void CDirectoryChangeWatcher::ThreadMain()
{
    // The events are read in place through a cast pointer, so the buffer needs their alignment.
    alignas(inotify_event) char buf[64 * 1024];
    while (!m_bStop) {
        uint64_t nSeq = 0;
        {
            std::lock_guard<std::mutex> lock(m_mxSeq);
            // Must be read before the round looks at the roots: publishing a number says that
            // whatever was unwatched before it was already gone when the round began.
            nSeq = m_nRequestSeq;
        }
        // The start (and subfolder error) notices queued by WatchDirectory.
        std::vector<std::pair<int, std::string>> arrStarted;
        std::vector<std::pair<CDirectoryChangeHandler*, std::pair<int, std::string>>> arrCalls;
        {
            // Handlers are looked up under the lock and called after it. A notice whose root has
            // been removed since finds no entry and is dropped.
            std::lock_guard<std::mutex> lock(m_mx);
            arrStarted.swap(m_arrStarted);
            for (const auto& [nErr, sFolder] : arrStarted) {
                for (const auto& [sRoot, root] : m_mapRoots) {
                    if (sFolder.starts_with(sRoot)) {
                        arrCalls.push_back({root.pHandler, {nErr, sFolder}});
                        break;
                    }
                }
            }
        }
        for (const auto& [pHandler, e] : arrCalls) {
            // The root may have vanished or been unwatched since the notice was queued; a start is
            // then not announced.
            if (e.first == 0 && IsWatchingDirectory(e.second)) {
                pHandler->On_WatchStarted(0, e.second);
            } else if (e.first != 0) {
                pHandler->On_ReadDirectoryChangesError(e.first, e.second);
            }
        }
        // The configured read size is capped by the real buffer.
        const std::size_t nReadBytes = std::min(sizeof buf, m_nReadBytes.load());
        for (;;) {
            const ssize_t n = read(m_inotify.Get(), buf, nReadBytes);
            // The descriptors do not block, so an empty queue shows as -1 and ends the loop.
            if (n <= 0) {
                break;
            }
            HandleBuffer(buf, nReadBytes, static_cast<std::size_t>(n));
        }
        for (;;) {
            const ssize_t n = m_inotifyAbove ? read(m_inotifyAbove.Get(), buf, sizeof buf) : -1;
            if (n <= 0) {
                break;
            }
            HandleAboveBuffer(buf, static_cast<std::size_t>(n));
        }
        {
            std::lock_guard<std::mutex> lock(m_mxSeq);
            m_nDoneSeq = nSeq;
        }
        m_cvSeq.notify_all();
        pollfd arrPoll[3] = {
            {m_wakeRead.Get(), POLLIN, 0}, {m_inotify.Get(), POLLIN, 0}, {m_inotifyAbove.Get(), POLLIN, 0}};
        // A wake-up written before this point is still in the pipe and ends the poll at once, so
        // none is lost. The pipe is then emptied, as left-over bytes would keep poll from
        // sleeping. The timeout of one second bounds the sleep in any case.
        if (poll(arrPoll, m_inotifyAbove ? 3 : 2, 1000) > 0 && (arrPoll[0].revents & POLLIN) != 0) {
            char sz[64];
            while (read(m_wakeRead.Get(), sz, sizeof sz) > 0) {
            }
        }
    }
    std::lock_guard<std::mutex> lock(m_mxSeq);
    // No further round will come, so all requests are declared done; a caller still waiting in
    // UnwatchDirectory is released.
    m_nDoneSeq = m_nRequestSeq;
    m_cvSeq.notify_all();
}

// One batch of events: the notifications to make, found under the lock and made after it, and the moves
// whose other half has not been seen yet.
struct CDirectoryChangeWatcher::EventBatch
{
    // The order carries meaning, because Deliver compares the kinds: one that the handler's filter
    // should see must stand before Overflow.
    enum class EKind
    {
        Added,
        Removed,
        Renamed,
        Modified,
        Overflow, // from here on the handler's filter is not asked
        Stopped,
        Error,
        Gone,
        Back,
    };
    struct Call
    {
        // The texts are copies, since the maps may change before the call is made. sName2 is the
        // new name of a rename and nError the errno of an Error; the other kinds leave them "" and
        // 0.
        CDirectoryChangeHandler* pHandler;
        EKind eKind;
        std::string sFolder;
        std::string sName;
        std::string sName2;
        int nError;
    };
    struct Moved
    {
        // The kernel gives both halves of a rename the same cookie. The root is kept by path and
        // not by pointer, because it may be removed before the batch ends.
        uint32_t nCookie;
        std::string sFolder;
        std::string sName;
        bool bDir;
        std::string sRoot;
    };
    std::vector<Call> arrCalls;
    std::vector<Moved> arrMoved;

    // A file (sFolder, sName) or a folder (sFolder + sName + "/") that appeared.
    void Added(CDirectoryChangeHandler* pHandler, const std::string& sFolder, const std::string& sName, bool bDir)
    {
        // A folder is passed as its whole path with an empty name, a file as its folder and its
        // name.
        arrCalls.push_back(bDir ? Call{pHandler, EKind::Added, sFolder + sName + "/", "", "", 0}
                                : Call{pHandler, EKind::Added, sFolder, sName, "", 0});
    }
};

// What one event says about the watch and the entry it names.
struct CDirectoryChangeWatcher::EventFacts
{
    // The two references point into the read buffer and into m_mapRoots, so the facts hold only
    // while this one event is handled under the lock.
    const inotify_event& ev;
    const Root& root;
    std::string sRoot;   // the root's path
    std::string sFolder; // the watched folder the event happened in
    std::string sName;   // the entry's name, "" for an event on the folder itself
    bool bDir;           // the entry is a folder
    bool bWanted;        // the root's flags ask for changes of this kind of entry
};

// The pointer leads into the map: it is valid only under m_mx and until that root is removed.
const CDirectoryChangeWatcher::Root* CDirectoryChangeWatcher::RootLocked(const std::string& sRoot) const
{
    auto it = m_mapRoots.find(sRoot);
    return it != m_mapRoots.end() ? &it->second : nullptr;
}

// Turns one read of events into a batch and delivers it. The same buffer serves the further reads,
// which is possible because the batch copies what it keeps.
void CDirectoryChangeWatcher::HandleBuffer(char* pBuf, std::size_t nCapacity, std::size_t nLen)
{
    EventBatch batch;
    // A rename queues its two halves one after the other, and a read between them finds the first alone.
    // While a half is unpaired, the batch takes what comes within a few milliseconds more before it
    // counts that half as moved out (a rename would otherwise be a removal and an addition, and a renamed
    // folder would lose its watches and get new ones).
    for (int nRead = 0;; ++nRead) {
        {
            std::lock_guard<std::mutex> lock(m_mx);
            for (std::size_t nPos = 0; nPos + sizeof(inotify_event) <= nLen;) {
                const auto* pEv = reinterpret_cast<const inotify_event*>(pBuf + nPos);
                // Events vary in length: a fixed head and then len bytes of name, padding
                // included.
                nPos += sizeof(inotify_event) + pEv->len;
                CollectEventLocked(*pEv, batch);
            }
        }
        // Stops at once when no half is open, which is the usual case, and otherwise after a
        // bounded number of further reads, so that a steady stream of moves cannot hold back
        // delivery.
        if (batch.arrMoved.empty() || nRead >= kMovePartnerReads) {
            break;
        }
        // The wait happens outside the lock, so callers of the other methods are not held up by
        // it.
        pollfd poll1 = {m_inotify.Get(), POLLIN, 0};
        if (poll(&poll1, 1, kMovePartnerWaitMs) <= 0) {
            break;
        }
        const ssize_t n = read(m_inotify.Get(), pBuf, nCapacity);
        if (n <= 0) {
            break;
        }
        nLen = static_cast<std::size_t>(n);
    }
    {
        // Halves still alone after the waiting count as moves out of the watched folders.
        std::lock_guard<std::mutex> lock(m_mx);
        CollectMovedOutLocked(batch);
    }
    Deliver(batch);
}

void CDirectoryChangeWatcher::CollectEventLocked(const inotify_event& ev, EventBatch& batch)
{
    using EKind = EventBatch::EKind;
    // Tested first, because an overflow belongs to no watch and the lookup below would drop it.
    // Events were lost for unknown folders, so each root's handler is told.
    if ((ev.mask & IN_Q_OVERFLOW) != 0) {
        for (const auto& [sRoot, root] : m_mapRoots) {
            batch.arrCalls.push_back({root.pHandler, EKind::Overflow, sRoot, "", "", 0});
        }
        return;
    }
    auto itWatch = m_mapWatches.find(ev.wd);
    // Events of a watch that has been removed can still be in the queue, as can the closing
    // IN_IGNORED; they are dropped here.
    if (itWatch == m_mapWatches.end()) {
        return;
    }
    // Copies, because the branches below erase the entry they come from.
    const std::string sFolder = itWatch->second.sFolder;
    const std::string sRoot = itWatch->second.sRoot;
    const Root* pRoot = RootLocked(sRoot);
    if (pRoot == nullptr) {
        return;
    }
    if ((ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
        // The root itself went away. Its watches are removed but its entry stays, so the handler
        // hears Gone now and Back when the folder returns, perhaps within this same batch.
        if (sFolder == sRoot && m_bAwaitReturns) {
            RemoveRootWatchesLocked(sRoot);
            batch.arrCalls.push_back({pRoot->pHandler, EKind::Gone, sRoot, "", "", 0});
            AwaitAndReportLocked(m_mapRoots[sRoot], batch);
        } else if (sFolder == sRoot) {
            // The call is stored before the removal, which destroys the entry that pRoot points
            // to.
            batch.arrCalls.push_back({pRoot->pHandler, EKind::Stopped, sRoot, "", "", 0});
            RemoveRootLocked(sRoot);
        } else if ((ev.mask & IN_DELETE_SELF) != 0) {
            // Only a deletion is handled for a subfolder. Its move is left to the two halves
            // reported by the folders around it, which can tell a rename from a move out.
            m_mapFolderWd.erase(sFolder);
            m_mapWatches.erase(ev.wd);
        }
        return;
    }
    // The kernel has ended this watch by itself, for example because the file system was
    // unmounted; only the records are left to clear.
    if ((ev.mask & IN_IGNORED) != 0) {
        m_mapFolderWd.erase(sFolder);
        m_mapWatches.erase(ev.wd);
        return;
    }
    const bool bDir = (ev.mask & IN_ISDIR) != 0;
    // The name field is padded with NUL bytes, so the string is made up to the first one and not
    // from ev.len.
    const EventFacts facts{ev,
                           *pRoot,
                           sRoot,
                           sFolder,
                           ev.len > 0 ? std::string(ev.name) : std::string(),
                           bDir,
                           bDir ? (pRoot->nFlags & kDirName) != 0 : (pRoot->nFlags & kFileName) != 0};
    if ((ev.mask & IN_CREATE) != 0) {
        // A new folder is watched even when the root's flags do not ask for folder names, since
        // files below it may be wanted. The walk covers subfolders that were made before the event
        // was read.
        if (bDir && pRoot->bSubtree) {
            std::vector<std::pair<int, std::string>> arrErrors;
            AddTreeLocked(facts.sFolder + facts.sName + "/", sRoot, arrErrors);
            for (const auto& e : arrErrors) {
                batch.arrCalls.push_back({pRoot->pHandler, EKind::Error, e.second, "", "", e.first});
            }
        }
        if (facts.bWanted) {
            batch.Added(pRoot->pHandler, facts.sFolder, facts.sName, bDir);
        }
    } else if ((ev.mask & IN_DELETE) != 0) {
        if (bDir) {
            // Clears the records of the folder and of what was below it, if the folder's own
            // events have not done so.
            RemoveTreeLocked(facts.sFolder + facts.sName + "/");
        }
        if (facts.bWanted) {
            batch.arrCalls.push_back({pRoot->pHandler, EKind::Removed, facts.sFolder, facts.sName, "", 0});
        }
    } else if ((ev.mask & IN_MOVED_FROM) != 0) {
        // Nothing is reported yet: whether this is a rename or a removal shows only when the
        // partner comes or stays away.
        batch.arrMoved.push_back({ev.cookie, facts.sFolder, facts.sName, bDir, sRoot});
    } else if ((ev.mask & IN_MOVED_TO) != 0) {
        CollectMovedToLocked(facts, batch);
    } else if ((ev.mask & IN_CLOSE_WRITE) != 0 && !bDir && (pRoot->nFlags & kLastWrite) != 0) {
        batch.arrCalls.push_back({pRoot->pHandler, EKind::Modified, facts.sFolder, facts.sName, "", 0});
    }
}

// Handles the arriving half of a move. Without a matching departure in the batch it is an
// addition; with one it is a rename, or a removal and an addition when the folder changed.
void CDirectoryChangeWatcher::CollectMovedToLocked(const EventFacts& facts, EventBatch& batch)
{
    using EKind = EventBatch::EKind;
    CDirectoryChangeHandler* pHandler = facts.root.pHandler;
    auto itFrom = std::find_if(batch.arrMoved.begin(), batch.arrMoved.end(),
                               [&](const EventBatch::Moved& m) { return m.nCookie == facts.ev.cookie; });
    if (itFrom == batch.arrMoved.end()) {
        // Moved in from outside the watched folders.
        if (facts.bDir && facts.root.bSubtree) {
            std::vector<std::pair<int, std::string>> arrErrors;
            AddTreeLocked(facts.sFolder + facts.sName + "/", facts.sRoot, arrErrors);
        }
        if (facts.bWanted) {
            batch.Added(pHandler, facts.sFolder, facts.sName, facts.bDir);
        }
        return;
    }
    // The recorded paths are corrected whatever the flags ask for, as later events inside the
    // folder build their paths from them.
    if (facts.bDir) {
        RenameTreeLocked(itFrom->sFolder + itFrom->sName + "/", facts.sFolder + facts.sName + "/");
    }
    if (facts.bWanted) {
        // Renamed has room for one folder only. "/d/a" to "/d/b" is thus one call with both names,
        // while "/d/a" to "/e/b" becomes Removed in "/d/" and Added in "/e/".
        if (itFrom->sFolder == facts.sFolder) {
            batch.arrCalls.push_back({pHandler, EKind::Renamed, facts.sFolder, itFrom->sName, facts.sName, 0});
        } else {
            batch.arrCalls.push_back({pHandler, EKind::Removed, itFrom->sFolder, itFrom->sName, "", 0});
            batch.Added(pHandler, facts.sFolder, facts.sName, facts.bDir);
        }
    }
    // Taken out so that CollectMovedOutLocked does not report the same move as a removal.
    batch.arrMoved.erase(itFrom);
}

void CDirectoryChangeWatcher::CollectMovedOutLocked(EventBatch& batch)
{
    // Moved out of the watched folders (no partner in this batch): removed.
    for (const auto& m : batch.arrMoved) {
        // Looked up again, since a later event of the batch, or another thread during the waiting,
        // may have removed the root.
        const Root* pRoot = RootLocked(m.sRoot);
        if (pRoot == nullptr) {
            continue;
        }
        if (m.bDir) {
            // The folder lives on elsewhere and its watches with it; left in place they would go
            // on reporting changes under the old paths.
            RemoveTreeLocked(m.sFolder + m.sName + "/");
        }
        if ((pRoot->nFlags & (m.bDir ? kDirName : kFileName)) != 0) {
            batch.arrCalls.push_back({pRoot->pHandler, EventBatch::EKind::Removed, m.sFolder, m.sName, "", 0});
        }
    }
}

// Tries to take up a missing root again and adds nothing to the batch while it is still awaited.
// Back is queued before the subfolder errors, as with a first start.
void CDirectoryChangeWatcher::AwaitAndReportLocked(Root& r, EventBatch& batch)
{
    std::vector<std::pair<int, std::string>> arrErrors;
    if (!AwaitLocked(r, arrErrors)) {
        return;
    }
    batch.arrCalls.push_back({r.pHandler, EventBatch::EKind::Back, r.sPath, "", "", 0});
    for (const auto& e : arrErrors) {
        batch.arrCalls.push_back({r.pHandler, EventBatch::EKind::Error, e.second, "", "", e.first});
    }
}

void CDirectoryChangeWatcher::HandleAboveBuffer(const char* pBuf, std::size_t nLen)
{
    EventBatch batch;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        for (std::size_t nPos = 0; nPos + sizeof(inotify_event) <= nLen;) {
            const auto* pEv = reinterpret_cast<const inotify_event*>(pBuf + nPos);
            nPos += sizeof(inotify_event) + pEv->len;
            // All roots are looked at, because several can wait below the same folder and share
            // its descriptor.
            for (auto& [sRoot, r] : m_mapRoots) {
                if (!r.bAwaiting) {
                    continue;
                }
                // An overflow names no folder, so each awaited root is searched for again.
                const bool bOverflow = (pEv->mask & IN_Q_OVERFLOW) != 0;
                if (!bOverflow && (r.nAboveWd != pEv->wd || r.sAbove.empty())) {
                    continue;
                }
                // Only the name on the way to the root matters; the folder's own end moves the watch up.
                const bool bEnded = (pEv->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
                // Picks the one name that matters: for the root "/a/b/c/" and sAbove "/a/" nSlash
                // is 4, and the entry's name is compared with "b". Other folders that appear in
                // "/a/" start no search.
                const std::size_t nSlash = sRoot.find('/', r.sAbove.size());
                const bool bOnTheWay = pEv->len > 0 && (pEv->mask & IN_ISDIR) != 0 &&
                                       sRoot.compare(r.sAbove.size(), nSlash - r.sAbove.size(), pEv->name) == 0;
                if (bOverflow || bEnded || bOnTheWay) {
                    // This changes the root in place but neither adds nor removes map entries, so
                    // the loop over m_mapRoots may go on.
                    AwaitAndReportLocked(r, batch);
                }
            }
        }
    }
    Deliver(batch);
}

// Makes the calls in the order in which they were collected. It must run without m_mx, because a
// handler may call methods that take that lock.
void CDirectoryChangeWatcher::Deliver(const EventBatch& batch)
{
    using EKind = EventBatch::EKind;
    for (const EventBatch::Call& c : batch.arrCalls) {
        // For a rename the filter is asked about the old name only. Overflow and the kinds after
        // it concern the watch itself and cannot be filtered out.
        if (c.eKind < EKind::Overflow && !c.pHandler->On_FilterNotification(c.sFolder, c.sName)) {
            continue;
        }
        switch (c.eKind) {
        case EKind::Added:
            c.pHandler->On_FileAdded(c.sFolder, c.sName);
            break;
        case EKind::Removed:
            c.pHandler->On_FileRemoved(c.sFolder, c.sName);
            break;
        case EKind::Renamed:
            c.pHandler->On_FileNameChanged(c.sFolder, c.sName, c.sName2);
            break;
        case EKind::Modified:
            c.pHandler->On_FileModified(c.sFolder, c.sName);
            break;
        case EKind::Overflow:
            c.pHandler->On_WatchOverflow(c.sFolder);
            break;
        case EKind::Stopped:
            c.pHandler->On_WatchStopped(c.sFolder);
            break;
        case EKind::Error:
            c.pHandler->On_ReadDirectoryChangesError(c.nError, c.sFolder);
            break;
        case EKind::Gone:
            c.pHandler->On_WatchedFolderGone(c.sFolder);
            break;
        case EKind::Back:
            c.pHandler->On_WatchedFolderBack(c.sFolder);
            break;
        }
    }
}

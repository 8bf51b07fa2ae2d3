// The folder watcher: reports the changes below watched folders (files and folders added, removed,
// renamed, modified) to a handler, over inotify. A watched folder gets one inotify watch per folder of its
// subtree; folders that appear later are watched as they appear (folder symbolic links are not followed),
// and a folder renamed inside the tree keeps its watches under its new path.
//
// What the handler receives (folders always end with '/'):
// - On_FileAdded (folder, name) for a new file, or a file moved in from outside the folder; for a new or
//   moved-in folder, On_FileAdded (the new folder itself, "") - an empty name means the folder itself;
// - On_FileRemoved (parent folder, name) for a removed file or folder, or one moved out of the folder;
// - On_FileNameChanged (folder, old name, new name) for a rename within one folder (a move between two
//   folders is a removal and an addition);
// - On_FileModified (folder, name) when a file was written and closed;
// - On_WatchOverflow (watched folder) when the kernel dropped events: the subtree must be compared anew;
// - On_WatchStarted (0 or errno, watched folder), On_WatchStopped (watched folder) when it ends (unwatched,
//   deleted, unmounted), On_ReadDirectoryChangesError (errno, folder) when a subfolder cannot be watched
//   (for example ENOSPC: fs.inotify.max_user_watches is reached; each folder left unwatched with its subtree
//   is then reported).
// - With SetAwaitReturns (true), a watched folder that is deleted or moved away is not dropped: its handler
//   gets On_WatchedFolderGone (folder), and the nearest folder above it that exists is watched for the
//   names on the way back to it (only those); once it is a folder again, its watches are re-added and its
//   handler gets On_WatchedFolderBack (folder), after which its changes are reported as before. Changes
//   made in it before its watches were back are not reported: the handler compares it anew. A folder that
//   does not exist when WatchDirectory is called is awaited the same way (WatchDirectory returns ENOENT).
//
// Threading: the handler is called on the watcher's own thread (it must lock what it shares), except for
// the On_WatchStopped of UnwatchDirectory, which comes on the caller's thread before UnwatchDirectory
// returns; after that the handler of that watch is never called again. WatchDirectory, UnwatchDirectory
// and the queries may be called from any thread, the handlers included.
#pragma once

#include "platform/CUniqueFd.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class CPathMgr;
struct inotify_event;

class CDirectoryChangeHandler
{
public:
    virtual ~CDirectoryChangeHandler() = default;
    virtual void On_FileAdded(const std::string& /*sFolder*/, const std::string& /*sName*/) {}
    virtual void On_FileRemoved(const std::string& /*sFolder*/, const std::string& /*sName*/) {}
    virtual void On_FileNameChanged(const std::string& /*sFolder*/, const std::string& /*sOldName*/,
                                    const std::string& /*sNewName*/)
    {
    }
    virtual void On_FileModified(const std::string& /*sFolder*/, const std::string& /*sName*/) {}
    virtual void On_ReadDirectoryChangesError(int /*nError*/, const std::string& /*sFolder*/) {}
    virtual void On_WatchOverflow(const std::string& /*sFolder*/) {}
    virtual void On_WatchStarted(int /*nError*/, const std::string& /*sFolder*/) {}
    virtual void On_WatchStopped(const std::string& /*sFolder*/) {}
    // With SetAwaitReturns (true): the watched folder was deleted or moved away (it is awaited), and it is
    // a folder again with its watches back.
    virtual void On_WatchedFolderGone(const std::string& /*sFolder*/) {}
    virtual void On_WatchedFolderBack(const std::string& /*sFolder*/) {}
    // Whether a notification for sFolder + sName is passed on (true: the default).
    virtual bool On_FilterNotification(const std::string& /*sFolder*/, const std::string& /*sName*/) { return true; }
};

class CDirectoryChangeWatcher
{
public:
    // Change kinds of WatchDirectory's nChangeFlags (0x13: names of files and folders, and writes).
    static constexpr unsigned kFileName = 0x01;
    static constexpr unsigned kDirName = 0x02;
    static constexpr unsigned kLastWrite = 0x10;

    // The constructor's arguments are accepted for the callers' sake and not needed.
    explicit CDirectoryChangeWatcher(bool bAppHasGui = true, int nFilterFlags = 8);
    ~CDirectoryChangeWatcher(); // stops every watch (each handler gets On_WatchStopped) and the thread
    CDirectoryChangeWatcher(const CDirectoryChangeWatcher&) = delete;
    CDirectoryChangeWatcher& operator=(const CDirectoryChangeWatcher&) = delete;

    // Folders that the path manager does not index (DetermineOp 2) are not watched (nullptr: all are).
    // The path manager must outlive the watcher or be reset first.
    void SetPathMgr(CPathMgr* pPathMgr);
    void SetFilterFlags(int nFlags) { m_nFilterFlags = nFlags; }
    // Whether a watched folder that goes away is awaited (see above) instead of dropped (false: dropped,
    // its handler gets On_WatchStopped). Set before the first watch starts.
    void SetAwaitReturns(bool bAwait) { m_bAwaitReturns = bAwait; }

    // Starts watching sPath (a folder; '/' is added) with its subtree when bWatchSubtree, reporting to
    // pHandler (not owned; it must outlive the watch). nChangeFlags: kFileName | kDirName | kLastWrite (0x13)
    // or a subset. Returns 0 when the watch started (On_WatchStarted (0, folder) follows on the watcher's
    // thread), else an errno value (the folder cannot be watched, or is watched already: EEXIST). The include
    // and exclude filters are accepted and ignored.
    int WatchDirectory(const std::string& sPath, unsigned nChangeFlags, CDirectoryChangeHandler* pHandler,
                       bool bWatchSubtree, const std::string& sIncludeFilter = "",
                       const std::string& sExcludeFilter = "");
    // Stops watching (or awaiting) sPath; nonzero when it was watched or awaited (its handler gets
    // On_WatchStopped), 0 otherwise.
    int UnwatchDirectory(const std::string& sPath);
    void UnwatchAllDirectories();
    // True while sPath is watched (not while it is awaited).
    bool IsWatchingDirectory(const std::string& sPath) const;
    bool IsAwaitingDirectory(const std::string& sPath) const;
    // The folders being watched or awaited (the WatchDirectory arguments).
    std::vector<std::string> GetWatchedDirectories() const;
    // inotify watches in use (one per folder of every watched subtree).
    int GetWatchCount() const;

    // Free for the watcher's users: keys received from the crawler's public map.
    std::map<std::string, int> m_mapKeys;

    // The most bytes one read of events takes (64 KB; at least one event must fit). Tests make it small
    // so that the two halves of a rename come in separate reads.
    void SetReadBytes(std::size_t nBytes) { m_nReadBytes.store(nBytes); }

private:
    std::atomic<std::size_t> m_nReadBytes{64 * 1024};

    struct Root
    {
        std::string sPath; // ends with '/'
        unsigned nFlags = 0;
        bool bSubtree = true;
        CDirectoryChangeHandler* pHandler = nullptr;
        bool bAwaiting = false; // gone: its watches are removed, the folder above it is watched
        std::string sAbove;     // while awaiting: the nearest existing folder above it ("" none could be watched)
        int nAboveWd = -1;      // sAbove's watch descriptor in m_inotifyAbove
    };
    struct Watch
    {
        std::string sFolder; // ends with '/'
        std::string sRoot;   // the watched folder it belongs to
    };

    // With m_mx held.
    void AddTreeLocked(const std::string& sFolder, const std::string& sRoot,
                       std::vector<std::pair<int, std::string>>& arrErrors);
    int AddOneLocked(const std::string& sFolder, const std::string& sRoot);
    void RemoveRootLocked(const std::string& sRoot);
    void RenameTreeLocked(const std::string& sOld, const std::string& sNew);
    void RemoveTreeLocked(const std::string& sFolder);
    void RemoveRootWatchesLocked(const std::string& sRoot); // the root's watches; the root stays
    // Awaits the root r: watches the nearest existing folder above it, and when r is a folder again,
    // re-adds its watches (errors of subfolders into arrErrors). True when r is watched again.
    bool AwaitLocked(Root& r, std::vector<std::pair<int, std::string>>& arrErrors);
    void SetAboveLocked(Root& r, const std::string& sAbove, int nWd);

    void ThreadMain();
    // One read of events (nLen bytes in pBuf, which holds nCapacity): what they change in the watch
    // tables and the handlers' calls, collected with m_mx held and made after it is let go. While a move
    // has only its first half, up to kMovePartnerReads more reads into pBuf, each waited for at most
    // kMovePartnerWaitMs, join the batch.
    struct EventBatch;
    struct EventFacts;
    void HandleBuffer(char* pBuf, std::size_t nCapacity, std::size_t nLen);
    // The events of the folders above awaited roots.
    void HandleAboveBuffer(const char* pBuf, std::size_t nLen);
    static constexpr int kMovePartnerReads = 4;
    static constexpr int kMovePartnerWaitMs = 20;
    const Root* RootLocked(const std::string& sRoot) const;
    void CollectEventLocked(const inotify_event& ev, EventBatch& batch);
    void CollectMovedToLocked(const EventFacts& facts, EventBatch& batch);
    void CollectMovedOutLocked(EventBatch& batch); // moves whose other half never came: removals
    // AwaitLocked, and the root's return (with its subfolders' errors) into the batch.
    void AwaitAndReportLocked(Root& r, EventBatch& batch);
    static void Deliver(const EventBatch& batch);
    void Wake();

    CPathMgr* m_pPathMgr = nullptr;
    int m_nFilterFlags = 8;
    std::atomic<bool> m_bAwaitReturns{false};
    CUniqueFd m_inotify;
    CUniqueFd m_inotifyAbove; // the folders above awaited roots, apart from the trees' watches
    CUniqueFd m_wakeRead;     // a pipe that wakes the thread's poll (Wake writes, the thread drains)
    CUniqueFd m_wakeWrite;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;

    mutable std::mutex m_mx;
    std::map<std::string, Root> m_mapRoots;                // by path
    std::unordered_map<int, Watch> m_mapWatches;           // by watch descriptor
    std::unordered_map<std::string, int> m_mapFolderWd;    // folder -> watch descriptor
    std::vector<std::pair<int, std::string>> m_arrStarted; // (error, root) to report on the thread

    // A caller that stops a watch waits until the thread has finished the round in which it could still
    // call that watch's handler.
    std::mutex m_mxSeq;
    std::condition_variable m_cvSeq;
    uint64_t m_nRequestSeq = 0; // rounds asked for
    uint64_t m_nDoneSeq = 0;    // rounds finished
};

// The AutoIndexer's receiver of the folder watcher's notifications: filters each one through the path
// rules, turns removals into delayed folder checks, puts every change into the change queue, and wakes the
// AutoIndexer window through a post callback.
//
// Removals: a removed file or folder is queued as a FileDelete at once (its rows leave the index once it
// has settled). Besides, the removed path waits kSettleMs in a pending list; when it is still gone then, a
// FolderOp (re-sync) is queued for it, and when it came back a FolderAdd. The pending list is swept by
// every notification and by SweepPending, which the AutoIndexer's timer calls, so a removal is completed
// even when nothing else changes afterwards.
//
// An index path that is deleted or moved away (the watcher awaits its return) queues a FolderOp, which
// takes its rows out once it has settled; when it is a folder again, a FolderAdd takes in what it holds
// then (its changes from then on come through its watches again), and its watch start is shown.
//
// The watcher's overflow (events lost) queues a FolderOp of the watched folder, which compares the subtree
// anew, and is posted to the window; a watch error (ENOSPC: the system's inotify watches are used up) is
// posted to the window with its folder.
//
// Time comes from an injectable clock (milliseconds of a monotonic clock).
//
// Threading: the callbacks run on the watcher's thread (and, for On_WatchStopped, on the thread that
// unwatches); the pending list has its own lock, the counters are atomic, and the window is reached only
// through the post callback, which must be safe to call from any thread.
#pragma once

#include "base/watch/CDirectoryChangeWatcher.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>

class CFileChangeQueue;
class CPathMgr;

class CIdxChangeHandler : public CDirectoryChangeHandler
{
public:
    // The window's private messages.
    static constexpr unsigned kMsgChangeQueued = 0x0400 + 2051;  // a change was queued
    static constexpr unsigned kMsgWatchError = 0x0400 + 2094;    // wParam: the error (errno); the folder
    static constexpr unsigned kMsgWatchOverflow = 0x0400 + 2095; // the folder whose events were lost

    // Posts nMsg with wParam and a folder text to the window (from any thread).
    using PostFn = std::function<void(unsigned nMsg, int64_t wParam, const std::string& sFolder)>;

    CIdxChangeHandler();

    // The queue, the path manager (the crawler's, not owned), the clock and the window's post callback
    // (nothing is posted while it is empty). Set before the first watch starts.
    void SetQueue(CFileChangeQueue* pQueue) { m_pQueue = pQueue; }
    void SetPathMgr(CPathMgr* pPathMgr) { m_pPathMgr = pPathMgr; }
    void SetClock(std::function<int64_t()> fnNowMs) { m_fnNowMs = std::move(fnNowMs); }
    void SetPost(PostFn fnPost);

    void On_FileAdded(const std::string& sFolder, const std::string& sName) override;
    void On_FileRemoved(const std::string& sFolder, const std::string& sName) override;
    void On_FileNameChanged(const std::string& sFolder, const std::string& sOldName,
                            const std::string& sNewName) override;
    void On_FileModified(const std::string& sFolder, const std::string& sName) override;
    void On_ReadDirectoryChangesError(int nError, const std::string& sFolder) override;
    void On_WatchOverflow(const std::string& sFolder) override;
    void On_WatchStarted(int nError, const std::string& sFolder) override;
    void On_WatchStopped(const std::string& sFolder) override;
    void On_WatchedFolderGone(const std::string& sFolder) override;
    void On_WatchedFolderBack(const std::string& sFolder) override;

    // Queues FolderOp or FolderAdd for every pending removal older than kSettleMs at nNowMs. True when
    // pending removals remain (the caller's timer should come back).
    bool SweepPending(int64_t nNowMs);
    bool HasPending() const;

    // Pending removals created, those that became FolderOp, those that became FolderAdd.
    long GetSeeded() const { return m_nSeeded.load(); }
    long GetFiredDelete() const { return m_nFiredDelete.load(); }
    long GetReindexQueued() const { return m_nReindexQueued.load(); }

    // The common road of the four file callbacks (bPlain: not a rename).
    void _OnChange(const std::string& sFolder, const std::string& sName, const std::string& sName2, int nAction,
                   bool bPlain);
    // Queues the events 7 and 8 and wakes the window; any other code is dropped.
    void _QueueEvent(const std::string& sFolder, const std::string& sName, const std::string& sName2, int nCode);

private:
    struct Pending
    {
        std::string sPath; // folder path ending with '/'
        int64_t nTick = 0;
    };

    int64_t Now() const;
    void Wake();
    void Post(unsigned nMsg, int64_t wParam, const std::string& sFolder);
    void SweepLocked(int64_t nNowMs);

    CFileChangeQueue* m_pQueue = nullptr;
    CPathMgr* m_pPathMgr = nullptr;
    std::function<int64_t()> m_fnNowMs;
    mutable std::mutex m_mxPost;
    PostFn m_fnPost;

    mutable std::mutex m_mxPending;
    std::list<Pending> m_listPending;

    std::atomic<long> m_nSeeded{0};
    std::atomic<long> m_nFiredDelete{0};
    std::atomic<long> m_nReindexQueued{0};
};

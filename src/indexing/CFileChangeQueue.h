// The AutoIndexer's queue of changes: the folder watcher's callbacks put changes in (through
// CIdxChangeHandler), the AutoIndexer's timer takes the settled ones out and applies them.
//
// - A change waits kSettleMs (3000 ms) from the moment it was first queued before PopReady hands it out;
//   the events (codes 7 to 9) are handed out at once.
// - A change that is queued already is not queued again: its key is made of the folder's proxy id, the
//   name, the second name and the action, with a modify written as an add, so 50 writes to one file (or an
//   add and the writes after it) are one change, applied once, kSettleMs after the first.
// - A removal withdraws the queued add or modify of the same file: the file is gone, and the removal (a
//   change of its own, queued now) is what the index must learn. A file created and removed within the
//   settle time thus costs one no-op removal and is never indexed.
// - A rename is one change holding both names; two renames of one file to different names are two changes.
//
// Time comes from the caller ("now", milliseconds of a monotonic clock), so tests never sleep. Entries are
// in the order they were queued; only the head is looked at.
//
// Threading: every operation takes the queue's one lock; Add runs on the watcher's thread, the others on
// the UI thread.
#pragma once

#include "indexing/CFileChange.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class CPathMgr;

class CFileChangeQueue
{
public:
    static constexpr int64_t kSettleMs = 3000;

    CFileChangeQueue() = default;
    CFileChangeQueue(const CFileChangeQueue&) = delete;
    CFileChangeQueue& operator=(const CFileChangeQueue&) = delete;

    // The path manager whose proxy ids name the folders (not owned; it must outlive the queue's use). Set
    // before the first Add.
    void SetPathMgr(CPathMgr* pPathMgr);

    // Queues a change of sFolder (ending with '/'), counted in the total. True when a new entry was
    // queued; false for a duplicate (dropped) or without a path manager.
    bool Add(const std::string& sFolder, const std::string& sName, const std::string& sName2, int nAction,
             int64_t nNowMs);
    // The head entry when it is ready at nNowMs (an event at once, a change kSettleMs after its tick), taken
    // out of the queue and handed to the caller; else nullptr.
    std::unique_ptr<CFileChange> PopReady(int64_t nNowMs);

    // The head entry's tick and action (and, with psName, its name); false when the queue is empty.
    bool PeekHead(int64_t& nTick, int& nAction, std::string* psName = nullptr) const;
    // Milliseconds from nNowMs until the head is ready: 0 when it is ready now (or is an event), -1 when
    // the queue is empty.
    int64_t MsUntilReady(int64_t nNowMs) const;

    int64_t GetCount() const;    // entries queued now
    int64_t GetTotal() const;    // Add calls since start
    int64_t GetDistinct() const; // entries that became (or will become) a change of their own

    // The key of a change: "%d$%s.%s$%d" of the proxy id, the name, the second name and the action, where a
    // modify (1) is written as an add (0).
    static std::string MakeKey(uint32_t nProxy, const std::string& sName, const std::string& sName2, int nAction);

private:
    using List = std::list<std::unique_ptr<CFileChange>>;

    mutable std::mutex m_mx;
    CPathMgr* m_pPathMgr = nullptr;
    List m_listEntries;                                        // in queue order (oldest first)
    std::unordered_map<std::string, List::iterator> m_mapKeys; // key -> its queued entry
    int64_t m_nTotal = 0;
    int64_t m_nDistinct = 0;
};

// The AutoIndexer's de-duplicating queue of changes.
#include "indexing/CFileChangeQueue.h"

#include "base/index/CPathMgr.h"

#include <fmt/printf.h>

// Keeps changes in a list in arrival order, with a map from each change's key to its list
// position, so that Add finds a duplicate or a withdrawn entry without a search. List and map
// change together under one lock: an entry left in only one of them would block later changes or
// leave a dangling iterator. PopReady takes from the front, and MsUntilReady tells how long the
// front still has to wait. The function here supplies the texts for the action codes.
bool GetChangeActionText(int nAction, std::string& sText)
{
    switch (nAction) {
    case kFcFileAdd:
        sText = "FileAdd";
        return false;
    case kFcFileEdit:
        sText = "FileEdit";
        return false;
    case kFcFileDelete:
        sText = "FileDelete";
        return false;
    case kFcFileRename:
        sText = "FileRename";
        return false;
    case kFcFolderOp:
        sText = "FolderOp";
        return false;
    case kFcFolderAdd:
        sText = "FolderAdd";
        return false;
    case kFcWatchStarted:
        sText = "AutoIndex Started";
        return true;
    case kFcWatchFailed:
        sText = "AutoIndex Failed";
        return true;
    case kFcWatchStopped:
        sText = "AutoIndex Stopped";
        return true;
    case kFcReloadedPaths:
        sText = "Reloaded Paths / Omit Folders";
        return true;
    case kFcReloadedExts:
        sText = "Reloaded Extensions";
        return true;
    case kFcReloadedOneDrive:
        sText = "Reloaded OneDrive indexing option";
        return true;
    default:
        sText = "Unknown";
        return false;
    }
}

std::string CFileChangeQueue::MakeKey(uint32_t nProxy, const std::string& sName, const std::string& sName2, int nAction)
{
    // A modify of a.txt in folder 7 gives "7$a.txt.$0", the same key as its add, while its removal
    // gives "7$a.txt.$2" and stays a separate change.
    return fmt::sprintf("%d$%s.%s$%d", nProxy, sName, sName2, nAction == kFcFileEdit ? kFcFileAdd : nAction);
}

void CFileChangeQueue::SetPathMgr(CPathMgr* pPathMgr)
{
    std::lock_guard<std::mutex> lock(m_mx);
    m_pPathMgr = pPathMgr;
}

bool CFileChangeQueue::Add(const std::string& sFolder, const std::string& sName, const std::string& sName2, int nAction,
                           int64_t nNowMs)
{
    std::lock_guard<std::mutex> lock(m_mx);
    // Counted before any check, so duplicates and calls without a path manager are in the total
    // too.
    ++m_nTotal;
    if (m_pPathMgr == nullptr) {
        return false;
    }
    const uint32_t nProxy = m_pPathMgr->GenPathProxy(sFolder);
    std::string sKey = MakeKey(nProxy, sName, sName2, nAction);
    if (m_mapKeys.count(sKey) != 0) {
        return false;
    }
    if (nAction == kFcFileDelete && !sName.empty()) {
        // The file's queued add or modify is moot now that it is gone.
        auto it = m_mapKeys.find(MakeKey(nProxy, sName, "", kFcFileAdd));
        if (it != m_mapKeys.end()) {
            // The list entry goes first, because its position is read from the map entry that the
            // next line erases.
            m_listEntries.erase(it->second);
            m_mapKeys.erase(it);
            // An add and then a removal of one file leave the total at 2 and this count at 1.
            --m_nDistinct;
        }
    }
    auto pEntry = std::make_unique<CFileChange>();
    pEntry->nTick = nNowMs;
    pEntry->nPathProxy = nProxy;
    pEntry->sName = sName;
    pEntry->sName2 = sName2;
    pEntry->sKey = sKey;
    pEntry->nAction = nAction;
    m_listEntries.push_back(std::move(pEntry));
    // std::list iterators stay valid while other entries come and go, which is what lets the map
    // hold them.
    m_mapKeys.emplace(std::move(sKey), std::prev(m_listEntries.end()));
    ++m_nDistinct;
    return true;
}

std::unique_ptr<CFileChange> CFileChangeQueue::PopReady(int64_t nNowMs)
{
    std::lock_guard<std::mutex> lock(m_mx);
    if (m_listEntries.empty()) {
        return nullptr;
    }
    if (!m_listEntries.front()) {
        m_listEntries.pop_front();
        return nullptr;
    }
    const CFileChange& head = *m_listEntries.front();
    const bool bEvent = head.nAction >= kFcWatchStarted && head.nAction <= kFcWatchStopped;
    // A change queued at 1000 is held back at 3999 and handed out at 4000.
    if (!bEvent && nNowMs - head.nTick < kSettleMs) {
        return nullptr;
    }
    std::unique_ptr<CFileChange> pEntry = std::move(m_listEntries.front());
    m_listEntries.pop_front();
    // With the key gone, the same change can be queued again while the caller applies this one.
    m_mapKeys.erase(pEntry->sKey);
    return pEntry;
}

bool CFileChangeQueue::PeekHead(int64_t& nTick, int& nAction, std::string* psName) const
{
    std::lock_guard<std::mutex> lock(m_mx);
    if (m_listEntries.empty() || !m_listEntries.front()) {
        return false;
    }
    nTick = m_listEntries.front()->nTick;
    nAction = m_listEntries.front()->nAction;
    if (psName != nullptr) {
        *psName = m_listEntries.front()->sName;
    }
    return true;
}

int64_t CFileChangeQueue::MsUntilReady(int64_t nNowMs) const
{
    int64_t nTick = 0;
    int nAction = 0;
    // PeekHead takes the lock itself; locking here as well would lock a non-recursive mutex twice.
    if (!PeekHead(nTick, nAction)) {
        return -1;
    }
    if (nAction >= kFcWatchStarted) {
        return 0;
    }
    const int64_t nAge = nNowMs - nTick;
    // For a head queued at 1000, the answer is 1500 at time 2500, and 0 from 4000 on.
    return nAge >= kSettleMs ? 0 : kSettleMs - nAge;
}

int64_t CFileChangeQueue::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return static_cast<int64_t>(m_listEntries.size());
}

int64_t CFileChangeQueue::GetTotal() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_nTotal;
}

int64_t CFileChangeQueue::GetDistinct() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_nDistinct;
}

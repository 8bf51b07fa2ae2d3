// The AutoIndexer's receiver of folder-watcher notifications.
#include "indexing/CIdxChangeHandler.h"

#include "base/index/CPathMgr.h"
#include "indexing/CFileChangeQueue.h"
#include "platform/ZuPaths.h"
#include "platform/ZuTime.h"

#include <sys/stat.h>

namespace {

// Filters folder notifications through the path rules, turns them into queue entries and posts a
// message while the queue holds something. File and folder changes pass through _OnChange, which
// also notes vanished paths in a pending list; SweepLocked later looks whether such a path is back
// and queues a folder add or a re-sync. Watch events take the shorter way through _QueueEvent. The
// pending list has its own lock, the callback another, and the queue locks itself.
bool IsFolder(const std::string& sPath)
{
    struct stat st;
    return stat(sPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Uses lstat, so a dangling symbolic link given without a trailing slash still exists, whereas
// IsFolder follows links.
bool Exists(const std::string& sPath)
{
    struct stat st;
    return lstat(sPath.c_str(), &st) == 0;
}

} // namespace

CIdxChangeHandler::CIdxChangeHandler() = default;

void CIdxChangeHandler::SetPost(PostFn fnPost)
{
    std::lock_guard<std::mutex> lock(m_mxPost);
    m_fnPost = std::move(fnPost);
}

int64_t CIdxChangeHandler::Now() const
{
    if (m_fnNowMs) {
        return m_fnNowMs();
    }
    return zu::SteadyNowMs();
}

void CIdxChangeHandler::Post(unsigned nMsg, int64_t wParam, const std::string& sFolder)
{
    // Held while the callback runs, so SetPost cannot replace it mid-call; the callback must not
    // call back into Post or SetPost, as the mutex is not recursive.
    std::lock_guard<std::mutex> lock(m_mxPost);
    if (m_fnPost) {
        m_fnPost(nMsg, wParam, sFolder);
    }
}

void CIdxChangeHandler::Wake()
{
    if (m_pQueue != nullptr && m_pQueue->GetCount() > 0) {
        Post(kMsgChangeQueued, 0, "");
    }
}

void CIdxChangeHandler::On_FileAdded(const std::string& sFolder, const std::string& sName)
{
    _OnChange(sFolder, sName, "", kFcFileAdd, true);
}

void CIdxChangeHandler::On_FileRemoved(const std::string& sFolder, const std::string& sName)
{
    _OnChange(sFolder, sName, "", kFcFileDelete, true);
}

void CIdxChangeHandler::On_FileNameChanged(const std::string& sFolder, const std::string& sOldName,
                                           const std::string& sNewName)
{
    // The names swap places here: _OnChange takes the new name first, the watcher reports the old
    // one first.
    _OnChange(sFolder, sNewName, sOldName, kFcFileRename, false);
}

void CIdxChangeHandler::On_FileModified(const std::string& sFolder, const std::string& sName)
{
    _OnChange(sFolder, sName, "", kFcFileEdit, true);
}

void CIdxChangeHandler::On_ReadDirectoryChangesError(int nError, const std::string& sFolder)
{
    Post(kMsgWatchError, nError, sFolder);
}

void CIdxChangeHandler::On_WatchOverflow(const std::string& sFolder)
{
    // Events were lost below the folder: compare its subtree with the index once things have settled.
    if (m_pQueue != nullptr && m_pPathMgr != nullptr && m_pPathMgr->ProcessThisPath(zu::WithSlash(sFolder))) {
        m_pQueue->Add(zu::WithSlash(sFolder), "", "", kFcFolderOp, Now());
    }
    // Posted even when the path rules reject the folder and no re-sync was queued.
    Post(kMsgWatchOverflow, 0, sFolder);
    Wake();
}

void CIdxChangeHandler::On_WatchStarted(int nError, const std::string& sFolder)
{
    _QueueEvent(sFolder, "", "", nError == 0 ? kFcWatchStarted : kFcWatchFailed);
}

void CIdxChangeHandler::On_WatchStopped(const std::string& sFolder)
{
    _QueueEvent(sFolder, "", "", kFcWatchStopped);
}

void CIdxChangeHandler::On_WatchedFolderGone(const std::string& sFolder)
{
    if (m_pQueue != nullptr && m_pPathMgr != nullptr && m_pPathMgr->ProcessThisPath(zu::WithSlash(sFolder))) {
        m_pQueue->Add(zu::WithSlash(sFolder), "", "", kFcFolderOp, Now());
    }
    Wake();
}

void CIdxChangeHandler::On_WatchedFolderBack(const std::string& sFolder)
{
    if (m_pQueue != nullptr && m_pPathMgr != nullptr && m_pPathMgr->ProcessThisPath(zu::WithSlash(sFolder))) {
        m_pQueue->Add(zu::WithSlash(sFolder), "", "", kFcFolderAdd, Now());
    }
    // The event is queued whatever the path rules say; only the subtree's indexing depends on
    // them.
    _QueueEvent(sFolder, "", "", kFcWatchStarted);
}

void CIdxChangeHandler::_QueueEvent(const std::string& sFolder, const std::string& sName, const std::string& sName2,
                                    int nCode)
{
    if (nCode != kFcWatchStarted && nCode != kFcWatchFailed) {
        return;
    }
    if (m_pQueue != nullptr) {
        m_pQueue->Add(zu::WithSlash(sFolder), sName, sName2, nCode, Now());
    }
    Wake();
}

void CIdxChangeHandler::_OnChange(const std::string& sFolderIn, const std::string& sName, const std::string& sName2,
                                  int nAction, bool /*bPlain*/)
{
    if (m_pQueue == nullptr || m_pPathMgr == nullptr) {
        return;
    }
    const std::string sFolder = zu::WithSlash(sFolderIn);
    if (!m_pPathMgr->ProcessThisPath(sFolder)) {
        return;
    }
    const int64_t nNow = Now();
    {
        std::lock_guard<std::mutex> lock(m_mxPending);
        if (nAction == kFcFileEdit && sName.empty() && !Exists(sFolder)) {
            bool bFound = false;
            for (Pending& p : m_listPending) {
                if (p.sPath == sFolder) {
                    // A repeated report restarts the wait, so the path is checked only after its
                    // reports have been quiet.
                    p.nTick = nNow;
                    bFound = true;
                }
            }
            if (!bFound) {
                m_listPending.push_back({sFolder, nNow});
                ++m_nSeeded;
            }
        } else if (nAction == kFcFileDelete && !sName.empty()) {
            // A removal does not tell whether the name was a file or a folder, so the name is also
            // tried as a folder path, with the slash the path rules are given elsewhere.
            const std::string sPath = sFolder + sName + "/";
            if (m_pPathMgr->ProcessThisPath(sPath) && !Exists(sFolder + sName)) {
                m_listPending.push_front({sPath, nNow});
                ++m_nSeeded;
            }
        } else if (nAction == kFcFileAdd && sName.empty() && IsFolder(sFolder)) {
            // Queued besides the plain add below; the action is part of the key, so neither counts
            // as a duplicate of the other.
            m_pQueue->Add(sFolder, "", "", kFcFolderAdd, nNow);
        }
        SweepLocked(nNow);
    }
    m_pQueue->Add(sFolder, sName, sName2, nAction, nNow);
    Wake();
}

void CIdxChangeHandler::SweepLocked(int64_t nNowMs)
{
    // The whole list is walked, since front insertions and refreshed ticks leave it out of age
    // order.
    for (auto it = m_listPending.begin(); it != m_listPending.end();) {
        // A path noted at 0 stays at 3000 and is handled at 3001; its queue entry then settles for
        // another 3000, so it is ready at 6001.
        if (nNowMs - it->nTick > 3000) {
            // These paths end in a slash, with which lstat fails on a plain file, so a file that
            // took over the folder's name leads to the re-sync branch.
            if (Exists(it->sPath)) {
                m_pQueue->Add(it->sPath, "", "", kFcFolderAdd, nNowMs);
                ++m_nReindexQueued;
            } else {
                m_pQueue->Add(it->sPath, "", "", kFcFolderOp, nNowMs);
                ++m_nFiredDelete;
            }
            it = m_listPending.erase(it);
        } else {
            ++it;
        }
    }
}

// _OnChange sweeps only when another notification arrives; calling this regularly lets the last
// vanished path be handled in a quiet tree too.
bool CIdxChangeHandler::SweepPending(int64_t nNowMs)
{
    bool bRemain = false;
    {
        std::lock_guard<std::mutex> lock(m_mxPending);
        // SweepLocked uses the queue without a check of its own.
        if (m_pQueue != nullptr) {
            SweepLocked(nNowMs);
        }
        bRemain = !m_listPending.empty();
    }
    Wake();
    return bRemain;
}

bool CIdxChangeHandler::HasPending() const
{
    std::lock_guard<std::mutex> lock(m_mxPending);
    return !m_listPending.empty();
}

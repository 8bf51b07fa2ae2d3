// The files gone from the disk, out of the index (see CVanishedFiles.h).
#include "mainwnd/CVanishedFiles.h"

#include "base/db/MLiteDb.h"
#include "base/index/CFullTextIndexer.h"
#include "base/log/CLogMgr.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

// Turns a list of paths into the FileIDs of those no longer found on disk, then deletes their
// index rows as one batch. The ids are collected first and handed back whatever happens next, so
// the caller can drop its list rows even when the index stays as it was. The delete runs in the
// order lock, transaction, commit or rollback, unlock.
CVanishedFiles::Outcome CVanishedFiles::Remove(const std::vector<std::string>& arrPaths, const ListedIdFn& fnListedId)
{
    Outcome out;
    std::vector<unsigned> arrBatch;
    for (const std::string& sPath : arrPaths) {
        std::error_code ec;
        if (std::filesystem::exists(sPath, ec)) {
            continue;
        }
        int64_t nId = fnListedId ? fnListedId(sPath) : -1;
        if (nId < 0 && m_pDb) {
            nId = m_pDb->Query_FileID(sPath);
        }
        // The set filters repeats: two paths that give the same id put it in the batch once.
        if (nId >= 0 && out.setIds.insert(nId).second) {
            arrBatch.push_back(static_cast<unsigned>(nId));
        }
    }
    // Nothing to delete, so the lock is not even asked for and the status keeps its initial value.
    if (arrBatch.empty()) {
        return out;
    }
    // The index rows go only under the indexing lock, held across the delete and its commit; when
    // another process indexes, only the list rows go.
    const bool bLocked = m_fnAcquireIndexLock && m_fnAcquireIndexLock();
    if (!bLocked) {
        out.status = zu::Status::Busy("the index is locked by another process: its rows stay");
        return out;
    }
    if (!m_pDb) {
        out.status = zu::Status::InvalidArgument("the index is not open");
    } else {
        CFullTextIndexer indexer;
        indexer.Init(m_pDb, m_pLog);
        CFileFind_Results res;
        if (!m_pDb->BeginTrans()) {
            out.status = zu::Status::Busy("the index is busy: " + m_pDb->GetLastErrorText());
        } else if (indexer.DeleteBatch_Uri(res, arrBatch) && m_pDb->CommitTrans()) {
            if (m_pLog) {
                m_pLog->IfVerbose2(fmt::format("RemoveMissingFiles, {} index rows deleted", arrBatch.size()));
            }
        } else {
            // The error text is taken before the rollback, which is a database call of its own and
            // could replace it.
            out.status = zu::Status::Failed("the index rows could not be deleted: " + m_pDb->GetLastErrorText());
            m_pDb->RollbackTrans();
        }
    }
    // Reached after success, a failed delete and a missing database alike, so the lock taken above
    // is given back.
    if (m_fnReleaseIndexLock) {
        m_fnReleaseIndexLock();
    }
    return out;
}

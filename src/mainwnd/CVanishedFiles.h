// The files that have left the disk (moved to the Trash by a list action, or gone before it), taken out
// of the index: the main window's lists then drop their rows. Headless, over the indexer: the window only
// says which listed row holds a path and takes the FileIDs whose rows go.
//
// Threading: the window thread (the caller's); the index rows are deleted on its connection.
#pragma once

#include "platform/ZuStatus.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class CLogMgr;
class MLiteDb;

class CVanishedFiles
{
public:
    // The FileID of the listed row that shows sPath, or -1 when no row does.
    using ListedIdFn = std::function<int64_t(const std::string& sPath)>;

    CVanishedFiles(MLiteDb* pDb, CLogMgr* pLog) : m_pDb(pDb), m_pLog(pLog) {}

    // The indexing lock of the program (another process may index the same file): the rows of the index
    // go only while it is held. Either may be empty: then the index rows are never deleted.
    std::function<bool()> m_fnAcquireIndexLock;
    std::function<void()> m_fnReleaseIndexLock;

    struct Outcome
    {
        std::set<int64_t> setIds; // the FileIDs of the paths that are gone: their list rows go
        // Ok: the index rows of setIds were deleted (or there were none). Busy: the lock was not had, so
        // only the list rows go. Otherwise the delete failed and was rolled back.
        zu::Status status;
    };

    // For every path of arrPaths that no longer exists: its FileID from fnListedId (or from the index
    // when no row shows it); a path that still exists, or that neither knows, is passed over. The index
    // rows of those files are deleted in one transaction under the indexing lock, and the deletion is
    // logged.
    Outcome Remove(const std::vector<std::string>& arrPaths, const ListedIdFn& fnListedId);

private:
    MLiteDb* m_pDb;
    CLogMgr* m_pLog;
};

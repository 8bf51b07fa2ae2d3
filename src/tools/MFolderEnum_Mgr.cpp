/*
 * Measures folder trees with worker threads that share one queue of folders. SetWorkingPath picks
 * or creates the map of a path; Startup_Threads empties it, queues the root and starts the
 * workers. A worker takes a folder, enters its subfolders and file bytes in the map, then queues
 * the subfolders. The map has a mutex apart from the queue's, so totals can be read during the
 * walk.
 */
#include "tools/MFolderEnum_Mgr.h"

#include "platform/ZuDirEntries.h"
#include "platform/ZuPaths.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

bool CFolderSizeMap::SafeGetEx(const std::string& sPath, uint64_t& nBytes) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_mapBytes.find(sPath);
    if (it == m_mapBytes.end()) {
        return false;
    }
    nBytes = it->second;
    return true;
}

double CFolderSizeMap::SafeGet_TotalKB() const
{
    std::lock_guard lock(m_mutex);
    auto it = m_mapBytes.find(m_sRoot);
    return it == m_mapBytes.end() ? 0.0 : static_cast<double>(it->second) / 1024.0;
}

// Returns a copy, so the caller can go through the names while workers add more.
std::vector<std::string> CFolderSizeMap::SafeGetChildren(const std::string& sPath) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_mapChildren.find(sPath);
    return it == m_mapChildren.end() ? std::vector<std::string>() : it->second;
}

bool CFolderSizeMap::HasChildren(const std::string& sPath) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_mapChildren.find(sPath);
    return it != m_mapChildren.end() && !it->second.empty();
}

uint64_t CFolderSizeMap::FolderCount() const
{
    std::lock_guard lock(m_mutex);
    return m_mapBytes.size();
}

uint64_t CFolderSizeMap::Unreadable() const
{
    std::lock_guard lock(m_mutex);
    return m_nUnreadable;
}

void CFolderSizeMap::Reset()
{
    std::lock_guard lock(m_mutex);
    m_mapBytes.clear();
    m_mapChildren.clear();
    m_nUnreadable = 0;
    // The root has no parent to enter it through AddFolder, so it is entered here, and FolderCount
    // includes it.
    m_mapBytes[m_sRoot] = 0;
    m_bComplete = false;
    m_nDurationMs = 0;
}

void CFolderSizeMap::AddFolder(const std::string& sParent, const std::string& sName)
{
    std::lock_guard lock(m_mutex);
    m_mapChildren[sParent].push_back(sName);
    // Entered with 0 because Worker skips AddBytes for a folder without file bytes; emplace leaves
    // an existing total alone.
    m_mapBytes.emplace(sParent + sName + "/", 0);
}

void CFolderSizeMap::AddBytes(const std::string& sPath, uint64_t nBytes)
{
    std::lock_guard lock(m_mutex);
    std::string s = sPath;
    // With root "/a/", bytes for "/a/b/c/" are added there, then to "/a/b/" and "/a/", where the
    // length test ends the loop. The search starts at size - 2 to step over the trailing '/'.
    for (;;) {
        m_mapBytes[s] += nBytes;
        if (s.size() <= m_sRoot.size()) {
            break;
        }
        // Up one folder: cut the last component and keep its '/'.
        const size_t nSlash = s.find_last_of('/', s.size() - 2);
        if (nSlash == std::string::npos) {
            break;
        }
        s.resize(nSlash + 1);
    }
}

MFolderEnum_Mgr::~MFolderEnum_Mgr()
{
    CancelAll_Thread();
}

std::shared_ptr<CFolderSizeMap> MFolderEnum_Mgr::SetWorkingPath(const std::string& sPath)
{
    const std::string s = zu::WithSlash(sPath);
    if (m_pMap && m_pMap->Root() != s && !m_arrThreads.empty()) {
        CancelAll_Thread();
    }
    auto& p = m_mapMaps[s];
    if (!p) {
        p = std::make_shared<CFolderSizeMap>(s);
    }
    m_pMap = p;
    return p;
}

bool MFolderEnum_Mgr::Startup_Threads(int nThreads)
{
    if (!m_pMap) {
        return false;
    }
    int nDone = 0;
    if (!IsComplete_All(nDone)) {
        return false;
    }
    // The old workers have ended but their threads are still joinable, and clearing the array
    // without a join would terminate the program. After the join no worker reads the fields reset
    // below.
    JoinAll();
    m_pMap->Reset();
    m_nDev = 0;
    m_bCancel = false;
    m_nEnded = 0;
    m_nUsedBytes = 0;
    {
        std::lock_guard lock(m_mutex);
        m_queue.clear();
        m_queue.push_back(m_pMap->Root());
        m_nBusy = 0;
        m_bQueueDone = false;
    }
    const int n = nThreads < 1 ? 1 : nThreads;
    for (int i = 0; i < n; ++i) {
        m_arrThreads.emplace_back([this] { Worker(); });
    }
    return true;
}

bool MFolderEnum_Mgr::IsComplete_All(int& nDone)
{
    nDone = m_nEnded.load();
    // Without threads this is 0 >= 0, so a first start passes.
    return nDone >= static_cast<int>(m_arrThreads.size());
}

void MFolderEnum_Mgr::RequestCancel()
{
    m_bCancel = true;
    m_cv.notify_all();
}

void MFolderEnum_Mgr::CancelAll_Thread()
{
    m_bCancel = true;
    m_cv.notify_all();
    JoinAll();
}

void MFolderEnum_Mgr::JoinAll()
{
    for (std::thread& t : m_arrThreads) {
        if (t.joinable()) {
            t.join();
        }
    }
    m_arrThreads.clear();
}

void MFolderEnum_Mgr::Worker()
{
    // Below the window's priority: the walk takes what the machine spares.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    std::shared_ptr<CFolderSizeMap> pMap = m_pMap;
    for (;;) {
        std::string sFolder;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_bCancel.load() || !m_queue.empty() || m_bQueueDone; });
            // Cancel is tested before the queue, so folders still waiting are dropped.
            if (m_bCancel.load() || m_bQueueDone) {
                break;
            }
            sFolder = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_nBusy;
        }
        if (sFolder == pMap->Root()) {
            // The root is taken first and by one worker: its file system bounds the walk, and its used
            // space is the 100 % mark. Its subfolders join the queue only after this.
            struct stat stRoot
            {
            };
            // Written without the lock: the other workers have nothing to take until the
            // subfolders are pushed under m_mutex, which also makes this value visible to them.
            m_nDev = ::stat(sFolder.c_str(), &stRoot) == 0 ? stRoot.st_dev : 0;
            struct statvfs vfs
            {
            };
            if (::statvfs(sFolder.c_str(), &vfs) == 0) {
                const uint64_t nTotal = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
                const uint64_t nFree = static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize;
                // 1000 blocks of 4096 bytes with 400 free give 2457600 used; the comparison keeps
                // the unsigned difference from wrapping.
                m_nUsedBytes = nTotal > nFree ? nTotal - nFree : 0;
            }
        }
        uint64_t nBytes = 0;
        std::vector<std::string> arrSub;
        const bool bRead = zu::ForEachDirEntry(sFolder, [&](const char* pszName, const struct stat& st) {
            if (S_ISDIR(st.st_mode)) {
                if (st.st_dev == m_nDev) {
                    arrSub.emplace_back(pszName);
                }
            } else if (S_ISREG(st.st_mode)) {
                nBytes += static_cast<uint64_t>(st.st_size);
            }
            return !m_bCancel.load();
        });
        if (!bRead) {
            std::lock_guard lock(pMap->m_mutex);
            ++pMap->m_nUnreadable;
        }
        // Subfolders enter the map before they are queued, so a folder is listed before bytes from
        // below it arrive.
        for (const std::string& sName : arrSub) {
            pMap->AddFolder(sFolder, sName);
        }
        // The files are summed first, so the map's lock is taken once per folder here, not once
        // per file.
        if (nBytes > 0) {
            pMap->AddBytes(sFolder, nBytes);
        }
        {
            std::lock_guard lock(m_mutex);
            for (const std::string& sName : arrSub) {
                m_queue.push_back(sFolder + sName + "/");
            }
            --m_nBusy;
            // The subfolders were pushed before m_nBusy fell, under the same lock. An empty queue
            // alone is not the end, since a busy worker may still add folders; with none busy,
            // nobody can.
            if (m_queue.empty() && m_nBusy == 0) {
                m_bQueueDone = true;
                if (!m_bCancel.load()) {
                    pMap->m_bComplete = true;
                }
            }
        }
        // Wakes all waiting workers, as several folders may have been queued or the walk may be
        // over.
        m_cv.notify_all();
    }
    // Reached after a finished and a cancelled walk alike, so IsComplete_All can count on every
    // worker.
    ++m_nEnded;
    m_cv.notify_all();
}

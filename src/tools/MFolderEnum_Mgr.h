// The folder-size tool's enumerator: worker threads walk a folder (one per processor), and fill a map
// from each folder below it to the bytes of the files in it and in all its subfolders. One map per working
// path is kept for the life of the enumerator, so a folder measured before shows its result again at once.
//
// What a folder's bytes are: the apparent sizes (st_size) of the regular files below it. Symbolic links
// are not followed, and the walk stays on the file system of the folder it starts at (as a drive's
// measurement would), so /proc or a mounted share below it are not counted. Folders that cannot be read
// count with what could be read and are counted in nUnreadable.
//
// Paths are folder paths with a trailing '/'.
//
// Threading: the workers fill the map under its lock; the window thread reads it through the map's safe
// accessors while they run. Startup_Threads, IsComplete_All and CancelAll_Thread belong to one owner
// thread. The destructor cancels and joins.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sys/types.h>

class CFolderSizeMap
{
public:
    explicit CFolderSizeMap(std::string sRoot) : m_sRoot(std::move(sRoot)) {}

    const std::string& Root() const { return m_sRoot; }
    // The bytes of folder sPath (with its trailing '/'); false when the map does not hold it.
    bool SafeGetEx(const std::string& sPath, uint64_t& nBytes) const;
    // The bytes measured so far below the root, in KB.
    double SafeGet_TotalKB() const;
    // The names of the subfolders of sPath found so far (unordered).
    std::vector<std::string> SafeGetChildren(const std::string& sPath) const;
    bool HasChildren(const std::string& sPath) const;
    uint64_t FolderCount() const;
    uint64_t Unreadable() const;

    // True once a walk of the root has finished without being cancelled.
    bool IsComplete() const { return m_bComplete.load(); }
    // The duration of the completed walk in ms (0 until the window sets it).
    int64_t m_nDurationMs = 0;

private:
    friend class MFolderEnum_Mgr;
    void Reset();
    void AddFolder(const std::string& sParent, const std::string& sName);
    // Adds nBytes to sPath and every folder above it up to the root.
    void AddBytes(const std::string& sPath, uint64_t nBytes);

    const std::string m_sRoot;
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, uint64_t> m_mapBytes;
    std::unordered_map<std::string, std::vector<std::string>> m_mapChildren;
    uint64_t m_nUnreadable = 0;
    std::atomic<bool> m_bComplete{false};
};

class MFolderEnum_Mgr
{
public:
    MFolderEnum_Mgr() = default;
    ~MFolderEnum_Mgr();
    MFolderEnum_Mgr(const MFolderEnum_Mgr&) = delete;
    MFolderEnum_Mgr& operator=(const MFolderEnum_Mgr&) = delete;

    // Makes sPath (a trailing '/' is added) the working path and returns its map: the one measured before,
    // or a new empty one. A walk that runs on another path is cancelled first.
    std::shared_ptr<CFolderSizeMap> SetWorkingPath(const std::string& sPath);
    std::shared_ptr<CFolderSizeMap> GetFolderMap() const { return m_pMap; }

    // Starts nThreads workers (at least 1) on the working path; its map is emptied first. False when no
    // working path is set or a walk runs.
    bool Startup_Threads(int nThreads);
    // True when no worker runs any more (finished or cancelled); nDone: the workers that have ended.
    bool IsComplete_All(int& nDone);
    int GetThreadCount() const { return static_cast<int>(m_arrThreads.size()); }
    // Asks the workers to stop and returns at once; IsComplete_All tells when they have.
    void RequestCancel();
    // Stops the workers and waits for them; the map keeps what they measured, not marked complete.
    void CancelAll_Thread();

    // Used bytes of the working path's file system (total minus free), measured when the walk starts on
    // its first worker; 0 until then or when it cannot be read. The 100 % mark of the progress.
    uint64_t UsedBytes() const { return m_nUsedBytes.load(); }

private:
    void Worker();
    void JoinAll();

    std::map<std::string, std::shared_ptr<CFolderSizeMap>> m_mapMaps;
    std::shared_ptr<CFolderSizeMap> m_pMap;

    std::mutex m_mutex; // the work queue
    std::condition_variable m_cv;
    std::deque<std::string> m_queue;
    int m_nBusy = 0;
    bool m_bQueueDone = false;
    dev_t m_nDev =
        0; // the root's file system: written by the worker that takes the root, before any other folder is queued
    std::atomic<bool> m_bCancel{false};
    std::atomic<int> m_nEnded{0};
    std::atomic<uint64_t> m_nUsedBytes{0};
    std::vector<std::thread> m_arrThreads;
};

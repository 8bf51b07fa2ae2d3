// The crawler: one re-index pass over the index paths (or one folder), file by file. It lists each folder
// (folder symbolic links are not followed; a folder met twice through a bind mount is passed over; a link to
// a file is indexed by its name, and its target's content only when the target lies inside an index path),
// compares what it finds with the folder's Uri rows, and
// - skips a file whose size and modification time are unchanged, without reading it;
// - hands new and changed files to the extraction pool (one worker per core: text, words, counts);
// - deletes the rows of files and folders that vanished, of folders now omitted, and (in a pass over all
//   index paths) of folders that no index path covers any more;
// while the calling thread writes every result through the one index writer (base/ZuIndexWriter.h), in
// large transactions. Unreadable folders, vanished files, symlink loops and unreadable files are logged and
// passed over; the rows of an unreadable folder are kept.
//
// Times are stored as 100-ns ticks since 1601-01-01 UTC (ModN, CreN, IndN); CreN is the birth time where the
// file system keeps one, else the modification time.
//
// Threading: the owner's thread calls every method; SearchDrives2 blocks it until the pass ends, polling
// the attached progress display for Cancel between files. The pool's workers never touch the database.
#pragma once

#include "base/index/CFullTextIndexer.h"
#include "base/index/CFullTextIo.h"
#include "base/index/CPathMgr.h"
#include "platform/CUniqueFd.h"
#include "platform/ZuStatus.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

struct statx;

class MLiteDb;
class CLogMgr;
class CIndexProgress;
class CIndexWriter;
class CIndexPool;

class MFileFind
{
public:
    // Results of SearchDrives2 (FfeResult). Anything but kCancelled and kFailed is success.
    static constexpr int kResultOk = 1;
    static constexpr int kResultNothing = 2; // nothing to do (ReindexParent: nothing to show)
    static constexpr int kResultCancelled = 3;
    static constexpr int kResultFailed = 4;

    // The constructor's arguments (a cancel object, a counter, a flag) are accepted for the callers' sake
    // and not needed.
    explicit MFileFind(void* pCancel = nullptr, void* pCounter = nullptr, bool bFlag = false);
    ~MFileFind();
    MFileFind(const MFileFind&) = delete;
    MFileFind& operator=(const MFileFind&) = delete;

    // Binds the connection and the log (not owned; both must outlive the object). False for a closed
    // connection.
    bool Init(MLiteDb* pDb, CLogMgr* pLog);
    MLiteDb* GetDb() const { return m_pDb; }

    CFullTextIndexer& GetIndexer() { return m_FullTextIndexer; }
    CFullTextIo& GetFullTextIo() { return m_FullTextIo; }
    CPathMgr& GetPathMgr() { return m_PathMgr; }
    // Takes the path rules (the settings' path manager). Without an argument: re-reads them from the
    // database.
    void ReloadPathMgr(const CPathMgr& pathMgr);
    bool ReloadPathMgr();

    // The progress display polled for Cancel and shown the progress (not owned; nullptr: none).
    void Attach(CIndexProgress* pProgress) { m_pProgress = pProgress; }
    void Detach_ProgMgr() { m_pProgress = nullptr; }
    void AttachEnum() {}

    // Session settings: the default content size limit in KB (SysSetting 3), the progress display, logging
    // of every file name, the NoSearch handling (files of NoSearch extensions are not indexed), the
    // OneDrive option (no placeholder files exist on Linux: kept only).
    void StartReindex2(int nDefaultMaxKb, CIndexProgress* pProgress, bool bLogFilenames, bool bNoSearch,
                       bool bOneDrive);
    // Number of extraction workers (nThreads < 1: one per core).
    void CreateThreadpool(bool bInitial, int nThreads = 0);
    // Resets the counters and the per-pass state; bInitial marks the first build.
    void PrepareReindex(bool bInitial);

    // The pass: every crawl root of the path rules when sFolderOrList is empty, else the folders it names
    // ('|'-separated, each a folder; a trailing '/' is added). Blocks until the pass ends. Returns
    // kResultOk, kResultCancelled (the progress display's Cancel; what was written stays) or kResultFailed
    // (the index could not be written, for example a full disk: the open transaction is rolled back, the
    // index stays as the last commit left it, and m_status says why).
    int SearchDrives2(const std::string& sAppName, const std::string& sFolderOrList);
    // Re-indexes one file of a folder (sName), or the folder's subtree when sName is empty. kResultOk,
    // kResultNothing when nothing changed, kResultFailed.
    int ReindexParent(const std::string& sFolder, const std::string& sName);
    // A file or folder of sFolder renamed from sOldName to sNewName: the old name's rows go (when it is
    // gone) and the new name is indexed (a folder: its subtree). kResultOk, kResultNothing, kResultFailed.
    int ReindexRename(const std::string& sFolder, const std::string& sNewName, const std::string& sOldName);
    // Removes the index rows of a folder's subtree whose folders no longer exist on disk (a folder that
    // still exists keeps its rows). True on success; m_nDeleteCt grows by the files removed.
    bool DeleteIndex_ByPath(const std::string& sFolder);
    // Files of several folders in one pass (one pool, one writer): for each folder (ending with '/') the
    // names to re-index; a name no longer on disk loses its row. kResultOk, kResultNothing when nothing
    // changed, kResultFailed.
    using FolderNames = std::map<std::string, std::set<std::string>>;
    int ReindexNames(const FolderNames& mapNames);

    // Removes what no indexed file uses any more: words without postings (the tag words stay) and file
    // names without files. A pass over folders (SearchDrives2) does it itself when it removed or replaced
    // files; the one-file and rename updates leave it to their caller, who runs it now and then (it reads
    // every word table). True on success.
    bool CollectGarbage();

    // A text for a result code.
    static std::string GetRetMode(int nCode);
    void ReduceRam(bool /*bAll*/) {}
    void NotifyPaths_InsertDelete() {}

    // 100-ns ticks since 1601-01-01 UTC of a Unix time.
    static int64_t FileTimeFromUnix(int64_t nSec, int64_t nNsec);

    // ---- Public state read by the program ----
    std::string m_sIndexPathList;   // the index paths, '|'-separated (refreshed by ReloadPathMgr)
    int m_nAddCt = 0;               // files added by the pass
    int m_nDeleteCt = 0;            // files deleted
    int m_nModifyCt = 0;            // files re-indexed because they changed
    int m_nUnchangedCt = 0;         // files skipped unchanged
    int m_nErrorCt = 0;             // folders and files passed over
    int m_nPassedOverCt = 0;        // of the last pass: index writes that failed while it went on (a folder's
    std::string m_sPassedOver;      // row, the pass's completion mark), and why the first did
    int64_t m_nFileCount = 0;       // files the index holds for the crawled scope after the pass
    int64_t m_nEstimatedCount = -1; // an estimate of the files to visit; -1 unknown
    int64_t m_nBytesIndexed = 0;    // bytes of the files handed to extraction
    double m_dCacheWordsMs = 0;     // aspect durations of the last pass, milliseconds
    double m_dFileLoadMs = 0;
    double m_dFileTokenizeMs = 0;
    double m_dCleanWordsMs = 0;
    double m_dWriteWordsMs = 0;
    // The outcome of the last pass: its code, and as its message the status text that IndexHistory.Result
    // records and the user sees ("Indexing Successfully Completed", "Indexing Canceled" ...).
    zu::Status m_status;
    bool m_bOneDrive = false;
    bool m_bModifiedFirst = false;  // accepted; the crawl order is the folder order
    int m_nStateFlag = 0;           // set to 1 by the pass before it starts
    bool m_bIdle = true;            // false while a pass runs
    bool m_bPendingRestart = false; // the last pass over all index paths was cancelled before its end:
                                    // the next AutoIndexer start should run it again

    int64_t m_nPeakBytesInFlight = 0; // the most the extraction pool held at once in the last pass (bytes)

    // Tuning (tests make the writer commit often).
    std::size_t m_nMaxPendingRows = 2000000;
    int64_t m_nMaxTransMs = 30000;
    std::size_t m_nMaxCachedWords = 450000;  // the writer's word-id cache starts over at this size (20-40 bytes a word)
    std::size_t m_nMaxPreloadWords = 300000; // a dictionary up to this size is read whole into it
    std::size_t m_nMaxNewWords = 131072;     // the writer writes its new words in batches of this many
    int m_nWriterCacheKb = 16384;            // the writer connection's page cache while a pass runs

    // Seams for tests: how a folder is opened for listing (default: open(2) with O_DIRECTORY | O_NOFOLLOW;
    // return -1 with errno set to refuse), and a call just before a file is handed to the pool.
    std::function<int(const std::string& sFolder)> m_fnOpenFolder;
    std::function<void(const std::string& sFullPath)> m_fnBeforeJob;

private:
    // A file as its folder's listing shows it (a symbolic link: the file it points to, under its own name).
    struct DiskFile
    {
        std::string sName;
        int64_t nSize = 0;
        int64_t nModN = 0;
        int64_t nCreN = 0;
        uint64_t nDev = 0;
        uint64_t nIno = 0;
        bool bLink = false;        // the entry is a symbolic link to a regular file
        bool bLinkContent = false; // ... whose target lies inside an index path: its content is read
    };
    struct FolderScan;
    enum class EEntry
    {
        Skip,
        Folder,
        File
    };

    // bCollect: remove unused words and names at the end when files were removed or replaced.
    // pOnlyNames: a pass over single files, the names to visit in each root (every root has an entry);
    // nullptr crawls the roots' subtrees.
    int RunPass(const std::vector<std::string>& arrRoots, bool bFullPass, const FolderNames* pOnlyNames, bool bCollect);
    // RunPass of a partial pass that tells kResultNothing (no file added, changed or removed) from kResultOk.
    int RunCountedPass(const std::vector<std::string>& arrRoots, const FolderNames* pOnlyNames);
    // One folder: lists it (its subfolders onto arrStack), hands its new and changed files to the pool and
    // queues the rows of files that are gone. bRoot: the folder is an index root (or the pass's folder),
    // opened even when it is a symbolic link. False only when the index could not be written.
    bool CrawlFolder(const std::string& sFolder, std::vector<std::string>& arrStack,
                     const std::set<std::string>* pOnlyNames, bool bRoot);
    // The steps of CrawlFolder.
    // Opens the folder for listing; none when it cannot be read (logged, its rows kept) or was met before.
    CUniqueFd OpenFolder(const std::string& sFolder, bool bRoot);
    // Lists the folder (takes fd over): its files into scan, its indexed subfolders onto arrStack. False when
    // it could not be listed at all.
    bool ListFolder(CUniqueFd fd, FolderScan& scan, std::vector<std::string>& arrStack);
    EEntry ReadEntry(int nFolderFd, const std::string& sFolder, const char* pszName, DiskFile& f);
    static void FillDiskFile(const char* pszName, const struct statx& stx, DiskFile& f);
    // Whether the file a link points to lies inside an index path (where the rules index it).
    bool LinkTargetIndexed(const std::string& sLink) const;
    // The folder's Path row and its files' rows.
    bool LoadStored(FolderScan& scan);
    // Hands every new or changed file of the listing to the pool.
    bool DispatchChanged(FolderScan& scan);
    // True (and the row matched) when the file is indexed as it is now (size, time and the indexer its type
    // gives it now); else job gets the row it replaces.
    static bool TakeUnchanged(FolderScan& scan, const DiskFile& f, int nFtsAppID, CIndexJob& job);
    bool EnsureFolderRow(FolderScan& scan);
    void FillJob(FolderScan& scan, const DiskFile& f, const CFullTextIndexer::ExtInfo& info, CIndexJob& job);
    // What a job holds while it is read: an estimate of the text and parsed document its file expands to.
    static int64_t JobCost(const CIndexJob& job);
    // Queues the deletion of the rows that the listing did not match.
    void QueueUnlisted(FolderScan& scan);
    bool Dispatch(CIndexJob& job, int64_t nCost);
    bool DrainResults(bool bWait);
    bool Cancelled();
    void SweepVanished(const std::vector<std::string>& arrRoots, bool bFullPass);
    void LogLine(const std::string& s);

    MLiteDb* m_pDb = nullptr;
    CLogMgr* m_pLog = nullptr;
    CIndexProgress* m_pProgress = nullptr;
    CFullTextIndexer m_FullTextIndexer;
    CFullTextIo m_FullTextIo;
    CPathMgr m_PathMgr;
    int m_nDefaultMaxKb = 8192;
    bool m_bLogFilenames = false;
    bool m_bNoSearch = true;
    bool m_bInitial = false;
    int m_nThreads = 0;

    // Per pass.
    std::unique_ptr<CIndexWriter> m_pWriter;
    std::unique_ptr<CIndexPool> m_pPool;
    std::vector<std::pair<std::string, std::string>> m_arrRealRoots; // index paths: (resolved, as stored)
    std::unordered_set<int64_t> m_setVisitedPaths;                   // PathIDs of folders listed in this pass
    std::vector<std::string> m_arrUnreadable;                        // folders that could not be listed (rows kept)
    struct DevIno
    {
        uint64_t nDev;
        uint64_t nIno;
        bool operator==(const DevIno& o) const { return nDev == o.nDev && nIno == o.nIno; }
    };
    struct DevInoHash
    {
        std::size_t operator()(const DevIno& d) const { return std::hash<uint64_t>()(d.nIno * 31 + d.nDev); }
    };
    std::unordered_set<DevIno, DevInoHash> m_setSeenDirs; // folders listed in this pass, against loops
    int64_t m_nLastProgressMs = 0;
    int64_t m_nVisited = 0;
    bool m_bCancelled = false;
};

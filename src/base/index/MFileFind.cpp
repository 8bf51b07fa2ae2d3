// The crawler: folder listing, comparison with the index, dispatch to the pool, writing and sweeping.
#include "base/index/MFileFind.h"

#include "base/db/MLiteDb.h"
#include "base/index/CFullTextTypes.h"
#include "base/index/ZuIndexPool.h"
#include "base/index/ZuIndexProgress.h"
#include "base/index/ZuIndexWriter.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "platform/ZuPaths.h"
#include "platform/ZuTime.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace {

// Budget of the extraction pool: jobs and bytes between submit and write (what the files expand to while
// they are read, then what their results hold), and the large documents read at once.
constexpr int kJobsPerThread = 48;
constexpr int64_t kMaxBytesInFlight = 32LL * 1024 * 1024;
constexpr int kMaxLargeAtOnce = 2;
constexpr int64_t kLargeJobCost = 4LL * 1024 * 1024;
constexpr int64_t kJobBaseCost = 16 * 1024;
// What a zip-based document's text and parsed XML take, per byte of the file (its XML compresses about
// tenfold, and the parsed tree takes several times the XML).
constexpr int64_t kDocumentExpansion = 32;
constexpr int64_t kProgressMs = 250;

} // namespace

MFileFind::MFileFind(void* /*pCancel*/, void* /*pCounter*/, bool /*bFlag*/) {}

MFileFind::~MFileFind() = default;

bool MFileFind::Init(MLiteDb* pDb, CLogMgr* pLog)
{
    m_pDb = (pDb != nullptr && pDb->IsOpen()) ? pDb : nullptr;
    m_pLog = pLog;
    m_FullTextIndexer.Init(m_pDb, pLog);
    m_FullTextIo.Init4(CFullTextIo::kAllocWriter, m_pDb, pLog);
    if (m_pDb != nullptr) {
        ReloadPathMgr();
    }
    return m_pDb != nullptr;
}

void MFileFind::ReloadPathMgr(const CPathMgr& pathMgr)
{
    m_PathMgr = pathMgr;
    m_sIndexPathList = m_PathMgr.GetIndexPathList();
}

bool MFileFind::ReloadPathMgr()
{
    const bool bOk = m_PathMgr.Reload(m_pDb);
    m_sIndexPathList = m_PathMgr.GetIndexPathList();
    return bOk;
}

void MFileFind::StartReindex2(int nDefaultMaxKb, CIndexProgress* pProgress, bool bLogFilenames, bool bNoSearch,
                              bool bOneDrive)
{
    m_nDefaultMaxKb = nDefaultMaxKb > 0 ? nDefaultMaxKb : 8192;
    if (pProgress != nullptr) {
        m_pProgress = pProgress;
    }
    m_bLogFilenames = bLogFilenames;
    m_bNoSearch = bNoSearch;
    m_bOneDrive = bOneDrive;
}

void MFileFind::CreateThreadpool(bool /*bInitial*/, int nThreads)
{
    m_nThreads = nThreads;
}

void MFileFind::PrepareReindex(bool bInitial)
{
    m_bInitial = bInitial;
    m_nAddCt = m_nDeleteCt = m_nModifyCt = m_nUnchangedCt = m_nErrorCt = 0;
    m_nBytesIndexed = 0;
    m_dCacheWordsMs = m_dFileLoadMs = m_dFileTokenizeMs = m_dCleanWordsMs = m_dWriteWordsMs = 0;
    m_FullTextIndexer.PrepareReindex(bInitial);
}

int64_t MFileFind::FileTimeFromUnix(int64_t nSec, int64_t nNsec)
{
    return nSec * 10000000LL + nNsec / 100 + 116444736000000000LL;
}

std::string MFileFind::GetRetMode(int nCode)
{
    switch (nCode) {
    case kResultOk:
        return "Completed";
    case kResultNothing:
        return "Nothing To Do";
    case kResultCancelled:
        return "Canceled";
    case kResultFailed:
        return "Failed";
    default:
        return "Result " + std::to_string(nCode);
    }
}

void MFileFind::LogLine(const std::string& s)
{
    if (m_pLog != nullptr) {
        m_pLog->AlwaysLog(s);
    }
}

bool MFileFind::Cancelled()
{
    if (m_bCancelled) {
        return true;
    }
    const int64_t nNow = zu::SteadyNowMs();
    if (m_pProgress != nullptr && nNow - m_nLastProgressMs >= kProgressMs) {
        m_nLastProgressMs = nNow;
        m_pProgress->DisplayCount(m_nVisited, m_nEstimatedCount,
                                  "Files: " + std::to_string(m_nVisited) + "  Added: " + std::to_string(m_nAddCt) +
                                      "  Updated: " + std::to_string(m_nModifyCt) +
                                      "  Removed: " + std::to_string(m_nDeleteCt));
        if (m_pProgress->IsCancelled()) {
            m_bCancelled = true;
        }
    }
    return m_bCancelled;
}

bool MFileFind::DrainResults(bool bWait)
{
    std::vector<CIndexResult> arr;
    if (bWait) {
        m_pPool->WaitResults(arr);
    } else {
        m_pPool->TakeResults(arr);
    }
    for (const auto& r : arr) {
        if (m_pWriter->Failed()) {
            break;
        }
        int64_t nNewId = 0;
        if (!m_pWriter->Write(r, nNewId)) {
            break;
        }
        if (r.bVanished) {
            LogLine("File vanished while being indexed, passed over: [" + r.job.FullPath() + "]");
            if (r.job.nOldFileID > 0) {
                ++m_nDeleteCt;
            }
            continue;
        }
        if (r.job.nOldFileID > 0) {
            ++m_nModifyCt;
        } else {
            ++m_nAddCt;
        }
        if (m_bLogFilenames) {
            LogLine("Indexed [" + r.job.FullPath() + "]");
        }
        if (r.bGaveUp) {
            LogLine("Gave up reading [" + r.job.FullPath() + "] after " + std::to_string(r.nDurMs) +
                    " ms: " + r.sMessage);
        } else if (!r.sMessage.empty() && (r.nTagNoOpen != 0 || m_bLogFilenames)) {
            LogLine("Note: [" + r.job.FullPath() + "]: " + r.sMessage);
        }
    }
    return !m_pWriter->Failed();
}

bool MFileFind::Dispatch(CIndexJob& job, int64_t nCost)
{
    while (!m_pPool->TrySubmit(job, nCost)) {
        if (!DrainResults(true)) {
            return false;
        }
    }
    return true;
}

// ---- One folder: list it, compare with its rows, hand out what changed, queue what vanished ----

// What the listing of one folder found and what the index holds for it.
struct MFileFind::FolderScan
{
    std::string sFolder;                     // ends with '/'
    const std::set<std::string>* pOnlyNames; // a pass over single files: their names; else nullptr
    std::vector<DiskFile> arrFiles;
    bool bListOk = true;     // the whole listing was read: files not seen are gone
    bool bAbandoned = false; // no Path row could be made: the folder is passed over
    int64_t nPathID = 0;     // the folder's Path row, 0 until one exists
    std::unordered_multimap<std::string, CIndexWriter::StoredFile> mapStored; // rows not matched yet
    std::shared_ptr<const CIndexWordList> pFolderWords;                       // made with the first job
};

bool MFileFind::CrawlFolder(const std::string& sFolder, std::vector<std::string>& arrStack,
                            const std::set<std::string>* pOnlyNames, bool bRoot)
{
    CUniqueFd fd = OpenFolder(sFolder, bRoot);
    if (!fd) {
        return true; // logged; the rest of the pass goes on
    }
    FolderScan scan;
    scan.sFolder = sFolder;
    scan.pOnlyNames = pOnlyNames;
    if (!ListFolder(std::move(fd), scan, arrStack)) {
        return true;
    }
    if (!LoadStored(scan) || !DispatchChanged(scan)) {
        return false;
    }
    if (scan.bAbandoned) {
        return true;
    }
    if (!Cancelled()) {
        QueueUnlisted(scan);
    }
    return DrainResults(false);
}

CUniqueFd MFileFind::OpenFolder(const std::string& sFolder, bool bRoot)
{
    // An index path that is itself a link is the user's choice and is followed; links met below it are not.
    CUniqueFd fd(m_fnOpenFolder ? m_fnOpenFolder(sFolder)
                                : open(sFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (bRoot ? 0 : O_NOFOLLOW)));
    if (!fd) {
        const int nErr = errno;
        if (nErr != ENOENT) {
            LogLine("Cannot read folder [" + sFolder + "]: " + std::strerror(nErr));
            m_arrUnreadable.push_back(sFolder);
            ++m_nErrorCt;
        }
        return {};
    }
    struct stat stDir;
    if (fstat(fd.Get(), &stDir) == 0) {
        const DevIno key{static_cast<uint64_t>(stDir.st_dev), static_cast<uint64_t>(stDir.st_ino)};
        if (!m_setSeenDirs.insert(key).second) {
            LogLine("Folder loop passed over: [" + sFolder + "]");
            ++m_nErrorCt;
            return {};
        }
    }
    return fd;
}

bool MFileFind::ListFolder(CUniqueFd fd, FolderScan& scan, std::vector<std::string>& arrStack)
{
    DIR* pDir = fdopendir(fd.Get());
    if (pDir == nullptr) {
        LogLine("Cannot read folder [" + scan.sFolder + "]: " + std::strerror(errno));
        m_arrUnreadable.push_back(scan.sFolder);
        ++m_nErrorCt;
        return false;
    }
    const int nFd = fd.Release(); // closedir closes it
    for (;;) {
        errno = 0;
        dirent* pEnt = readdir(pDir);
        if (pEnt == nullptr) {
            if (errno != 0) {
                LogLine("Cannot list folder [" + scan.sFolder + "]: " + std::strerror(errno));
                scan.bListOk = false;
            }
            break;
        }
        const char* pszName = pEnt->d_name;
        if (std::strcmp(pszName, ".") == 0 || std::strcmp(pszName, "..") == 0) {
            continue;
        }
        if (scan.pOnlyNames != nullptr && scan.pOnlyNames->count(pszName) == 0) {
            continue;
        }
        DiskFile f;
        switch (ReadEntry(nFd, scan.sFolder, pszName, f)) {
        case EEntry::Folder: {
            const std::string sChild = scan.sFolder + pszName + "/";
            if (scan.pOnlyNames == nullptr && m_PathMgr.DetermineOp(sChild) != CPathMgr::kOpNotIndexed) {
                arrStack.push_back(sChild);
            }
            break;
        }
        case EEntry::File:
            scan.arrFiles.push_back(std::move(f));
            break;
        case EEntry::Skip:
            break;
        }
    }
    closedir(pDir);
    if (!scan.bListOk) {
        // A listing cut short keeps the folder's rows: files not seen are not taken for vanished.
        m_arrUnreadable.push_back(scan.sFolder);
        ++m_nErrorCt;
    }
    return true;
}

MFileFind::EEntry MFileFind::ReadEntry(int nFolderFd, const std::string& sFolder, const char* pszName, DiskFile& f)
{
    constexpr unsigned kMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_INO;
    struct statx stx;
    if (statx(nFolderFd, pszName, AT_SYMLINK_NOFOLLOW, kMask, &stx) != 0) {
        if (errno != ENOENT) {
            LogLine("Cannot read [" + sFolder + pszName + "]: " + std::strerror(errno));
            ++m_nErrorCt;
        }
        return EEntry::Skip; // vanished since the listing
    }
    if (S_ISDIR(stx.stx_mode)) {
        return EEntry::Folder;
    }
    if (S_ISLNK(stx.stx_mode)) {
        // A link is indexed by its own name. A link to a folder is not followed; the content of a link to a
        // file is read only when that file lies inside an index path, so that no link carries the words
        // of a file from elsewhere into the index.
        struct statx stxTarget;
        if (statx(nFolderFd, pszName, 0, kMask, &stxTarget) != 0) {
            if (errno == ELOOP) {
                LogLine("Symbolic link loop passed over: [" + sFolder + pszName + "]");
                ++m_nErrorCt;
            }
            return EEntry::Skip;
        }
        if (!S_ISREG(stxTarget.stx_mode)) {
            return EEntry::Skip;
        }
        FillDiskFile(pszName, stxTarget, f);
        f.bLink = true;
        f.bLinkContent = LinkTargetIndexed(sFolder + pszName);
        return EEntry::File;
    }
    if (!S_ISREG(stx.stx_mode)) {
        return EEntry::Skip;
    }
    FillDiskFile(pszName, stx, f);
    return EEntry::File;
}

void MFileFind::FillDiskFile(const char* pszName, const struct statx& stx, DiskFile& f)
{
    f.sName = pszName;
    f.nSize = static_cast<int64_t>(stx.stx_size);
    f.nModN = FileTimeFromUnix(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
    f.nCreN =
        (stx.stx_mask & STATX_BTIME) != 0 ? FileTimeFromUnix(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec) : f.nModN;
    f.nDev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    f.nIno = stx.stx_ino;
}

bool MFileFind::LinkTargetIndexed(const std::string& sLink) const
{
    char szReal[PATH_MAX];
    if (realpath(sLink.c_str(), szReal) == nullptr) {
        return false;
    }
    // The index paths as the file system resolves them (an index path may itself lie below a link): the
    // target is inside when one of them is a prefix of its real path and the rules index it there.
    const std::string sReal = szReal;
    for (const auto& [sRealRoot, sRoot] : m_arrRealRoots) {
        if (sReal.starts_with(sRealRoot) &&
            m_PathMgr.DetermineOp(sRoot + sReal.substr(sRealRoot.size())) != CPathMgr::kOpNotIndexed) {
            return true;
        }
    }
    return false;
}

bool MFileFind::LoadStored(FolderScan& scan)
{
    scan.nPathID = m_pWriter->FindPathID(scan.sFolder);
    if (m_pWriter->Failed()) {
        return false;
    }
    if (scan.nPathID > 0) {
        m_setVisitedPaths.insert(scan.nPathID);
        return m_pWriter->LoadFolderFiles(scan.nPathID, scan.mapStored);
    }
    return true;
}

bool MFileFind::DispatchChanged(FolderScan& scan)
{
    for (const DiskFile& f : scan.arrFiles) {
        ++m_nVisited;
        const std::string sExt = CFullTextIndexer::GetFileExt(f.sName);
        CFullTextIndexer::ExtInfo info;
        const bool bByContent = m_FullTextIndexer.GetLoaderInfo(sExt, info);
        if (m_bNoSearch && info.bNoSearch) {
            continue; // left in mapStored: deleted as unlisted
        }
        CIndexJob job;
        if (TakeUnchanged(scan, f, info.nFtsAppID, job)) {
            ++m_nUnchangedCt;
            continue;
        }
        if (!EnsureFolderRow(scan)) {
            scan.bAbandoned = true;
            return !m_pWriter->Failed();
        }
        // A new extension's row records what its file was given; so does a row that held no choice.
        job.nExtID = info.nExtID > 0 && !bByContent
                         ? info.nExtID
                         : m_pWriter->EnsureExtID(sExt, info.nFtsAppID, info.bFtsExt, bByContent);
        if (m_pWriter->Failed()) {
            return false;
        }
        FillJob(scan, f, info, job);
        if (m_fnBeforeJob) {
            m_fnBeforeJob(job.FullPath());
        }
        m_nBytesIndexed += job.bContent ? f.nSize : 0;
        if (!Dispatch(job, JobCost(job))) {
            return false;
        }
        if (Cancelled()) {
            return true;
        }
    }
    return true;
}

bool MFileFind::TakeUnchanged(FolderScan& scan, const DiskFile& f, int nFtsAppID, CIndexJob& job)
{
    auto range = scan.mapStored.equal_range(f.sName);
    for (auto it = range.first; it != range.second; ++it) {
        // A file that its type now gives another indexer is read again with it.
        if (it->second.nSize == f.nSize && it->second.nModN == f.nModN && it->second.nFtsAppID == nFtsAppID) {
            scan.mapStored.erase(it);
            return true;
        }
    }
    // Changed: the job replaces the row it had.
    if (range.first != range.second) {
        job.nOldFileID = range.first->second.nFileID;
        job.nOldModGen = range.first->second.nModGen;
        scan.mapStored.erase(range.first);
    }
    return false;
}

bool MFileFind::EnsureFolderRow(FolderScan& scan)
{
    if (scan.nPathID > 0) {
        return true;
    }
    scan.nPathID = m_pWriter->EnsurePathID(scan.sFolder);
    if (scan.nPathID <= 0) {
        if (!m_pWriter->Failed()) {
            ++m_nErrorCt;
        }
        return false;
    }
    m_setVisitedPaths.insert(scan.nPathID);
    return true;
}

void MFileFind::FillJob(FolderScan& scan, const DiskFile& f, const CFullTextIndexer::ExtInfo& info, CIndexJob& job)
{
    if (!scan.pFolderWords) {
        CFullTextIndexer::WordMap mapFolder;
        CFullTextIndexer::Tokenize(scan.sFolder, mapFolder);
        scan.pFolderWords = std::make_shared<CIndexWordList>(CFullTextIndexer::ToWordList(mapFolder));
    }
    job.sFolder = scan.sFolder;
    job.sName = f.sName;
    job.nPathID = scan.nPathID;
    job.nFtsAppID = info.nFtsAppID;
    // A link whose target lies outside the index paths is indexed by its name alone.
    const int64_t nLimit = f.bLink && !f.bLinkContent ? 0 : CFullTextIndexer::ContentLimitBytes(info, m_nDefaultMaxKb);
    job.nMaxContentBytes = nLimit;
    job.bContent = nLimit > 0 && f.nSize <= nLimit;
    job.bTooBig = nLimit > 0 && f.nSize > nLimit;
    job.nSize = f.nSize;
    job.nModN = f.nModN;
    job.nCreN = f.nCreN;
    job.pFolderWords = scan.pFolderWords;
    job.bNoFollow = !f.bLink;
    if (f.bLink) {
        job.nLinkDev = f.nDev;
        job.nLinkIno = f.nIno;
    }
}

int64_t MFileFind::JobCost(const CIndexJob& job)
{
    if (!job.bContent) {
        return kJobBaseCost;
    }
    int64_t nExpanded = job.nSize;
    switch (job.nFtsAppID) {
    case CFullTextTypes::kDocx:
    case CFullTextTypes::kOpenOffice:
    case CFullTextTypes::kApplePages:
    case CFullTextTypes::kIFilter:
    case CFullTextTypes::kOutlookMsg:
        // Compressed XML and the like: the text and the parsed document are many times the file.
        nExpanded = job.nSize * kDocumentExpansion;
        break;
    case CFullTextTypes::kArchive:
    case CFullTextTypes::kArchive7z:
        nExpanded = job.nSize / 16; // the member names only
        break;
    default:
        nExpanded = job.nSize * 2; // the bytes read and the text decoded from them
        break;
    }
    // Above twice the large cost the estimate only marks a large job: those are bounded by their number
    // running at once, and a larger reservation would stop the crawl from handing out small files meanwhile.
    return kJobBaseCost + std::min(nExpanded, 2 * kLargeJobCost);
}

void MFileFind::QueueUnlisted(FolderScan& scan)
{
    if (!scan.bListOk) {
        return;
    }
    for (const auto& [sName, stored] : scan.mapStored) {
        if (scan.pOnlyNames != nullptr && scan.pOnlyNames->count(sName) == 0) {
            continue; // a one-file pass leaves the folder's other files alone
        }
        m_pWriter->QueueDelete(stored.nFileID);
        ++m_nDeleteCt;
    }
    if (scan.pOnlyNames == nullptr && scan.arrFiles.empty() && scan.nPathID > 0) {
        m_pWriter->QueuePathDelete(scan.nPathID);
    }
}

void MFileFind::SweepVanished(const std::vector<std::string>& arrRoots, bool bFullPass)
{
    // Folders indexed before and not listed now: their rows go when the folder is gone or no longer
    // indexed. A folder that still exists and is indexed but was not reached (an unreadable parent) keeps
    // its rows.
    MLiteStmtPtr p(m_pDb->StmtGet_SingleUse("SELECT PathID,Path FROM Path"));
    if (p == nullptr) {
        return;
    }
    std::vector<std::pair<int64_t, std::string>> arrSweep;
    while (p->Step_Row()) {
        const int64_t nPathID = p->GetColumn_Int64(0);
        if (m_setVisitedPaths.count(nPathID) != 0) {
            continue;
        }
        std::string sPath = p->GetColumn_Text(1);
        bool bInScope = bFullPass;
        for (const auto& sRoot : arrRoots) {
            bInScope = bInScope || sPath.starts_with(sRoot);
        }
        if (!bInScope) {
            continue;
        }
        bool bKept = false;
        for (const auto& sBad : m_arrUnreadable) {
            bKept = bKept || sPath.starts_with(sBad);
        }
        if (bKept) {
            continue;
        }
        struct stat st;
        const bool bExists = lstat(sPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (bExists && m_PathMgr.DetermineOp(sPath) != CPathMgr::kOpNotIndexed) {
            continue;
        }
        arrSweep.emplace_back(nPathID, std::move(sPath));
    }
    p.reset();
    std::unordered_multimap<std::string, CIndexWriter::StoredFile> mapStored;
    for (const auto& [nPathID, sPath] : arrSweep) {
        if (!m_pWriter->LoadFolderFiles(nPathID, mapStored)) {
            return;
        }
        for (const auto& [sName, stored] : mapStored) {
            m_pWriter->QueueDelete(stored.nFileID);
            ++m_nDeleteCt;
        }
        m_pWriter->QueuePathDelete(nPathID);
    }
}

int MFileFind::RunPass(const std::vector<std::string>& arrRoots, bool bFullPass, const FolderNames* pOnlyNames,
                       bool bCollect)
{
    if (m_pDb == nullptr) {
        m_status = zu::Status::InvalidArgument("Indexing Failed: the index database is not open");
        return kResultFailed;
    }
    m_bIdle = false;
    m_bCancelled = false;
    m_nPassedOverCt = 0;
    m_sPassedOver.clear();
    m_setVisitedPaths.clear();
    m_arrUnreadable.clear();
    m_setSeenDirs.clear();
    m_nVisited = 0;
    m_nLastProgressMs = 0;
    m_FullTextIndexer.BufferFileTypes(true);
    if (!m_FullTextIo.IsInit()) {
        m_FullTextIo.Init4(CFullTextIo::kAllocWriter, m_pDb, m_pLog);
    }
    m_FullTextIo.DropIdSequence();
    if (m_nEstimatedCount < 0) {
        int nCount = 0;
        if (m_pDb->QueryOneInt("SELECT IndexedCountNow FROM IndexInfo", nCount, false) && nCount > 0) {
            m_nEstimatedCount = nCount;
        }
    }

    m_pWriter = std::make_unique<CIndexWriter>(*m_pDb, m_FullTextIo, m_pLog);
    m_pWriter->m_nMaxPendingRows = m_nMaxPendingRows;
    m_pWriter->m_nMaxTransMs = m_nMaxTransMs;
    m_pWriter->m_nMaxCachedWords = m_nMaxCachedWords;
    m_pWriter->m_nMaxPreloadWords = m_nMaxPreloadWords;
    m_pWriter->m_nMaxNewWords = m_nMaxNewWords;
    m_pWriter->m_nCacheKb = m_nWriterCacheKb;
    const int nThreads =
        m_nThreads > 0 ? m_nThreads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    m_pPool.reset();
    // A worker also looks up the ids of its file's words (the writer's cache is shared), so that the writer
    // thread, which stores every result, resolves only the words the cache does not hold.
    const CIndexWriter* pWriter = m_pWriter.get();
    m_pPool = std::make_unique<CIndexPool>(
        nThreads,
        [this, pWriter](const CIndexJob& job, CIndexResult& r) {
            m_FullTextIndexer.ProcessJob(job, r);
            pWriter->ResolveKnownWords(r.arrWords);
        },
        kJobsPerThread * nThreads, kMaxBytesInFlight, kMaxLargeAtOnce, kLargeJobCost);
    m_arrRealRoots.clear();
    for (const auto& sRoot : m_PathMgr.GetIndexPaths()) {
        char szReal[PATH_MAX];
        if (realpath(sRoot.c_str(), szReal) != nullptr) {
            m_arrRealRoots.emplace_back(zu::WithSlash(szReal), sRoot);
        }
    }

    bool bOk = m_pWriter->Start();
    // No job is submitted yet: the workers see the setting through the pool's lock.
    m_FullTextIndexer.m_bKeepTexts = bOk && m_pWriter->HasTextCache();
    if (bOk && bFullPass && m_pDb->IndexStatus() < 0) {
        // SysSetting 5: a pass over all index paths has begun.
        m_pDb->Exec("UPDATE SysSetting SET Value=0 WHERE SettingID=5");
    }
    std::vector<std::string> arrStack;
    for (const auto& sRoot : arrRoots) {
        if (!bOk || Cancelled()) {
            break;
        }
        if (pOnlyNames == nullptr && m_PathMgr.DetermineOp(sRoot) == CPathMgr::kOpNotIndexed) {
            continue;
        }
        const std::set<std::string>* pNames = nullptr;
        if (pOnlyNames != nullptr) {
            auto it = pOnlyNames->find(sRoot);
            if (it == pOnlyNames->end()) {
                continue;
            }
            pNames = &it->second;
        }
        arrStack.clear();
        arrStack.push_back(sRoot);
        while (bOk && !arrStack.empty() && !Cancelled()) {
            std::string sFolder = std::move(arrStack.back());
            arrStack.pop_back();
            // In a pass over all index paths, an index path inside another is crawled as its own root.
            if (bFullPass && sFolder != sRoot &&
                std::find(arrRoots.begin(), arrRoots.end(), sFolder) != arrRoots.end()) {
                continue;
            }
            bOk = CrawlFolder(sFolder, arrStack, pNames, sFolder == sRoot);
        }
    }
    // The jobs already handed out are written even after a cancel: they are done work.
    while (bOk && m_pPool->InFlight() > 0) {
        bOk = DrainResults(true);
    }
    if (m_bCancelled) {
        m_pPool->Cancel();
        while (m_pPool->InFlight() > 0 && DrainResults(true)) {
        }
    }
    // The sweep reads the connection itself.
    bOk = bOk && m_pWriter->WaitForFlush();
    if (bOk && !m_bCancelled && pOnlyNames == nullptr) {
        SweepVanished(arrRoots, bFullPass);
        bOk = !m_pWriter->Failed();
    }
    if (bOk) {
        bOk = m_pWriter->Finish();
    }
    if (bOk && bCollect && (m_nDeleteCt > 0 || m_nModifyCt > 0)) {
        bOk = m_pWriter->CollectGarbage(CFullTextTypes::TagWords());
    }
    int nResult = kResultOk;
    if (!bOk) {
        m_pWriter->Abandon();
        m_status = zu::Status::IoError("Indexing Failed: " + m_pWriter->GetErrorText());
        nResult = kResultFailed;
    } else if (m_bCancelled) {
        m_status = zu::Status::Cancelled("Indexing Canceled by User");
        nResult = kResultCancelled;
    } else {
        m_status = zu::Status::Success("Indexing Completed");
        if (bFullPass && m_pDb->Exec("UPDATE SysSetting SET Value=1 WHERE SettingID=5") < 0) {
            // The next start would take the pass for an interrupted one.
            m_nPassedOverCt = 1;
            m_sPassedOver = "the pass's completion could not be recorded: " + m_pDb->GetLastErrorText();
        }
    }
    if (bFullPass) {
        m_bPendingRestart = nResult == kResultCancelled;
    }
    m_pDb->QueryOneInt64("SELECT COUNT(*) FROM Uri", m_nFileCount, false);
    m_dCacheWordsMs = m_pWriter->m_nCacheWordsUs / 1000.0;
    m_dWriteWordsMs = (m_pWriter->m_nWriteWordsUs + m_pWriter->m_nFlushUs.load()) / 1000.0;
    m_dFileLoadMs = m_FullTextIndexer.m_nFileLoadUs / 1000.0;
    m_dFileTokenizeMs = m_FullTextIndexer.m_nFileTokenizeUs / 1000.0;
    m_dCleanWordsMs = m_FullTextIndexer.m_nCleanWordsUs / 1000.0;
    m_nPeakBytesInFlight = m_pPool->PeakBytesInFlight();
    if (m_pWriter->PassedOverCount() > 0) {
        m_nPassedOverCt += m_pWriter->PassedOverCount();
        m_sPassedOver = m_pWriter->PassedOverText() + (m_sPassedOver.empty() ? "" : "; " + m_sPassedOver);
    }
    m_pPool.reset();
    m_pWriter.reset();
    m_FullTextIndexer.m_bKeepTexts = false;
    m_bIdle = true;
    return nResult;
}

int MFileFind::SearchDrives2(const std::string& /*sAppName*/, const std::string& sFolderOrList)
{
    std::vector<std::string> arrRoots;
    const bool bFullPass = sFolderOrList.empty() || sFolderOrList == m_sIndexPathList;
    if (sFolderOrList.empty()) {
        arrRoots = m_PathMgr.GetCrawlRoots();
    } else {
        std::size_t nStart = 0;
        while (nStart <= sFolderOrList.size()) {
            std::size_t nBar = sFolderOrList.find('|', nStart);
            if (nBar == std::string::npos) {
                nBar = sFolderOrList.size();
            }
            std::string s = sFolderOrList.substr(nStart, nBar - nStart);
            if (!s.empty()) {
                arrRoots.push_back(zu::WithSlash(s));
            }
            nStart = nBar + 1;
        }
    }
    std::sort(arrRoots.begin(), arrRoots.end());
    arrRoots.erase(std::unique(arrRoots.begin(), arrRoots.end()), arrRoots.end());
    return RunPass(arrRoots, bFullPass, nullptr, true);
}

int MFileFind::ReindexParent(const std::string& sFolder, const std::string& sName)
{
    const std::string sRoot = zu::WithSlash(sFolder);
    if (sName.empty()) {
        return RunCountedPass({sRoot}, nullptr);
    }
    const FolderNames mapNames{{sRoot, {sName}}};
    return RunCountedPass({sRoot}, &mapNames);
}

int MFileFind::ReindexNames(const FolderNames& mapNames)
{
    std::vector<std::string> arrRoots;
    FolderNames mapRoots;
    for (const auto& [sFolder, setNames] : mapNames) {
        if (!setNames.empty()) {
            const std::string sRoot = zu::WithSlash(sFolder);
            if (mapRoots.count(sRoot) == 0) {
                arrRoots.push_back(sRoot);
            }
            mapRoots[sRoot].insert(setNames.begin(), setNames.end());
        }
    }
    if (arrRoots.empty()) {
        return kResultNothing;
    }
    return RunCountedPass(arrRoots, &mapRoots);
}

int MFileFind::RunCountedPass(const std::vector<std::string>& arrRoots, const FolderNames* pOnlyNames)
{
    // The counters add up over calls; this pass's own changes decide between Ok and Nothing.
    const int nAdds = m_nAddCt;
    const int nMods = m_nModifyCt;
    const int nDels = m_nDeleteCt;
    m_nAddCt = m_nModifyCt = m_nDeleteCt = 0;
    const int nResult = RunPass(arrRoots, false, pOnlyNames, false);
    const bool bChanged = m_nAddCt + m_nModifyCt + m_nDeleteCt > 0;
    m_nAddCt += nAdds;
    m_nModifyCt += nMods;
    m_nDeleteCt += nDels;
    if (nResult == kResultOk && !bChanged) {
        return kResultNothing;
    }
    return nResult;
}

int MFileFind::ReindexRename(const std::string& sFolder, const std::string& sNewName, const std::string& sOldName)
{
    const std::string sRoot = zu::WithSlash(sFolder);
    int nResult = kResultNothing;
    if (!sOldName.empty()) {
        struct stat st;
        const std::string sOld = sRoot + sOldName;
        if (lstat(sOld.c_str(), &st) != 0) {
            // Gone under its old name: as a folder, its subtree's rows; as a file, its own row.
            const int nDels = m_nDeleteCt;
            if (!DeleteIndex_ByPath(sOld + "/")) {
                return kResultFailed;
            }
            const int n = ReindexParent(sRoot, sOldName);
            if (n == kResultFailed) {
                return n;
            }
            if (n == kResultOk || m_nDeleteCt > nDels) {
                nResult = kResultOk;
            }
        }
    }
    if (!sNewName.empty()) {
        struct stat st;
        const std::string sNew = sRoot + sNewName;
        int n = kResultNothing;
        if (lstat(sNew.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            n = ReindexParent(sNew + "/", "");
        } else {
            n = ReindexParent(sRoot, sNewName);
        }
        if (n == kResultFailed) {
            return n;
        }
        if (n == kResultOk) {
            nResult = kResultOk;
        }
    }
    return nResult;
}

bool MFileFind::DeleteIndex_ByPath(const std::string& sFolder)
{
    if (m_pDb == nullptr) {
        return false;
    }
    const std::string sRoot = zu::WithSlash(sFolder);
    struct stat st;
    if (lstat(sRoot.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // The folder is still there: only its vanished subfolders go, through a pass over it.
        return RunPass({sRoot}, false, nullptr, false) == kResultOk;
    }
    m_pWriter = std::make_unique<CIndexWriter>(*m_pDb, m_FullTextIo, m_pLog);
    m_setVisitedPaths.clear();
    m_arrUnreadable.clear();
    bool bOk = m_pWriter->Start();
    if (bOk) {
        SweepVanished({sRoot}, false);
        bOk = m_pWriter->Finish();
    }
    m_pWriter.reset();
    return bOk;
}

bool MFileFind::CollectGarbage()
{
    if (m_pDb == nullptr || !m_bIdle) {
        return false;
    }
    CIndexWriter writer(*m_pDb, m_FullTextIo, m_pLog);
    return writer.CollectGarbage(CFullTextTypes::TagWords());
}

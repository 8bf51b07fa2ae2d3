// The index writer: word ids, Uri and posting rows, batched deletions and large transactions.
#include "base/index/ZuIndexWriter.h"

#include "base/db/MLiteDb.h"
#include "base/db/sqlite/ZuMetaWords.h"
#include "base/db/sqlite/ZuPostingBlocks.h"
#include "base/index/CFullTextIo.h"
#include "base/index/ZuFileWords.h"
#include "base/index/ZuWordKeys.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuMString.h"
#include "base/text/ZuText.h"
#include "base/util/ZuStrings.h"
#include "platform/ZuTime.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace {

std::string PartSql(const char* pszFormat, int nPart)
{
    char sz[256];
    std::snprintf(sz, sizeof sz, pszFormat, nPart, nPart);
    return sz;
}

constexpr std::size_t kDeleteChunk = 400; // ids per IN(...) list

} // namespace

CIndexWriter::CIndexWriter(MLiteDb& db, CFullTextIo& io, CLogMgr* pLog) : m_db(db), m_io(io), m_pLog(pLog)
{
    m_arrFindWord.assign(zu::kPartitionCount, nullptr);
    m_arrInsWord.assign(zu::kPartitionCount, nullptr);
}

void CIndexWriter::Batch::Clear()
{
    arrPostings.clear();
    mapBigCounts.clear();
    // The words and files give their room back: with two batches, two lists at their bound would stay.
    std::vector<NewWord>().swap(arrNewWords);
    arrNewWordIds.clear();
    std::vector<QueuedFile>().swap(arrFiles);
    arrKept.clear();
    arrNewPaths.clear();
    arrDeletes.clear();
    arrPathDeletes.clear();
    nLastId = -1;
    nKeptBytes = 0;
    bCommit = true;
    bSorted = false;
}

CIndexWriter::~CIndexWriter()
{
    Abandon();
    StopFlushThread();
    CloseReader();
    DetachTextCache();
    if (m_nSavedCacheSize != 0) {
        m_db.Exec_NoRowCt("PRAGMA cache_size=" + std::to_string(m_nSavedCacheSize), false, false);
        m_db.Exec_NoRowCt("PRAGMA wal_autocheckpoint=" + std::to_string(m_nSavedAutoCheckpoint), false, false);
    }
    for (MLiteStmt** pp : {&m_pFindPath, &m_pInsPath, &m_pLoadFiles, &m_pFindExt, &m_pInsExt, &m_pSetExtChoice,
                           &m_pInsUri, &m_pInsDistinct, &m_pDelPath, &m_pInsUriBlock, &m_pInsWordList, &m_pInsPathId}) {
        m_db.StmtAutoDone(*pp);
        *pp = nullptr;
    }
    for (auto* parr : {&m_arrFindWord, &m_arrInsWord}) {
        for (MLiteStmt*& p : *parr) {
            m_db.StmtAutoDone(p);
            p = nullptr;
        }
    }
}

bool CIndexWriter::Fail(const std::string& sWhat, bool bWithDbError)
{
    // The connection is the crawler's again before anything is rolled back.
    {
        std::unique_lock lk(m_mxFlush);
        m_cvIdle.wait(lk, [this] { return !m_pFlushing; });
    }
    if (!m_bFailed) {
        m_bFailed = true;
        m_sError = sWhat;
        if (bWithDbError && !m_db.GetLastErrorText().empty()) {
            m_sError += ": " + m_db.GetLastErrorText();
        }
        if (m_pLog != nullptr) {
            m_pLog->AlwaysLog("Index writer failed: " + m_sError);
        }
        m_db.RollbackTrans();
        m_io.DropIdSequence();
        m_pBatch->Clear();
        m_cache.Clear();
        m_bDictComplete = false;
        m_mapExtIds.clear();
        m_mapPaths.clear();
        m_setPathDeletes.clear();
        m_bPathsKnown = false;
    }
    return false;
}

bool CIndexWriter::FlushFail(const std::string& sWhat)
{
    m_sFlushError = sWhat;
    if (!m_db.GetLastErrorText().empty()) {
        m_sFlushError += ": " + m_db.GetLastErrorText();
    }
    return false;
}

bool CIndexWriter::TakeFlushFailure()
{
    return Fail(m_sFlushError, false);
}

bool CIndexWriter::WaitIfFailed()
{
    if (!Failed()) {
        return true;
    }
    return m_bFailed ? false : WaitForFlush();
}

bool CIndexWriter::WaitForFlush()
{
    {
        std::unique_lock lk(m_mxFlush);
        m_cvIdle.wait(lk, [this] { return !m_pFlushing; });
    }
    m_nTextsKept = m_nTextsKeptAsync.load(std::memory_order_relaxed);
    if (m_bFlushFailed.load(std::memory_order_acquire)) {
        return m_bFailed ? false : TakeFlushFailure();
    }
    return !m_bFailed;
}

void CIndexWriter::FlushMain()
{
    std::unique_lock lk(m_mxFlush);
    for (;;) {
        m_cvFlush.wait(lk, [this] { return m_pFlushing || m_bStopFlush; });
        if (!m_pFlushing) {
            return;
        }
        Batch& b = *m_pFlushing;
        lk.unlock();
        const bool bOk = WriteBatch(b, b.bCommit);
        b.Clear();
        lk.lock();
        if (!bOk) {
            m_bFlushFailed.store(true, std::memory_order_release);
        }
        m_pSpare = std::move(m_pFlushing);
        m_cvIdle.notify_all();
    }
}

void CIndexWriter::StopFlushThread()
{
    if (!m_flushThread.joinable()) {
        return;
    }
    {
        std::lock_guard lk(m_mxFlush);
        m_bStopFlush = true;
    }
    m_cvFlush.notify_all();
    m_flushThread.join();
}

void CIndexWriter::SortBatch(Batch& b)
{
    if (b.bSorted) {
        return;
    }
    // Postings in key order, so that each B-tree is written in order; the words in key order within each
    // partition, so that each word table and its key index are.
    std::sort(b.arrPostings.begin(), b.arrPostings.end(), [](const Posting& x, const Posting& y) {
        return x.nKey != y.nKey ? x.nKey < y.nKey : x.nFidCount < y.nFidCount;
    });
    std::sort(b.arrNewWords.begin(), b.arrNewWords.end(), [](const NewWord& x, const NewWord& y) {
        return x.nPart != y.nPart ? x.nPart < y.nPart : x.sKey < y.sKey;
    });
    b.bSorted = true;
}

bool CIndexWriter::HandOff(bool bWordsOnly)
{
    // Sorted here, while the flush before may still run: the crawler has the time, the flush thread not.
    std::unique_ptr<Batch> pWords;
    if (bWordsOnly) {
        // The words alone, written in the open transaction, which the files that use them join later.
        pWords = TakeSpare();
        pWords->arrNewWords.swap(m_pBatch->arrNewWords);
        pWords->bCommit = false;
        SortBatch(*pWords);
    } else {
        m_pBatch->nLastId = m_io.LastId();
        SortBatch(*m_pBatch);
    }
    {
        std::unique_lock lk(m_mxFlush);
        m_cvIdle.wait(lk, [this] { return !m_pFlushing; });
        if (m_bFlushFailed.load(std::memory_order_acquire)) {
            lk.unlock();
            if (pWords) {
                m_pSpare = std::move(pWords);
            }
            return TakeFlushFailure();
        }
        if (pWords) {
            m_pFlushing = std::move(pWords);
        } else {
            std::unique_ptr<Batch> pNext = std::move(m_pSpare);
            if (!pNext) {
                pNext = std::make_unique<Batch>();
            }
            // Once, to the bound: a vector that doubles would hold up to twice it.
            pNext->arrPostings.reserve(m_nBatchRows + 65536);
            m_pFlushing = std::move(m_pBatch);
            m_pBatch = std::move(pNext);
        }
        if (!m_flushThread.joinable()) {
            m_flushThread = std::thread([this] { FlushMain(); });
        }
    }
    m_cvFlush.notify_one();
    if (!bWordsOnly) {
        m_nTransStartMs = zu::SteadyNowUs() / 1000;
    }
    return true;
}

std::unique_ptr<CIndexWriter::Batch> CIndexWriter::TakeSpare()
{
    std::lock_guard lk(m_mxFlush);
    std::unique_ptr<Batch> p = std::move(m_pSpare);
    return p ? std::move(p) : std::make_unique<Batch>();
}

bool CIndexWriter::FlushHere(bool bCommit)
{
    if (!WaitForFlush()) {
        return false;
    }
    m_pBatch->nLastId = m_io.LastId();
    SortBatch(*m_pBatch);
    const bool bOk = WriteBatch(*m_pBatch, bCommit);
    m_pBatch->Clear();
    if (!bOk) {
        return TakeFlushFailure();
    }
    if (bCommit) {
        m_nTransStartMs = zu::SteadyNowUs() / 1000;
    }
    return true;
}

MLiteStmt* CIndexWriter::Stmt(MLiteStmt*& pSlot, const std::string& sSql)
{
    if (pSlot == nullptr) {
        pSlot = m_db.StmtGet(sSql, true);
    }
    return pSlot;
}

MLiteStmt* CIndexWriter::PartStmt(std::vector<MLiteStmt*>& arr, int nPart, const char* pszFormat)
{
    if (nPart < 0 || nPart >= zu::kPartitionCount) {
        return nullptr;
    }
    if (arr[nPart] == nullptr) {
        arr[nPart] = m_db.StmtGet(PartSql(pszFormat, nPart), true);
    }
    return arr[nPart];
}

bool CIndexWriter::WritePostings(Batch& b)
{
    if (!m_pPostings) {
        m_pPostings = std::make_unique<zu::CPostingStore>(m_db.GetHandle());
    }
    const std::vector<Posting>& arr = b.arrPostings;
    const std::vector<int64_t>& arrNew = b.arrNewWordIds; // sorted
    const std::size_t nCount = arr.size();
    std::vector<zu::PostingEntry> arrWord;
    std::size_t i = 0;
    while (i < nCount) {
        const uint64_t nKey = arr[i].nKey;
        arrWord.clear();
        for (; i < nCount && arr[i].nKey == nKey; ++i) {
            arrWord.push_back({static_cast<int64_t>(arr[i].nFidCount >> kCountBits), PostingCount(b, arr[i])});
        }
        const auto nWordID = static_cast<int64_t>(nKey);
        const bool bNew = std::binary_search(arrNew.begin(), arrNew.end(), nWordID);
        switch (m_pPostings->Add(nWordID, arrWord.data(), arrWord.size(), bNew)) {
        case zu::CPostingStore::Outcome::kOk:
            break;
        case zu::CPostingStore::Outcome::kTwice:
            return FlushFail("a posting is there twice");
        case zu::CPostingStore::Outcome::kFailed:
            return FlushFail("cannot write postings (" + m_pPostings->Error() + ")");
        }
    }
    b.arrPostings.clear();
    b.mapBigCounts.clear();
    b.arrNewWordIds.clear();
    return true;
}

namespace {

constexpr const char* kUriInsert =
    "INSERT INTO Uri(FileID,PathID,UriExtText,UriExtTextLower,UriExtTextLowerReverse,ExtID,FtsAppID,SizeBytes,"
    "ModN,CreN,IndN,ModGen,IdxWords_SumCt,IdxWords_Distinct,IdxDur_MS,TagNoData,TagNoOpen,TagTooBig,"
    "TagHasHighAscii,TagPathTooLong,TagEncoding)VALUES";

} // namespace

void CIndexWriter::BindFile(MLiteStmt& stmt, int nFirst, const QueuedFile& f)
{
    stmt.Bind_Int64(nFirst + 0, f.nFileID);
    stmt.Bind_Int64(nFirst + 1, f.nPathID);
    stmt.Bind_TextStatic(nFirst + 2, f.sName);
    stmt.Bind_TextStatic(nFirst + 3, f.sLower);
    stmt.Bind_TextStatic(nFirst + 4, f.sReverse);
    stmt.Bind_Int(nFirst + 5, f.nExtID);
    stmt.Bind_Int(nFirst + 6, f.nFtsAppID);
    stmt.Bind_Int64(nFirst + 7, f.nSize);
    stmt.Bind_Int64(nFirst + 8, f.nModN);
    stmt.Bind_Int64(nFirst + 9, f.nCreN);
    stmt.Bind_Int64(nFirst + 10, f.nIndN);
    stmt.Bind_Int(nFirst + 11, f.nModGen);
    stmt.Bind_Int64(nFirst + 12, f.nSumCt);
    stmt.Bind_Int64(nFirst + 13, f.nDistinct);
    stmt.Bind_Int64(nFirst + 14, f.nDurMs);
    for (int i = 0; i < 6; ++i) {
        stmt.Bind_Int(nFirst + 15 + i, f.arrTags[i]);
    }
}

bool CIndexWriter::WriteQueuedFiles(Batch& b)
{
    std::vector<QueuedFile>& arr = b.arrFiles;
    std::size_t i = 0;
    while (i < arr.size() && arr[i].bWritten) {
        ++i;
    }
    if (i == arr.size()) {
        return true;
    }
    const std::size_t nFirst = i;
    MLiteStmt* pDistinct =
        Stmt(m_pInsDistinct, "INSERT OR IGNORE INTO UriDistinct(UriExtTextLower,UriExtText)VALUES(?1,?2)");
    if (pDistinct == nullptr) {
        return FlushFail("cannot write table Uri");
    }
    for (std::size_t n = nFirst; n < arr.size(); ++n) {
        pDistinct->Bind_TextStatic(1, arr[n].sLower);
        pDistinct->Bind_TextStatic(2, arr[n].sName);
        if (!pDistinct->ExecSl()) {
            return FlushFail("cannot add a file name");
        }
    }
    const std::size_t nCount = arr.size();
    if (nCount - i >= kFileBlock && m_pInsUriBlock == nullptr) {
        std::string sSql = kUriInsert;
        for (std::size_t r = 0; r < kFileBlock; ++r) {
            sSql += r == 0 ? "(" : ",(";
            for (int c = 0; c < kUriColumns; ++c) {
                sSql += c == 0 ? "?" : ",?";
            }
            sSql += ")";
        }
        m_pInsUriBlock = m_db.StmtGet(sSql, true);
    }
    for (; nCount - i >= kFileBlock; i += kFileBlock) {
        if (m_pInsUriBlock == nullptr) {
            return FlushFail("cannot write table Uri");
        }
        for (std::size_t r = 0; r < kFileBlock; ++r) {
            BindFile(*m_pInsUriBlock, static_cast<int>(r) * kUriColumns + 1, arr[i + r]);
        }
        if (!m_pInsUriBlock->ExecSl()) {
            return FlushFail("cannot add files");
        }
    }
    for (; i < nCount; ++i) {
        MLiteStmt* pUri =
            Stmt(m_pInsUri, std::string(kUriInsert) +
                                "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21)");
        if (pUri == nullptr) {
            return FlushFail("cannot write table Uri");
        }
        BindFile(*pUri, 1, arr[i]);
        if (!pUri->ExecSl()) {
            return FlushFail("cannot add file [" + arr[i].sName + "]");
        }
    }
    for (std::size_t n = nFirst; n < nCount; ++n) {
        QueuedFile& f = arr[n];
        f.bWritten = true;
        if (f.sWordIds.empty()) {
            continue;
        }
        MLiteStmt* pList = Stmt(m_pInsWordList, "INSERT INTO FtsFileWords(Fid,WordIDs)VALUES(?1,?2)");
        if (pList == nullptr) {
            return FlushFail("cannot write table FtsFileWords");
        }
        pList->Bind_Int64(1, f.nFileID);
        sqlite3_bind_blob(pList->GetHandle(), 2, f.sWordIds.data(), static_cast<int>(f.sWordIds.size()), SQLITE_STATIC);
        if (!pList->ExecSl()) {
            return FlushFail("cannot add the word list of file [" + f.sName + "]");
        }
        // Written: the memory goes back now rather than with the batch.
        std::string().swap(f.sWordIds);
    }
    return true;
}

int CIndexWriter::PostingCount(const Batch& b, const Posting& p)
{
    const uint64_t nBits = p.nFidCount & kCountMask;
    if (nBits != kCountMask) {
        return static_cast<int>(nBits);
    }
    const auto it = b.mapBigCounts.find({p.nKey, p.nFidCount});
    return it != b.mapBigCounts.end() ? it->second : static_cast<int>(nBits);
}

bool CIndexWriter::Start()
{
    if (m_bFailed) {
        return false;
    }
    if (!m_db.IsOpen()) {
        return Fail("the database is not open");
    }
    // A page cache for the upper pages of the B-trees a pass writes (the connection's default is a few MB);
    // a flush writes each tree in key order, so leaves are passed once and need no room here. The previous
    // size comes back in the destructor.
    if (m_nSavedCacheSize == 0) {
        m_db.QueryOneInt("PRAGMA cache_size", m_nSavedCacheSize, false);
        m_db.Exec_NoRowCt("PRAGMA cache_size=-" + std::to_string(m_nCacheKb), false, false);
        // Checkpoint the WAL after 256 MB rather than 4 MB: a pass's large transactions rewrite the same
        // pages, and each checkpoint copies them back; the pass checkpoints at its end anyway.
        m_db.QueryOneInt("PRAGMA wal_autocheckpoint", m_nSavedAutoCheckpoint, false);
        m_db.Exec_NoRowCt("PRAGMA wal_autocheckpoint=" + std::to_string(m_nAutoCheckpointPages), false, false);
    }
    if (m_bTextCache && !m_bCacheAttached && !m_db.IsInTrans()) {
        AttachTextCache();
    }
    if (!m_db.IsInTrans() && !m_db.BeginTrans()) {
        return Fail("cannot begin a transaction");
    }
    m_bStarted = true;
    m_nTransStartMs = zu::SteadyNowUs() / 1000;
    // Two batches (the one filled, the one written) share the bound. Once, to the flush threshold: a vector
    // that doubles would hold up to twice the bound.
    m_nBatchRows = std::max<std::size_t>(1, m_nMaxPendingRows / 2);
    m_pBatch->arrPostings.reserve(m_nBatchRows + 65536);
    LoadPaths();
    return true;
}

void CIndexWriter::LoadPaths()
{
    m_mapPaths.clear();
    m_setPathDeletes.clear();
    m_bPathsKnown = false;
    int64_t nCount = 0;
    if (!m_db.QueryOneInt64("SELECT COUNT(*) FROM Path", nCount, false) || nCount > kMaxKnownPaths) {
        return; // each folder is looked up
    }
    // A schema that may refuse a new folder's row (an older one with the lower-case path unique, where a
    // folder whose name differs from another's only in letter case cannot be added, or a trigger on the
    // table): the refusal must show when the folder is added, so that the pass goes on without its files,
    // not when its batch is written.
    int nRefusing = 0;
    m_db.QueryOneInt("SELECT (SELECT COUNT(*) FROM pragma_index_list('Path') L,pragma_index_info(L.name) I WHERE "
                     "L.\"unique\"=1 AND I.name='PathLower')+(SELECT COUNT(*) FROM sqlite_master WHERE "
                     "type='trigger' AND tbl_name='Path')",
                     nRefusing, false);
    if (nRefusing != 0) {
        return;
    }
    MLiteStmtPtr p = m_db.StmtGetPtr("SELECT PathID,Path FROM Path");
    if (!p) {
        return;
    }
    m_mapPaths.reserve(static_cast<std::size_t>(nCount) + 1024);
    int64_t nMax = 0;
    while (p->Step_Row()) {
        const int64_t nId = p->GetColumn_Int64(0);
        m_mapPaths.emplace(p->GetColumn_Text(1), nId);
        nMax = std::max(nMax, nId);
    }
    if (p->HasError()) {
        m_mapPaths.clear();
        return;
    }
    m_nMaxPathID = nMax;
    m_bPathsKnown = true;
}

bool CIndexWriter::AttachTextCache()
{
    const std::string sFile =
        m_sTextCacheFile.empty() ? CTextCache::FileBeside(m_db.GetDbPathFile()) : m_sTextCacheFile;
    std::string sError;
    if (!CTextCache::Prepare(sFile, &sError)) {
        if (m_pLog != nullptr) {
            m_pLog->AlwaysLog("The text cache " + sFile + " cannot be used: " + sError);
        }
        return false;
    }
    if (m_db.Exec("ATTACH DATABASE " + zu::SqlLiteral(sFile) + " AS tc", false, true) < 0) {
        return false;
    }
    m_db.Exec_NoRowCt("PRAGMA tc.synchronous=NORMAL", false, false);
    m_bCacheAttached = true;
    m_nCacheBytes = 0;
    sqlite3_stmt* pStmt = nullptr;
    if (sqlite3_prepare_v2(m_db.GetHandle(), "SELECT total(Bytes) FROM tc.TextCache", -1, &pStmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(pStmt) == SQLITE_ROW) {
        m_nCacheBytes = sqlite3_column_int64(pStmt, 0);
    }
    sqlite3_finalize(pStmt);
    return true;
}

void CIndexWriter::DetachTextCache()
{
    m_db.StmtAutoDone(m_pInsText);
    m_pInsText = nullptr;
    if (m_bCacheAttached && !m_db.IsInTrans()) {
        m_db.Exec_NoRowCt("DETACH DATABASE tc", false, false);
        m_bCacheAttached = false;
    }
}

bool CIndexWriter::WriteKeptTexts(Batch& b)
{
    if (b.arrKept.empty()) {
        return true;
    }
    if (m_bCacheLeftOff.load(std::memory_order_acquire)) {
        b.arrKept.clear();
        return true;
    }
    if (m_pInsText == nullptr) {
        m_pInsText = m_db.StmtGet_SingleUse(CTextCache::InsertSql("tc"), true);
        if (m_pInsText == nullptr) {
            return FlushFail("cannot write the text cache");
        }
    }
    sqlite3_stmt* p = m_pInsText->GetHandle();
    for (const auto& [nFileID, pKept] : b.arrKept) {
        const auto& kept = *pKept;
        const auto nBytes = static_cast<int64_t>(kept.sBody.size());
        sqlite3_bind_int64(p, 1, nFileID);
        sqlite3_bind_text(p, 2, kept.key.sPath.data(), static_cast<int>(kept.key.sPath.size()), SQLITE_STATIC);
        sqlite3_bind_int64(p, 3, kept.key.nSize);
        sqlite3_bind_int64(p, 4, kept.key.nMTimeNs);
        sqlite3_bind_int64(p, 5, kept.key.nIno);
        sqlite3_bind_int(p, 6, kept.key.nLoader);
        sqlite3_bind_int(p, 7, kept.nEncoding);
        sqlite3_bind_int64(p, 8, kept.nRawBytes);
        sqlite3_bind_int64(p, 9, nBytes);
        sqlite3_bind_blob(p, 10, kept.sBody.data(), static_cast<int>(nBytes), SQLITE_STATIC);
        const bool bOk = m_pInsText->ExecSl();
        sqlite3_clear_bindings(p);
        if (!bOk) {
            // The cache is not the index: a cache that cannot be written is left for this pass, unless the
            // failure took the whole transaction with it.
            if (sqlite3_get_autocommit(m_db.GetHandle()) != 0) {
                return FlushFail("cannot write the text cache");
            }
            if (m_pLog != nullptr) {
                m_pLog->AlwaysLog("The text cache is not written in this pass: " + m_db.GetLastErrorText());
            }
            m_bCacheLeftOff.store(true, std::memory_order_release);
            break;
        }
        m_nTextsKeptAsync.fetch_add(1, std::memory_order_relaxed);
    }
    b.arrKept.clear();
    return true;
}

int64_t CIndexWriter::FindPathID(const std::string& sFolder)
{
    if (!WaitIfFailed()) {
        return -1;
    }
    if (m_bPathsKnown) {
        const auto it = m_mapPaths.find(sFolder);
        if (it == m_mapPaths.end()) {
            return -1;
        }
        if (m_setPathDeletes.count(it->second) == 0) {
            return it->second;
        }
        // Queued for deletion, which keeps it while it holds files: whether it is still there shows once
        // the deletion ran.
        m_setPathDeletes.erase(it->second);
        m_mapPaths.erase(it);
        if (!FlushHere(false)) {
            return -1;
        }
    } else if (!WaitForFlush()) {
        return -1;
    }
    // A folder is its exact path (the unique index on Path); PathLower serves typed filters only.
    MLiteStmt* p = Stmt(m_pFindPath, "SELECT PathID FROM Path WHERE Path=?1");
    if (p == nullptr) {
        Fail("cannot read table Path");
        return -1;
    }
    p->Bind_TextStatic(1, sFolder);
    int64_t nId = -1;
    if (p->Step_Row()) {
        nId = p->GetColumn_Int64(0);
    }
    // A read that failed is no "not there": the insert that would follow fails on the folder's own row.
    const bool bReadOk = !p->HasError();
    p->Reset();
    if (!bReadOk) {
        Fail("cannot read table Path");
        return -1;
    }
    if (nId > 0 && m_bPathsKnown) {
        m_mapPaths.emplace(sFolder, nId);
    }
    return nId;
}

int64_t CIndexWriter::EnsurePathID(const std::string& sFolder)
{
    int64_t nId = FindPathID(sFolder);
    if (nId > 0 || Failed()) {
        return nId;
    }
    if (m_bPathsKnown) {
        // The row goes in with the batch; its id is the one the table would give it.
        nId = ++m_nMaxPathID;
        m_mapPaths.emplace(sFolder, nId);
        m_pBatch->arrNewPaths.emplace_back(nId, sFolder);
        return nId;
    }
    MLiteStmt* p = Stmt(m_pInsPath, "INSERT INTO Path(PathLower,Path) VALUES(?1,?2)");
    if (p == nullptr) {
        Fail("cannot write table Path");
        return -1;
    }
    p->Bind_TextStatic(1, zu::LowerText(sFolder));
    p->Bind_TextStatic(2, sFolder);
    if (!p->ExecSl()) {
        // A folder that differs from another only in letter case, where the schema keeps PathLower unique:
        // the pass goes on without its files, and says so at its end.
        const std::string sWhy = "folder [" + sFolder + "] could not be added: " + m_db.GetLastErrorText();
        if (m_pLog != nullptr) {
            m_pLog->AlwaysLog("Cannot add " + sWhy);
        }
        if (m_nPassedOver++ == 0) {
            m_sPassedOver = sWhy;
        }
        return -1;
    }
    return m_db.QueryIdentity();
}

bool CIndexWriter::LoadFolderFiles(int64_t nPathID, std::unordered_multimap<std::string, StoredFile>& map)
{
    map.clear();
    if (!WaitForFlush() || nPathID <= 0) {
        return !Failed();
    }
    // The rows of this pass are read as well.
    if (!InsertNewPaths(*m_pBatch) || !WriteQueuedFiles(*m_pBatch)) {
        return TakeFlushFailure();
    }
    MLiteStmt* p =
        Stmt(m_pLoadFiles, "SELECT FileID,UriExtText,SizeBytes,ModN,ModGen,FtsAppID FROM Uri WHERE PathID=?1");
    if (p == nullptr) {
        return Fail("cannot read table Uri");
    }
    p->Bind_Int64(1, nPathID);
    while (p->Step_Row()) {
        StoredFile f;
        f.nFileID = p->GetColumn_Int64(0);
        f.nSize = p->GetColumn_Int64(2);
        f.nModN = p->GetColumn_Int64(3);
        f.nModGen = p->GetColumn_Int(4);
        f.nFtsAppID = p->GetColumn_Int(5);
        map.emplace(p->GetColumn_Text(1), f);
    }
    const bool bOk = !p->HasError();
    p->Reset();
    return bOk ? true : Fail("cannot read the files of a folder");
}

int CIndexWriter::EnsureExtID(const std::string& sExtLower, int nFtsAppID, bool bFtsExt, bool bRecordChoice)
{
    if (sExtLower.empty() || m_bFailed) {
        return 0;
    }
    auto it = m_mapExtIds.find(sExtLower);
    if (it != m_mapExtIds.end()) {
        return it->second;
    }
    if (!WaitForFlush()) {
        return 0;
    }
    if (m_nExtMarks < 0) {
        // An index whose patch chain has not run yet has no marks to record.
        int nCols = 0;
        m_db.QueryOneInt("SELECT COUNT(*) FROM pragma_table_info('Extension') WHERE name IN('IsFtsExt','IsCustomized')",
                         nCols, false);
        m_nExtMarks = nCols == 2 ? 1 : 0;
    }
    MLiteStmt* pFind = Stmt(m_pFindExt, "SELECT ExtID FROM Extension WHERE ExtText=?1");
    MLiteStmt* pIns =
        Stmt(m_pInsExt, m_nExtMarks > 0 ? "INSERT OR IGNORE INTO Extension(ExtText,FtsAppID,IsFtsExt) VALUES(?1,?2,?3)"
                                        : "INSERT OR IGNORE INTO Extension(ExtText,FtsAppID) VALUES(?1,?2)");
    if (pFind == nullptr || pIns == nullptr) {
        Fail("cannot read table Extension");
        return 0;
    }
    int nId = 0;
    for (int nTry = 0; nTry < 2 && nId <= 0; ++nTry) {
        pFind->Bind_TextStatic(1, sExtLower);
        if (pFind->Step_Row()) {
            nId = pFind->GetColumn_Int(0);
        }
        const bool bReadOk = !pFind->HasError();
        pFind->Reset();
        if (!bReadOk) {
            Fail("cannot read table Extension");
            return 0;
        }
        if (nId <= 0 && nTry == 0) {
            pIns->Bind_TextStatic(1, sExtLower);
            pIns->Bind_Int(2, nFtsAppID);
            if (m_nExtMarks > 0) {
                pIns->Bind_Int(3, bFtsExt ? 1 : 0);
            }
            if (!pIns->ExecSl()) {
                Fail("cannot add extension " + sExtLower);
                return 0;
            }
            bRecordChoice = false;
        }
    }
    if (nId > 0 && bRecordChoice && m_nExtMarks > 0) {
        MLiteStmt* pSet = Stmt(m_pSetExtChoice, "UPDATE Extension SET FtsAppID=?2,IsFtsExt=?3 WHERE ExtID=?1 AND "
                                                "FtsAppID=0 AND IsCustomized=0");
        if (pSet == nullptr) {
            Fail("cannot record the indexer of extension " + sExtLower);
            return 0;
        }
        pSet->Bind_Int(1, nId);
        pSet->Bind_Int(2, nFtsAppID);
        pSet->Bind_Int(3, bFtsExt ? 1 : 0);
        if (!pSet->ExecSl()) {
            Fail("cannot record the indexer of extension " + sExtLower);
            return 0;
        }
    }
    m_mapExtIds.emplace(sExtLower, nId);
    return nId;
}

namespace {

constexpr int kFilterHashes = 4;

// The filter's bit positions of a word: double hashing over one 64-bit hash.
template <typename Fn> void ForEachFilterBit(const std::string& sKey, uint64_t nMask, Fn&& fn)
{
    const uint64_t h = std::hash<std::string>{}(sKey);
    const uint64_t h2 = (h >> 33 | h << 31) * 0x9E3779B97F4A7C15ULL | 1;
    for (int i = 0; i < kFilterHashes; ++i) {
        fn((h + uint64_t(i) * h2) & nMask);
    }
}

} // namespace

void CIndexWriter::FilterAdd(const std::string& sKey)
{
    if (m_arrFilter.empty()) {
        return;
    }
    ForEachFilterBit(sKey, m_nFilterMask, [this](uint64_t n) { m_arrFilter[n >> 6] |= uint64_t(1) << (n & 63); });
}

bool CIndexWriter::FilterMayHold(const std::string& sKey) const
{
    bool bAll = true;
    ForEachFilterBit(sKey, m_nFilterMask,
                     [&](uint64_t n) { bAll = bAll && (m_arrFilter[n >> 6] & (uint64_t(1) << (n & 63))) != 0; });
    return bAll;
}

void CIndexWriter::LoadDictionary()
{
    m_bDictLoaded = true;
    // The words' count as the last analysis left it (the word tables' row counts): an index too large to
    // hold is not read at all. One never analysed (a new one) is read, and the read gives up at the bound,
    // which also covers figures that an analysis long ago left too low.
    int64_t nWords = 0;
    if (m_db.QueryOneInt64("SELECT IFNULL(SUM(n),0) FROM (SELECT MAX(CAST(stat AS INTEGER)) AS n FROM sqlite_stat1 "
                           "WHERE tbl GLOB 'FtsWord_[0-9]*' GROUP BY tbl)",
                           nWords, false) &&
        nWords > static_cast<int64_t>(m_nMaxPreloadWords)) {
        return; // too many to hold: each word missing from the cache is looked up
    }
    // 32 bits a word that may be read, at least 4 MB: the words a pass makes after the read keep the
    // filter's false answers (a needless look-up) rare.
    std::size_t nBits = std::size_t(1) << 25;
    while (nBits < m_nMaxPreloadWords * 32) {
        nBits <<= 1;
    }
    m_arrFilter.assign(nBits / 64, 0);
    m_nFilterMask = nBits - 1;
    m_cache.Reserve(static_cast<std::size_t>(std::max<int64_t>(nWords, 0)) * 2);
    std::size_t nRead = 0;
    for (int n = 0; n < zu::kPartitionCount; ++n) {
        MLiteStmtPtr p = m_db.StmtGetPtr(fmt::format("SELECT WordTextLower,WordID FROM FtsWord_{}", n));
        if (!p) {
            m_cache.Clear();
            m_arrFilter.clear();
            return;
        }
        while (p->Step_Row()) {
            if (++nRead > m_nMaxPreloadWords) {
                m_cache.Clear();
                m_arrFilter.clear();
                return;
            }
            const std::string sKey = p->GetColumn_Text(0);
            FilterAdd(sKey);
            m_cache.Insert(sKey, p->GetColumn_Int64(1));
        }
        if (p->HasError()) {
            m_cache.Clear();
            m_arrFilter.clear();
            return;
        }
    }
    m_bDictComplete = true;
    m_bFilterComplete = true;
}

bool CIndexWriter::InsertWordKeys(const std::vector<NewWord>& arr)
{
    // A key's new words go into its list at once, the keys in table order: they mostly follow the key's
    // last word, so one seek reads the last row and one write puts it back longer. A key (at most
    // kKeyLength bytes, none of them 0) is packed into a number that sorts as its text does.
    static_assert(ZuMString::kKeyLength <= sizeof(uint64_t));
    struct KeyOfWord
    {
        uint64_t nKey;
        int64_t nWordID;
        int nPart;
        bool operator<(const KeyOfWord& o) const
        {
            return nPart != o.nPart ? nPart < o.nPart : nKey != o.nKey ? nKey < o.nKey : nWordID < o.nWordID;
        }
    };
    std::vector<KeyOfWord> arrKeys;
    arrKeys.reserve(arr.size() + arr.size() / 4);
    for (const NewWord& w : arr) {
        for (const std::string& sKey : zu::WordSoundKeys(w.sKey)) {
            uint64_t nKey = 0;
            for (std::size_t i = 0; i < sKey.size() && i < sizeof(nKey); ++i) {
                nKey |= uint64_t(static_cast<unsigned char>(sKey[i])) << (56 - 8 * i);
            }
            arrKeys.push_back({nKey, w.nWordID, w.nPart});
        }
    }
    std::sort(arrKeys.begin(), arrKeys.end());
    if (!m_pKeys) {
        m_pKeys = std::make_unique<zu::CKeyListStore>(m_db.GetHandle());
    }
    std::vector<int64_t> arrIds;
    std::string sKey;
    for (std::size_t i = 0; i < arrKeys.size();) {
        std::size_t j = i;
        arrIds.clear();
        for (; j < arrKeys.size() && arrKeys[j].nPart == arrKeys[i].nPart && arrKeys[j].nKey == arrKeys[i].nKey; ++j) {
            if (arrIds.empty() || arrIds.back() != arrKeys[j].nWordID) {
                arrIds.push_back(arrKeys[j].nWordID);
            }
        }
        sKey.clear();
        for (uint64_t n = arrKeys[i].nKey; n != 0; n <<= 8) {
            sKey += static_cast<char>(n >> 56);
        }
        std::size_t nAdded = 0;
        if (!m_pKeys->Add(arrKeys[i].nPart, sKey, arrIds.data(), arrIds.size(), nAdded)) {
            return FlushFail("cannot add the sound keys of new words: " + m_pKeys->Error());
        }
        i = j;
    }
    return true;
}

bool CIndexWriter::InsertNewWords(Batch& b)
{
    std::vector<NewWord>& arr = b.arrNewWords;
    if (arr.empty()) {
        return true;
    }
    SortBatch(b); // in key order within each partition
    for (const NewWord& w : arr) {
        MLiteStmt* pIns = PartStmt(m_arrInsWord, w.nPart,
                                   "INSERT INTO FtsWord_%d(WordID,WordTextLower,WordTextCase)VALUES(?1,?2,?3)");
        if (pIns == nullptr) {
            return FlushFail("cannot add words");
        }
        pIns->Bind_Int64(1, w.nWordID);
        pIns->Bind_TextStatic(2, w.sKey);
        if (!CFullTextIo::BindStoredCase(*pIns, 3, w.stored) || !pIns->ExecSl()) {
            return FlushFail("cannot add word [" + w.sKey + "]");
        }
    }
    if (!InsertWordKeys(arr)) {
        return false;
    }
    std::sort(arr.begin(), arr.end(), [](const NewWord& x, const NewWord& y) { return x.nWordID < y.nWordID; });
    for (const NewWord& w : arr) {
        b.arrNewWordIds.push_back(w.nWordID);
    }
    arr.clear();
    return true;
}

bool CIndexWriter::InsertNewPaths(Batch& b)
{
    if (b.arrNewPaths.empty()) {
        return true;
    }
    MLiteStmt* p = Stmt(m_pInsPathId, "INSERT INTO Path(PathID,PathLower,Path) VALUES(?1,?2,?3)");
    if (p == nullptr) {
        return FlushFail("cannot write table Path");
    }
    for (const auto& [nPathID, sFolder] : b.arrNewPaths) {
        p->Bind_Int64(1, nPathID);
        p->Bind_TextStatic(2, zu::LowerText(sFolder));
        p->Bind_TextStatic(3, sFolder);
        if (!p->ExecSl()) {
            return FlushFail("cannot add folder [" + sFolder + "]");
        }
    }
    b.arrNewPaths.clear();
    return true;
}

bool CIndexWriter::OpenReader()
{
    m_bReaderTried = true;
    // Only beside a journal that lets a reader in while the writer holds its transaction.
    std::string sMode;
    MLiteStmtPtr p = m_db.StmtGetPtr("PRAGMA journal_mode");
    if (p && p->Step_Row()) {
        sMode = zu::LowerText(p->GetColumn_Text(0));
    }
    p.reset();
    const std::string sFile = m_db.GetDbPathFile();
    std::error_code ec;
    if (sMode != "wal" || sFile.empty() || !std::filesystem::is_regular_file(sFile, ec)) {
        return false;
    }
    if (sqlite3_open_v2(sFile.c_str(), &m_pReader, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(m_pReader);
        m_pReader = nullptr;
        return false;
    }
    sqlite3_busy_timeout(m_pReader, 10000);
    // Its pages are read again after each commit of the writer anyway.
    sqlite3_exec(m_pReader, "PRAGMA cache_size=-1024", nullptr, nullptr, nullptr);
    m_arrReadWord.assign(zu::kPartitionCount, nullptr);
    return true;
}

void CIndexWriter::CloseReader()
{
    for (sqlite3_stmt*& p : m_arrReadWord) {
        sqlite3_finalize(p);
        p = nullptr;
    }
    sqlite3_close(m_pReader);
    m_pReader = nullptr;
}

bool CIndexWriter::LookUpWord(const CIndexWordCount& w, int64_t& nId)
{
    nId = -1;
    if (!m_bReaderTried) {
        OpenReader();
    }
    if (m_pReader != nullptr && w.nPart >= 0 && w.nPart < zu::kPartitionCount) {
        sqlite3_stmt*& p = m_arrReadWord[static_cast<std::size_t>(w.nPart)];
        if (p == nullptr) {
            const std::string sSql = fmt::format("SELECT WordID FROM FtsWord_{} WHERE WordTextLower=?1", w.nPart);
            sqlite3_prepare_v3(m_pReader, sSql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &p, nullptr);
        }
        if (p != nullptr) {
            sqlite3_bind_text(p, 1, w.sKey.data(), static_cast<int>(w.sKey.size()), SQLITE_STATIC);
            const int nRc = sqlite3_step(p);
            if (nRc == SQLITE_ROW) {
                nId = sqlite3_column_int64(p, 0);
            }
            // Reset at once: a read left open would hold the checkpoints back.
            sqlite3_reset(p);
            if (nRc == SQLITE_ROW || nRc == SQLITE_DONE) {
                return true;
            }
        }
        nId = -1;
    }
    // No reader (or it failed): the writer's own connection, once the flush is done with it.
    if (!WaitForFlush()) {
        return false;
    }
    MLiteStmt* pFind = PartStmt(m_arrFindWord, w.nPart, "SELECT WordID FROM FtsWord_%d WHERE WordTextLower=?1");
    if (pFind == nullptr) {
        return Fail("cannot read word table " + std::to_string(w.nPart));
    }
    pFind->Bind_TextStatic(1, w.sKey);
    if (pFind->Step_Row()) {
        nId = pFind->GetColumn_Int64(0);
    }
    const bool bReadOk = !pFind->HasError();
    pFind->Reset();
    return bReadOk ? true : Fail("cannot read word table " + std::to_string(w.nPart));
}

int64_t CIndexWriter::ResolveWord(const CIndexWordCount& w)
{
    int64_t nId = -1;
    if (m_cache.Find(w.sKey, nId)) {
        return nId;
    }
    if (!m_bDictLoaded) {
        LoadDictionary();
        if (m_cache.Find(w.sKey, nId)) {
            return nId;
        }
    }
    nId = -1;
    if (!m_bDictComplete && (!m_bFilterComplete || FilterMayHold(w.sKey)) && !LookUpWord(w, nId)) {
        return -1;
    }
    if (nId < 0) {
        nId = m_io.NewId();
        if (nId < 0) {
            Fail("cannot draw a word id");
            return -1;
        }
        m_pBatch->arrNewWords.push_back({nId, w.sKey, zu::StoreWordCase(w.sCase, w.sKey), w.nPart});
        FilterAdd(w.sKey);
    }
    m_cache.Insert(w.sKey, nId);
    return nId;
}

bool CIndexWriter::Write(const CIndexResult& r, int64_t& nNewFileID)
{
    nNewFileID = 0;
    if (!WaitIfFailed() || !m_bStarted) {
        return false;
    }
    if (m_cache.Size() >= m_nMaxCachedWords) {
        // The cache starts over; the words it made must be committed first, since from now on a word
        // missing from the cache is looked up in its table (by a reader that sees what is committed). The
        // file (with the deletion of the rows it replaces) comes after, in the next transaction.
        if (!HandOff(false) || !WaitForFlush()) {
            return false;
        }
        m_cache.Clear();
        m_bDictComplete = false;
    }
    if (r.job.nOldFileID > 0) {
        QueueDelete(r.job.nOldFileID);
    }
    if (r.bVanished) {
        return true;
    }
    const int64_t t0 = zu::SteadyNowUs();
    // New words first, then the file's id: every word id above a plan's MAX(FileID) is then a word made
    // after that plan was compiled.
    std::vector<int64_t> arrIds;
    arrIds.reserve(r.arrWords.size());
    for (const auto& w : r.arrWords) {
        // The workers found most ids already; a word they did not is new or was not in the cache.
        const int64_t nId = w.nWordID > 0 ? w.nWordID : ResolveWord(w);
        if (nId < 0) {
            return false;
        }
        arrIds.push_back(nId);
    }
    const int64_t t1 = zu::SteadyNowUs();
    m_nCacheWordsUs += t1 - t0;

    const int64_t nFileID = m_io.NewId();
    if (nFileID < 0) {
        return Fail("cannot draw a file id");
    }
    int64_t nSumCt = 0;
    for (const auto& w : r.arrWords) {
        nSumCt += w.nCount;
    }
    Batch& b = *m_pBatch;
    QueuedFile f;
    f.sLower = zu::LowerText(r.job.sName);
    // IndN: now, in the unit of ModN (100-ns ticks since 1601-01-01 UTC).
    const auto tNow = std::chrono::system_clock::now().time_since_epoch();
    f.nFileID = nFileID;
    f.nPathID = r.job.nPathID;
    f.sName = r.job.sName;
    f.sReverse = zu::ReverseText(f.sLower);
    f.nExtID = r.job.nExtID;
    f.nFtsAppID = r.job.nFtsAppID;
    f.nSize = r.job.nSize;
    f.nModN = r.job.nModN;
    f.nCreN = r.job.nCreN;
    f.nIndN = std::chrono::duration_cast<std::chrono::microseconds>(tNow).count() * 10 + 116444736000000000LL;
    f.nModGen = r.job.nOldFileID > 0 ? r.job.nOldModGen + 1 : 0;
    f.nSumCt = nSumCt;
    f.nDistinct = static_cast<int64_t>(r.arrWords.size());
    f.nDurMs = r.nDurMs;
    f.arrTags[0] = r.nTagNoData;
    f.arrTags[1] = r.nTagNoOpen;
    f.arrTags[2] = r.nTagTooBig;
    f.arrTags[3] = r.nTagHighAscii;
    f.arrTags[4] = r.nTagPathTooLong;
    f.arrTags[5] = r.nTagEncoding;
    f.sWordIds = zu::PackWordIds(arrIds);
    f.bWritten = false;
    b.arrFiles.push_back(std::move(f));
    if (nFileID > kMaxPackedFid) {
        return Fail("the file id sequence is exhausted");
    }
    for (std::size_t i = 0; i < r.arrWords.size(); ++i) {
        const auto nKey = static_cast<uint64_t>(arrIds[i]);
        const int nCount = r.arrWords[i].nCount;
        uint64_t nFidCount = uint64_t(nFileID) << kCountBits;
        if (nCount >= 0 && static_cast<uint64_t>(nCount) < kCountMask) {
            nFidCount |= static_cast<uint64_t>(nCount);
        } else {
            nFidCount |= kCountMask;
            b.mapBigCounts[{nKey, nFidCount}] = nCount;
        }
        b.arrPostings.push_back({nKey, nFidCount});
    }
    if (r.pKept && m_bCacheAttached && !m_bCacheLeftOff.load(std::memory_order_acquire)) {
        const auto nBytes = static_cast<int64_t>(r.pKept->sBody.size());
        if (m_nCacheBytes + nBytes <= m_nMaxTextCacheBytes) {
            m_nCacheBytes += nBytes;
            b.nKeptBytes += nBytes;
            b.arrKept.emplace_back(nFileID, r.pKept);
        }
    }
    m_nWriteWordsUs += zu::SteadyNowUs() - t1;
    nNewFileID = nFileID;

    // The words made wait in the batch until their tables are written, in key order: a first run makes more
    // than a million, so they bound the batch too (the list held 42 MB of a first run's peak).
    if (b.arrPostings.size() >= m_nBatchRows || b.nKeptBytes >= kMaxBatchKeptBytes ||
        zu::SteadyNowUs() / 1000 - m_nTransStartMs >= m_nMaxTransMs) {
        return HandOff(false);
    }
    // Half the bound: the list of the batch being written and the one being filled share it.
    if (b.arrNewWords.size() >= std::max<std::size_t>(1, m_nMaxNewWords / 2)) {
        return HandOff(true);
    }
    return true;
}

void CIndexWriter::QueueDelete(int64_t nFileID)
{
    if (nFileID > 0) {
        m_pBatch->arrDeletes.push_back(nFileID);
    }
}

void CIndexWriter::QueuePathDelete(int64_t nPathID)
{
    if (nPathID > 0) {
        m_pBatch->arrPathDeletes.push_back(nPathID);
        if (m_bPathsKnown) {
            m_setPathDeletes.insert(nPathID);
        }
    }
}

bool CIndexWriter::ExecDeletes(Batch& b)
{
    std::vector<int64_t>& arrDeletes = b.arrDeletes;
    if (arrDeletes.empty() && b.arrPathDeletes.empty()) {
        return true;
    }
    std::sort(arrDeletes.begin(), arrDeletes.end());
    arrDeletes.erase(std::unique(arrDeletes.begin(), arrDeletes.end()), arrDeletes.end());
    for (std::size_t nStart = 0; nStart < arrDeletes.size(); nStart += kDeleteChunk) {
        const std::size_t nEnd = std::min(arrDeletes.size(), nStart + kDeleteChunk);
        std::string sIn;
        for (std::size_t i = nStart; i < nEnd; ++i) {
            if (!sIn.empty()) {
                sIn += ',';
            }
            sIn += std::to_string(arrDeletes[i]);
        }
        const int nRows = m_db.Exec("DELETE FROM Uri WHERE FileID IN(" + sIn + ")");
        if (nRows < 0) {
            return FlushFail("cannot delete files");
        }
        m_nDeleted += nRows;
        std::string sError;
        if (!zu::DeleteFilePostings(m_db,
                                    std::vector<int64_t>(arrDeletes.begin() + static_cast<std::ptrdiff_t>(nStart),
                                                         arrDeletes.begin() + static_cast<std::ptrdiff_t>(nEnd)),
                                    sError)) {
            m_sFlushError = sError;
            return false;
        }
        if (m_bCacheAttached && m_db.Exec("DELETE FROM tc.TextCache WHERE FileID IN(" + sIn + ")") < 0) {
            return FlushFail("cannot delete kept texts");
        }
    }
    arrDeletes.clear();
    MLiteStmt* p =
        Stmt(m_pDelPath, "DELETE FROM Path WHERE PathID=?1 AND NOT EXISTS(SELECT 1 FROM Uri WHERE PathID=?1)");
    if (p == nullptr) {
        return FlushFail("cannot delete folders");
    }
    for (int64_t nPathID : b.arrPathDeletes) {
        p->Bind_Int64(1, nPathID);
        if (!p->ExecSl()) {
            return FlushFail("cannot delete a folder");
        }
    }
    b.arrPathDeletes.clear();
    return true;
}

bool CIndexWriter::WriteBatch(Batch& b, bool bCommit)
{
    const int64_t t0 = zu::SteadyNowUs();
    if (!InsertNewPaths(b) || !WriteQueuedFiles(b) || !ExecDeletes(b) || !InsertNewWords(b)) {
        return false;
    }
    SortBatch(b);
    if (!WritePostings(b) || !WriteKeptTexts(b)) {
        return false;
    }
    if (b.nLastId >= 0 && !m_io.SaveIdSequence(b.nLastId)) {
        return FlushFail("cannot save the id sequence");
    }
    if (bCommit) {
        if (!m_db.CommitTrans()) {
            return FlushFail("cannot commit");
        }
        if (!m_db.BeginTrans()) {
            return FlushFail("cannot begin a transaction");
        }
    }
    m_nFlushUs.fetch_add(zu::SteadyNowUs() - t0, std::memory_order_relaxed);
    return true;
}

bool CIndexWriter::Flush(bool bCommit)
{
    if (!WaitIfFailed() || !m_bStarted) {
        return false;
    }
    return FlushHere(bCommit);
}

bool CIndexWriter::Finish()
{
    if (!WaitIfFailed() || !m_bStarted) {
        return false;
    }
    if (!FlushHere(false)) {
        return false;
    }
    if (!m_db.CommitTrans()) {
        return Fail("cannot commit");
    }
    m_bStarted = false;
    return true;
}

void CIndexWriter::Abandon()
{
    {
        std::unique_lock lk(m_mxFlush);
        m_cvIdle.wait(lk, [this] { return !m_pFlushing; });
    }
    if (m_bFlushFailed.load(std::memory_order_acquire) && !m_bFailed) {
        TakeFlushFailure(); // says why
    }
    if (m_bStarted) {
        m_db.RollbackTrans();
        m_io.DropIdSequence();
        m_bStarted = false;
    }
    // Words made in the rolled-back transaction do not exist: the cache forgets them all.
    m_pBatch->Clear();
    m_cache.Clear();
    m_bDictComplete = false;
    m_bDictLoaded = true;
    m_mapPaths.clear();
    m_setPathDeletes.clear();
    m_bPathsKnown = false;
}

bool CIndexWriter::RemoveOrphanKeys(int nPart, const std::string& sOrphans)
{
    std::vector<int64_t> arrIds;
    {
        MLiteStmtPtr p = m_db.StmtGetPtr(sOrphans + " ORDER BY 1");
        if (!p) {
            return false;
        }
        while (p->Step_Row()) {
            arrIds.push_back(p->GetColumn_Int64(0));
        }
        if (p->HasError()) {
            return false;
        }
    }
    if (arrIds.empty()) {
        return true;
    }
    if (!m_pKeys) {
        m_pKeys = std::make_unique<zu::CKeyListStore>(m_db.GetHandle());
    }
    // A key list that cannot be read keeps its ids: the searches join a key's ids with the word table, so
    // an id without its word finds nothing, and the sweep of the words goes on.
    if (!m_pKeys->RemoveFromPartition(nPart, arrIds.data(), arrIds.size())) {
        m_db.LogLine("CollectGarbage: the sound keys of partition " + std::to_string(nPart) +
                     " keep their unused words: " + m_pKeys->Error());
    }
    return true;
}

bool CIndexWriter::CollectGarbage(const std::vector<std::string>& arrKeepWords)
{
    if (!WaitForFlush()) {
        return false;
    }
    if (m_bTextCache && !m_bCacheAttached && !m_db.IsInTrans()) {
        AttachTextCache();
    }
    const bool bOwnTrans = !m_db.IsInTrans();
    if (bOwnTrans && !m_db.BeginTrans()) {
        return false;
    }
    std::string sKeep;
    for (const auto& s : arrKeepWords) {
        sKeep += (sKeep.empty() ? "" : ",") + zu::SqlLiteral(zu::LowerText(s));
    }
    bool bOk = true;
    for (int n = 0; n < zu::kPartitionCount && bOk; ++n) {
        const std::string sN = std::to_string(n);
        const std::string sOrphans = "SELECT W.WordID FROM FtsWord_" + sN +
                                     " W WHERE NOT EXISTS(SELECT 1 FROM FtsPosting C WHERE C.WordID=W.WordID)" +
                                     (sKeep.empty() ? "" : " AND W.WordTextLower NOT IN(" + sKeep + ")");
        bOk = RemoveOrphanKeys(n, sOrphans);
        bOk = bOk && m_db.Exec("DELETE FROM FtsWord_" + sN + " WHERE WordID IN(" + sOrphans + ")") >= 0;
    }
    bOk = bOk && m_db.Exec("DELETE FROM UriDistinct WHERE NOT EXISTS(SELECT 1 FROM Uri U INDEXED BY "
                           "IDX_Uri_UriExtText WHERE U.UriExtTextLower=UriDistinct.UriExtTextLower)") >= 0;
    // Kept texts whose file is gone (left by a crash between the two files' commits, or by a file removed
    // outside a pass).
    bOk = bOk && (!m_bCacheAttached ||
                  m_db.Exec("DELETE FROM tc.TextCache WHERE FileID NOT IN(SELECT FileID FROM main.Uri)") >= 0);
    m_cache.Clear();
    m_bDictComplete = false;
    if (bOwnTrans) {
        if (bOk) {
            bOk = m_db.CommitTrans();
        }
        if (!bOk) {
            m_db.RollbackTrans();
        }
    }
    return bOk;
}

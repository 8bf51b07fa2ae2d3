// The index writer: word ids, Uri and posting rows, batched deletions and large transactions.
#include "base/index/ZuIndexWriter.h"

#include "base/db/MLiteDb.h"
#include "base/db/sqlite/ZuIntRows.h"
#include "base/index/CFullTextIo.h"
#include "base/index/ZuFileWords.h"
#include "base/index/ZuWordKeys.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "base/util/ZuStrings.h"
#include "platform/ZuTime.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
    m_arrInsMeta.assign(zu::kPartitionCount, nullptr);
    m_arrInsPostingBlock.assign(zu::kPartitionCount, nullptr);
}

CIndexWriter::~CIndexWriter()
{
    Abandon();
    DetachTextCache();
    if (m_nSavedCacheSize != 0) {
        m_db.Exec_NoRowCt("PRAGMA cache_size=" + std::to_string(m_nSavedCacheSize), false, false);
        m_db.Exec_NoRowCt("PRAGMA wal_autocheckpoint=" + std::to_string(m_nSavedAutoCheckpoint), false, false);
    }
    for (MLiteStmt** pp :
         {&m_pFindPath, &m_pInsPath, &m_pLoadFiles, &m_pFindExt, &m_pInsExt, &m_pSetExtChoice, &m_pInsUri,
          &m_pInsDistinct, &m_pInsWordPart, &m_pDelPath, &m_pInsUriBlock, &m_pInsWordList}) {
        m_db.StmtAutoDone(*pp);
        *pp = nullptr;
    }
    for (auto* parr : {&m_arrFindWord, &m_arrInsWord, &m_arrInsMeta, &m_arrInsPostingBlock}) {
        for (MLiteStmt*& p : *parr) {
            m_db.StmtAutoDone(p);
            p = nullptr;
        }
    }
}

bool CIndexWriter::Fail(const std::string& sWhat)
{
    if (!m_bFailed) {
        m_bFailed = true;
        m_sError = sWhat;
        if (!m_db.GetLastErrorText().empty()) {
            m_sError += ": " + m_db.GetLastErrorText();
        }
        if (m_pLog != nullptr) {
            m_pLog->AlwaysLog("Index writer failed: " + m_sError);
        }
        m_db.RollbackTrans();
        m_io.DropIdSequence();
        m_arrPostings.clear();
        m_mapBigCounts.clear();
        m_arrDeletes.clear();
        m_arrPathDeletes.clear();
        m_arrNewWords.clear();
        m_arrQueuedFiles.clear();
        m_cache.Clear();
        m_bDictComplete = false;
        m_mapExtIds.clear();
    }
    return false;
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

MLiteStmt* CIndexWriter::PostingBlockStmt(int nPart)
{
    if (nPart < 0 || nPart >= zu::kPartitionCount) {
        return nullptr;
    }
    if (m_arrInsPostingBlock[nPart] == nullptr) {
        m_arrInsPostingBlock[nPart] = m_db.StmtGet(
            fmt::format("INSERT OR IGNORE INTO fwc{}(WordID,Fid,UseCt)SELECT c0,c1,c2 FROM zu_int_rows(?1)", nPart),
            true);
    }
    return m_arrInsPostingBlock[nPart];
}

bool CIndexWriter::AllInserted(std::size_t nRows)
{
    return sqlite3_changes64(m_db.GetHandle()) == static_cast<sqlite3_int64>(nRows) || Fail("a posting is there twice");
}

bool CIndexWriter::WritePostings()
{
    // What the statement of a partition reads: its run of the sorted postings.
    struct Run
    {
        const CIndexWriter* pWriter;
        const Posting* pFirst;
    };
    const std::size_t nCount = m_arrPostings.size();
    std::size_t i = 0;
    while (i < nCount) {
        const uint64_t nPartBits = m_arrPostings[i].nKey >> kPartShift;
        const int nPart = static_cast<int>(nPartBits);
        std::size_t nEnd = i;
        while (nEnd < nCount && m_arrPostings[nEnd].nKey >> kPartShift == nPartBits) {
            ++nEnd;
        }
        MLiteStmt* pIns = PostingBlockStmt(nPart);
        if (pIns == nullptr) {
            return Fail("cannot write postings");
        }
        const Run run{this, m_arrPostings.data() + i};
        zu::IntRows rows;
        rows.nRows = nEnd - i;
        rows.pCtx = &run;
        rows.fnRow = [](const void* pCtx, std::size_t nRow, int64_t* pValues) {
            const Run& r = *static_cast<const Run*>(pCtx);
            const Posting& p = r.pFirst[nRow];
            pValues[0] = static_cast<int64_t>(p.nKey & kWordMask);
            pValues[1] = static_cast<int64_t>(p.nFidCount >> kCountBits);
            pValues[2] = r.pWriter->PostingCount(p);
        };
        if (zu::BindIntRows(pIns->GetHandle(), 1, &rows) != SQLITE_OK || !pIns->ExecSl()) {
            return Fail("cannot write postings");
        }
        if (!AllInserted(rows.nRows)) {
            return false;
        }
        i = nEnd;
    }
    m_arrPostings.clear();
    m_mapBigCounts.clear();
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

bool CIndexWriter::WriteQueuedFiles()
{
    std::size_t i = 0;
    const std::size_t nCount = m_arrQueuedFiles.size();
    if (nCount >= kFileBlock && m_pInsUriBlock == nullptr) {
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
            return Fail("cannot write table Uri");
        }
        for (std::size_t r = 0; r < kFileBlock; ++r) {
            BindFile(*m_pInsUriBlock, static_cast<int>(r) * kUriColumns + 1, m_arrQueuedFiles[i + r]);
        }
        if (!m_pInsUriBlock->ExecSl()) {
            return Fail("cannot add files");
        }
    }
    for (; i < nCount; ++i) {
        MLiteStmt* pUri =
            Stmt(m_pInsUri, std::string(kUriInsert) +
                                "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21)");
        if (pUri == nullptr) {
            return Fail("cannot write table Uri");
        }
        BindFile(*pUri, 1, m_arrQueuedFiles[i]);
        if (!pUri->ExecSl()) {
            return Fail("cannot add file [" + m_arrQueuedFiles[i].sName + "]");
        }
    }
    for (const QueuedFile& f : m_arrQueuedFiles) {
        if (f.sWordIds.empty()) {
            continue;
        }
        MLiteStmt* pList = Stmt(m_pInsWordList, "INSERT INTO FtsFileWords(Fid,WordIDs)VALUES(?1,?2)");
        if (pList == nullptr) {
            return Fail("cannot write table FtsFileWords");
        }
        pList->Bind_Int64(1, f.nFileID);
        sqlite3_bind_blob(pList->GetHandle(), 2, f.sWordIds.data(), static_cast<int>(f.sWordIds.size()), SQLITE_STATIC);
        if (!pList->ExecSl()) {
            return Fail("cannot add the word list of file [" + f.sName + "]");
        }
    }
    m_arrQueuedFiles.clear();
    return true;
}

int CIndexWriter::PostingCount(const Posting& p) const
{
    const uint64_t nBits = p.nFidCount & kCountMask;
    if (nBits != kCountMask) {
        return static_cast<int>(nBits);
    }
    const auto it = m_mapBigCounts.find({p.nKey, p.nFidCount});
    return it != m_mapBigCounts.end() ? it->second : static_cast<int>(nBits);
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
    // Once, to the flush threshold: a vector that doubles would hold up to twice the bound.
    m_arrPostings.reserve(m_nMaxPendingRows + 65536);
    m_arrNewWords.reserve(std::min<std::size_t>(m_nMaxNewWords, 1 << 20));
    return true;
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

bool CIndexWriter::WriteKeptText(const CIndexResult& r, int64_t nFileID)
{
    const auto& kept = *r.pKept;
    const auto nBytes = static_cast<int64_t>(kept.sBody.size());
    if (m_nCacheBytes + nBytes > m_nMaxTextCacheBytes) {
        return true;
    }
    if (m_pInsText == nullptr) {
        m_pInsText = m_db.StmtGet_SingleUse(CTextCache::InsertSql("tc"), true);
        if (m_pInsText == nullptr) {
            return Fail("cannot write the text cache");
        }
    }
    sqlite3_stmt* p = m_pInsText->GetHandle();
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
            return Fail("cannot write the text cache");
        }
        if (m_pLog != nullptr) {
            m_pLog->AlwaysLog("The text cache is not written in this pass: " + m_db.GetLastErrorText());
        }
        m_nCacheBytes = m_nMaxTextCacheBytes;
        return true;
    }
    m_nCacheBytes += nBytes;
    ++m_nTextsKept;
    return true;
}

int64_t CIndexWriter::FindPathID(const std::string& sFolder)
{
    if (m_bFailed) {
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
    return nId;
}

int64_t CIndexWriter::EnsurePathID(const std::string& sFolder)
{
    int64_t nId = FindPathID(sFolder);
    if (nId > 0 || m_bFailed) {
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
    if (m_bFailed || nPathID <= 0) {
        return !m_bFailed;
    }
    // The rows of this pass are read as well.
    if (!WriteQueuedFiles()) {
        return false;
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
    int64_t nWords = 0;
    if (!m_db.QueryOneInt64("SELECT COUNT(*) FROM FtsWordPart", nWords, false) ||
        nWords > static_cast<int64_t>(m_nMaxPreloadWords)) {
        return; // too many to hold: each word missing from the cache is looked up
    }
    // 32 bits a word read now, at least 4 MB: the words a pass makes after the read keep the filter's
    // false answers (a needless look-up) rare.
    std::size_t nBits = std::size_t(1) << 25;
    while (nBits < static_cast<std::size_t>(nWords) * 32) {
        nBits <<= 1;
    }
    m_arrFilter.assign(nBits / 64, 0);
    m_nFilterMask = nBits - 1;
    m_cache.Reserve(static_cast<std::size_t>(nWords) * 2);
    for (int n = 0; n < zu::kPartitionCount; ++n) {
        MLiteStmtPtr p = m_db.StmtGetPtr(fmt::format("SELECT WordTextLower,WordID FROM FtsWord_{}", n));
        if (!p) {
            m_cache.Clear();
            return;
        }
        while (p->Step_Row()) {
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

bool CIndexWriter::InsertWordKeys(int nPart, int64_t nWordID, const std::string& sWord)
{
    for (const std::string& sKey : zu::WordSoundKeys(sWord)) {
        MLiteStmt* pMeta =
            PartStmt(m_arrInsMeta, nPart, "INSERT OR IGNORE INTO FtsMeta(Part,WordID,WordMeta)VALUES(%d,?1,?2)");
        if (pMeta == nullptr) {
            return false;
        }
        pMeta->Bind_Int64(1, nWordID);
        pMeta->Bind_TextStatic(2, sKey);
        if (!pMeta->ExecSl()) {
            return false;
        }
    }
    return true;
}

bool CIndexWriter::InsertNewWords()
{
    if (m_arrNewWords.empty()) {
        return true;
    }
    // In key order within each partition, so that each word table and its key index are written in order.
    std::sort(m_arrNewWords.begin(), m_arrNewWords.end(), [](const NewWord& a, const NewWord& b) {
        return a.nPart != b.nPart ? a.nPart < b.nPart : a.sKey < b.sKey;
    });
    MLiteStmt* pPart = Stmt(m_pInsWordPart, "INSERT OR REPLACE INTO FtsWordPart(WordID,Part)VALUES(?1,?2)");
    if (pPart == nullptr) {
        return Fail("cannot add words");
    }
    for (const NewWord& w : m_arrNewWords) {
        MLiteStmt* pIns = PartStmt(m_arrInsWord, w.nPart,
                                   "INSERT INTO FtsWord_%d(WordID,WordTextLower,WordTextCase)VALUES(?1,?2,?3)");
        if (pIns == nullptr) {
            return Fail("cannot add words");
        }
        pIns->Bind_Int64(1, w.nWordID);
        pIns->Bind_TextStatic(2, w.sKey);
        pIns->Bind_TextStatic(3, w.sCase.empty() ? w.sKey : w.sCase);
        if (!pIns->ExecSl() || !InsertWordKeys(w.nPart, w.nWordID, w.sKey)) {
            return Fail("cannot add word [" + w.sKey + "]");
        }
    }
    std::sort(m_arrNewWords.begin(), m_arrNewWords.end(),
              [](const NewWord& a, const NewWord& b) { return a.nWordID < b.nWordID; });
    for (const NewWord& w : m_arrNewWords) {
        pPart->Bind_Int64(1, w.nWordID);
        pPart->Bind_Int(2, w.nPart);
        if (!pPart->ExecSl()) {
            return Fail("cannot add words");
        }
    }
    m_arrNewWords.clear();
    return true;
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
    if (!m_bDictComplete && (!m_bFilterComplete || FilterMayHold(w.sKey))) {
        MLiteStmt* pFind = PartStmt(m_arrFindWord, w.nPart, "SELECT WordID FROM FtsWord_%d WHERE WordTextLower=?1");
        if (pFind == nullptr) {
            Fail("cannot read word table " + std::to_string(w.nPart));
            return -1;
        }
        pFind->Bind_TextStatic(1, w.sKey);
        if (pFind->Step_Row()) {
            nId = pFind->GetColumn_Int64(0);
        }
        const bool bReadOk = !pFind->HasError();
        pFind->Reset();
        if (!bReadOk) {
            Fail("cannot read word table " + std::to_string(w.nPart));
            return -1;
        }
    }
    if (m_cache.Size() >= m_nMaxCachedWords) {
        // The cache starts over; the words it made must be in their tables first, since from now on a
        // word missing from the cache is looked up there.
        if (!InsertNewWords()) {
            return -1;
        }
        m_cache.Clear();
        m_bDictComplete = false;
    }
    if (nId < 0) {
        nId = m_io.NewId();
        if (nId < 0) {
            Fail("cannot draw a word id");
            return -1;
        }
        m_arrNewWords.push_back({nId, w.sKey, w.sCase, w.nPart});
        FilterAdd(w.sKey);
    }
    m_cache.Insert(w.sKey, nId);
    // The words made wait in a list until their tables are written, in key order, in the open transaction: a
    // first run makes more than a million, so they go in batches (the list held 42 MB of a first run's peak).
    if (m_arrNewWords.size() >= m_nMaxNewWords && !InsertNewWords()) {
        return -1;
    }
    return nId;
}

bool CIndexWriter::Write(const CIndexResult& r, int64_t& nNewFileID)
{
    nNewFileID = 0;
    if (m_bFailed || !m_bStarted) {
        return false;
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
    MLiteStmt* pDistinct =
        Stmt(m_pInsDistinct, "INSERT OR IGNORE INTO UriDistinct(UriExtTextLower,UriExtText)VALUES(?1,?2)");
    if (pDistinct == nullptr) {
        return Fail("cannot write table Uri");
    }
    QueuedFile f;
    f.sLower = zu::LowerText(r.job.sName);
    pDistinct->Bind_TextStatic(1, f.sLower);
    pDistinct->Bind_TextStatic(2, r.job.sName);
    if (!pDistinct->ExecSl()) {
        return Fail("cannot add a file name");
    }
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
    m_arrQueuedFiles.push_back(std::move(f));
    if (m_arrQueuedFiles.size() >= kFileBlock && !WriteQueuedFiles()) {
        return false;
    }
    if (nFileID > kMaxPackedFid) {
        return Fail("the file id sequence is exhausted");
    }
    for (std::size_t i = 0; i < r.arrWords.size(); ++i) {
        const uint64_t nKey = (uint64_t(r.arrWords[i].nPart) << kPartShift) | uint64_t(arrIds[i]);
        const int nCount = r.arrWords[i].nCount;
        uint64_t nFidCount = uint64_t(nFileID) << kCountBits;
        if (nCount >= 0 && static_cast<uint64_t>(nCount) < kCountMask) {
            nFidCount |= static_cast<uint64_t>(nCount);
        } else {
            nFidCount |= kCountMask;
            m_mapBigCounts[{nKey, nFidCount}] = nCount;
        }
        m_arrPostings.push_back({nKey, nFidCount});
    }
    if (r.pKept && m_bCacheAttached && !WriteKeptText(r, nFileID)) {
        return false;
    }
    m_nWriteWordsUs += zu::SteadyNowUs() - t1;
    nNewFileID = nFileID;

    if (m_arrPostings.size() >= m_nMaxPendingRows || zu::SteadyNowUs() / 1000 - m_nTransStartMs >= m_nMaxTransMs) {
        return Flush(true);
    }
    return true;
}

void CIndexWriter::QueueDelete(int64_t nFileID)
{
    if (nFileID > 0) {
        m_arrDeletes.push_back(nFileID);
    }
}

void CIndexWriter::QueuePathDelete(int64_t nPathID)
{
    if (nPathID > 0) {
        m_arrPathDeletes.push_back(nPathID);
    }
}

bool CIndexWriter::ExecDeletes()
{
    if (m_arrDeletes.empty() && m_arrPathDeletes.empty()) {
        return true;
    }
    std::sort(m_arrDeletes.begin(), m_arrDeletes.end());
    m_arrDeletes.erase(std::unique(m_arrDeletes.begin(), m_arrDeletes.end()), m_arrDeletes.end());
    for (std::size_t nStart = 0; nStart < m_arrDeletes.size(); nStart += kDeleteChunk) {
        const std::size_t nEnd = std::min(m_arrDeletes.size(), nStart + kDeleteChunk);
        std::string sIn;
        for (std::size_t i = nStart; i < nEnd; ++i) {
            if (!sIn.empty()) {
                sIn += ',';
            }
            sIn += std::to_string(m_arrDeletes[i]);
        }
        const int nRows = m_db.Exec("DELETE FROM Uri WHERE FileID IN(" + sIn + ")");
        if (nRows < 0) {
            return Fail("cannot delete files");
        }
        m_nDeleted += nRows;
        std::string sError;
        if (!zu::DeleteFilePostings(m_db,
                                    std::vector<int64_t>(m_arrDeletes.begin() + static_cast<std::ptrdiff_t>(nStart),
                                                         m_arrDeletes.begin() + static_cast<std::ptrdiff_t>(nEnd)),
                                    sError)) {
            return Fail(sError);
        }
        if (m_bCacheAttached && m_db.Exec("DELETE FROM tc.TextCache WHERE FileID IN(" + sIn + ")") < 0) {
            return Fail("cannot delete kept texts");
        }
    }
    m_arrDeletes.clear();
    MLiteStmt* p =
        Stmt(m_pDelPath, "DELETE FROM Path WHERE PathID=?1 AND NOT EXISTS(SELECT 1 FROM Uri WHERE PathID=?1)");
    if (p == nullptr) {
        return Fail("cannot delete folders");
    }
    for (int64_t nPathID : m_arrPathDeletes) {
        p->Bind_Int64(1, nPathID);
        if (!p->ExecSl()) {
            return Fail("cannot delete a folder");
        }
    }
    m_arrPathDeletes.clear();
    return true;
}

bool CIndexWriter::Flush(bool bCommit)
{
    if (m_bFailed || !m_bStarted) {
        return false;
    }
    const int64_t t0 = zu::SteadyNowUs();
    if (!WriteQueuedFiles() || !ExecDeletes() || !InsertNewWords()) {
        return false;
    }
    std::sort(m_arrPostings.begin(), m_arrPostings.end(), [](const Posting& a, const Posting& b) {
        return a.nKey != b.nKey ? a.nKey < b.nKey : a.nFidCount < b.nFidCount;
    });
    if (!WritePostings()) {
        return false;
    }
    if (!m_io.SaveIdSequence()) {
        return Fail("cannot save the id sequence");
    }
    if (bCommit) {
        if (!m_db.CommitTrans()) {
            return Fail("cannot commit");
        }
        if (!m_db.BeginTrans()) {
            return Fail("cannot begin a transaction");
        }
        m_nTransStartMs = zu::SteadyNowUs() / 1000;
    }
    m_nWriteWordsUs += zu::SteadyNowUs() - t0;
    return true;
}

bool CIndexWriter::Finish()
{
    if (m_bFailed || !m_bStarted) {
        return false;
    }
    if (!Flush(false)) {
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
    if (m_bStarted) {
        m_db.RollbackTrans();
        m_io.DropIdSequence();
        m_bStarted = false;
    }
    m_arrPostings.clear();
    m_mapBigCounts.clear();
    m_arrDeletes.clear();
    m_arrPathDeletes.clear();
    // Words made in the rolled-back transaction do not exist: the cache forgets them all.
    m_arrNewWords.clear();
    m_arrQueuedFiles.clear();
    m_cache.Clear();
    m_bDictComplete = false;
    m_bDictLoaded = true;
}

bool CIndexWriter::CollectGarbage(const std::vector<std::string>& arrKeepWords)
{
    if (m_bFailed) {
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
        const std::string sOrphans = "SELECT W.WordID FROM FtsWord_" + sN + " W WHERE NOT EXISTS(SELECT 1 FROM fwc" +
                                     sN + " C WHERE C.WordID=W.WordID)" +
                                     (sKeep.empty() ? "" : " AND W.WordTextLower NOT IN(" + sKeep + ")");
        bOk = m_db.Exec("DELETE FROM FtsWordPart WHERE WordID IN(" + sOrphans + ")") >= 0;
        m_db.Disable_Sqlite_log(true);
        // A partition's keys are one range of FtsMeta.
        m_db.Exec("DELETE FROM FtsMeta WHERE Part=" + sN + " AND WordID IN(" + sOrphans + ")", false, false);
        m_db.Disable_Sqlite_log(false);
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

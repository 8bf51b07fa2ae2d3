// The text cache.
#include "base/index/CTextCache.h"

#include "base/index/CFullTextTypes.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <memory>
#include <utility>

namespace {

// The level matters to Pack alone: a zstd frame decompresses without knowing it, so entries stored
// at another level stay readable.
constexpr int kLevel = 3;

// OpenChecked compares only the version number, never the columns, so a change here needs a new
// kSchemaVersion as well as matching edits in InsertSql, Store and Find. FileID is the row's key,
// so a file has one entry; Path is indexed but not unique, so one path may stand under several
// ids.
const char* const kSchemaSql = "CREATE TABLE IF NOT EXISTS TextCache("
                               "FileID INTEGER PRIMARY KEY,"
                               "Path TEXT NOT NULL,"
                               "SizeBytes INTEGER NOT NULL,"
                               "MTimeNs INTEGER NOT NULL,"
                               "Ino INTEGER NOT NULL,"
                               "Loader INTEGER NOT NULL,"
                               "Encoding INTEGER NOT NULL,"
                               "RawBytes INTEGER NOT NULL,"
                               "Bytes INTEGER NOT NULL," // length of Body, so that a total reads no body
                               "Body BLOB NOT NULL);"
                               "CREATE INDEX IF NOT EXISTS IDX_TextCache_Path ON TextCache(Path);";

// The empty suffix, last in the list, is the database itself; the side files go before it, as a
// leftover log must not meet a new database of the same name. Results are ignored because some of
// these files are usually absent.
void RemoveFiles(const std::string& sFile)
{
    for (const char* pszSuffix : {"-wal", "-shm", "-journal", ""}) {
        ::unlink((sFile + pszSuffix).c_str());
    }
}

// Opens sFile and checks that it is a cache of this version (creating the schema in an empty file). The
// connection on success, else nullptr with bDamaged set when the file is there but unusable as a cache.
sqlite3* OpenChecked(const std::string& sFile, bool& bDamaged, std::string& sError)
{
    bDamaged = false;
    sqlite3* pDb = nullptr;
    // NOMUTEX leaves the connection without a lock of its own: callers must serialise its use, as
    // Find and Store do with m_mx.
    if (sqlite3_open_v2(sFile.c_str(), &pDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sError = pDb != nullptr ? sqlite3_errmsg(pDb) : "cannot open";
        // SQLite may hand out a handle even when the open fails, so it is closed here, after its
        // message has been copied. Closing nullptr does nothing.
        sqlite3_close(pDb);
        return nullptr;
    }
    sqlite3_extended_result_codes(pDb, 1);
    sqlite3_busy_timeout(pDb, 2000);
    int nVersion = -1;
    sqlite3_stmt* pStmt = nullptr;
    // Opening reads nothing from the file; this is the first statement that does, so a file that
    // is not a database shows up here and not at the open.
    int rc = sqlite3_prepare_v2(pDb, "PRAGMA user_version", -1, &pStmt, nullptr);
    if (rc == SQLITE_OK && sqlite3_step(pStmt) == SQLITE_ROW) {
        nVersion = sqlite3_column_int(pStmt, 0);
    } else {
        // When the step failed, rc still holds the OK of the prepare, so the real code is fetched
        // before the finalize.
        rc = sqlite3_errcode(pDb);
    }
    sqlite3_finalize(pStmt);
    pStmt = nullptr;
    int nTables = -1;
    // The count tells a new file from a foreign one, since both can have version 0: with 0 tables
    // the schema is created below, with 3 tables the file counts as another version.
    if (nVersion >= 0 &&
        sqlite3_prepare_v2(pDb, "SELECT count(*) FROM sqlite_master", -1, &pStmt, nullptr) == SQLITE_OK &&
        sqlite3_step(pStmt) == SQLITE_ROW) {
        nTables = sqlite3_column_int(pStmt, 0);
    }
    sqlite3_finalize(pStmt);
    const int nPrimary = rc & 0xff;
    // A lock met while reading the version returns with bDamaged still false, so OpenOrRemake does
    // not delete a file that another connection is using.
    if (nPrimary == SQLITE_BUSY || nPrimary == SQLITE_LOCKED) {
        sError = sqlite3_errmsg(pDb);
        sqlite3_close(pDb);
        return nullptr;
    }
    if (nVersion < 0 || nTables < 0 || (nTables > 0 && nVersion != CTextCache::kSchemaVersion)) {
        sError = nVersion < 0 || nTables < 0 ? sqlite3_errmsg(pDb) : "another version";
        bDamaged = true;
        sqlite3_close(pDb);
        return nullptr;
    }
    if (nTables == 0) {
        // The journal mode cannot change to WAL inside a transaction, so it comes before BEGIN.
        // Schema and version commit together, so no file is left with tables but without its
        // version.
        const std::string sSql = std::string("PRAGMA journal_mode=WAL;BEGIN;") + kSchemaSql +
                                 "PRAGMA user_version=" + std::to_string(CTextCache::kSchemaVersion) + ";COMMIT;";
        if (sqlite3_exec(pDb, sSql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            sError = sqlite3_errmsg(pDb);
            // sqlite3_exec stops at the first error, which may leave the transaction open. The
            // message is copied first because this call replaces it.
            sqlite3_exec(pDb, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(pDb);
            return nullptr;
        }
    }
    // This setting belongs to the connection and not to the file, so it is made at every open.
    // With WAL, a power cut may lose the latest commits but does not corrupt the database.
    sqlite3_exec(pDb, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    return pDb;
}

// The connection to a usable cache at sFile: one that is damaged is removed and made anew.
sqlite3* OpenOrRemake(const std::string& sFile, std::string& sError)
{
    bool bDamaged = false;
    sqlite3* pDb = OpenChecked(sFile, bDamaged, sError);
    // One retry only. After a successful remake sError still holds the first failure's text, so
    // the returned pointer, not the text, tells success.
    if (pDb == nullptr && bDamaged) {
        RemoveFiles(sFile);
        pDb = OpenChecked(sFile, bDamaged, sError);
    }
    return pDb;
}

// Extended codes are on, so the primary code is taken from the low byte: 267 (SQLITE_CORRUPT_VTAB)
// & 0xff gives 11, SQLITE_CORRUPT.
bool IsDamage(int rc)
{
    const int n = rc & 0xff;
    return n == SQLITE_CORRUPT || n == SQLITE_NOTADB;
}

} // namespace

bool CTextCache::CKey::Of(const std::string& sPath, int nLoader, CKey& key)
{
    struct stat st
    {
    };
    // On false, key is left as the caller passed it.
    if (::stat(sPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    key = FromStat(sPath, nLoader, st);
    return true;
}

CTextCache::CKey CTextCache::CKey::FromStat(const std::string& sPath, int nLoader, const struct stat& st)
{
    CKey key;
    key.sPath = sPath;
    key.nSize = static_cast<int64_t>(st.st_size);
    // The cast comes first so that the product is 64-bit: 5 s and 7 ns give 5000000007.
    key.nMTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    key.nIno = static_cast<int64_t>(st.st_ino);
    key.nLoader = nLoader;
    return key;
}

std::string CTextCache::FileFor(const std::string& sDataFolder)
{
    // Plain joining, hence the need for the trailing '/': "/x/data" would give
    // "/x/dataZuSl-Text.db".
    return sDataFolder + kFileName;
}

std::string CTextCache::FileBeside(const std::string& sDbPath)
{
    const auto nSlash = sDbPath.rfind('/');
    // The slash is kept: "/d/index.db" has it at 2, so substr(0, 3) gives "/d/". A bare file name
    // gives a path relative to the working directory.
    return (nSlash == std::string::npos ? std::string() : sDbPath.substr(0, nSlash + 1)) + kFileName;
}

bool CTextCache::IsDocumentLoader(int nLoader)
{
    switch (nLoader) {
    case CFullTextTypes::kDocx:
    case CFullTextTypes::kArchive:
    case CFullTextTypes::kOpenOffice:
    case CFullTextTypes::kApplePages:
    case CFullTextTypes::kArchive7z:
    case CFullTextTypes::kPdf:
    case CFullTextTypes::kOutlookMsg:
        return true;
    default:
        return false;
    }
}

// A loader not listed here may be kept, so a new one is subject only to WorthKeeping's other
// tests.
bool CTextCache::MayKeep(int nLoader)
{
    switch (nLoader) {
    case CFullTextTypes::kText:
    case CFullTextTypes::kXml:
        return false; // plain text is read again faster than its entry
    case CFullTextTypes::kIFilter:
        // Its text depends on what the pass's loader choice by name gives a compressed file, which the
        // readers do not make: not kept.
        return false;
    default:
        return true;
    }
}

// Refusals come first, so neither a parsing loader nor a slow extraction rescues a cut or short
// text. For a loader in neither list, 256 bytes extracted in 5000 us are kept, while 4999 us or
// 255 bytes are not.
bool CTextCache::WorthKeeping(int nLoader, int64_t nExtractUs, std::string_view sText, bool bPartial, bool bGaveUp)
{
    if (bPartial || bGaveUp || sText.size() < kMinTextBytes || !MayKeep(nLoader)) {
        return false;
    }
    switch (nLoader) {
    case CFullTextTypes::kRtf:
    case CFullTextTypes::kHtml:
    case CFullTextTypes::kXmlMinify:
    case CFullTextTypes::kBinaryExe:
    case CFullTextTypes::kBinaryDoc:
        // Parsed, not read: a phrase over a thousand pages of HTML spent most of its time parsing them.
        return true;
    default:
        return IsDocumentLoader(nLoader) || nExtractUs >= kDearUs;
    }
}

bool CTextCache::Pack(std::string_view sText, std::string& sBody)
{
    ZSTD_CCtx* pCtx = ZSTD_createCCtx();
    if (pCtx == nullptr) {
        return false;
    }
    ZSTD_CCtx_setParameter(pCtx, ZSTD_c_compressionLevel, kLevel);
    // The checksum is what lets ZSTD_decompress report a damaged body to Unpack.
    ZSTD_CCtx_setParameter(pCtx, ZSTD_c_checksumFlag, 1);
    // Into a buffer of the bound that is not filled first: only the pages the compressed text takes are
    // touched (a third of the text or less), where a string of the bound was written whole, as large as the
    // text, beside it.
    const std::size_t nBound = ZSTD_compressBound(sText.size());
    const auto pOut = std::make_unique_for_overwrite<char[]>(nBound);
    // Given the whole text at once, zstd writes its size into the frame header. Unpack refuses a
    // frame without it, so a streaming writer would have to declare the size itself.
    const std::size_t n = ZSTD_compress2(pCtx, pOut.get(), nBound, sText.data(), sText.size());
    ZSTD_freeCCtx(pCtx);
    if (ZSTD_isError(n)) {
        sBody.clear();
        return false;
    }
    sBody.assign(pOut.get(), n);
    return true;
}

bool CTextCache::Unpack(std::string_view sBody, int64_t nRawBytes, std::string& sText)
{
    sText.clear();
    if (nRawBytes < 0) {
        return false;
    }
    const unsigned long long nContent = ZSTD_getFrameContentSize(sBody.data(), sBody.size());
    // The frame's size must agree with the row's before anything is allocated, so a damaged header
    // alone cannot set the size of the buffer.
    if (nContent == ZSTD_CONTENTSIZE_ERROR || nContent == ZSTD_CONTENTSIZE_UNKNOWN ||
        nContent != static_cast<unsigned long long>(nRawBytes)) {
        return false;
    }
    sText.resize(static_cast<std::size_t>(nRawBytes));
    const std::size_t n = ZSTD_decompress(sText.data(), sText.size(), sBody.data(), sBody.size());
    if (ZSTD_isError(n) || n != sText.size()) {
        sText.clear();
        return false;
    }
    return true;
}

bool CTextCache::Prepare(const std::string& sFile, std::string* pError)
{
    std::string sError;
    sqlite3* pDb = OpenOrRemake(sFile, sError);
    if (pError != nullptr) {
        *pError = sError;
    }
    sqlite3_close(pDb);
    return pDb != nullptr;
}

std::string CTextCache::InsertSql(const std::string& sSchema)
{
    // sSchema goes into the SQL as it is, because a schema name cannot be bound. The ten
    // parameters follow the column order, and Store binds them by number.
    return "INSERT OR REPLACE INTO " + sSchema +
           ".TextCache(FileID,Path,SizeBytes,MTimeNs,Ino,Loader,Encoding,RawBytes,Bytes,Body)"
           "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)";
}

CTextCache::CTextCache(std::string sFile) : m_sFile(std::move(sFile)) {}

CTextCache::~CTextCache()
{
    sqlite3_close(m_pDb);
}

sqlite3* CTextCache::Handle()
{
    // The caller holds m_mx. After a failed open m_bTried keeps later calls at nullptr; Find
    // clears it when it removes a damaged file.
    if (m_pDb == nullptr && !m_bTried) {
        m_bTried = true;
        std::string sError;
        m_pDb = OpenOrRemake(m_sFile, sError);
    }
    return m_pDb;
}

// Needs m_mx held and m_pDb open. A failed delete is ignored: the entry stays and is a miss again
// next time.
void CTextCache::Drop(int64_t nFileID)
{
    sqlite3_stmt* pStmt = nullptr;
    if (sqlite3_prepare_v2(m_pDb, "DELETE FROM TextCache WHERE FileID=?1", -1, &pStmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(pStmt, 1, nFileID);
        sqlite3_step(pStmt);
    }
    sqlite3_finalize(pStmt);
}

// The row is copied out under the lock, decompressed without it, and the lock is taken again only
// to drop a bad body. Each call adds one to either m_nHits or m_nMisses.
bool CTextCache::Find(const CKey& key, std::string& sText, int* pnEncoding)
{
    sText.clear();
    std::string sBody;
    int64_t nRaw = -1;
    int64_t nFileID = 0;
    int nEncoding = 0;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        sqlite3* pDb = Handle();
        if (pDb == nullptr) {
            ++m_nMisses;
            return false;
        }
        sqlite3_stmt* pStmt = nullptr;
        // If the same file state stands under several ids, the highest FileID is read.
        int rc = sqlite3_prepare_v2(pDb,
                                    "SELECT FileID,RawBytes,Encoding,Body FROM TextCache WHERE Path=?1 AND "
                                    "SizeBytes=?2 AND MTimeNs=?3 AND Ino=?4 AND Loader=?5 ORDER BY FileID DESC",
                                    -1, &pStmt, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(pStmt, 1, key.sPath.data(), static_cast<int>(key.sPath.size()), SQLITE_STATIC);
            sqlite3_bind_int64(pStmt, 2, key.nSize);
            sqlite3_bind_int64(pStmt, 3, key.nMTimeNs);
            sqlite3_bind_int64(pStmt, 4, key.nIno);
            sqlite3_bind_int(pStmt, 5, key.nLoader);
            rc = sqlite3_step(pStmt);
            if (rc == SQLITE_ROW) {
                nFileID = sqlite3_column_int64(pStmt, 0);
                nRaw = sqlite3_column_int64(pStmt, 1);
                nEncoding = sqlite3_column_int(pStmt, 2);
                const auto* p = static_cast<const char*>(sqlite3_column_blob(pStmt, 3));
                // The blob's memory belongs to the statement and ends with it, hence the copy.
                // SQLite gives a null pointer for an empty blob.
                sBody.assign(p != nullptr ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(pStmt, 3)));
            }
        }
        // This must precede the close below: sqlite3_close refuses a connection that still has
        // statements.
        sqlite3_finalize(pStmt);
        if (IsDamage(rc)) {
            // The file itself is damaged: it is made anew at the next use.
            sqlite3_close(m_pDb);
            m_pDb = nullptr;
            m_bTried = false;
            RemoveFiles(m_sFile);
        }
        if (rc != SQLITE_ROW) {
            ++m_nMisses;
            return false;
        }
    }
    if (!Unpack(sBody, nRaw, sText)) {
        std::lock_guard<std::mutex> lock(m_mx);
        // The lock was free during decompression, so another thread may have closed a damaged file
        // meanwhile.
        if (m_pDb != nullptr) {
            Drop(nFileID);
        }
        ++m_nMisses;
        return false;
    }
    if (pnEncoding != nullptr) {
        *pnEncoding = nEncoding;
    }
    ++m_nHits;
    return true;
}

bool CTextCache::Store(int64_t nFileID, const CKey& key, std::string_view sText, int nEncoding)
{
    if (nFileID <= 0) {
        return false;
    }
    std::string sBody;
    // Compression runs before the lock is taken, so a large text does not hold up other readers.
    if (!Pack(sText, sBody)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mx);
    sqlite3* pDb = Handle();
    if (pDb == nullptr) {
        return false;
    }
    // The bound holds for what readers keep too.
    sqlite3_stmt* pStmt = nullptr;
    // Starting at the limit makes a failed query refuse the entry, since a packed body is never
    // empty. On an empty table total() gives 0, where sum() would give NULL.
    int64_t nTotal = kMaxBytes;
    if (sqlite3_prepare_v2(pDb, "SELECT total(Bytes) FROM TextCache", -1, &pStmt, nullptr) == SQLITE_OK &&
        sqlite3_step(pStmt) == SQLITE_ROW) {
        nTotal = sqlite3_column_int64(pStmt, 0);
    }
    sqlite3_finalize(pStmt);
    pStmt = nullptr;
    // The limit is 536870912 bytes: with 536870000 held, a body of 912 still fits and one of 913
    // does not.
    if (nTotal + static_cast<int64_t>(sBody.size()) > kMaxBytes) {
        return false;
    }
    // A reader does not wait for the pass: while it writes, the entry is left to the pass.
    sqlite3_busy_timeout(pDb, 0);
    bool bOk = sqlite3_prepare_v2(pDb, InsertSql("main").c_str(), -1, &pStmt, nullptr) == SQLITE_OK;
    if (bOk) {
        sqlite3_bind_int64(pStmt, 1, nFileID);
        sqlite3_bind_text(pStmt, 2, key.sPath.data(), static_cast<int>(key.sPath.size()), SQLITE_STATIC);
        sqlite3_bind_int64(pStmt, 3, key.nSize);
        sqlite3_bind_int64(pStmt, 4, key.nMTimeNs);
        sqlite3_bind_int64(pStmt, 5, key.nIno);
        sqlite3_bind_int(pStmt, 6, key.nLoader);
        sqlite3_bind_int(pStmt, 7, nEncoding);
        sqlite3_bind_int64(pStmt, 8, static_cast<int64_t>(sText.size()));
        sqlite3_bind_int64(pStmt, 9, static_cast<int64_t>(sBody.size()));
        // SQLITE_STATIC means SQLite does not copy: sBody and key must stay unchanged until the
        // statement is finalized.
        sqlite3_bind_blob(pStmt, 10, sBody.data(), static_cast<int>(sBody.size()), SQLITE_STATIC);
        bOk = sqlite3_step(pStmt) == SQLITE_DONE;
    }
    sqlite3_finalize(pStmt);
    // Find shares this connection, so the wait set by OpenChecked is restored; a return added
    // between the two calls would leave it at 0.
    sqlite3_busy_timeout(pDb, 2000);
    return bOk;
}

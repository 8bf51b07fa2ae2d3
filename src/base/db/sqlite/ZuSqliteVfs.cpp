// The process's default SQLite file system: the unix one, except that a temporary journal (a statement's
// journal, the temporary database's) takes every write in pieces of at most 64 KB.
//
// SQLite keeps a statement journal in memory up to SQLITE_STMTJRNL_SPILL bytes (cmake/ZuSqlite.cmake) and,
// when it grows past that, copies it to a temporary file in writes of that size. The unix files write at
// most 128 KB at once (a longer length is cut to its low 17 bits), so a 4 MB copy wrote nothing and the
// statement failed with "database or disk is full": any statement inside a transaction that changed more
// than 4 MB of pages. Every other file is the unix file system's own, untouched.
//
// The SQLite library calls zu_sqlite_extra_init from sqlite3_initialize (SQLITE_EXTRA_INIT), before any
// connection opens, once per process; it also registers the table-valued function of ZuIntRows.h, the
// posting tables of ZuPostingTable.h, the word case function of ZuWordCase.h and the key table of ZuMetaTable.h.
#include "base/db/sqlite/ZuIntRows.h"
#include "base/db/sqlite/ZuMetaTable.h"
#include "base/db/sqlite/ZuPostingTable.h"
#include "base/db/sqlite/ZuWordCase.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

constexpr int kMaxWriteBytes = 64 * 1024;

// A temporary journal: the unix file follows this header in the same allocation.
struct CSplitFile
{
    sqlite3_file base;
    sqlite3_file* pReal;
};

sqlite3_vfs g_vfs;
sqlite3_vfs* g_pUnix = nullptr;

sqlite3_file* Real(sqlite3_file* pFile)
{
    return reinterpret_cast<CSplitFile*>(pFile)->pReal;
}

int Close(sqlite3_file* pFile)
{
    sqlite3_file* p = Real(pFile);
    return p->pMethods ? p->pMethods->xClose(p) : SQLITE_OK;
}

int Write(sqlite3_file* pFile, const void* pBuf, int nAmt, sqlite3_int64 nOffset)
{
    sqlite3_file* p = Real(pFile);
    const char* pc = static_cast<const char*>(pBuf);
    while (nAmt > 0) {
        const int nPiece = std::min(nAmt, kMaxWriteBytes);
        const int rc = p->pMethods->xWrite(p, pc, nPiece, nOffset);
        if (rc != SQLITE_OK) {
            return rc;
        }
        pc += nPiece;
        nOffset += nPiece;
        nAmt -= nPiece;
    }
    return SQLITE_OK;
}

// Every other method is the unix file's own.
template <auto Method, typename... Args> int Forward(sqlite3_file* pFile, Args... args)
{
    sqlite3_file* p = Real(pFile);
    return (p->pMethods->*Method)(p, args...);
}

using M = sqlite3_io_methods;

// Version 1: a journal is never memory-mapped nor shared.
const sqlite3_io_methods g_methods = {1,
                                      Close,
                                      Forward<&M::xRead, void*, int, sqlite3_int64>,
                                      Write,
                                      Forward<&M::xTruncate, sqlite3_int64>,
                                      Forward<&M::xSync, int>,
                                      Forward<&M::xFileSize, sqlite3_int64*>,
                                      Forward<&M::xLock, int>,
                                      Forward<&M::xUnlock, int>,
                                      Forward<&M::xCheckReservedLock, int*>,
                                      Forward<&M::xFileControl, int, void*>,
                                      Forward<&M::xSectorSize>,
                                      Forward<&M::xDeviceCharacteristics>,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};

int Open(sqlite3_vfs* /*pVfs*/, sqlite3_filename zName, sqlite3_file* pFile, int nFlags, int* pOutFlags)
{
    if ((nFlags & (SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_TEMP_JOURNAL)) == 0) {
        return g_pUnix->xOpen(g_pUnix, zName, pFile, nFlags, pOutFlags);
    }
    auto* pSplit = reinterpret_cast<CSplitFile*>(pFile);
    pSplit->pReal = reinterpret_cast<sqlite3_file*>(pSplit + 1);
    pSplit->pReal->pMethods = nullptr;
    const int rc = g_pUnix->xOpen(g_pUnix, zName, pSplit->pReal, nFlags, pOutFlags);
    // SQLite closes a file whose methods are set, also after a failed open.
    pSplit->base.pMethods = pSplit->pReal->pMethods ? &g_methods : nullptr;
    return rc;
}

} // namespace

extern "C" int zu_sqlite_extra_init(const char* /*unused*/)
{
    if (g_pUnix != nullptr) {
        return SQLITE_OK;
    }
    int rc = zu_int_rows_register();
    if (rc == SQLITE_OK) {
        rc = zu_posting_tables_register();
    }
    if (rc == SQLITE_OK) {
        rc = zu_word_case_register();
    }
    if (rc == SQLITE_OK) {
        rc = zu_meta_table_register();
    }
    if (rc != SQLITE_OK) {
        return rc;
    }
    sqlite3_vfs* pUnix = sqlite3_vfs_find("unix");
    if (pUnix == nullptr) {
        return SQLITE_OK; // nothing to wrap: SQLite's own default stays
    }
    g_pUnix = pUnix;
    g_vfs = *pUnix;
    g_vfs.pNext = nullptr;
    g_vfs.zName = "zu-unix";
    g_vfs.szOsFile = static_cast<int>(sizeof(CSplitFile)) + pUnix->szOsFile;
    g_vfs.xOpen = Open;
    return sqlite3_vfs_register(&g_vfs, 1);
}

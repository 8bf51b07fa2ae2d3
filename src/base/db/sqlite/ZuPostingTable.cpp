// The posting tables fwc<N>: eponymous virtual tables over the blocks of FtsPosting.
#include "base/db/sqlite/ZuPostingTable.h"

#include "base/db/sqlite/ZuPostingBlocks.h"
#include "base/db/sqlite/ZuSqliteBytes.h"
#include "base/text/ZuText.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// The values are the column positions in the table declared in Connect, so they must follow its
// order. BestIndex compares them with iColumn, ColumnValue switches on them, and Update finds the
// same columns at argv[2] to argv[4].
enum Column
{
    kWordID,
    kFid,
    kUseCt
};

// The plans of xBestIndex (idxNum).
enum Plan
{
    kScanAll = 0,  // every posting of the partition, in (WordID, Fid) order
    kScanWord = 1, // argv[0]: the word; its postings in file order
    kPoint = 3,    // argv[0], argv[1]: the word and the file; one posting or none
};

// The statements that a scan steps through while its cursor lives.
enum ScanKind
{
    kWordBlocks,
    kAllBlocks,
    kScanKinds
};

// One connected table, made in Connect and destroyed in Disconnect. It owns the statements that
// its cursors borrow; scans need a pool, because two cursors of one join may step through the same
// query at once.
struct CTable
{
    // Must stay the first member: SQLite hands back a pointer to it, and Table() casts that
    // pointer to the whole object.
    sqlite3_vtab base;
    sqlite3* pDb = nullptr;
    int nPart = 0;
    std::vector<sqlite3_stmt*> arrIdle[kScanKinds]; // scan statements no cursor holds
    sqlite3_stmt* pAtOrBefore = nullptr;            // a point look-up's block (stepped and reset at once)
    sqlite3_stmt* pNextFirst = nullptr;             // the first file of the block after it
    std::unique_ptr<zu::CPostingStore> pStore;      // for INSERT
    // Finalizes the idle scans and the two point statements (a null one is a no-op). A scan that a
    // cursor still holds is not in arrIdle, so cursors have to be closed first.
    ~CTable()
    {
        for (auto& arr : arrIdle) {
            for (sqlite3_stmt* p : arr) {
                sqlite3_finalize(p);
            }
        }
        sqlite3_finalize(pAtOrBefore);
        sqlite3_finalize(pNextFirst);
    }
};

// One running query over the table. Scans use pScan, arrBlock and nAt; point look-ups use the
// cached block instead. Both leave their result in nWord and cur, so ColumnValue need not know the
// plan.
struct CCursor
{
    sqlite3_vtab_cursor base;
    int nPlan = kScanAll;
    bool bEof = true;
    sqlite3_stmt* pScan = nullptr; // held while the cursor lives
    // The pool that pScan goes back to; it must not change while a statement is held.
    int nScanKind = kWordBlocks;
    std::vector<zu::PostingEntry> arrBlock; // the block a scan is in
    std::size_t nAt = 0;
    int64_t nWord = 0; // the word of the current posting
    // A running count of this cursor's steps, which Filter does not reset. It is not stored
    // anywhere and does not identify a posting from one query to the next.
    int64_t nRowid = 0;
    zu::PostingEntry cur{0, 0};
    // The last block a point look-up read: the word's postings of files nLo <= Fid < nHi are arrCache.
    bool bCached = false;
    int64_t nCacheWord = 0;
    int64_t nLo = 0;
    int64_t nHi = 0;
    std::vector<zu::PostingEntry> arrCache;
};

CTable* Table(sqlite3_vtab* p)
{
    return reinterpret_cast<CTable*>(p);
}

CCursor* Cursor(sqlite3_vtab_cursor* p)
{
    return reinterpret_cast<CCursor*>(p);
}

CTable* TableOf(CCursor& c)
{
    return Table(c.base.pVtab);
}

// Replaces the table's error text and hands rc back, so that callers can return the call itself.
// The text comes from sqlite3_mprintf because SQLite frees it with sqlite3_free. With a null pDb,
// pszWhat stands alone, for failures that the connection has no message for.
int SetError(sqlite3_vtab* pVtab, int rc, const char* pszWhat, sqlite3* pDb)
{
    sqlite3_free(pVtab->zErrMsg);
    pVtab->zErrMsg =
        pDb != nullptr ? sqlite3_mprintf("%s: %s", pszWhat, sqlite3_errmsg(pDb)) : sqlite3_mprintf("%s", pszWhat);
    return rc;
}

int Damaged(sqlite3_vtab* pVtab)
{
    return SetError(pVtab, SQLITE_CORRUPT, "a posting block of FtsPosting is damaged", nullptr);
}

// An integer argument as the INTEGER column would compare it; false for a value no row can equal.
bool IntArg(sqlite3_value* v, int64_t& n)
{
    // The numeric type is taken after a conversion, so the text '12' arrives as the integer 12,
    // while NULL, blobs and other text fall to the default.
    switch (sqlite3_value_numeric_type(v)) {
    case SQLITE_INTEGER:
        n = sqlite3_value_int64(v);
        return true;
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        // The bounds keep the cast within int64_t, since converting a larger double is undefined.
        // 5.0 becomes 5, while 5.5 fails the floor test and so matches no row.
        if (d >= -9.2e18 && d <= 9.2e18 && std::floor(d) == d) {
            n = static_cast<int64_t>(d);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// Prepares a statement once: a filled *pp is returned as it is, so callers can ask before each
// use. After a failure *pp is null again and the next call tries anew.
int Prepare(CTable& t, const char* pszSql, sqlite3_stmt** pp)
{
    if (*pp != nullptr) {
        return SQLITE_OK;
    }
    const int rc = sqlite3_prepare_v3(t.pDb, pszSql, -1, SQLITE_PREPARE_PERSISTENT, pp, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(*pp);
        *pp = nullptr;
        return SetError(&t.base, rc, "cannot read the postings", t.pDb);
    }
    return SQLITE_OK;
}

int Connect(sqlite3* pDb, void* pAux, int /*argc*/, const char* const* /*argv*/, sqlite3_vtab** ppVtab,
            char** /*pzErr*/)
{
    const int rc = sqlite3_declare_vtab(pDb, "CREATE TABLE x(WordID INTEGER, Fid INTEGER, UseCt INTEGER)");
    if (rc != SQLITE_OK) {
        return rc;
    }
    auto* pTable = static_cast<CTable*>(sqlite3_malloc(sizeof(CTable)));
    if (pTable == nullptr) {
        return SQLITE_NOMEM;
    }
    // The memory comes from sqlite3_malloc, so the C++ members need construction in place here and
    // an explicit destructor call before sqlite3_free in Disconnect.
    new (pTable) CTable();
    pTable->base = sqlite3_vtab{};
    pTable->pDb = pDb;
    // The partition number travels as the pointer value itself, set by Init; it is never
    // dereferenced.
    pTable->nPart = static_cast<int>(reinterpret_cast<intptr_t>(pAux));
    *ppVtab = &pTable->base;
    // Tells SQLite that Update handles OR IGNORE and OR REPLACE itself and reports a constraint
    // failure before it changes anything.
    sqlite3_vtab_config(pDb, SQLITE_VTAB_CONSTRAINT_SUPPORT, 1);
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* pVtab)
{
    CTable* p = Table(pVtab);
    sqlite3_free(p->base.zErrMsg);
    p->~CTable();
    sqlite3_free(p);
    return SQLITE_OK;
}

// Whether the rows of a plan come in the ORDER BY's order: (WordID, Fid) ascending, with the fixed
// columns left out where they may be.
bool OrderServed(const sqlite3_index_info* pInfo, int nPlan)
{
    // At most one row, so it satisfies every order.
    if (nPlan == kPoint) {
        return true;
    }
    int nNext = 0; // the next column of (WordID, Fid) the ORDER BY may name
    for (int i = 0; i < pInfo->nOrderBy; ++i) {
        const auto& o = pInfo->aOrderBy[i];
        if (o.desc) {
            return false;
        }
        if (o.iColumn == kWordID && nNext == 0) {
            nNext = 1;
        } else if (o.iColumn == kFid && (nNext == 1 || nPlan == kScanWord)) {
            nNext = 2;
        } else {
            return false;
        }
    }
    return true;
}

// Picks the plan that Filter will run. Only equality on WordID, alone or with Fid, narrows the
// reading; a condition on Fid alone gets no argvIndex, so the whole partition is scanned and
// SQLite tests each row.
int BestIndex(sqlite3_vtab* /*pVtab*/, sqlite3_index_info* pInfo)
{
    int iWord = -1;
    int iFid = -1;
    for (int i = 0; i < pInfo->nConstraint; ++i) {
        const auto& c = pInfo->aConstraint[i];
        // An unusable constraint has no value available in the join order being tried, so it
        // cannot become an argument.
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) {
            continue;
        }
        if (c.iColumn == kWordID && iWord < 0) {
            iWord = i;
        } else if (c.iColumn == kFid && iFid < 0) {
            iFid = i;
        }
    }
    int nPlan = kScanAll;
    if (iWord >= 0 && iFid >= 0) {
        nPlan = kPoint;
        pInfo->aConstraintUsage[iWord].argvIndex = 1;
        // With omit set, SQLite may skip its own test of the condition, so Filter must return
        // matching rows only; IntArg settles which values can match.
        pInfo->aConstraintUsage[iWord].omit = 1;
        pInfo->aConstraintUsage[iFid].argvIndex = 2;
        pInfo->aConstraintUsage[iFid].omit = 1;
        pInfo->estimatedCost = 12.0;
        pInfo->estimatedRows = 1;
        pInfo->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
    } else if (iWord >= 0) {
        // A word is in few files: most are in one or two, and ~9 on average.
        nPlan = kScanWord;
        pInfo->aConstraintUsage[iWord].argvIndex = 1;
        pInfo->aConstraintUsage[iWord].omit = 1;
        pInfo->estimatedCost = 30.0;
        pInfo->estimatedRows = 10;
    } else {
        pInfo->estimatedCost = 1e6;
        pInfo->estimatedRows = 1000000;
    }
    pInfo->idxNum = nPlan;
    pInfo->orderByConsumed = OrderServed(pInfo, nPlan) ? 1 : 0;
    return SQLITE_OK;
}

int Open(sqlite3_vtab* /*pVtab*/, sqlite3_vtab_cursor** ppCursor)
{
    auto* pCursor = static_cast<CCursor*>(sqlite3_malloc(sizeof(CCursor)));
    if (pCursor == nullptr) {
        return SQLITE_NOMEM;
    }
    new (pCursor) CCursor();
    // SQLite fills in pVtab after Open returns, so TableOf works from the first Filter on.
    pCursor->base = sqlite3_vtab_cursor{};
    *ppCursor = &pCursor->base;
    return SQLITE_OK;
}

// Gives the cursor's statement back to the table for reuse. The reset ends its read, so that an
// idle statement does not keep a transaction open; its old binding remains until Filter binds
// again.
void ReleaseScan(CCursor& c)
{
    if (c.pScan != nullptr) {
        sqlite3_reset(c.pScan);
        TableOf(c)->arrIdle[c.nScanKind].push_back(c.pScan);
        c.pScan = nullptr;
    }
}

int Close(sqlite3_vtab_cursor* p)
{
    CCursor* pCursor = Cursor(p);
    // Has to come before the destructor: CCursor does not finalize pScan, and the statement would
    // be lost to the pool.
    ReleaseScan(*pCursor);
    pCursor->~CCursor();
    sqlite3_free(pCursor);
    return SQLITE_OK;
}

int AcquireScan(CCursor& c, int nKind)
{
    ReleaseScan(c);
    CTable& t = *TableOf(c);
    auto& arr = t.arrIdle[nKind];
    // Set after ReleaseScan, which still needs the old kind to put the previous statement into the
    // right pool.
    c.nScanKind = nKind;
    if (!arr.empty()) {
        c.pScan = arr.back();
        arr.pop_back();
        return SQLITE_OK;
    }
    if (nKind == kWordBlocks) {
        return Prepare(t, "SELECT FidFirst,Data FROM FtsPosting WHERE WordID=?1 ORDER BY FidFirst", &c.pScan);
    }
    // The partition's words are those of its word table; their blocks are read in word order (the IN list
    // is a sorted set, each word one seek).
    char szSql[160];
    // The text is 127 characters plus the digits of nPart, which fits the buffer. Its ORDER BY
    // must stay: OrderServed promises this order and SQLite then does not sort.
    std::snprintf(szSql, sizeof(szSql),
                  "SELECT P.FidFirst,P.Data,P.WordID FROM FtsPosting P WHERE P.WordID IN(SELECT WordID FROM "
                  "FtsWord_%d) ORDER BY P.WordID,P.FidFirst",
                  t.nPart);
    return Prepare(t, szSql, &c.pScan);
}

// The next block of a scan into arrBlock (bEof after the last).
int NextBlock(CCursor& c)
{
    const int rc = sqlite3_step(c.pScan);
    if (rc == SQLITE_DONE) {
        c.bEof = true;
        return SQLITE_OK;
    }
    CTable& t = *TableOf(c);
    if (rc != SQLITE_ROW) {
        return SetError(&t.base, rc, "cannot read the postings", t.pDb);
    }
    // DecodePostingBlock appends, so the previous block has to be cleared first.
    c.arrBlock.clear();
    c.nAt = 0;
    // Only the partition scan selects WordID; for a word scan Filter has set nWord.
    if (c.nScanKind == kAllBlocks) {
        c.nWord = sqlite3_column_int64(c.pScan, 2);
    }
    if (!zu::DecodePostingBlock(sqlite3_column_int64(c.pScan, 0), zu::ColumnBytes(c.pScan, 1), c.arrBlock)) {
        return Damaged(&t.base);
    }
    c.cur = c.arrBlock[0];
    return SQLITE_OK;
}

// Reads the block of the word that holds nFid, if any, and the bounds of the files it answers for.
int LoadPointBlock(CCursor& c, int64_t nWord, int64_t nFid)
{
    CTable& t = *TableOf(c);
    // Dropped first, so that a failure further down cannot leave a half-filled cache that
    // FilterPoint would use.
    c.bCached = false;
    c.arrCache.clear();
    int rc = Prepare(t,
                     "SELECT FidFirst,Data FROM FtsPosting WHERE WordID=?1 AND FidFirst<=?2 ORDER BY FidFirst DESC "
                     "LIMIT 1",
                     &t.pAtOrBefore);
    if (rc == SQLITE_OK) {
        rc = Prepare(t, "SELECT FidFirst FROM FtsPosting WHERE WordID=?1 AND FidFirst>?2 ORDER BY FidFirst LIMIT 1",
                     &t.pNextFirst);
    }
    if (rc != SQLITE_OK) {
        return rc;
    }
    for (sqlite3_stmt* p : {t.pAtOrBefore, t.pNextFirst}) {
        sqlite3_bind_int64(p, 1, nWord);
        sqlite3_bind_int64(p, 2, nFid);
    }
    int64_t nLo = INT64_MIN;
    bool bDamaged = false;
    rc = sqlite3_step(t.pAtOrBefore);
    if (rc == SQLITE_ROW) {
        nLo = sqlite3_column_int64(t.pAtOrBefore, 0);
        bDamaged = !zu::DecodePostingBlock(nLo, zu::ColumnBytes(t.pAtOrBefore, 1), c.arrCache);
        // Finding a row and finding none are both success here; SQLITE_DONE stands for either, and
        // any other code is a failure.
        rc = SQLITE_DONE;
    }
    // Comes after the decoding, because the reset invalidates the column's bytes. It also readies
    // the statement for the next binding.
    sqlite3_reset(t.pAtOrBefore);
    if (bDamaged) {
        return Damaged(&t.base);
    }
    int64_t nHi = INT64_MAX;
    if (rc == SQLITE_DONE) {
        rc = sqlite3_step(t.pNextFirst);
        if (rc == SQLITE_ROW) {
            nHi = sqlite3_column_int64(t.pNextFirst, 0);
            rc = SQLITE_DONE;
        }
        sqlite3_reset(t.pNextFirst);
    }
    if (rc != SQLITE_DONE) {
        return SetError(&t.base, rc, "cannot read the postings", t.pDb);
    }
    c.bCached = true;
    c.nCacheWord = nWord;
    c.nLo = nLo;
    c.nHi = nHi;
    return SQLITE_OK;
}

// Answers from the cached block when word and file lie within its bounds, so that successive
// look-ups of nearby files cost no query. When the file is absent, bEof stays true as Filter set
// it.
int FilterPoint(CCursor& c, int64_t nWord, int64_t nFid)
{
    if (!c.bCached || c.nCacheWord != nWord || nFid < c.nLo || nFid >= c.nHi) {
        const int rc = LoadPointBlock(c, nWord, nFid);
        if (rc != SQLITE_OK) {
            return rc;
        }
    }
    const auto it = std::lower_bound(c.arrCache.begin(), c.arrCache.end(), nFid,
                                     [](const zu::PostingEntry& e, int64_t n) { return e.nFid < n; });
    // lower_bound gives the first file not below nFid, so equality must be checked: among files
    // 10, 42 and 90, a search for 50 stops at 90 and yields no row.
    if (it != c.arrCache.end() && it->nFid == nFid) {
        c.cur = *it;
        c.nWord = nWord;
        c.bEof = false;
    }
    return SQLITE_OK;
}

// Starts or restarts the cursor, possibly many times in a join. The point cache survives from one
// call to the next, while a scan statement is given back and taken anew.
int Filter(sqlite3_vtab_cursor* p, int idxNum, const char* /*idxStr*/, int argc, sqlite3_value** argv)
{
    CCursor& c = *Cursor(p);
    c.nPlan = idxNum;
    // Set before anything else, so that the early returns below mean an empty result.
    c.bEof = true;
    ReleaseScan(c);
    int64_t nWord = 0;
    int64_t nFid = 0;
    if (idxNum == kPoint) {
        if (argc < 2 || !IntArg(argv[0], nWord) || !IntArg(argv[1], nFid)) {
            return SQLITE_OK;
        }
        return FilterPoint(c, nWord, nFid);
    }
    int rc = SQLITE_OK;
    if (idxNum == kScanWord) {
        if (argc < 1 || !IntArg(argv[0], nWord)) {
            return SQLITE_OK;
        }
        rc = AcquireScan(c, kWordBlocks);
        if (rc == SQLITE_OK) {
            sqlite3_bind_int64(c.pScan, 1, nWord);
        }
        c.nWord = nWord;
    } else {
        rc = AcquireScan(c, kAllBlocks);
    }
    if (rc != SQLITE_OK) {
        return rc;
    }
    // Cleared before the first block is read; NextBlock sets it again when there is none.
    c.bEof = false;
    return NextBlock(c);
}

int Next(sqlite3_vtab_cursor* p)
{
    CCursor& c = *Cursor(p);
    ++c.nRowid;
    // Stepping a finished statement again would start it over, so the end is checked before
    // NextBlock can be reached.
    if (c.bEof) {
        return SQLITE_OK;
    }
    if (c.nPlan == kPoint) {
        c.bEof = true;
        return SQLITE_OK;
    }
    // Moves within the decoded block and fetches another when it is used up: with 3 postings nAt
    // goes 0, 1, 2, and the step to 3 reads the next block.
    if (++c.nAt < c.arrBlock.size()) {
        c.cur = c.arrBlock[c.nAt];
        return SQLITE_OK;
    }
    return NextBlock(c);
}

int Eof(sqlite3_vtab_cursor* p)
{
    return Cursor(p)->bEof ? 1 : 0;
}

int ColumnValue(sqlite3_vtab_cursor* p, sqlite3_context* pCtx, int nCol)
{
    const CCursor& c = *Cursor(p);
    switch (nCol) {
    case kWordID:
        sqlite3_result_int64(pCtx, c.nWord);
        break;
    case kFid:
        sqlite3_result_int64(pCtx, c.cur.nFid);
        break;
    case kUseCt:
        sqlite3_result_int64(pCtx, c.cur.nUseCt);
        break;
    default:
        sqlite3_result_null(pCtx);
        break;
    }
    return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* p, sqlite3_int64* pRowid)
{
    *pRowid = Cursor(p)->nRowid;
    return SQLITE_OK;
}

// INSERT of one posting; a DELETE or UPDATE is refused.
int Update(sqlite3_vtab* pVtab, int argc, sqlite3_value** argv, sqlite3_int64* /*pRowid*/)
{
    CTable& t = *Table(pVtab);
    // An INSERT passes two rowid values and then the three columns, with argv[0] NULL. A DELETE
    // passes one argument, and an UPDATE has the old rowid in argv[0].
    if (argc != 5 || sqlite3_value_type(argv[0]) != SQLITE_NULL) {
        return SetError(pVtab, SQLITE_READONLY, "the postings are changed in FtsPosting, not through a posting table",
                        nullptr);
    }
    int64_t nWord = 0;
    zu::PostingEntry e{0, 0};
    if (!IntArg(argv[2], nWord) || !IntArg(argv[3], e.nFid) || !IntArg(argv[4], e.nUseCt)) {
        return SetError(pVtab, SQLITE_MISMATCH, "a posting is three integers", nullptr);
    }
    // Created at the first insert and kept with the table, so that later inserts reuse its
    // prepared statements.
    if (!t.pStore) {
        t.pStore = std::make_unique<zu::CPostingStore>(t.pDb);
    }
    auto outcome = t.pStore->Add(nWord, &e, 1, false);
    // Nothing of the word has been written at this point, so the statement's conflict clause can
    // still decide. If the word has file 42 with count 3, inserting count 5 leaves 3 under OR
    // IGNORE and gives 5 under OR REPLACE.
    if (outcome == zu::CPostingStore::Outcome::kTwice) {
        switch (sqlite3_vtab_on_conflict(t.pDb)) {
        case SQLITE_IGNORE:
            return SQLITE_OK;
        case SQLITE_REPLACE:
            if (!t.pStore->Remove(nWord, &e.nFid, 1)) {
                return SetError(pVtab, SQLITE_ERROR, t.pStore->Error().c_str(), nullptr);
            }
            // The result of this second Add goes through the common check below.
            outcome = t.pStore->Add(nWord, &e, 1, false);
            break;
        default:
            return SetError(pVtab, SQLITE_CONSTRAINT, "a posting is there twice", nullptr);
        }
    }
    if (outcome != zu::CPostingStore::Outcome::kOk) {
        return SetError(pVtab, SQLITE_ERROR, t.pStore->Error().c_str(), nullptr);
    }
    return SQLITE_OK;
}

// Eponymous only (no xCreate): a table exists on every connection under its name, and none can be made.
const sqlite3_module g_module = {
    .iVersion = 0,
    .xCreate = nullptr,
    .xConnect = Connect,
    .xBestIndex = BestIndex,
    .xDisconnect = Disconnect,
    .xDestroy = nullptr,
    .xOpen = Open,
    .xClose = Close,
    .xFilter = Filter,
    .xNext = Next,
    .xEof = Eof,
    .xColumn = ColumnValue,
    .xRowid = Rowid,
    .xUpdate = Update,
    .xBegin = nullptr,
    .xSync = nullptr,
    .xCommit = nullptr,
    .xRollback = nullptr,
    .xFindFunction = nullptr,
    .xRename = nullptr,
    .xSavepoint = nullptr,
    .xRelease = nullptr,
    .xRollbackTo = nullptr,
    .xShadowName = nullptr,
    .xIntegrity = nullptr,
};

// zu_posting_count(Data): the number of postings of a block; 0 for what is no blob.
void PostingCount(sqlite3_context* pCtx, int /*nArgs*/, sqlite3_value** ppArgs)
{
    if (sqlite3_value_type(ppArgs[0]) != SQLITE_BLOB) {
        sqlite3_result_int(pCtx, 0);
        return;
    }
    sqlite3_result_int64(pCtx, static_cast<sqlite3_int64>(zu::CountBlockPostings(zu::ValueBytes(ppArgs[0]))));
}

// Runs for each connection as it opens; an error code returned here makes the opening fail.
int Init(sqlite3* pDb, char** /*pzErr*/, const sqlite3_api_routines* /*pApi*/)
{
    if (const int rc = sqlite3_create_function_v2(pDb, "zu_posting_count", 1,
                                                  SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                                  &PostingCount, nullptr, nullptr, nullptr);
        rc != SQLITE_OK) {
        return rc;
    }
    char szName[16];
    for (int n = 0; n < zu::kPartitionCount; ++n) {
        std::snprintf(szName, sizeof(szName), "fwc%d", n);
        // The number n becomes pAux in Connect, so fwc3 reads the words of FtsWord_3. It owns no
        // memory, hence no destructor is passed.
        const int rc = sqlite3_create_module_v2(pDb, szName, &g_module, reinterpret_cast<void*>(intptr_t(n)), nullptr);
        if (rc != SQLITE_OK) {
            return rc;
        }
    }
    return SQLITE_OK;
}

} // namespace

// Call this before opening the connections that need the tables: the registration holds for the
// whole process but does not reach connections already open. A repeated call adds nothing.
extern "C" int zu_posting_tables_register()
{
    return sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Init));
}

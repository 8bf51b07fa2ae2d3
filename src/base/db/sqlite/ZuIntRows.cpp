// The table-valued function zu_int_rows: an eponymous virtual table over a batch bound as a pointer.
#include "base/db/sqlite/ZuIntRows.h"

#include <sqlite3.h>

#include <new>

namespace {

// Lets SQL read integer rows straight from a caller's memory through SQLite's virtual table
// interface. BindIntRows attaches the batch to a parameter, BestIndex asks for that argument, and
// Filter recovers the pointer and loads the first row. SQLite then alternates Eof, Column and Next
// until the batch is used up. This string names both the module and the pointer type, and binding
// and Filter must use the same type or the batch isn't recognised.
constexpr const char* kPointerType = "zu_int_rows";
// The value columns are 0 to 2, so the argument is column 3; the order must match the table
// declared in Connect.
constexpr int kRowsColumn = zu::IntRows::kColumns; // the hidden argument column

// SQLite holds only the address of base, and Cursor casts it back, so base must stay the first
// member.
struct CCursor
{
    sqlite3_vtab_cursor base;
    const zu::IntRows* pRows = nullptr;
    std::size_t nRow = 0;
    int64_t arrValues[zu::IntRows::kColumns] = {};
};

CCursor* Cursor(sqlite3_vtab_cursor* p)
{
    return reinterpret_cast<CCursor*>(p);
}

// Fetches a whole row at once, so Column only copies from arrValues. Past the end the old values
// remain, but Eof is true by then.
void LoadRow(CCursor& c)
{
    if (c.pRows != nullptr && c.nRow < c.pRows->nRows) {
        c.pRows->fnRow(c.pRows->pCtx, c.nRow, c.arrValues);
    }
}

int Connect(sqlite3* pDb, void* /*pAux*/, int /*argc*/, const char* const* /*argv*/, sqlite3_vtab** ppVtab,
            char** /*pzErr*/)
{
    const int rc = sqlite3_declare_vtab(pDb, "CREATE TABLE x(c0 INTEGER, c1 INTEGER, c2 INTEGER, rows HIDDEN)");
    if (rc != SQLITE_OK) {
        return rc;
    }
    // Allocated with SQLite's allocator because Disconnect releases it with sqlite3_free.
    auto* pVtab = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (pVtab == nullptr) {
        return SQLITE_NOMEM;
    }
    *pVtab = sqlite3_vtab{};
    *ppVtab = pVtab;
    sqlite3_vtab_config(pDb, SQLITE_VTAB_DIRECTONLY);
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* pVtab)
{
    sqlite3_free(pVtab);
    return SQLITE_OK;
}

// The one plan: the batch given as the argument. Without it the function has no rows to read.
int BestIndex(sqlite3_vtab* /*pVtab*/, sqlite3_index_info* pInfo)
{
    for (int i = 0; i < pInfo->nConstraint; ++i) {
        const auto& c = pInfo->aConstraint[i];
        if (c.iColumn == kRowsColumn && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            // The argument can't be computed yet in this join order; SQLITE_CONSTRAINT makes the
            // planner try another.
            if (!c.usable) {
                return SQLITE_CONSTRAINT;
            }
            // Position 1 here arrives as argv[0] in Filter.
            pInfo->aConstraintUsage[i].argvIndex = 1;
            // Tells SQLite not to recheck the equality. Column gives NULL for the argument column,
            // so a recheck would drop every row.
            pInfo->aConstraintUsage[i].omit = 1;
            pInfo->estimatedCost = 1.0;
            pInfo->estimatedRows = 1000;
            return SQLITE_OK;
        }
    }
    return SQLITE_CONSTRAINT;
}

int Open(sqlite3_vtab* /*pVtab*/, sqlite3_vtab_cursor** ppCursor)
{
    auto* pCursor = static_cast<CCursor*>(sqlite3_malloc(sizeof(CCursor)));
    if (pCursor == nullptr) {
        return SQLITE_NOMEM;
    }
    new (pCursor) CCursor();
    *ppCursor = &pCursor->base;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* p)
{
    // No destructor runs, so the members of CCursor must not own anything.
    sqlite3_free(Cursor(p));
    return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor* p, int /*idxNum*/, const char* /*idxStr*/, int argc, sqlite3_value** argv)
{
    CCursor& c = *Cursor(p);
    // A value that isn't a pointer of this type gives null, so zu_int_rows(5) yields no rows and
    // no error.
    c.pRows = argc > 0 ? static_cast<const zu::IntRows*>(sqlite3_value_pointer(argv[0], kPointerType)) : nullptr;
    if (c.pRows != nullptr && c.pRows->fnRow == nullptr) {
        c.pRows = nullptr;
    }
    // SQLite may filter one cursor repeatedly, for instance in an inner loop of a join, so each
    // pass starts over.
    c.nRow = 0;
    LoadRow(c);
    return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* p)
{
    CCursor& c = *Cursor(p);
    ++c.nRow;
    LoadRow(c);
    return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* p)
{
    const CCursor& c = *Cursor(p);
    // A batch of no rows ends right after Filter; one of 3 rows ends when Next brings nRow to 3.
    return c.pRows == nullptr || c.nRow >= c.pRows->nRows;
}

int Column(sqlite3_vtab_cursor* p, sqlite3_context* pCtx, int nCol)
{
    const CCursor& c = *Cursor(p);
    if (nCol >= 0 && nCol < zu::IntRows::kColumns) {
        sqlite3_result_int64(pCtx, c.arrValues[nCol]);
    } else {
        sqlite3_result_null(pCtx);
    }
    return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* p, sqlite3_int64* pRowid)
{
    *pRowid = static_cast<sqlite3_int64>(Cursor(p)->nRow) + 1;
    return SQLITE_OK;
}

sqlite3_module MakeModule()
{
    sqlite3_module m{};
    m.iVersion = 0;
    m.xCreate = nullptr; // eponymous only: no CREATE VIRTUAL TABLE of it
    m.xConnect = Connect;
    m.xBestIndex = BestIndex;
    m.xDisconnect = Disconnect;
    m.xOpen = Open;
    m.xClose = Close;
    m.xFilter = Filter;
    m.xNext = Next;
    m.xEof = Eof;
    m.xColumn = Column;
    m.xRowid = Rowid;
    return m;
}

// SQLite keeps the pointer to the module, so it must outlive the connections.
const sqlite3_module g_module = MakeModule();

int Init(sqlite3* pDb, char** /*pzErr*/, const sqlite3_api_routines* /*pApi*/)
{
    return sqlite3_create_module(pDb, kPointerType, &g_module, nullptr);
}

} // namespace

namespace zu {

int BindIntRows(sqlite3_stmt* pStmt, int nParam, const IntRows* pRows)
{
    // The cast only suits SQLite's signature, as Filter reads the batch as const. With no
    // destructor passed, the caller keeps ownership.
    return sqlite3_bind_pointer(pStmt, nParam, const_cast<IntRows*>(pRows), kPointerType, nullptr);
}

} // namespace zu

extern "C" int zu_int_rows_register()
{
    // SQLite calls each automatic extension as int(sqlite3*, char**, const sqlite3_api_routines*).
    return sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Init));
}

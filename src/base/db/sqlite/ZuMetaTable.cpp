// The table FtsMeta: an eponymous virtual table over the key lists of FtsMetaWords.
#include "base/db/sqlite/ZuMetaTable.h"

#include "base/db/sqlite/ZuMetaWords.h"
#include "base/db/sqlite/ZuSqliteBytes.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

enum Column
{
    kColPart,
    kColWordID,
    kColWordMeta
};

// The plans of xBestIndex (idxNum), each with the statement that reads its rows.
enum Plan
{
    kAll,  // every key, in (Part, WordMeta, WordID) order
    kPart, // argv[0]: the partition; its keys in (WordMeta, WordID) order
    kKey,  // argv[0], argv[1]: the partition and the key; its words in id order
    kPlans
};

const char* const s_arrPlanSql[kPlans] = {
    "SELECT Part,WordMeta,WordIDFirst,WordIDs FROM FtsMetaWords ORDER BY Part,WordMeta,WordIDFirst",
    "SELECT Part,WordMeta,WordIDFirst,WordIDs FROM FtsMetaWords WHERE Part=?1 ORDER BY WordMeta,WordIDFirst",
    "SELECT Part,WordMeta,WordIDFirst,WordIDs FROM FtsMetaWords WHERE Part=?1 AND WordMeta=?2 ORDER BY WordIDFirst",
};

struct CMetaTable
{
    sqlite3_vtab base;
    sqlite3* pDb = nullptr;
    sqlite3_stmt* arrIdle[kPlans] = {};
    std::unique_ptr<zu::CKeyListStore> pStore; // for INSERT
    ~CMetaTable()
    {
        for (sqlite3_stmt* p : arrIdle) {
            sqlite3_finalize(p);
        }
    }
};

struct CMetaCursor
{
    sqlite3_vtab_cursor base;
    int nPlan = kAll;
    sqlite3_stmt* pRows = nullptr; // held while the cursor lives
    bool bEof = true;
    int64_t nPart = 0; // of the current row
    std::string sKey;
    std::vector<int64_t> arrIds;
    std::size_t nAt = 0;
    int64_t nRowid = 0;
};

CMetaTable& TableOf(sqlite3_vtab* p)
{
    return *reinterpret_cast<CMetaTable*>(p);
}

CMetaCursor& CursorOf(sqlite3_vtab_cursor* p)
{
    return *reinterpret_cast<CMetaCursor*>(p);
}

int Refuse(sqlite3_vtab* pVtab, int rc, const std::string& sWhy)
{
    sqlite3_free(pVtab->zErrMsg);
    pVtab->zErrMsg = sqlite3_mprintf("%s", sWhy.c_str());
    return rc;
}

// The integer an INTEGER column would compare equal to v; false when no integer does.
bool AsInteger(sqlite3_value* v, int64_t& n)
{
    const int nType = sqlite3_value_numeric_type(v);
    if (nType == SQLITE_INTEGER) {
        n = sqlite3_value_int64(v);
        return true;
    }
    const double d = nType == SQLITE_FLOAT ? sqlite3_value_double(v) : 0.5;
    n = static_cast<int64_t>(d);
    return std::fabs(d) < 9.2e18 && std::floor(d) == d;
}

int Connect(sqlite3* pDb, void* /*pAux*/, int /*argc*/, const char* const* /*argv*/, sqlite3_vtab** ppVtab,
            char** /*pzErr*/)
{
    const int rc = sqlite3_declare_vtab(pDb, "CREATE TABLE x(Part INTEGER, WordID INTEGER, WordMeta TEXT)");
    if (rc != SQLITE_OK) {
        return rc;
    }
    void* pMem = sqlite3_malloc(sizeof(CMetaTable));
    if (pMem == nullptr) {
        return SQLITE_NOMEM;
    }
    auto* pTable = new (pMem) CMetaTable();
    pTable->base = sqlite3_vtab{};
    pTable->pDb = pDb;
    *ppVtab = &pTable->base;
    sqlite3_vtab_config(pDb, SQLITE_VTAB_CONSTRAINT_SUPPORT, 1);
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* pVtab)
{
    CMetaTable& t = TableOf(pVtab);
    sqlite3_free(t.base.zErrMsg);
    t.~CMetaTable();
    sqlite3_free(&t);
    return SQLITE_OK;
}

// Whether a plan's rows come in the ORDER BY's order: the columns the plan fixes may stand anywhere in it,
// the others must follow the plan's order, ascending.
bool OrderServed(const sqlite3_index_info* pInfo, int nPlan)
{
    static const int s_arrOrder[] = {kColPart, kColWordMeta, kColWordID};
    int nNext = nPlan; // kAll starts at Part, kPart at WordMeta, kKey at WordID
    for (int i = 0; i < pInfo->nOrderBy; ++i) {
        const auto& o = pInfo->aOrderBy[i];
        const bool bFixed = (o.iColumn == kColPart && nPlan >= kPart) || (o.iColumn == kColWordMeta && nPlan == kKey);
        if (bFixed) {
            continue;
        }
        if (o.desc || nNext > 2 || o.iColumn != s_arrOrder[nNext]) {
            return false;
        }
        ++nNext;
    }
    return true;
}

int BestIndex(sqlite3_vtab* /*pVtab*/, sqlite3_index_info* pInfo)
{
    int iPart = -1;
    int iKey = -1;
    for (int i = 0; i < pInfo->nConstraint; ++i) {
        const auto& c = pInfo->aConstraint[i];
        if (c.usable && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            if (c.iColumn == kColPart && iPart < 0) {
                iPart = i;
            } else if (c.iColumn == kColWordMeta && iKey < 0) {
                iKey = i;
            }
        }
    }
    int nPlan = kAll;
    if (iPart >= 0) {
        nPlan = iKey >= 0 ? kKey : kPart;
        pInfo->aConstraintUsage[iPart].argvIndex = 1;
        pInfo->aConstraintUsage[iPart].omit = 1;
    }
    if (nPlan == kKey) {
        pInfo->aConstraintUsage[iKey].argvIndex = 2;
        pInfo->aConstraintUsage[iKey].omit = 1;
    }
    // A key holds ~7 words on real files, a partition ~1,300 keys and words.
    static const double s_arrRows[kPlans] = {1.5e6, 1500.0, 8.0};
    pInfo->estimatedRows = static_cast<sqlite3_int64>(s_arrRows[nPlan]);
    pInfo->estimatedCost = nPlan == kKey ? 10.0 : s_arrRows[nPlan];
    pInfo->idxNum = nPlan;
    pInfo->orderByConsumed = OrderServed(pInfo, nPlan) ? 1 : 0;
    return SQLITE_OK;
}

int Open(sqlite3_vtab* /*pVtab*/, sqlite3_vtab_cursor** ppCursor)
{
    void* pMem = sqlite3_malloc(sizeof(CMetaCursor));
    if (pMem == nullptr) {
        return SQLITE_NOMEM;
    }
    auto* pCursor = new (pMem) CMetaCursor();
    pCursor->base = sqlite3_vtab_cursor{};
    *ppCursor = &pCursor->base;
    return SQLITE_OK;
}

// The cursor's statement back to the table (or finalised when one of its plan waits there already).
void Release(CMetaCursor& c)
{
    if (c.pRows == nullptr) {
        return;
    }
    sqlite3_reset(c.pRows);
    sqlite3_stmt*& pIdle = TableOf(c.base.pVtab).arrIdle[c.nPlan];
    if (pIdle == nullptr) {
        pIdle = c.pRows;
    } else {
        sqlite3_finalize(c.pRows);
    }
    c.pRows = nullptr;
}

int Close(sqlite3_vtab_cursor* p)
{
    CMetaCursor& c = CursorOf(p);
    Release(c);
    c.~CMetaCursor();
    sqlite3_free(&c);
    return SQLITE_OK;
}

// The next row of the lists into the cursor (bEof after the last).
int NextRow(CMetaCursor& c)
{
    CMetaTable& t = TableOf(c.base.pVtab);
    const int rc = sqlite3_step(c.pRows);
    if (rc == SQLITE_DONE) {
        c.bEof = true;
        return SQLITE_OK;
    }
    if (rc != SQLITE_ROW) {
        return Refuse(&t.base, rc, std::string("cannot read the sound keys: ") + sqlite3_errmsg(t.pDb));
    }
    c.nPart = sqlite3_column_int64(c.pRows, 0);
    const auto* pszKey = reinterpret_cast<const char*>(sqlite3_column_text(c.pRows, 1));
    c.sKey = pszKey != nullptr ? pszKey : "";
    const std::string_view sIds = zu::ColumnBytes(c.pRows, 3);
    c.arrIds.clear();
    c.nAt = 0;
    if (!zu::DecodeKeyRow(sqlite3_column_int64(c.pRows, 2), sIds, c.arrIds)) {
        return Refuse(&t.base, SQLITE_CORRUPT, "the words of sound key " + c.sKey + " are damaged");
    }
    return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor* p, int idxNum, const char* /*idxStr*/, int argc, sqlite3_value** argv)
{
    CMetaCursor& c = CursorOf(p);
    CMetaTable& t = TableOf(c.base.pVtab);
    Release(c);
    c.bEof = true;
    if (idxNum < kAll || idxNum >= kPlans || argc < idxNum) {
        return SQLITE_OK;
    }
    int64_t nPart = 0;
    if (idxNum >= kPart && !AsInteger(argv[0], nPart)) {
        return SQLITE_OK; // no partition has that number
    }
    if (idxNum == kKey && sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        return SQLITE_OK;
    }
    c.nPlan = idxNum;
    std::swap(c.pRows, t.arrIdle[idxNum]);
    if (c.pRows == nullptr) {
        const int rc =
            sqlite3_prepare_v3(t.pDb, s_arrPlanSql[idxNum], -1, SQLITE_PREPARE_PERSISTENT, &c.pRows, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(c.pRows);
            c.pRows = nullptr;
            return Refuse(&t.base, rc, std::string("cannot read the sound keys: ") + sqlite3_errmsg(t.pDb));
        }
    }
    if (idxNum >= kPart) {
        sqlite3_bind_int64(c.pRows, 1, nPart);
    }
    if (idxNum == kKey) {
        sqlite3_bind_value(c.pRows, 2, argv[1]);
    }
    c.bEof = false;
    return NextRow(c);
}

int Next(sqlite3_vtab_cursor* p)
{
    CMetaCursor& c = CursorOf(p);
    ++c.nRowid;
    if (c.bEof || ++c.nAt < c.arrIds.size()) {
        return SQLITE_OK;
    }
    return NextRow(c);
}

int Eof(sqlite3_vtab_cursor* p)
{
    return CursorOf(p).bEof ? 1 : 0;
}

int ColumnValue(sqlite3_vtab_cursor* p, sqlite3_context* pCtx, int nCol)
{
    const CMetaCursor& c = CursorOf(p);
    if (nCol == kColPart) {
        sqlite3_result_int64(pCtx, c.nPart);
    } else if (nCol == kColWordID) {
        sqlite3_result_int64(pCtx, c.arrIds[c.nAt]);
    } else if (nCol == kColWordMeta) {
        sqlite3_result_text(pCtx, c.sKey.data(), static_cast<int>(c.sKey.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_result_null(pCtx);
    }
    return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* p, sqlite3_int64* pRowid)
{
    *pRowid = CursorOf(p).nRowid;
    return SQLITE_OK;
}

// INSERT of one key of one word; a DELETE or UPDATE is refused.
int Update(sqlite3_vtab* pVtab, int argc, sqlite3_value** argv, sqlite3_int64* /*pRowid*/)
{
    CMetaTable& t = TableOf(pVtab);
    if (argc != 5 || sqlite3_value_type(argv[0]) != SQLITE_NULL) {
        return Refuse(pVtab, SQLITE_READONLY, "the sound keys are changed in FtsMetaWords, not through FtsMeta");
    }
    int64_t nPart = 0;
    int64_t nWordID = 0;
    if (!AsInteger(argv[2], nPart) || !AsInteger(argv[3], nWordID) || nPart < 0 || nPart > INT32_MAX || nWordID < 0 ||
        sqlite3_value_type(argv[4]) == SQLITE_NULL) {
        return Refuse(pVtab, SQLITE_MISMATCH, "a sound key is a partition, a word id and the key's text");
    }
    const auto* pszKey = reinterpret_cast<const char*>(sqlite3_value_text(argv[4]));
    const std::string sKey = pszKey != nullptr ? pszKey : "";
    if (!t.pStore) {
        t.pStore = std::make_unique<zu::CKeyListStore>(t.pDb);
    }
    std::size_t nAdded = 0;
    if (!t.pStore->Add(static_cast<int>(nPart), sKey, &nWordID, 1, nAdded)) {
        return Refuse(pVtab, SQLITE_ERROR, t.pStore->Error());
    }
    const int nOnConflict = sqlite3_vtab_on_conflict(t.pDb);
    if (nAdded == 0 && nOnConflict != SQLITE_IGNORE && nOnConflict != SQLITE_REPLACE) {
        return Refuse(pVtab, SQLITE_CONSTRAINT, "the word has that sound key already");
    }
    return SQLITE_OK;
}

// Eponymous only (no xCreate): the table exists on every connection under its name, and none can be made.
sqlite3_module MetaModule()
{
    sqlite3_module m{};
    m.xConnect = Connect;
    m.xDisconnect = Disconnect;
    m.xBestIndex = BestIndex;
    m.xUpdate = Update;
    m.xOpen = Open;
    m.xFilter = Filter;
    m.xColumn = ColumnValue;
    m.xRowid = Rowid;
    m.xNext = Next;
    m.xEof = Eof;
    m.xClose = Close;
    return m;
}

const sqlite3_module g_metaModule = MetaModule();

int Init(sqlite3* pDb, char** /*pzErr*/, const sqlite3_api_routines* /*pApi*/)
{
    return sqlite3_create_module_v2(pDb, "FtsMeta", &g_metaModule, nullptr, nullptr);
}

} // namespace

extern "C" int zu_meta_table_register()
{
    return sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Init));
}

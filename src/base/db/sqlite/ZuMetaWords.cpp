// The words' sound keys as lists: their coding and the store that rewrites them a key at a time.
#include "base/db/sqlite/ZuMetaWords.h"

#include "base/db/sqlite/ZuSqliteBytes.h"
#include "base/util/ZuVarint.h"

#include <sqlite3.h>

#include <algorithm>
#include <iterator>

namespace zu {

// Packs the word ids filed under a sound key into gap-coded rows, and adds ids to those rows or
// takes them out. An addition first reads just the key's last row: larger ids extend or follow it,
// while other input makes it read the key's rows, merge and write them anew. A removal scans one
// partition, holds the changed rows in memory and writes them after the scan. Rows that are read
// get decoded before the first write, so damage found there stops the work early. Prepared
// statements and scratch vectors are reused between calls. The primary key is also the storage
// order, so a key's rows lie side by side.
const char* KeyListTableSql()
{
    return "CREATE TABLE IF NOT EXISTS FtsMetaWords(Part INTEGER NOT NULL, WordMeta TEXT NOT NULL, WordIDFirst "
           "INTEGER NOT NULL, WordIDs BLOB NOT NULL, PRIMARY KEY(Part, WordMeta, WordIDFirst)) WITHOUT ROWID;\n";
}

// The ids come back by adding up the distances: nFirst 5 with distances 1 and 294 gives 5, 6, 300.
// arr is not cleared, which lets Add join several rows of a key in one vector; on success it has
// gained at least nFirst.
bool DecodeKeyRow(int64_t nFirst, std::string_view sIds, std::vector<int64_t>& arr)
{
    if (nFirst < 0) {
        return false;
    }
    arr.push_back(nFirst);
    return GetIdGaps(sIds, static_cast<uint64_t>(nFirst), arr);
}

// The first id goes into the row's key column and not into its bytes, so a lone id makes a row
// with empty sIds. Ids 5, 6, 300 give nFirst 5 and the distances 1 (one byte) and 294 (two bytes).
// The ids must ascend strictly, as the difference is cast to unsigned.
void EncodeKeyRows(const int64_t* p, std::size_t n, std::vector<KeyRow>& arr)
{
    std::size_t i = 0;
    while (i < n) {
        KeyRow row{p[i], {}};
        int64_t nLast = p[i++];
        for (; i < n; ++i) {
            const auto nGap = static_cast<uint64_t>(p[i] - nLast);
            // Tested before the distance is written: the id that does not fit leaves i where it is
            // and becomes the first id of the next row.
            if (row.sIds.size() + VarintSize(nGap) > kKeyRowMaxBytes) {
                break;
            }
            PutVarint(row.sIds, nGap);
            nLast = p[i];
        }
        arr.push_back(std::move(row));
    }
}

// ---- The store ------------------------------------------------------------------------------------

CKeyListStore::CKeyListStore(sqlite3* pDb) : m_pDb(pDb) {}

// Statements not yet prepared are null, which sqlite3_finalize accepts. The connection must still
// be open here.
CKeyListStore::~CKeyListStore()
{
    for (sqlite3_stmt* p : m_arrStmt) {
        sqlite3_finalize(p);
    }
}

// The texts are indexed by Kind, so their order must follow the enum. Insert and update number
// their parameters alike, which lets Put bind for both. Null means failure, with the error text
// set, and the next call tries to prepare again.
sqlite3_stmt* CKeyListStore::Stmt(Kind k)
{
    static const char* const s_arrSql[kKinds] = {
        "SELECT WordIDFirst,WordIDs FROM FtsMetaWords WHERE Part=?1 AND WordMeta=?2 ORDER BY WordIDFirst",
        "SELECT WordIDFirst,WordIDs FROM FtsMetaWords WHERE Part=?1 AND WordMeta=?2 ORDER BY WordIDFirst DESC LIMIT 1",
        "SELECT WordMeta,WordIDFirst,WordIDs FROM FtsMetaWords WHERE Part=?1",
        "INSERT INTO FtsMetaWords(Part,WordMeta,WordIDFirst,WordIDs)VALUES(?1,?2,?3,?4)",
        "UPDATE FtsMetaWords SET WordIDs=?4 WHERE Part=?1 AND WordMeta=?2 AND WordIDFirst=?3",
        "DELETE FROM FtsMetaWords WHERE Part=?1 AND WordMeta=?2 AND WordIDFirst=?3",
    };
    if (m_arrStmt[k] == nullptr &&
        sqlite3_prepare_v3(m_pDb, s_arrSql[k], -1, SQLITE_PREPARE_PERSISTENT, &m_arrStmt[k], nullptr) != SQLITE_OK) {
        Fail("cannot reach the sound keys");
        sqlite3_finalize(m_arrStmt[k]);
        m_arrStmt[k] = nullptr;
    }
    return m_arrStmt[k];
}

bool CKeyListStore::Fail(const char* pszWhat)
{
    m_sError = std::string(pszWhat) + ": " + sqlite3_errmsg(m_pDb);
    return false;
}

bool CKeyListStore::Damaged(int nPart, std::string_view sKey)
{
    m_sError =
        "the words of sound key " + std::string(sKey) + " of partition " + std::to_string(nPart) + " are damaged";
    return false;
}

// Key and blob are bound without a copy, so the bindings are cleared before the caller's data can
// go. An UPDATE that matches no row also ends in SQLITE_DONE: with kUpdate the caller must know
// that the row is there.
bool CKeyListStore::Put(int nPart, std::string_view sKey, const KeyRow& row, Kind k)
{
    sqlite3_stmt* p = Stmt(k);
    if (p == nullptr) {
        return false;
    }
    sqlite3_bind_int(p, 1, nPart);
    sqlite3_bind_text(p, 2, sKey.data(), static_cast<int>(sKey.size()), SQLITE_STATIC);
    sqlite3_bind_int64(p, 3, row.nFirst);
    // data() of an empty string is no null pointer: a row of one word holds an empty blob, not NULL.
    sqlite3_bind_blob(p, 4, row.sIds.data(), static_cast<int>(row.sIds.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(p);
    sqlite3_reset(p);
    sqlite3_clear_bindings(p);
    return rc == SQLITE_DONE || Fail("cannot write the sound keys");
}

bool CKeyListStore::Delete(int nPart, std::string_view sKey, int64_t nFirst)
{
    sqlite3_stmt* p = Stmt(kDelete);
    if (p == nullptr) {
        return false;
    }
    sqlite3_bind_int(p, 1, nPart);
    sqlite3_bind_text(p, 2, sKey.data(), static_cast<int>(sKey.size()), SQLITE_STATIC);
    sqlite3_bind_int64(p, 3, nFirst);
    const int rc = sqlite3_step(p);
    sqlite3_reset(p);
    sqlite3_clear_bindings(p);
    return rc == SQLITE_DONE || Fail("cannot delete sound keys");
}

bool CKeyListStore::WriteNew(int nPart, std::string_view sKey, const int64_t* p, std::size_t n)
{
    m_arrRows.clear();
    EncodeKeyRows(p, n, m_arrRows);
    for (const KeyRow& row : m_arrRows) {
        if (!Put(nPart, sKey, row, kInsert)) {
            return false;
        }
    }
    return true;
}

// The old rows go first because a new row may start at the same id, and a plain INSERT would then
// break the primary key. With arrIds empty nothing is written back, which is how an emptied row
// disappears.
bool CKeyListStore::Replace(int nPart, std::string_view sKey, const std::vector<int64_t>& arrOld,
                            const std::vector<int64_t>& arrIds)
{
    for (int64_t nOld : arrOld) {
        if (!Delete(nPart, sKey, nOld)) {
            return false;
        }
    }
    return WriteNew(nPart, sKey, arrIds.data(), arrIds.size());
}

bool CKeyListStore::Add(int nPart, std::string_view sKey, const int64_t* p, std::size_t n, std::size_t& nAdded)
{
    nAdded = 0;
    if (n == 0) {
        return true;
    }
    // Most often (a pass, whose new words have the newest ids) the words come after the key's last one.
    sqlite3_stmt* pLast = Stmt(kReadLast);
    if (pLast == nullptr) {
        return false;
    }
    sqlite3_bind_int(pLast, 1, nPart);
    sqlite3_bind_text(pLast, 2, sKey.data(), static_cast<int>(sKey.size()), SQLITE_STATIC);
    m_arrOld.clear();
    int64_t nLast = 0;
    std::size_t nLastBytes = 0;
    bool bDamaged = false;
    const int rcLast = sqlite3_step(pLast);
    if (rcLast == SQLITE_ROW) {
        nLast = sqlite3_column_int64(pLast, 0);
        const std::string_view sIds = ColumnBytes(pLast, 1);
        nLastBytes = sIds.size();
        // Decoding happens before the reset, since the bytes belong to the statement's current
        // row.
        bDamaged = !DecodeKeyRow(nLast, sIds, m_arrOld);
    }
    sqlite3_reset(pLast);
    sqlite3_clear_bindings(pLast);
    if (bDamaged) {
        return Damaged(nPart, sKey);
    }
    if (rcLast == SQLITE_DONE) {
        nAdded = n;
        return WriteNew(nPart, sKey, p, n);
    }
    if (rcLast != SQLITE_ROW) {
        return Fail("cannot read the sound keys");
    }
    // back() is valid here: a row was read and decoded, so m_arrOld holds at least its first id.
    if (m_arrOld.back() < p[0]) {
        nAdded = n;
        // A distance takes at least one byte, so a row of 700 bytes has no room left, while one of
        // 699 can still take a distance below 128.
        if (nLastBytes + 1 > kKeyRowMaxBytes) {
            return WriteNew(nPart, sKey, p, n); // the last row is full: it stays as it is
        }
        m_arrOld.insert(m_arrOld.end(), p, p + n);
        m_arrRows.clear();
        EncodeKeyRows(m_arrOld.data(), m_arrOld.size(), m_arrRows);
        for (std::size_t i = 0; i < m_arrRows.size(); ++i) {
            // The joined ids still begin with the last row's first id, so the first encoded row
            // has that row's primary key and updates it; the overflow goes into new rows.
            if (!Put(nPart, sKey, m_arrRows[i], i == 0 ? kUpdate : kInsert)) {
                return false;
            }
        }
        return true;
    }
    // Anywhere else: the key's rows are read whole (a key has few) and written again.
    sqlite3_stmt* pRead = Stmt(kReadKey);
    if (pRead == nullptr) {
        return false;
    }
    sqlite3_bind_int(pRead, 1, nPart);
    sqlite3_bind_text(pRead, 2, sKey.data(), static_cast<int>(sKey.size()), SQLITE_STATIC);
    m_arrOld.clear();
    std::vector<int64_t> arrFirsts;
    int rc = SQLITE_ROW;
    while (!bDamaged && (rc = sqlite3_step(pRead)) == SQLITE_ROW) {
        arrFirsts.push_back(sqlite3_column_int64(pRead, 0));
        const std::size_t nBefore = m_arrOld.size();
        // A row must start above the last id of the row before it. Without that order set_union
        // would get an unsorted range and its result would be wrong.
        bDamaged = !DecodeKeyRow(arrFirsts.back(), ColumnBytes(pRead, 1), m_arrOld) ||
                   (nBefore > 0 && m_arrOld[nBefore] <= m_arrOld[nBefore - 1]);
    }
    sqlite3_reset(pRead);
    sqlite3_clear_bindings(pRead);
    if (bDamaged) {
        return Damaged(nPart, sKey);
    }
    if (rc != SQLITE_DONE) {
        return Fail("cannot read the sound keys");
    }
    m_arrMerged.clear();
    // Ids present on both sides come out once, so the growth counts the new ones: 5, 6, 300 joined
    // with 6, 7 gives 5, 6, 7, 300 and nAdded 1. With no growth nothing is written.
    std::set_union(m_arrOld.begin(), m_arrOld.end(), p, p + n, std::back_inserter(m_arrMerged));
    nAdded = m_arrMerged.size() - m_arrOld.size();
    return nAdded == 0 || Replace(nPart, sKey, arrFirsts, m_arrMerged);
}

bool CKeyListStore::RemoveFromPartition(int nPart, const int64_t* pIds, std::size_t n)
{
    if (n == 0) {
        return true;
    }
    sqlite3_stmt* pRead = Stmt(kReadPart);
    if (pRead == nullptr) {
        return false;
    }
    sqlite3_bind_int(pRead, 1, nPart);
    struct Changed
    {
        std::string sKey;
        int64_t nFirst;
        std::vector<int64_t> arrLeft;
    };
    // Changes are collected first and written after the scan is reset, so the table is not
    // modified under its own open SELECT and a damaged row is met before any write.
    std::vector<Changed> arrChanged;
    std::vector<int64_t> arr;
    int rc = SQLITE_ROW;
    bool bDamaged = false;
    while (!bDamaged && (rc = sqlite3_step(pRead)) == SQLITE_ROW) {
        const auto* pszKey = reinterpret_cast<const char*>(sqlite3_column_text(pRead, 0));
        const std::string sKey = pszKey != nullptr ? pszKey : "";
        const int64_t nFirst = sqlite3_column_int64(pRead, 1);
        arr.clear();
        if (!DecodeKeyRow(nFirst, ColumnBytes(pRead, 2), arr)) {
            // Damaged sets the error text and returns false, so this sets the flag to true.
            bDamaged = !Damaged(nPart, sKey);
            break;
        }
        const auto itEnd = std::remove_if(arr.begin(), arr.end(),
                                          [&](int64_t nId) { return std::binary_search(pIds, pIds + n, nId); });
        if (itEnd != arr.end()) {
            arr.erase(itEnd, arr.end());
            arrChanged.push_back({sKey, nFirst, arr});
        }
    }
    sqlite3_reset(pRead);
    sqlite3_clear_bindings(pRead);
    if (bDamaged) {
        return false;
    }
    if (rc != SQLITE_DONE) {
        return Fail("cannot read the sound keys");
    }
    // A row keeps its place among its key's rows: what is left of it lies between the rows around it.
    for (const Changed& c : arrChanged) {
        // Removing the first id changes the row's primary key, hence delete and insert instead of
        // an update. What is left takes no more bytes than before: 5, 6, 300 without 6 needs one
        // distance of 295, two bytes instead of three.
        if (!Replace(nPart, c.sKey, {c.nFirst}, c.arrLeft)) {
            return false;
        }
    }
    return true;
}

} // namespace zu

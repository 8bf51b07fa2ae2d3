// The words' sound keys as lists: table FtsMetaWords(Part, WordMeta, WordIDFirst, WordIDs), one row per run
// of the word ids that a partition files under one key, in id order. A row's WordIDs is, for each id after
// WordIDFirst, the varint of its distance from the one before (unsigned LEB128, never 0). A key's rows are
// disjoint and in order, none is empty, and none holds more than about kKeyRowMaxBytes bytes, so that no
// row spills to an overflow page. A row a key and word (Part, WordID, WordMeta) held each key's ~4
// characters once for every word filed under it: 1.3 million rows for 180,000 keys on 39,674 real files.
//
// The codec (DecodeKeyRow, EncodeKeyRows) and CKeyListStore, which reads and rewrites the rows of one key,
// or of one partition, on a connection. The table FtsMeta(Part, WordID, WordMeta) that the searches name
// reads these rows (ZuMetaTable.h).
//
// Threading: the functions are pure; a store works on its connection, on the caller's thread, in the
// caller's transaction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zu {

struct KeyRow
{
    int64_t nFirst;   // WordIDFirst
    std::string sIds; // WordIDs
};

constexpr std::size_t kKeyRowMaxBytes = 700;

// The DDL of the table ("IF NOT EXISTS").
const char* KeyListTableSql();

// Appends the ids of a row whose first id is nFirst to arr. False for a damaged row (a varint cut short or
// longer than 64 bits, a distance that is 0 or overflows, a first id below 0): arr then holds the ids
// before the damage. Never reads past sIds.
bool DecodeKeyRow(int64_t nFirst, std::string_view sIds, std::vector<int64_t>& arr);

// The rows of ids p[0..n) (strictly ascending, none below 0), each filled up to the cap, appended to arr.
void EncodeKeyRows(const int64_t* p, std::size_t n, std::vector<KeyRow>& arr);

// The rows of the words' keys on one connection. Statements are prepared at first use and held until the
// store goes. Every failure leaves the error text in Error() (the connection's message, or what is damaged).
class CKeyListStore
{
public:
    explicit CKeyListStore(sqlite3* pDb);
    ~CKeyListStore();
    CKeyListStore(const CKeyListStore&) = delete;
    CKeyListStore& operator=(const CKeyListStore&) = delete;

    // Files words p[0..n) (ascending) under key sKey of partition nPart; an id the key holds already is
    // passed over. nAdded receives how many were new. Ids above the key's last one (a pass's new words)
    // take one seek and a rewrite of the last row; others merge into the key's rows. False on failure
    // (a statement failed or a row of the key is damaged).
    bool Add(int nPart, std::string_view sKey, const int64_t* p, std::size_t n, std::size_t& nAdded);
    // Takes words pIds[0..n) (ascending) out of every key of partition nPart (a row left empty goes); one
    // read of the partition's rows. False on failure, with nothing written when a row is damaged.
    bool RemoveFromPartition(int nPart, const int64_t* pIds, std::size_t n);
    // Writes the rows of a key that has none yet. False on failure.
    bool WriteNew(int nPart, std::string_view sKey, const int64_t* p, std::size_t n);

    const std::string& Error() const { return m_sError; }

private:
    enum Kind
    {
        kReadKey,
        kReadLast,
        kReadPart,
        kInsert,
        kUpdate,
        kDelete,
        kKinds
    };
    sqlite3_stmt* Stmt(Kind k);
    bool Fail(const char* pszWhat);
    bool Damaged(int nPart, std::string_view sKey);
    // Writes a row: kInsert (a key not there) or kUpdate (its WordIDs, the row there).
    bool Put(int nPart, std::string_view sKey, const KeyRow& row, Kind k);
    bool Delete(int nPart, std::string_view sKey, int64_t nFirst);
    // The key's rows (by their first id) replaced by the rows of arrIds.
    bool Replace(int nPart, std::string_view sKey, const std::vector<int64_t>& arrOld,
                 const std::vector<int64_t>& arrIds);

    sqlite3* m_pDb;
    sqlite3_stmt* m_arrStmt[kKinds] = {};
    std::string m_sError;
    std::vector<int64_t> m_arrOld; // scratch
    std::vector<int64_t> m_arrMerged;
    std::vector<KeyRow> m_arrRows;
};

} // namespace zu

// The posting blocks: their coding and the store that reads and rewrites them a word at a time.
#include "base/db/sqlite/ZuPostingBlocks.h"

#include "base/db/sqlite/ZuSqliteBytes.h"
#include "base/util/ZuVarint.h"

#include <sqlite3.h>

#include <algorithm>

namespace zu {

// Codes a word's postings, pairs of a file id and a use count, into compact blocks, and adds or
// removes postings in the table that holds them. Additions try the word's last block first and
// turn to the blocks overlapping the new ids when that does not fit. Removals either look up the
// blocks of one word or scan the whole table. Changed blocks are decoded into sorted vectors,
// edited there, encoded again and put in place of the old ones. The store's scratch vectors carry
// data between its methods, so a helper may rely on what its caller left in them.
const char* PostingTableSql()
{
    return "CREATE TABLE IF NOT EXISTS FtsPosting(WordID INTEGER NOT NULL, FidFirst INTEGER NOT NULL, Data BLOB NOT "
           "NULL, PRIMARY KEY(WordID, FidFirst)) WITHOUT ROWID;\n";
}

// A posting is two varints, so half the number of final bytes is the count, with no need to decode
// values. The bytes 00 03 AC 02 01 have four bytes below 0x80 and so hold two postings. The data
// is not checked for damage.
std::size_t CountBlockPostings(std::string_view sData)
{
    std::size_t nLast = 0; // varints end at a byte whose top bit is clear
    for (const char c : sData) {
        nLast += (static_cast<unsigned char>(c) & 0x80) == 0 ? 1 : 0;
    }
    return nLast / 2;
}

// zu_posting_count is not built into SQLite, so it must be registered on the connection that runs
// this text. SUM over no rows is NULL, which IFNULL turns into 0.
std::string PartitionPostingCountSql(int nPart)
{
    return "SELECT IFNULL(SUM(zu_posting_count(P.Data)),0) FROM FtsPosting P WHERE P.WordID IN(SELECT WordID FROM "
           "FtsWord_" +
           std::to_string(nPart) + ")";
}

// Appends the postings to arr: nFidFirst 10 with the values 0, 3, 5, 1 gives file 10 with count 3
// and file 15 with count 1. On failure arr keeps the postings before the damage. Empty data is a
// failure too, so after success arr has a last element to look at.
bool DecodePostingBlock(int64_t nFidFirst, std::string_view sData, std::vector<PostingEntry>& arr)
{
    std::size_t i = 0;
    uint64_t nFid = static_cast<uint64_t>(nFidFirst);
    bool bFirst = true;
    while (i < sData.size()) {
        uint64_t nGap = 0;
        uint64_t nCount = 0;
        // The first gap must be 0 because the block's key is already its first file id; a later
        // gap of 0 would repeat a file. The last test catches a sum that wraps around 64 bits to a
        // small number. A negative nFidFirst becomes an unsigned value above INT64_MAX and fails
        // on the first posting.
        if (!GetVarint(sData, i, nGap) || !GetVarint(sData, i, nCount) || (bFirst ? nGap != 0 : nGap == 0) ||
            nFid + nGap > uint64_t(INT64_MAX) || nFid + nGap < nFid) {
            return false;
        }
        bFirst = false;
        nFid += nGap;
        arr.push_back({static_cast<int64_t>(nFid), static_cast<int64_t>(nCount)});
    }
    return !bFirst;
}

// The postings must ascend strictly by file id, as gaps are cast to unsigned. nLast starts at the
// block's own first id, which yields the leading gap of 0 that DecodePostingBlock demands. A block
// ends at the posting limit or the byte limit, whichever comes first.
void EncodePostingBlocks(const PostingEntry* p, std::size_t n, std::vector<PostingBlock>& arr)
{
    std::size_t i = 0;
    while (i < n) {
        PostingBlock block{p[i].nFid, {}};
        int64_t nLast = p[i].nFid;
        std::size_t nIn = 0;
        for (; i < n && nIn < kBlockMaxPostings; ++i, ++nIn) {
            const uint64_t nGap = static_cast<uint64_t>(p[i].nFid - nLast);
            const uint64_t nCount = static_cast<uint64_t>(p[i].nUseCt);
            // The byte limit is not applied to a block's first posting. Each block therefore takes
            // at least one, and the outer loop is sure to advance.
            if (nIn > 0 && block.sData.size() + VarintSize(nGap) + VarintSize(nCount) > kBlockMaxBytes) {
                break;
            }
            PutVarint(block.sData, nGap);
            PutVarint(block.sData, nCount);
            nLast = p[i].nFid;
        }
        arr.push_back(std::move(block));
    }
}

// Both inputs must ascend by file id. A file found on both sides returns false and leaves out
// partly filled, so the caller must not use it then. out is cleared first and so must be a
// different vector from a.
bool MergePostings(const std::vector<PostingEntry>& a, const PostingEntry* b, std::size_t nb,
                   std::vector<PostingEntry>& out)
{
    out.clear();
    out.reserve(a.size() + nb);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < nb) {
        if (a[i].nFid == b[j].nFid) {
            return false;
        }
        out.push_back(a[i].nFid < b[j].nFid ? a[i++] : b[j++]);
    }
    out.insert(out.end(), a.begin() + static_cast<std::ptrdiff_t>(i), a.end());
    out.insert(out.end(), b + j, b + nb);
    return true;
}

// Both lists ascend, so j moves only forward and one pass is enough. With files 10, 15, 20 and
// pFids 12, 15, file 10 stays, 15 skips past 12 and matches, and 20 runs j to the end: the result
// is 1. j is captured by reference, so its position survives if remove_if copies the predicate.
std::size_t RemoveFids(std::vector<PostingEntry>& arr, const int64_t* pFids, std::size_t n)
{
    std::size_t j = 0;
    const auto it = std::remove_if(arr.begin(), arr.end(), [&](const PostingEntry& e) {
        while (j < n && pFids[j] < e.nFid) {
            ++j;
        }
        return j < n && pFids[j] == e.nFid;
    });
    const auto nRemoved = static_cast<std::size_t>(arr.end() - it);
    arr.erase(it, arr.end());
    return nRemoved;
}

// ---- The store ------------------------------------------------------------------------------------

CPostingStore::CPostingStore(sqlite3* pDb) : m_pDb(pDb) {}

// The connection must outlive the store, as its statements are finalised here; those not prepared
// are null and are passed over.
CPostingStore::~CPostingStore()
{
    for (sqlite3_stmt* p : m_arrStmt) {
        sqlite3_finalize(p);
    }
}

sqlite3_stmt* CPostingStore::Stmt(Kind k)
{
    // In the range read, IFNULL falls back to ?2 when no block starts at or before it. With blocks
    // starting at 10, 50 and 90, the range 60 to 95 reads those at 50 and 90, while 5 to 8 reads
    // none.
    static const char* const s_arrSql[kKinds] = {
        // The block that holds ?2 if any and those that start up to ?3: two seeks, one statement.
        "SELECT FidFirst,Data FROM FtsPosting WHERE WordID=?1 AND FidFirst>=IFNULL((SELECT FidFirst FROM "
        "FtsPosting WHERE WordID=?1 AND FidFirst<=?2 ORDER BY FidFirst DESC LIMIT 1),?2) AND FidFirst<=?3 ORDER BY "
        "FidFirst",
        "SELECT FidFirst,Data FROM FtsPosting WHERE WordID=?1 AND FidFirst<=?2 ORDER BY FidFirst DESC LIMIT 1",
        "SELECT FidFirst,Data FROM FtsPosting WHERE WordID=?1 ORDER BY FidFirst DESC LIMIT 1",
        "INSERT OR REPLACE INTO FtsPosting(WordID,FidFirst,Data)VALUES(?1,?2,?3)",
        "INSERT INTO FtsPosting(WordID,FidFirst,Data)VALUES(?1,?2,?3)",
        "UPDATE FtsPosting SET Data=?3 WHERE WordID=?1 AND FidFirst=?2",
        "DELETE FROM FtsPosting WHERE WordID=?1 AND FidFirst=?2",
        "SELECT WordID,FidFirst,Data FROM FtsPosting",
    };
    if (m_arrStmt[k] == nullptr &&
        sqlite3_prepare_v3(m_pDb, s_arrSql[k], -1, SQLITE_PREPARE_PERSISTENT, &m_arrStmt[k], nullptr) != SQLITE_OK) {
        Fail("cannot read the postings");
        sqlite3_finalize(m_arrStmt[k]);
        m_arrStmt[k] = nullptr;
    }
    return m_arrStmt[k];
}

bool CPostingStore::Fail(const char* pszWhat)
{
    m_sError = std::string(pszWhat) + ": " + sqlite3_errmsg(m_pDb);
    return false;
}

bool CPostingStore::Put(int64_t nWordID, const PostingBlock& block, Kind k)
{
    sqlite3_stmt* p = Stmt(k);
    if (p == nullptr) {
        return false;
    }
    sqlite3_bind_int64(p, 1, nWordID);
    sqlite3_bind_int64(p, 2, block.nFidFirst);
    sqlite3_bind_blob(p, 3, block.sData.data(), static_cast<int>(block.sData.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(p);
    sqlite3_reset(p);
    // The blob was bound without a copy; this drops the pointer before the block's bytes can go
    // away.
    sqlite3_bind_null(p, 3);
    return rc == SQLITE_DONE || Fail("cannot write postings");
}

bool CPostingStore::Delete(int64_t nWordID, int64_t nFidFirst)
{
    sqlite3_stmt* p = Stmt(kDelete);
    if (p == nullptr) {
        return false;
    }
    sqlite3_bind_int64(p, 1, nWordID);
    sqlite3_bind_int64(p, 2, nFidFirst);
    const int rc = sqlite3_step(p);
    sqlite3_reset(p);
    return rc == SQLITE_DONE || Fail("cannot delete postings");
}

// For postings that fall inside no existing block: rows are inserted and nothing already stored is
// read or replaced.
bool CPostingStore::WriteNew(int64_t nWordID, const PostingEntry* p, std::size_t n)
{
    m_arrBlocks.clear();
    EncodePostingBlocks(p, n, m_arrBlocks);
    for (const PostingBlock& block : m_arrBlocks) {
        if (!Put(nWordID, block, kInsert)) {
            return false;
        }
    }
    return true;
}

// Expects m_arrOld to hold the decoded last block, as Add leaves it, with the new file ids above
// all of its own. p must not point into m_arrOld, which grows here.
bool CPostingStore::Append(int64_t nWordID, int64_t nLast, std::size_t nLastBytes, const PostingEntry* p, std::size_t n)
{
    if (m_arrOld.size() >= kBlockMaxPostings || nLastBytes + 4 > kBlockMaxBytes) {
        return WriteNew(nWordID, p, n); // the last block is full: it stays as it is
    }
    m_arrOld.insert(m_arrOld.end(), p, p + n);
    m_arrBlocks.clear();
    EncodePostingBlocks(m_arrOld.data(), m_arrOld.size(), m_arrBlocks);
    for (std::size_t i = 0; i < m_arrBlocks.size(); ++i) {
        // The joined postings begin with the old block's first file, so the first encoded block
        // takes over that row; the blocks after it are new.
        if (!Put(nWordID, m_arrBlocks[i], i == 0 && m_arrBlocks[i].nFidFirst == nLast ? kUpdate : kInsert)) {
            return false;
        }
    }
    return true;
}

// An old row is deleted only if no new block starts at the same file id; otherwise the write below
// has to overwrite it. Old blocks at 10 and 50 replaced by new ones at 8 and 50 delete just the
// row at 10. With arrNew empty all the old rows go.
bool CPostingStore::Replace(int64_t nWordID, const std::vector<int64_t>& arrOld,
                            const std::vector<PostingEntry>& arrNew)
{
    m_arrBlocks.clear();
    EncodePostingBlocks(arrNew.data(), arrNew.size(), m_arrBlocks);
    for (int64_t nOld : arrOld) {
        const bool bKept = std::any_of(m_arrBlocks.begin(), m_arrBlocks.end(),
                                       [nOld](const PostingBlock& b) { return b.nFidFirst == nOld; });
        if (!bKept && !Delete(nWordID, nOld)) {
            return false;
        }
    }
    for (const PostingBlock& block : m_arrBlocks) {
        if (!Put(nWordID, block)) {
            return false;
        }
    }
    return true;
}

// Files the postings of one word. kTwice is returned before anything is written, whether the
// repeat is within p or against stored blocks. bNewWord skips all reading, so the caller must be
// sure that the word has no postings yet.
CPostingStore::Outcome CPostingStore::Add(int64_t nWordID, const PostingEntry* p, std::size_t n, bool bNewWord)
{
    if (n == 0) {
        return Outcome::kOk;
    }
    // Besides a repeat this refuses file ids out of order, with the same outcome. The later steps
    // depend on the order: p[0] and p[n - 1] serve as the bounds of the range read.
    for (std::size_t i = 1; i < n; ++i) {
        if (p[i].nFid <= p[i - 1].nFid) {
            m_sError = "a posting is there twice";
            return Outcome::kTwice;
        }
    }
    if (bNewWord) {
        return WriteNew(nWordID, p, n) ? Outcome::kOk : Outcome::kFailed;
    }
    // Most often (a pass, whose files have the newest ids) the files come after the word's last block: one
    // seek reads it.
    sqlite3_stmt* pLast = Stmt(kReadLast);
    if (pLast == nullptr) {
        return Outcome::kFailed;
    }
    sqlite3_bind_int64(pLast, 1, nWordID);
    m_arrOld.clear();
    int64_t nLast = 0;
    std::size_t nLastBytes = 0;
    bool bLastDamaged = false;
    const int rcLast = sqlite3_step(pLast);
    if (rcLast == SQLITE_ROW) {
        nLast = sqlite3_column_int64(pLast, 0);
        const std::string_view sData = ColumnBytes(pLast, 1);
        nLastBytes = sData.size();
        // A last block that starts after p[0] is not decoded here. m_arrOld then stays empty,
        // which sends the call past the append to the range read.
        bLastDamaged = nLast <= p[0].nFid && !DecodePostingBlock(nLast, sData, m_arrOld);
    }
    sqlite3_reset(pLast);
    if (bLastDamaged) {
        m_sError = "a posting block is damaged";
        return Outcome::kFailed;
    }
    if (rcLast == SQLITE_DONE) {
        return WriteNew(nWordID, p, n) ? Outcome::kOk : Outcome::kFailed;
    }
    if (rcLast != SQLITE_ROW) {
        Fail("cannot read the postings");
        return Outcome::kFailed;
    }
    if (!m_arrOld.empty() && m_arrOld.back().nFid < p[0].nFid) {
        return Append(nWordID, nLast, nLastBytes, p, n) ? Outcome::kOk : Outcome::kFailed;
    }
    sqlite3_stmt* pRead = Stmt(kReadRange);
    if (pRead == nullptr) {
        return Outcome::kFailed;
    }
    sqlite3_bind_int64(pRead, 1, nWordID);
    sqlite3_bind_int64(pRead, 2, p[0].nFid);
    sqlite3_bind_int64(pRead, 3, p[n - 1].nFid);
    m_arrOld.clear();
    std::vector<int64_t> arrKeys;
    int rc = SQLITE_ROW;
    bool bDamaged = false;
    while (!bDamaged && (rc = sqlite3_step(pRead)) == SQLITE_ROW) {
        const int64_t nFirst = sqlite3_column_int64(pRead, 0);
        const std::string_view sData = ColumnBytes(pRead, 1);
        // The first ids are kept because Replace needs them to find the rows that the merged
        // blocks supersede.
        arrKeys.push_back(nFirst);
        bDamaged = !DecodePostingBlock(nFirst, sData, m_arrOld);
    }
    sqlite3_reset(pRead);
    if (bDamaged) {
        m_sError = "a posting block is damaged";
        return Outcome::kFailed;
    }
    if (rc != SQLITE_DONE) {
        Fail("cannot read the postings");
        return Outcome::kFailed;
    }
    // The new postings lie wholly before the word's first block, so they can be inserted without
    // touching a row.
    if (arrKeys.empty()) {
        return WriteNew(nWordID, p, n) ? Outcome::kOk : Outcome::kFailed;
    }
    if (!MergePostings(m_arrOld, p, n, m_arrMerged)) {
        m_sError = "a posting is there twice";
        return Outcome::kTwice;
    }
    return Replace(nWordID, arrKeys, m_arrMerged) ? Outcome::kOk : Outcome::kFailed;
}

// Goes through pFids, which must ascend, a block at a time. With blocks covering 10 to 40 and 50
// to 90 and pFids 15, 45, 60, it takes 15 out of the first, finds 45 in neither and takes 60 out
// of the second. Blocks are written as it goes, so a failure can come after earlier blocks have
// changed.
bool CPostingStore::Remove(int64_t nWordID, const int64_t* pFids, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        sqlite3_stmt* pRead = Stmt(kReadBefore);
        if (pRead == nullptr) {
            return false;
        }
        sqlite3_bind_int64(pRead, 1, nWordID);
        sqlite3_bind_int64(pRead, 2, pFids[i]);
        m_arrOld.clear();
        int64_t nFirst = 0;
        const int rc = sqlite3_step(pRead);
        bool bDamaged = false;
        if (rc == SQLITE_ROW) {
            nFirst = sqlite3_column_int64(pRead, 0);
            bDamaged = !DecodePostingBlock(nFirst, ColumnBytes(pRead, 1), m_arrOld);
        }
        sqlite3_reset(pRead);
        if (bDamaged) {
            m_sError = "a posting block is damaged";
            return false;
        }
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE) {
                return Fail("cannot read the postings");
            }
            ++i; // before the word's first block: no posting
            continue;
        }
        // The files up to the block's last one are in it or nowhere.
        std::size_t j = i;
        while (j < n && pFids[j] <= m_arrOld.back().nFid) {
            ++j;
        }
        // The id lies beyond the end of the nearest block before it, so the word has no posting
        // for it. Without this step i would stay put and the loop would not end.
        if (j == i) {
            ++i;
            continue;
        }
        // The block is rewritten only if a posting really went. Removing its first file gives it a
        // new key, and removing all of them deletes the row.
        if (RemoveFids(m_arrOld, pFids + i, j - i) > 0 && !Replace(nWordID, {nFirst}, m_arrOld)) {
            return false;
        }
        i = j;
    }
    return true;
}

// Takes the files out of every word's blocks in one scan of the table. The list comes by value so
// that it can be sorted here, as RemoveFids needs ascending ids.
bool CPostingStore::RemoveEverywhere(std::vector<int64_t> arrFids)
{
    std::sort(arrFids.begin(), arrFids.end());
    arrFids.erase(std::unique(arrFids.begin(), arrFids.end()), arrFids.end());
    if (arrFids.empty()) {
        return true;
    }
    struct Changed
    {
        int64_t nWordID;
        int64_t nFirst;
        std::vector<PostingEntry> arrLeft;
    };
    std::vector<Changed> arrChanged;
    sqlite3_stmt* pScan = Stmt(kScan);
    if (pScan == nullptr) {
        return false;
    }
    int rc = SQLITE_ROW;
    bool bDamaged = false;
    std::vector<PostingEntry> arr;
    while (!bDamaged && (rc = sqlite3_step(pScan)) == SQLITE_ROW) {
        arr.clear();
        const int64_t nFirst = sqlite3_column_int64(pScan, 1);
        bDamaged = !DecodePostingBlock(nFirst, ColumnBytes(pScan, 2), arr);
        if (!bDamaged && RemoveFids(arr, arrFids.data(), arrFids.size()) > 0) {
            // Only changed blocks are copied, so memory grows with the changes and not with the
            // table.
            arrChanged.push_back({sqlite3_column_int64(pScan, 0), nFirst, arr});
        }
    }
    sqlite3_reset(pScan);
    if (bDamaged) {
        m_sError = "a posting block is damaged";
        return false;
    }
    if (rc != SQLITE_DONE) {
        return Fail("cannot read the postings");
    }
    // Writing starts once the scan has been reset: changing the table under its own open SELECT
    // could make the scan miss or repeat rows. It also means that a damaged block ends the call
    // with nothing written.
    for (const Changed& c : arrChanged) {
        if (!Replace(c.nWordID, {c.nFirst}, c.arrLeft)) {
            return false;
        }
    }
    return true;
}

} // namespace zu

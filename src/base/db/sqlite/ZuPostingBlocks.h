// The postings of the index in blocks: table FtsPosting(WordID, FidFirst, Data), one row per block of one
// word's postings, in file order. Word ids are unique across the partitions (they share one sequence with
// the file ids), so the word alone keys its blocks; a partition's words are those of its table
// FtsWord_<N>. A block's Data is, per posting, the varint of its file id's distance from the one before
// (the first from FidFirst, so 0) and the varint of its use count (unsigned LEB128).
// A word's blocks are disjoint and in order, none is empty, and each holds at most kBlockMaxPostings
// postings in at most about kBlockMaxBytes bytes, so that no row spills to an overflow page and a rewrite
// of a word's last block stays small. A posting row of the older layout (WordID, Fid, UseCt) took ~13
// bytes and a B-tree insert of its own; most words are in one or two files and take one block.
//
// The codec (DecodePostingBlock, EncodePostingBlocks, MergePostings, RemoveFids) and CPostingStore, which
// reads and writes the blocks of one word at a time on a connection. The tables fwc<N> that the searches
// name read these blocks (ZuPostingTable.h).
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

struct PostingEntry
{
    int64_t nFid;
    int64_t nUseCt;
    bool operator==(const PostingEntry&) const = default;
};

struct PostingBlock
{
    int64_t nFidFirst;
    std::string sData;
};

constexpr std::size_t kBlockMaxPostings = 192;
constexpr std::size_t kBlockMaxBytes = 700;

// The DDL of the table ("IF NOT EXISTS").
const char* PostingTableSql();

// Appends the postings of a block whose first file is nFidFirst to arr. False for a damaged block (a
// varint cut short or longer than 64 bits, a first distance that is not 0, a later one that is 0 or
// overflows): arr then holds the postings before the damage. Never reads past sData.
bool DecodePostingBlock(int64_t nFidFirst, std::string_view sData, std::vector<PostingEntry>& arr);

// The number of postings in a block, from its varints without decoding them (each posting is two): for the
// count of a whole partition.
std::size_t CountBlockPostings(std::string_view sData);
// A statement whose one value is the number of postings of partition nPart, read with the SQL function
// zu_posting_count(Data) that every connection has (ZuPostingTable.h): one seek a word of the partition and
// no posting decoded, where COUNT(*) FROM fwc<N> decodes them all.
std::string PartitionPostingCountSql(int nPart);

// The blocks of postings p[0..n) (file ids strictly ascending), each filled up to the caps, appended to arr.
void EncodePostingBlocks(const PostingEntry* p, std::size_t n, std::vector<PostingBlock>& arr);

// a and b (each in file order) merged into out in file order. False when a file is in both (out is then
// incomplete).
bool MergePostings(const std::vector<PostingEntry>& a, const PostingEntry* b, std::size_t nb,
                   std::vector<PostingEntry>& out);

// Removes the postings of files pFids[0..n) (ascending) from arr (in file order); the number removed.
std::size_t RemoveFids(std::vector<PostingEntry>& arr, const int64_t* pFids, std::size_t n);

// The blocks of the words of FtsPosting on one connection. Statements are prepared at first use and held
// until the store goes. Every failure leaves the error text in Error() (the connection's message).
class CPostingStore
{
public:
    explicit CPostingStore(sqlite3* pDb);
    ~CPostingStore();
    CPostingStore(const CPostingStore&) = delete;
    CPostingStore& operator=(const CPostingStore&) = delete;

    enum class Outcome
    {
        kOk,
        kTwice,  // a file is there already (or twice in p): nothing of the word was written
        kFailed, // a statement failed or a block is damaged
    };
    // Adds postings p[0..n) (file ids ascending) of word nWordID. bNewWord: the word has
    // no block yet, so none is read.
    Outcome Add(int64_t nWordID, const PostingEntry* p, std::size_t n, bool bNewWord);
    // Removes the word's postings of files pFids[0..n) (ascending); a file it has no posting of is passed
    // over. False on failure.
    bool Remove(int64_t nWordID, const int64_t* pFids, std::size_t n);
    // Removes the postings of files arrFids of every word, by a scan of the whole table (for files whose
    // word list is lost). False on failure.
    bool RemoveEverywhere(std::vector<int64_t> arrFids);
    // Writes the blocks of a word that has none yet (the postings in file order). False on failure.
    bool WriteNew(int64_t nWordID, const PostingEntry* p, std::size_t n);

    const std::string& Error() const { return m_sError; }

private:
    enum Kind
    {
        kReadRange, // the block at or before ?2 and those after it up to ?3
        kReadBefore,
        kReadLast,
        kPut,
        kInsert,
        kUpdate,
        kDelete,
        kScan,
        kKinds
    };
    sqlite3_stmt* Stmt(Kind k);
    bool Fail(const char* pszWhat);
    // The word's blocks arrOld (by their first file) replaced by the blocks of arrNew.
    bool Replace(int64_t nWordID, const std::vector<int64_t>& arrOld, const std::vector<PostingEntry>& arrNew);
    // Writes a block: kPut (insert or replace), kInsert (a key not there) or kUpdate (a key there).
    bool Put(int64_t nWordID, const PostingBlock& block, Kind k = kPut);
    // The blocks of a word's postings appended past its last block, which starts at nLast and holds
    // m_arrOld in nLastBytes bytes: the last block filled up (or left alone when full), then new ones.
    bool Append(int64_t nWordID, int64_t nLast, std::size_t nLastBytes, const PostingEntry* p, std::size_t n);
    bool Delete(int64_t nWordID, int64_t nFidFirst);

    sqlite3* m_pDb;
    sqlite3_stmt* m_arrStmt[kKinds] = {};
    std::string m_sError;
    std::vector<PostingEntry> m_arrOld; // scratch
    std::vector<PostingEntry> m_arrMerged;
    std::vector<PostingBlock> m_arrBlocks;
};

} // namespace zu

// The index writer of a pass: the one owner of the database connection while the pass runs. It turns the
// workers' results into rows (Uri, UriDistinct, FtsWord_<N>, FtsPosting, FtsFileWords, Path,
// Extension, MaxID), deletes the rows of vanished and replaced files (their postings through their word
// lists), and commits in large transactions with prepared statements held for its life.
//
// Consistency: a transaction always holds whole files (a file's Uri row, its postings, its new words and
// the id sequence together), and the rows of a replaced file go in the same transaction as its new rows,
// so a pass stopped anywhere (cancel, full disk, a killed process) leaves an index in which every file is
// either as before or as now. A failed write rolls the open transaction back and fails the writer; every
// later call then does nothing and returns false.
//
// The text cache (CTextCache) is attached to the writer's connection as "tc" for the writer's life: a file's
// kept text goes into it with the file's rows, in the same transaction step, and goes with the file's rows.
//
// Memory: the rows wait in a batch until the next flush (postings sorted there, so that each B-tree is
// written in order); the batch and the word-id cache are bounded. Uri rows go in in blocks of kFileBlock, one
// statement a block.
//
// Threading: one thread (the crawler's) calls every method but ResolveKnownWords, which the extraction
// workers call on their results before the writer takes them. A full batch is written by the writer's own
// flush thread while the crawler fills the next one (two batches, each at most half the postings bound), so
// that neither the crawl nor the hand-out to the workers waits for a flush; the crawler's own reads and
// writes on the connection (a folder's files, a new extension) first wait for the flush that runs. The
// folders are known from a map read at Start (new ones get their ids there and go in with their batch), so
// that a first run needs no read of the connection per folder; a word missing from the cache is looked up
// by a read-only connection of the writer's own (every word not in the cache is committed: the cache starts
// over only after a commit). A failed flush fails the writer at the crawler's next call.
#pragma once

#include "base/db/sqlite/ZuWordCase.h"
#include "base/index/ZuIndexTypes.h"
#include "base/index/ZuWordIdCache.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class MLiteDb;
class MLiteStmt;
class CFullTextIo;
class CLogMgr;
namespace zu {
class CKeyListStore;
class CPostingStore;
} // namespace zu

class CIndexWriter
{
public:
    // One indexed file of a folder as the index holds it.
    struct StoredFile
    {
        int64_t nFileID = 0;
        int64_t nSize = 0;
        int64_t nModN = 0;
        int nModGen = 0;
        int nFtsAppID = 0; // the indexer it was read with
    };

    CIndexWriter(MLiteDb& db, CFullTextIo& io, CLogMgr* pLog);
    ~CIndexWriter(); // rolls back what was not flushed, hands the statements back
    CIndexWriter(const CIndexWriter&) = delete;
    CIndexWriter& operator=(const CIndexWriter&) = delete;

    // Prepares the statements and opens the first transaction. False (writer failed) when the database
    // is not writable. With m_bTextCache, first attaches the text cache beside the database (a cache that
    // cannot be made leaves the cache off, not the writer failed).
    bool Start();
    // The text cache is attached: results may carry kept texts.
    bool HasTextCache() const { return m_bCacheAttached; }

    // The PathID of a folder (ending with '/'), matched exactly; -1 when it has no row (or on failure).
    int64_t FindPathID(const std::string& sFolder);
    // The same, inserting the row when missing. -1 on failure.
    int64_t EnsurePathID(const std::string& sFolder);
    // The indexed files of a folder by name (several rows of one name can exist after an interrupted
    // write of an older build; all are listed).
    bool LoadFolderFiles(int64_t nPathID, std::unordered_multimap<std::string, StoredFile>& map);
    // The ExtID of a lower-case extension with its dot, inserting the row when missing with the indexer and
    // text-indexed mark its file was given; with bRecordChoice a row that holds no choice (indexer 0, not
    // customised) takes them too. 0 for "" and on failure.
    int EnsureExtID(const std::string& sExtLower, int nFtsAppID = 0, bool bFtsExt = false, bool bRecordChoice = false);

    // Fills in the ids of the words the word cache holds (any thread); Write resolves the others.
    void ResolveKnownWords(CIndexWordList& arrWords) const { m_cache.ResolveKnown(arrWords); }

    // Stores one result: the new words, then a new FileID, the Uri row, the name in UriDistinct and the
    // postings. A result that replaces an indexed file (job.nOldFileID > 0) also queues the old rows for
    // deletion in the same transaction. May flush. nNewFileID receives the id (0 for a vanished file).
    bool Write(const CIndexResult& r, int64_t& nNewFileID);
    // Queues the deletion of a file's rows (Uri and postings) for the next flush.
    void QueueDelete(int64_t nFileID);
    // Deletes a Path row (its files must be queued or gone); done at the next flush.
    void QueuePathDelete(int64_t nPathID);

    // Writes everything buffered (deletions first, then postings in order) and, with bCommit, commits and
    // opens the next transaction. False when a write failed: the open transaction is rolled back.
    bool Flush(bool bCommit);
    // Waits until the flush thread is done with its batch: the connection is then free for other readers
    // on the calling thread. False when that flush failed (the writer has failed).
    bool WaitForFlush();
    // Final flush and commit; the writer holds no transaction afterwards.
    bool Finish();
    // Rolls back what was not committed (cancel without keeping, or after a failure).
    void Abandon();

    // Removes what no file uses any more: words without postings (the tag words stay) and file names
    // without files. Runs in its own transaction. True on success.
    bool CollectGarbage(const std::vector<std::string>& arrKeepWords);

    bool Failed() const { return m_bFailed || m_bFlushFailed.load(std::memory_order_acquire); }
    const std::string& GetErrorText() const { return m_sError; }
    // Statements that failed while the pass went on (a folder whose row could not be written: its files
    // are not indexed), and why the first did. The pass reports them: it did not index everything.
    int PassedOverCount() const { return m_nPassedOver; }
    const std::string& PassedOverText() const { return m_sPassedOver; }

    // Time spent resolving word ids and writing rows, in microseconds.
    int64_t m_nCacheWordsUs = 0;
    int64_t m_nWriteWordsUs = 0;
    std::atomic<int64_t> m_nFlushUs{0}; // writing batches, on the flush thread or the crawler's
    int64_t m_nDeleted = 0;             // Uri rows deleted by flushes

    // Flush thresholds (tests make them small). Each flush writes a leaf page of every word it holds, so
    // the fewer and larger the flushes, the fewer pages a pass writes: 2 million postings (32 MB) at most.
    std::size_t m_nMaxPendingRows = 2000000;
    int64_t m_nMaxTransMs = 30000;
    std::size_t m_nMaxCachedWords = 450000;     // 20-40 bytes a word (base/index/ZuWordIdCache.h)
    std::size_t m_nMaxNewWords = 131072;        // new words wait for their tables up to this many (~80 bytes a word)
    std::size_t m_nMaxPreloadWords = 300000;    // a dictionary up to this size is read whole into the cache
    int m_nCacheKb = 16384;                     // SQLite page cache of the connection while the writer lives
    int m_nAutoCheckpointPages = 65536;         // WAL auto-checkpoint threshold (pages) while the writer lives
    bool m_bTextCache = true;                   // attach the text cache at Start
    std::string m_sTextCacheFile;               // "": CTextCache::kFileName beside the database
    int64_t m_nMaxTextCacheBytes = 512LL << 20; // no new entry once the bodies reach this
    int64_t m_nTextsKept = 0;                   // entries written (as of the last WaitForFlush)

private:
    // One posting in 16 bytes, so that a flush holds more of them in the same memory: nKey is the word id,
    // nFidCount the file id above kCountBits and the use count below; comparing nKey, then nFidCount orders
    // by word and file, the order of the blocks' key. A count too large for its bits is kept whole in the
    // batch's mapBigCounts.
    struct Posting
    {
        uint64_t nKey;
        uint64_t nFidCount;
    };
    static constexpr int kCountBits = 24;
    static constexpr uint64_t kCountMask = (uint64_t(1) << kCountBits) - 1;
    static constexpr int64_t kMaxPackedFid = (int64_t(1) << (64 - kCountBits)) - 1;

    struct NewWord
    {
        int64_t nWordID;
        std::string sKey;
        zu::StoredWordCase stored; // WordTextCase as stored
        int nPart;
    };

    // A Uri row waiting for its block. A statement that may fail half-way (any insert into Uri, whose
    // trigger writes the names' full-text table) opens a statement journal, and each one makes the
    // full-text table write out what it holds: one statement for many rows makes that once a block
    // rather than once a file.
    struct QueuedFile
    {
        int64_t nFileID;
        int64_t nPathID;
        std::string sName;
        std::string sLower;
        std::string sReverse;
        int nExtID;
        int nFtsAppID;
        int64_t nSize;
        int64_t nModN;
        int64_t nCreN;
        int64_t nIndN;
        int nModGen;
        int64_t nSumCt;
        int64_t nDistinct;
        int64_t nDurMs;
        int arrTags[6];
        std::string sWordIds; // the file's word list (base/index/ZuFileWords.h); empty without words
        bool bWritten;        // its Uri row is in (a folder's files were read before the batch's flush)
    };

    // What the crawler hands to a flush: whole files' rows, in the order they came, and what the
    // transaction holds besides (the folders made, the deletions, the id sequence).
    struct Batch
    {
        std::vector<Posting> arrPostings;
        std::map<std::pair<uint64_t, uint64_t>, int> mapBigCounts; // (nKey, nFidCount) -> use count
        std::vector<NewWord> arrNewWords;                          // words made since the last flush
        std::vector<int64_t> arrNewWordIds;                        // their ids, sorted, once written
        std::vector<QueuedFile> arrFiles;
        std::vector<std::pair<int64_t, std::shared_ptr<const CIndexResult::CKeptText>>> arrKept;
        std::vector<std::pair<int64_t, std::string>> arrNewPaths; // PathID, folder
        std::vector<int64_t> arrDeletes;
        std::vector<int64_t> arrPathDeletes;
        int64_t nLastId = -1;   // the id sequence once the batch's last row drew its ids
        int64_t nKeptBytes = 0; // of arrKept's bodies
        bool bCommit = true;    // false: words alone, for files that come later in the same transaction
        bool bSorted = false;   // SortBatch ran
        void Clear();           // keeps the capacity
    };

    // The use count of a posting (from the batch's mapBigCounts when its bits are all set).
    static int PostingCount(const Batch& b, const Posting& p);

    // Fails the writer (with the connection's last error appended when bWithDbError).
    bool Fail(const std::string& sWhat, bool bWithDbError = true);
    // The failure of a write of a flush: the error text for the crawler's thread, which fails the writer.
    bool FlushFail(const std::string& sWhat);
    // True unless the writer failed (a failed flush fails it now, on the calling thread).
    bool WaitIfFailed();
    // The flush thread failed: fails the writer on the calling (crawler's) thread. False then.
    bool TakeFlushFailure();
    // Attaches the text cache (outside a transaction); false leaves it off.
    bool AttachTextCache();
    void DetachTextCache();
    bool WriteKeptTexts(Batch& b);
    int64_t ResolveWord(const CIndexWordCount& w);
    // The id of a word in its table (-1: none). A word missing from the cache is there when it was
    // committed: a read-only connection of its own looks it up, without waiting for the flush; without
    // one, the writer's connection does. False when the read failed (the writer has failed).
    bool LookUpWord(const CIndexWordCount& w, int64_t& nId);
    bool OpenReader();
    void CloseReader();
    sqlite3* m_pReader = nullptr;
    bool m_bReaderTried = false;
    std::vector<sqlite3_stmt*> m_arrReadWord; // per partition
    // Fills the word cache with the whole dictionary when it is small enough (once per writer); the cache
    // is then complete: a word missing from it is a new word.
    void LoadDictionary();
    // Reads every folder of the Path table into m_mapPaths when there are few enough.
    void LoadPaths();
    // Writes the words made since the last flush into their tables.
    bool InsertNewWords(Batch& b);
    // Files the new words' sound keys (primary and alternate Double Metaphone key) in their partitions'
    // lists (FtsMetaWords). False on failure (the flush failed).
    bool InsertWordKeys(const std::vector<NewWord>& arr);
    // Takes the words that the query sOrphans selects (their ids) out of partition nPart's sound keys. False
    // when the query failed.
    bool RemoveOrphanKeys(int nPart, const std::string& sOrphans);
    bool InsertNewPaths(Batch& b);
    bool ExecDeletes(Batch& b);
    // Writes a batch whole (on whichever thread holds the connection) and, with bCommit, commits and opens
    // the next transaction. False on failure, with m_sFlushError set.
    bool WriteBatch(Batch& b, bool bCommit);
    // Hands the batch to the flush thread (after the one before it is written) and starts a new one; with
    // bWordsOnly only its new words go, into the open transaction, without a commit.
    bool HandOff(bool bWordsOnly);
    // Sorts the postings and the new words for their tables (once).
    static void SortBatch(Batch& b);
    std::unique_ptr<Batch> TakeSpare();
    // Writes the batch on the calling thread, once the flush thread is idle.
    bool FlushHere(bool bCommit);
    void FlushMain();
    void StopFlushThread();
    MLiteStmt* Stmt(MLiteStmt*& pSlot, const std::string& sSql);
    MLiteStmt* PartStmt(std::vector<MLiteStmt*>& arr, int nPart, const char* pszFormat);

    MLiteDb& m_db;
    CFullTextIo& m_io;
    CLogMgr* m_pLog;
    bool m_bStarted = false;
    bool m_bFailed = false;
    std::string m_sError;
    int m_nPassedOver = 0;
    std::string m_sPassedOver; // the first one's reason
    int64_t m_nTransStartMs = 0;
    int m_nSavedCacheSize = 0;         // PRAGMA cache_size before Start (0: not changed)
    int m_nSavedAutoCheckpoint = 1000; // PRAGMA wal_autocheckpoint before Start

    std::unique_ptr<Batch> m_pBatch = std::make_unique<Batch>(); // filled by the crawler
    std::size_t m_nBatchRows = 0;                                // postings a batch holds at most

    // The flush thread and the batch it writes; m_mxFlush guards m_pFlushing, m_pSpare and m_bStopFlush.
    std::thread m_flushThread;
    std::mutex m_mxFlush;
    std::condition_variable m_cvFlush; // the thread waits for a batch
    std::condition_variable m_cvIdle;  // the crawler waits for the batch to be written
    std::unique_ptr<Batch> m_pFlushing;
    std::unique_ptr<Batch> m_pSpare; // a written batch, cleared, for the next hand-off
    bool m_bStopFlush = false;
    std::atomic<bool> m_bFlushFailed{false};
    std::string m_sFlushError;                 // why (written by the flush thread before m_bFlushFailed)
    std::atomic<bool> m_bCacheLeftOff{false};  // a kept text could not be written: no more this pass
    std::atomic<int64_t> m_nTextsKeptAsync{0}; // entries the flushes wrote

    bool m_bDictLoaded = false;   // LoadDictionary ran
    bool m_bDictComplete = false; // the cache holds every word of the dictionary
    // A Bloom filter over every word of the dictionary (when it was read whole, m_bFilterComplete) and every
    // word made since: a word it does not hold is new, so a word missing from a cache that started over is
    // looked up in its table only when the filter may hold it.
    std::vector<uint64_t> m_arrFilter;
    uint64_t m_nFilterMask = 0;
    bool m_bFilterComplete = false;
    void FilterAdd(const std::string& sKey);
    bool FilterMayHold(const std::string& sKey) const;
    CWordIdCache m_cache; // WordTextLower -> WordID (bounded)
    std::unordered_map<std::string, int> m_mapExtIds;

    // The folders of the Path table and those this writer made (m_bPathsKnown: every one; a folder not in
    // the map has no row). Ids of folders queued for deletion are in m_setPathDeletes until they are gone.
    bool m_bPathsKnown = false;
    std::unordered_map<std::string, int64_t> m_mapPaths;
    std::unordered_set<int64_t> m_setPathDeletes;
    int64_t m_nMaxPathID = 0;
    static constexpr int64_t kMaxKnownPaths = 65536; // ~150 bytes a folder

    MLiteStmt* m_pFindPath = nullptr;
    MLiteStmt* m_pInsPath = nullptr;
    MLiteStmt* m_pInsPathId = nullptr;
    MLiteStmt* m_pLoadFiles = nullptr;
    MLiteStmt* m_pFindExt = nullptr;
    MLiteStmt* m_pInsExt = nullptr;
    MLiteStmt* m_pSetExtChoice = nullptr;
    int m_nExtMarks = -1; // Extension has IsFtsExt and IsCustomized (1) or not yet (0); -1 until asked
    MLiteStmt* m_pInsUri = nullptr;
    MLiteStmt* m_pInsDistinct = nullptr;
    MLiteStmt* m_pDelPath = nullptr;
    MLiteStmt* m_pInsText = nullptr;
    bool m_bCacheAttached = false;
    int64_t m_nCacheBytes = 0;             // bodies in the cache (as of Start, plus what this writer queued)
    std::vector<MLiteStmt*> m_arrFindWord; // per partition
    std::vector<MLiteStmt*> m_arrInsWord;
    // The postings of each word of the batch into its blocks (base/db/sqlite/ZuPostingBlocks.h), in key
    // order, so that the table is written in order: a word made by this batch writes its blocks, any other
    // merges its new files into the block before the first and those inside their range (its last block,
    // in a pass, whose files have the newest ids). A posting already there (which the ids drawn exclude)
    // would be a fault, and fails the writer.
    std::unique_ptr<zu::CPostingStore> m_pPostings;
    std::unique_ptr<zu::CKeyListStore> m_pKeys; // the new words' sound keys into their lists
    bool WritePostings(Batch& b);

    static constexpr std::size_t kFileBlock = 128;
    static constexpr int kUriColumns = 21;
    static constexpr int64_t kMaxBatchKeptBytes = 16LL << 20; // kept texts a batch holds at most
    MLiteStmt* m_pInsUriBlock = nullptr;
    MLiteStmt* m_pInsWordList = nullptr;
    // Writes the batch's Uri rows not yet written (whole blocks with one statement each, the rest row by
    // row), their names and the files' word lists.
    bool WriteQueuedFiles(Batch& b);
    void BindFile(MLiteStmt& stmt, int nFirst, const QueuedFile& f);
};

// The full-text indexer: which indexer (FtsAppID) and which size limit apply to a file, the text of a
// file through the extractors of base/ZuExtract.h, and the words of a text through the shared word rules
// of base/ZuText.h, counted per distinct word. It also deletes files from the index (DeleteBatch_Uri) and
// fills the word cache of one file for the Examine dialog.
//
// The extension settings come from table Extension (BufferFileTypes): ExtText -> ExtID, FtsAppID, NoSearch,
// FtsMaxSizeKb and IsFtsExt (content is text-indexed only when IsFtsExt is 1; a database whose Extension
// table has no IsFtsExt column yet counts the text-type indexers as text-indexed). Extensions that hold
// '*' or '?' (".log*") apply to extensions that have no row of their own.
//
// Threading: BufferFileTypes and the database operations run on the thread that owns the connection;
// once buffered, GetExtInfo, Tokenize and ProcessJob are read-only and run on any thread (the workers of a
// pass call ProcessJob concurrently). The aspect counters are atomic.
#pragma once

#include "base/index/ZuIndexTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class MLiteDb;
class CLogMgr;
namespace zu {
struct CExtractResult;
}
class CFullTextIo;

// The result record of DeleteBatch_Uri.
struct CFileFind_Results
{
    int64_t nRowsDeleted = 0; // Uri rows removed
    int64_t nDurMs = 0;
};

class CFullTextIndexer
{
public:
    // The settings of one extension as table Extension holds them.
    struct ExtInfo
    {
        int nExtID = 0;
        int nFtsAppID = 0;
        bool bNoSearch = false;
        bool bFtsExt = false;     // IsFtsExt: the content is text-indexed
        int nMaxSizeKb = 0;       // 0 = the default limit, -1 = not applicable, > 0 KB
        bool bCustomized = false; // IsCustomized: the user chose the row's settings
    };

    CFullTextIndexer() = default;
    CFullTextIndexer(const CFullTextIndexer&) = delete;
    CFullTextIndexer& operator=(const CFullTextIndexer&) = delete;

    // 1 = indexing passes (AutoIndexer, command-line re-index, install); 2 = every other user.
    void SetAppMode(int nMode) { m_nAppMode = nMode; }
    int GetAppMode() const { return m_nAppMode; }
    void SetDiagLevel(int nLevel) { m_nDiagLevel = nLevel; }

    // Binds the connection and log (not owned). False for a closed connection. The reader, when given, is
    // the caller's word dictionary (kept for the callers' sake; look-ups take it as an argument).
    bool Init(MLiteDb* pDb, CLogMgr* pLog, CFullTextIo* pReader = nullptr);
    // The construction-time form: nothing bound yet. Always true.
    bool Init(bool /*bFlag*/) { return true; }

    // Loads the extension settings from table Extension (again with bReload, or when never loaded).
    // False when the table cannot be read (the settings are then empty: every file is indexed by name).
    bool BufferFileTypes(bool bReload);
    // Kept for the callers that re-read the text-indexed extensions; the same load as BufferFileTypes.
    bool BufferFullTextExts(bool bReload) { return BufferFileTypes(bReload); }

    // The settings for a lower-case extension with its dot (exact row, else the first wildcard row that
    // matches). False when none applies (info is then reset: ExtID 0, indexer 0).
    bool GetExtInfo(const std::string& sExtLower, ExtInfo& info) const;
    // The settings a file of that extension is indexed with: its row's (GetExtInfo), else the content filter
    // (700: the content picks the loader), text-indexed with the default size limit. The content filter
    // applies to a file without an extension, an extension without a row, and a row that holds no choice
    // (one that a lookup inserted: indexer 0, not customised, no type that the indexer knows). Returns true
    // when the content filter applied for want of a row's choice: the row is then to record it.
    bool GetLoaderInfo(const std::string& sExtLower, ExtInfo& info) const;
    // The extension of a file name, lower-cased, with its dot: the text from the last '.' that is not the
    // name's first character, when it is 1 to 16 characters long and holds no blank; "" otherwise.
    static std::string GetFileExt(const std::string& sName);
    // The indexer id for a file name as GetLoaderInfo gives it; sExt receives its extension ("" when none).
    int GetExt_DetermineLoader(const std::string& sName, std::string& sExt) const;
    bool GetFtsAppId(const std::string& sName, std::string& sExt, int& nFtsAppID) const;
    // GetExt_DetermineLoader as the extraction calls it for the member of a compressed file (any thread,
    // once buffered; the indexer must outlive the function).
    std::function<int(const std::string&)> LoaderOfName() const;
    // The content size limit in bytes for the settings (0 = no content), with nDefaultKb for size 0.
    static int64_t ContentLimitBytes(const ExtInfo& info, int nDefaultKb);

    // Adds the words of sText to mapCounts (key -> word, count). Long texts are broken in slices, so the
    // memory used is that of the distinct words, not of every occurrence.
    struct WordEntry
    {
        std::string sCase;
        int nCount = 0;
    };
    using WordMap = std::unordered_map<std::string, WordEntry>;
    static void Tokenize(std::string_view sText, WordMap& mapCounts);
    // The counted words of mapCounts as a list with partitions (words without a partition are dropped).
    static CIndexWordList ToWordList(const WordMap& mapCounts);

    // The worker's step of a pass: extracts the job's file (when its content is indexed), breaks content,
    // name and folder into words and fills r (words, tags, duration, message). Thread-safe. With
    // m_bKeepTexts, a text worth keeping (CTextCache::WorthKeeping) also goes into r.pKept, compressed.
    void ProcessJob(const CIndexJob& job, CIndexResult& r);
    // Set by the pass while its writer has the text cache attached (before any job is submitted).
    bool m_bKeepTexts = false;

    // The text of a file with loader nFtsAppID (read up to nMaxBytes; 0: the first-load cap, else the
    // extractor's default; a longer file gives its first part) and,
    // when pWords is given, its words. sMessage: "" when all went well. nEncoding: TagEncoding. False when
    // the file could not be opened.
    bool LoadAndTokenize(int nFtsAppID, const std::string& sFullPath, WordMap* pWords, std::string& sText,
                         std::string& sMessage, int& nEncoding, int64_t nMaxBytes = 0);

    // The words of a text already loaded (the viewer's word frequencies): mapWords gets each word with its
    // count. True when the text gave at least one word.
    bool FileTokenize(int nRequester, int nFtsAppID, WordMap& mapWords, bool bReserved, const std::string& sText,
                      int nReserved2);
    // A size hint for a word map of a file of nSizeBytes read by loader nFtsAppID.
    static int EstimateUniqueWordsInFile(int64_t nSizeBytes, int nFtsAppID);
    // The first-load cap of LoadAndTokenize when it is given no limit (bytes; 0: the extractor's default).
    void SetInitialLoadMaxSize(int64_t nBytes) { m_nInitialLoadMaxSize = nBytes; }
    int64_t GetInitialLoadMaxSize() const { return m_nInitialLoadMaxSize; }
    // Whether LoadAndTokenize times its loads, and the duration of the last one (ms).
    void TrackLoadDur(bool bTrack) { m_bTrackLoadDur = bTrack; }
    int64_t GetLastLoadDurMs() const { return m_nLastLoadDurMs; }
    // Prepares one load (the viewer) or the search-within; nothing is kept between loads, so nothing to do.
    void PrepareReindex(bool /*bSearchWithin*/, bool /*bReserved*/) {}

    // Deletes the index rows (Uri and postings) of the ids; res reports the Uri rows deleted. Runs in the
    // caller's transaction when one is open, else in its own. False on failure (nothing deleted then).
    bool DeleteBatch_Uri(CFileFind_Results& res, const std::vector<unsigned>& arrIds, bool bReserved = false);

    // Fills mapWordCache with the words of the indexed file nFileID as its file reads now (word ->
    // (weight = use count, word id or -1 when the index does not hold it)). False when the file is not in
    // the index or cannot be read.
    struct CachedWord
    {
        int nWeight = 0;
        int64_t nWordID = -1;
    };
    bool CacheWordsForFile(int64_t nFileID, std::unordered_map<std::string, CachedWord>& mapWordCache, CFullTextIo& io,
                           int nDefaultKb = 8192);

    // Per-pass state: PrepareReindex at the start (bInitial: the first build), CompleteReindex at the end.
    void PrepareReindex(bool bInitial);
    void CompleteReindex();
    bool InitialIndexBuild() const { return m_bInitialBuild; }
    void ReduceRam() {}

    // Bounds of one file's extraction in a pass. The PDF reader (whose time cannot be bounded inside one
    // page) runs in a child process that is stopped at the time limit or the memory limit; the file then
    // keeps the text read before, with TagTooBig. Texts and members decompressed out of a document or
    // archive stop at max(its size limit, kExpandedBytes).
    static constexpr int64_t kFileTimeLimitMs = 60000;
    static constexpr int64_t kFileMemLimitBytes = 1024LL * 1024 * 1024;
    static constexpr int64_t kExpandedBytes = 16LL * 1024 * 1024;
    int64_t m_nFileTimeLimitMs = kFileTimeLimitMs;
    int64_t m_nFileMemLimitBytes = kFileMemLimitBytes;

    // Aspect durations of the pass, microseconds (the workers add to them).
    std::atomic<int64_t> m_nFileLoadUs{0};
    std::atomic<int64_t> m_nFileTokenizeUs{0};
    std::atomic<int64_t> m_nCleanWordsUs{0};
    std::atomic<int64_t> m_nBytesRead{0};
    std::atomic<int64_t> m_nKeepUs{0}; // compressing the kept texts

private:
    // Packs x's text for the text cache into r when the file's state is still key's.
    void KeepText(const CTextCache::CKey& key, const zu::CExtractResult& x, CIndexResult& r);

    MLiteDb* m_pDb = nullptr;
    CLogMgr* m_pLog = nullptr;
    int m_nAppMode = 2;
    int m_nDiagLevel = 0;
    bool m_bBuffered = false;
    bool m_bInitialBuild = false;
    int64_t m_nInitialLoadMaxSize = 0;
    bool m_bTrackLoadDur = true;
    int64_t m_nLastLoadDurMs = 0;
    std::unordered_map<std::string, ExtInfo> m_mapExt;         // exact ExtText
    std::vector<std::pair<std::string, ExtInfo>> m_arrWildExt; // ExtText with '*' or '?'
};

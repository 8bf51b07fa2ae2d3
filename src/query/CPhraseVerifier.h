// Phrase verification of a search result. The index knows only words, so a search with quoted phrases
// (and with words longer than 30 characters, which the index keeps by their first 29 characters) lists
// every file that holds all the words; this re-reads each listed file and removes the rows whose file
// lacks a phrase, or has vanished, or misses the word-count filter.
//
// A phrase matches where its text occurs in the file's text (or in its lower-cased full path) with a word
// boundary at both ends, letter case ignored and any run of white space (line breaks included) matching
// any other run: "big red" matches "Big\n  red." but not "big redwood" nor "abig red". Every occurrence
// is considered, so an occurrence inside a longer word does not hide a later one.
//
// A document whose text the pass kept in the text cache (base/index/CTextCache.h) is read from there when
// the cache holds its present state; otherwise it is extracted, and a text worth keeping goes back into the
// cache for the next search.
//
// Files are opened by their exact path (folder + name, letter case kept), as the extractor opens them
// (never waiting on a FIFO or device; only regular files are read), and read with the extractor of the
// indexer id that the indexer would give them (base/ZuExtract.h), so the text searched is the text the
// indexer saw. Where only presence matters (no counts), a plain-text file is read in steps and no further
// than the first match of every phrase. The rows are walked folder by folder (sorted by column 4, then
// put back in their sort).
//
// The verifier lives as long as its engine: it keeps a cache of the phrase counts of the files it read
// (see CachedFile).
//
// Threading: Verify is called on one thread (the searching thread), which alone touches the rows and the
// progress report; the files are read on a few worker threads of its own, which report back in the rows'
// order, so the rows listed are those of a serial walk.
#pragma once

#include "base/util/ZuContainers.h"
#include "query/CQueryProgress.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct stat;
class CFullTextIndexer;
class CLogMgr;
class CQuery;
class CResultRows;
class CTextCache;

class CPhraseVerifier
{
public:
    // More listed rows than this show a progress report.
    static constexpr int kProgressAboveRows = 36;
    static constexpr const char* kProgressCaption = "Zu-Finder 26.0 - Deep Searching...";
    // Bytes of a file read at most.
    static constexpr int64_t kMaxReadBytes = 64LL * 1024 * 1024;
    // Bytes read in one step of a plain-text file that may stop at its first matches.
    static constexpr std::size_t kReadStepBytes = 256 * 1024;
    // Reading threads at most; files read ahead of the row being listed at most, per thread (a cancel
    // then wastes few reads; a narrow window kept the readers waiting for the listing, which a loaded
    // machine wakes late).
    static constexpr int kMaxThreads = 8;
    static constexpr int kReadAheadPerThread = 32;

    // The form in which texts are searched: lower-cased, every run of white space made one blank.
    static std::string NormalizeText(std::string_view sText);
    // The occurrences of sPhrase (normalised) in sText (lower-cased; its white space as it stands: a
    // blank of the phrase matches any run of white space) that have a word boundary at both ends (a
    // boundary check applies only where the phrase begins or ends with a word character), counted without
    // overlap. bFirstOnly stops at the first. An empty phrase occurs 0 times. Only occurrences that begin
    // at nFrom or later count; bOpenEnd says the text goes on past its end (it is read in steps), so an
    // occurrence that reaches the end is not yet one.
    static int CountPhrase(std::string_view sText, std::string_view sPhrase, bool bFirstOnly, std::size_t nFrom = 0,
                           bool bOpenEnd = false);

    // The settings of one verification.
    CFullTextIndexer* pIndexer = nullptr; // loader choice by extension; none: every file is read as text
    CLogMgr* pLog = nullptr;
    CTextCache* pTextCache = nullptr;     // the kept texts of the index; none: every document is extracted
    CQueryProgressFactory fnMakeProgress; // none: no progress, no cancel
    bool bDark = false;
    int nCountMode = 0; // word-count filter: 0 at least, 1 exactly, 2 at most (each phrase's count)
    int nCountMin = 1;
    int nThreads = 0; // reading threads; 0: as many as the machine has cores, at most kMaxThreads

    // Verifies every row of rows against query.caQuote and removes the rows that fail; a removed row's
    // FileID goes into pRowMap (key and value) when given. With the count filter on (not mode 0 with
    // minimum 1), or rows ranked by count, each phrase's occurrences are counted (content and path
    // together): the count filter applies to every phrase, and the rows' scores become the sum of their
    // phrase counts. The rows are ranked again (the ranking is relative to the rows listed) when rows
    // were removed or scores changed. When the user cancels, the rows not yet verified are removed. True when a row was
    // removed (cancelled rows included). nRowsChecked: rows looked at.
    bool Verify(CResultRows& rows, const CQuery& query, CMapIntToInt* pRowMap, int* pnRowsChecked = nullptr);

private:
    // What reading one listed file found.
    struct CRowCheck
    {
        bool bGone = false;         // the file cannot be reached any more
        bool bMatch = false;        // every phrase is there
        std::vector<int> arrCounts; // per phrase, when counted
        std::string sLogLine;       // a line for the log ("" for none)
    };
    // One file to check: its path, name and loader.
    struct CRowTask
    {
        std::string sPath;
        std::string sName;
        int nLoader = 0;
        int64_t nFileID = 0;
    };

    // Reads the file into sText when the decoder would read it as it stands (ASCII or well-formed
    // UTF-8 without control bytes), its ASCII letters lower-cased in place. False otherwise (sText is
    // then not usable). With pStopPhrases, the file is read in steps and no further than the first
    // occurrence of each of them; arrFound then says which were found (all found: sText may be cut).
    static bool ReadPlainText(const std::string& sPath, std::string& sText, const CStringArray* pStopPhrases,
                              std::vector<bool>& arrFound);
    class CReaders;
    // Every phrase's count passes the count filter (when bCountFilter); nSum gets their sum.
    bool CountsPass(const std::vector<int>& arrCounts, bool bCountFilter, int64_t& nSum) const;
    // True when the file's content must be read whatever its status: the path does not answer every phrase
    // (or counts are wanted) and no counts of the file were kept. Then a check without bMayRead need not
    // stat it.
    bool MustRead(const CRowTask& task, const CStringArray& arrPhrases, bool bCounts);
    // Stats and checks one file (any thread). Without bMayRead a file whose content would have to be read
    // is left: false then, and check is not usable.
    bool CheckRow(const CRowTask& task, const CStringArray& arrPhrases, bool bCounts, bool bMayRead, std::string& sText,
                  CRowCheck& check);
    // Every phrase found (each in the path or the file's text) and, when bCounts, the counts per phrase.
    // st: the file's status, which identifies the file's present content for the count cache. Without
    // bMayRead, bPending is set (and false returned) where the content would have to be read.
    bool CheckFile(const CRowTask& task, const struct stat& st, const CStringArray& arrPhrases, bool bCounts,
                   bool bMayRead, bool& bPending, std::string& sText, std::vector<int>& arrCounts,
                   std::string& sLogLine);
    // The file's text, lower-cased, into sText ("" when it cannot be read). arrWanted: the phrases to
    // look for; with bFirstOnly a plain-text file is read only as far as their first occurrences, whose
    // presence comes back in arrFound (then 1 or 0 per phrase).
    void LoadText(const CRowTask& task, const struct stat& st, const CStringArray& arrWanted, bool bFirstOnly,
                  std::string& sText, std::vector<int>& arrFound, std::string& sLogLine);
    // The text of a document as extraction gives it (kMaxReadBytes, the prefix rule): from the text cache
    // when it holds the file as it is now, else extracted (and then kept when worth it). False when the file
    // cannot be read (sError says why).
    bool DocumentText(const CRowTask& task, const struct stat& st, std::string& sText, std::string& sError);

    // The phrase counts of a file's content as it was when counted: a search that refines an earlier one
    // (the same phrase, more words) reads no file again whose identity, size, modification time and
    // loader are unchanged. At most kCacheFiles files; then it starts afresh. Guarded by m_cacheMutex.
    struct CachedFile
    {
        uint64_t nIno = 0;
        uint64_t nDev = 0;
        int64_t nSize = -1;
        int64_t nMTimeNs = 0;
        int nLoader = -1;
        std::unordered_map<std::string, int> mapCounts; // phrase -> occurrences in the content (kPresent:
                                                        // there, not counted)
    };
    static constexpr int kPresent = -1;
    static constexpr std::size_t kCacheFiles = 100000;
    std::unordered_map<std::string, CachedFile> m_mapCache; // by full path
    std::mutex m_cacheMutex;
};

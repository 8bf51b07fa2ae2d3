// The query engine: the one object through which the program searches, owned by the application object
// for the life of the process and borrowed by the main window and the tester. This file holds the
// compiler of search texts (CompileQuery and its helpers) and the wildcard plan cache; the search run
// (QueryIndex, result loading, phrase verification) and the two SQL generators join the same class.
//
// The compiler splits the text into terms by the word rules that the indexer uses (base/ZuText.h), so
// that both sides agree on every word; resolves each word to its id in the index; hands every wildcard to
// the plan cache, which expands it once into the ids of the words it matches (a row of FtsQueryPlan) and
// materialises their files in table zPlan_<PlanID> (a TEMP table of the engine's connection: a search
// never changes the index file's schema, base/db/CCacheExtender.h); and explains the compiled search in
// two texts.
//
// Threading: one thread at a time, and the caches are not locked. The main window compiles on its own
// thread while no search is out and hands each search run (compile and QueryIndex) to a worker thread
// (mainwnd/CSearchRun.h), never starting a second before the first has ended; the tester and the
// benchmarks use it on one thread.
#pragma once

#include "base/db/CCacheExtender.h"
#include "base/db/MLiteStmt.h"
#include "base/index/CFullTextIndexer.h"
#include "base/index/CFullTextIo.h"
#include "base/util/ZuContainers.h"
#include "query/CPhraseVerifier.h"
#include "query/CQuery.h"
#include "query/CQueryEngineV1.h"
#include "query/CQueryEngineV2.h"
#include "query/CQueryPlan.h"
#include "query/CQueryProgress.h"
#include "query/CSearchTiming.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

class CLogMgr;
class MLiteDb;
class CTextCache;
class MLiteStmt;
class CRangeRowReader;
class CResultRows;
class CSearchRequest;

class CQueryEngine
{
public:
    // Word-cache sizes (bucket hints) and the limits of a wildcard plan.
    static constexpr int kWordIdBuckets = 49999;
    static constexpr int kWordTextBuckets = 1299827;
    static constexpr int kPlanWordLimit = 3201;
    static constexpr int kPlanCharLimit = 350000;
    static constexpr int64_t kMaxFileIDLifetimeMs = 6000; // how long a read MAX(FileID) is used
    static constexpr int kMaxWeight = 1000000;            // a typed or summed weight is capped here
    // The terms one search holds at most, and of them the terms with a wildcard (each expands into a plan,
    // one that begins with a wildcard over every word table): with more, a search would take seconds to
    // minutes, or fail for joining too many tables. Tokens beyond are left out with a note.
    static constexpr int kMaxTerms = 32;
    static constexpr int kMaxWildcardTerms = 8;
    // The stored wildcard plans kept at most: each holds a table of its files, so beyond this the oldest
    // are dropped (a later search of their pattern compiles it again).
    static constexpr int kMaxStoredPlans = 256;

    // The keys under which the index files a word's sound-alike forms (table FtsMeta, column
    // WordMeta): primary and alternate key, either may be empty.
    using MetaphoneFn = std::function<void(const std::string& sWord, std::string& sPrimary, std::string& sAlternate)>;

    CQueryEngine();
    ~CQueryEngine();
    CQueryEngine(const CQueryEngine&) = delete;
    CQueryEngine& operator=(const CQueryEngine&) = delete;

    // Binds the index database and the log manager (both borrowed; they must outlive the engine or a
    // later Init). The full-text layer is initialised by the first compile.
    void Init(MLiteDb* pDbIn, CLogMgr* pLogIn);

    // Compiles sText into query (which is reset first): its terms with their word ids and wildcard plans,
    // the phrases to verify, the explanation and diagnostics texts. nDiagLevelIn is kept as nDiagLevel.
    // Afterwards Suggestions() and UnknownWord() name words like the first word missing from the index.
    // bNothingSearchable is set when the search cannot match anything: it had terms and none is in the
    // index, a word is missing from the index, or the text held nothing but dropped tokens.
    // Returns query.bCompiled, which is always true. Works (without word ids) when no database is bound.
    bool CompileQuery(std::string sText, CQuery& query, int nDiagLevelIn, bool& bNothingSearchable);

    // The wildcard plan of a term with '*' or '?': from memory, else the stored row, compiled (or extended
    // with newer words) when missing or stale. True when the term now carries a plan (ApplyPlan ran, or a
    // too-many-matches plan left nPlanComplexity -1). False for a term without a wildcard, or when the word
    // table of the pattern cannot be read.
    bool GetWildcardPlan(CQuery& query, CQueryTerm& term);

    // Forgets the plans held in memory (not the stored ones).
    void _ClearPlanCache();
    // Drops the oldest stored plans (their rows and tables) beyond nMaxStoredPlans, except those of
    // query's terms.
    void _DropOldPlans(const CQuery& query);
    int nMaxStoredPlans = kMaxStoredPlans;

    // The pattern of a wildcard text: '%' read as '*', then every non-overlapping "**" made "*".
    static std::string NormalizePattern(const std::string& sText);

    // What the last compile found of the first include word missing from the index: words like it (each
    // sound key's matches) and the word as typed; both empty when every word is indexed.
    const CStringArray& Suggestions() const { return saSuggestions; }
    const std::string& UnknownWord() const { return sUnknownWord; }
    // The timing of the last search that QueryIndex ran (reset by each).
    const CSearchTiming& Timing() const { return results; }

    // ---- Members the compiler and the plan cache use ------------------------------------------------

    int nDiagLevel = 0; // diagnostics level of the last compile

    MLiteDb* pDb = nullptr;  // the index database (borrowed)
    CLogMgr* pLog = nullptr; // the log manager (borrowed)

    CFullTextIo fullTextIo;       // the index reader (word ids and texts)
    CCacheExtender cacheExtender; // the plan-table writer
    bool bFullTextInit = false;   // the reader and the plan-table writer are initialised

    std::unordered_map<std::string, int> mapWordIds;   // word text -> word id (-1: looked up, not found)
    std::unordered_map<int, std::string> mapWordTexts; // word id -> word text
    bool bWordCachesMade = false;

    std::chrono::steady_clock::time_point tCompileStart; // start of the last compile (and of its search)

    std::map<std::string, CQueryPlan> mapPlans; // the wildcard plan cache, by pattern
    int nMaxFileID = 0;                         // the last MAX(FileID) of Uri read
    int64_t dwMaxFileIDTick = 0;                // the database tick of that reading
    bool bMaxFileIDKnown = false;

    // The sound-alike coder for suggestions (the indexer's Double Metaphone coder, base/text/ZuMString.h);
    // without one no words are suggested.
    MetaphoneFn fnMetaphone;

    // ---- Steps of the compiler and the plan cache (internal; public for the tests) ------------------

    // What the compiler gathers for the explanation: the dropped tokens, the include, omit and not-found
    // lists, and how many terms were found.
    struct CCompileLists
    {
        std::string sNotes;    // dropped tokens, each followed by a blank
        std::string sInclude;  // the usable include terms, blank-separated
        std::string sOmit;     // the usable omit terms
        std::string sNotFound; // the include words missing from the index, ", "-separated
        int nFound = 0;        // usable terms (tags included)
        bool bHadTerms = false;
    };
    // The compile's steps: the segments (phrases and plain text) of a non-empty text split into terms;
    // the word ids of the terms without a wildcard (then equal terms merged, and the texts of the words
    // that plans brought loaded); the terms grouped for the explanation (the missing words removed, the
    // first one's similar words suggested); the explanation and diagnostics texts.
    void _SplitSegments(const std::string& sText, CQuery& query, std::string& sNotes);
    void _LookUpWordIds(CQuery& query);
    void _GroupTerms(CQuery& query, CCompileLists& lists);
    void _Explain(CQuery& query, const CCompileLists& lists);
    // Splits one segment into tokens and adds them as terms; dropped tokens are noted in sNotes.
    void _SplitQueryText(const std::string& sSegment, CQuery& query, bool bInPhrase, std::string& sNotes);
    // Adds one token as a term, or drops it with a note.
    void _AddTerm(std::string sToken, CQuery& query, bool bInPhrase, std::string& sNotes);
    // Appends to arrOut the indexed words that begin with sWord (the word being typed, completed; up to
    // 10, in order), then those that sound like it (up to 10 per sound key).
    void _SuggestSimilarWords(const std::string& sWord, CStringArray& arrOut);

    // The stored plan of a pattern, cached in mapPlans; nullptr when none is stored.
    CQueryPlan* _LoadPlan(const std::string& sPattern);
    // Expands (or extends) the plan of a pattern. False only when the word table of a pattern that reads
    // its own partition cannot be read.
    bool _CompileWildcardPlan(CQuery& query, CQueryTerm& term, CQueryPlan* pOld, const std::string& sPattern,
                              int nMaxFileIDIn);
    // Stores a plan (updating the pattern's row when bUpdate and one exists, else inserting one) and
    // returns its PlanID; -1 when it can neither be stored nor read back.
    int _SavePlan(bool bUpdate, int nChecksum, int64_t nDurMs, const std::string& sPattern,
                  const std::string& sPlanTables, const std::string& sPlanIds, int nComplexity);
    // Makes sure zPlan_<nPlanID> of a wildcard term holds the files of the plan's words at the current
    // index state: used as it stands when its fill record is current, else refilled in one transaction;
    // dropped when the fill fails. True when the table is current afterwards.
    bool _FillPlanTable(const CQueryTerm& term);

    // The compile-time state of one plan expansion.
    struct PlanCollect
    {
        int nWords = 0;
        int nChars = 0;
        std::map<int, std::string> mapPartitionIds; // partition -> "id,id,..."
        std::set<int64_t> setIds;                   // every id collected, so that none is added twice
        CQuery* pQuery = nullptr;
    };
    // Collects the rows (word id, word text) of one expansion statement over the word table of partition
    // nPartition, then hands the statement back.
    void _CollectPlanWordIds(MLiteStmtPtr pStmt, PlanCollect& state, int nPartition);

    // ---- The search run: QueryIndex, result loading, phrase verification -----------------------------
    // (query/CQueryEngineSearch.cpp)

    // Runs a query compiled by CompileQuery with the filters of request: the v2 generator
    // (request.bUseV2), or the first-generation one for a query whose words begin with a wildcard; loads
    // and ranks the rows of its statement into request.pRows (request.nRankMode: 0 relevance, 1 count,
    // see query/CResultRows.h) under the request's word-count filter;
    // re-reads the listed files when the query has phrases or words longer than 30 characters and drops
    // the rows that lack one. mapAlias gets the joined tables (the viewer's alias map); request's
    // pExtRowCounts and pRowMap are emptied and filled; sDiag gets the generator's report; bLoaderFlag
    // comes back true when the rows have no score (sort them by column 8). Afterwards Timing() holds the
    // timing.
    // Returns ESearchResult::Ran (also when phrase verification emptied the list or was cancelled),
    // Nothing when there was nothing to run, Failed without a database, log or result list
    // (the list untouched), when the folder paths or a pre-selection fail, when the statement does not
    // prepare (the message is in sDiag and the log) or when loading the rows fails.
    ESearchResult QueryIndex(CMapStrToInt& mapAlias, CSearchRequest& request, CQuery& query, std::string& sDiag,
                             bool& bLoaderFlag);
    ESearchResult _QueryIndexV2(CMapStrToInt& mapAlias, CSearchRequest& request, CQuery& query, std::string& sDiag,
                                bool& bLoaderFlag);
    ESearchResult _QueryIndexV1(CMapStrToInt& mapAlias, CSearchRequest& request, CQuery& query, std::string& sDiag,
                                bool& bLoaderFlag, const std::string& sPatternLower);
    // Takes the statement (pLastStmt), loads and ranks its rows, verifies the phrases. False when the rows
    // cannot be loaded.
    bool _LoadResultRows(MLiteStmt* pStmt, CSearchRequest& request, CQuery& query, bool& bLoaderFlag,
                         const CQueryEngineV2::CRangeForm* pRange);
    // After an engine ran: the rows of pStmt (when it made one) loaded and the timing finished. eResult,
    // or Failed when the rows could not be loaded (the timing then stays open).
    // pRange: the range form of a v2 statement (nullptr for the first-generation one).
    ESearchResult _LoadAndFinish(ESearchResult eResult, MLiteStmt* pStmt, CSearchRequest& request, CQuery& query,
                                 bool& bLoaderFlag, const CQueryEngineV2::CRangeForm* pRange);
    // Reads the rows of a statement with a range form in ranges of file ids on the range reader's
    // workers, in one snapshot, and loads them into pList. False (nothing loaded) when that cannot be
    // done exactly: no range form, the workers are not ready, the connection is inside a transaction,
    // the word has fewer than nRangeMinRows files, a range failed, or a posting row lacked its file;
    // the caller then loads the statement itself.
    bool _LoadInRanges(const CQueryEngineV2::CRangeForm* pRange, CSearchRequest& request, bool& bLoaderFlag);
    // Makes the range reader (when nRangeWorkers > 0) and has it open its connections to the bound
    // index, in the background; again after the index file was replaced. The first search of a word in
    // at least nRangeMinRows files makes it; every later search checks it.
    void _PrepareRangeReader();
    // Phrase verification of the listed rows (query/CPhraseVerifier.h); true when it removed a row.
    bool _DelNonMatchQuotes(CMapIntToInt* pRowMap, CQuery& query);
    void _FinishTiming(const CSearchRequest& request);
    // Makes the two generators when they are missing and binds them to the database and log. Init calls
    // it; so does every QueryIndex.
    void _InitGenerators();
    // Hands the last search's statement back to the database.
    void ReleaseLastStmt();
    // Once per connection: a page cache of at least kSearchCacheKb for the searches' reads.
    void _TuneConnection();
    static constexpr int kSearchCacheKb = 65536;
    MLiteDb* pTunedDb = nullptr; // the connection _TuneConnection last set up

    bool bSimpleLayout = false;             // the request's simple-layout flag of the last search
    CMapStrToInt mapExtIds;                 // extension -> ExtID (the v1 builder's cache)
    CStringArray saTables;                  // tables joined by the last statement
    std::string sLastPlannerStats;          // the v2 planner stats of the last v2 search
    std::unique_ptr<CQueryEngineV1> pV1;    // the first-generation generator, made by Init
    std::unique_ptr<CQueryEngineV2> pV2;    // the v2 generator, made by Init
    CQueryProgressFactory fnMakeProgress;   // progress of phrase verification (none: no window, no cancel)
    CPhraseVerifier phraseVerifier;         // phrase verification, with its text buffer and count cache
    std::unique_ptr<CTextCache> pTextCache; // the index's kept texts, opened by the first phrase verification

    // Reading a one-word search's rows in ranges side by side (query/CRangeRowReader.h). The workers are
    // made after the first search that would have used them; nRangeWorkers 0 never makes them. A word in fewer than
    // nRangeMinRows files is read by its statement alone (a few hundred rows take less than handing them out).
    static int DefaultRangeWorkers();
    static constexpr int kRangeMinRows = 1024;
    int nRangeWorkers = DefaultRangeWorkers();
    int nRangeMinRows = kRangeMinRows;
    std::unique_ptr<CRangeRowReader> pRangeReader;
    int nLastRanges = 0; // the ranges the last search's rows were read in; 0: by its statement
    // True when the range reader's connections are open (the benchmark waits for it).
    bool RangeReaderReady() const;
    // Closes the range reader's connections (its workers end), before the index file is closed for good
    // or replaced; a later search of a word in many files opens them again.
    void CloseRangeReader();

    // The folder names of the listed files (PathID -> folder), loaded by the first search after the cache
    // was cleared; a PathID it lacks is read from the index when a listed file needs it.
    const CMapIntToStr& FolderCache() const { return mapPaths; }
    // Forgets every folder name (the main window on PATHS-CLEARCACHE), or the one of nPathID (as if that
    // folder were indexed after the cache was loaded). Not while a search runs.
    void ClearFolderCache() { mapPaths.clear(); }
    void ForgetFolder(int nPathID) { mapPaths.erase(nPathID); }

    // The indexer that phrase verification reads the listed files with: its application mode and
    // diagnostics level (the main window sets both), and its file types read again from the index after
    // the options changed the extensions. Not while a search runs.
    void SetIndexerAppMode(int nMode) { indexer.SetAppMode(nMode); }
    void SetIndexerDiagLevel(int nLevel) { indexer.SetDiagLevel(nLevel); }
    void ReloadFileTypes() { indexer.BufferFileTypes(true); }

private:
    CMapIntToStr mapPaths;    // PathID -> folder (FolderCache)
    CFullTextIndexer indexer; // the reader of phrase verification
    bool bIndexerInit = false;
    MLiteStmtPtr pLastStmt;     // the last search's statement, kept until the next search (which drops the
                                // temporary tables it may read) or the engine's end
    CStringArray saSuggestions; // words like the first word missing from the index (each key's matches)
    std::string sUnknownWord;   // that word as typed
    CSearchTiming results;      // the timing of the last search
    // The running search's word-count filter, generator and rows (its request's, for the steps' use).
    int nCountMode = 0;
    int nCountMin = 1;
    CResultRows* pList = nullptr;

    // MAX(FileID) of Uri, read again when the last reading is older than kMaxFileIDLifetimeMs.
    int _CurrentMaxFileID();
    bool _FullTextReady();
};

// The search oracle: an index of a corpus whose answers are obvious (the shared bit corpus, file k holding
// the words of the bits set in k, plus a few files of other extensions, counts, sizes, folders and letter
// cases), built once per test binary through the real crawler, and an independent evaluation of a search
// over the files' texts: which files match, with which score, in which order for each rank mode. The
// tests run the same search through CQueryEngine::QueryIndex and compare the listed FileIDs in order.
//
// The oracle's reading of a search text is deliberately small: blank-separated tokens, "-w" omits a word,
// "w^3" weights it, '*' and '?' make a word pattern, "#nodata" asks for files without text, and "..."
// quotes a phrase (whose words are also searched). It knows the words of a file from the shared word
// rules (CorpusFixture::ExpectedWordsOf), its phrases from its text and path, and ranks by the rules
// documented in query/CResultRows.h, written out again here.
#pragma once

#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "query/CQueryEngine.h"
#include "query/CQueryEngineV2.h"
#include "query/CResultRows.h"
#include "query/CSearchRequest.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zu::test {

// One file of the oracle corpus.
struct OracleDoc
{
    std::string sFolder; // ends with '/'
    std::string sName;
    std::string sText;
    int64_t nMTime = 0; // modification time, seconds since 1970 (set on the file before indexing)
    // Filled after indexing:
    int64_t nFileID = -1;
    std::map<std::string, int> mapWords; // index key -> use count
    int64_t nSumCt = 0;                  // all use counts
    int64_t nModN = 0;                   // nMTime as 100-ns ticks since 1601
    std::string sExt;                    // lower-case extension with its dot
    std::string Path() const { return sFolder + sName; }
};

// A search and its filters, as the tests state them.
struct OracleSearch
{
    std::string sText;
    std::string sFileName; // the file-name pattern
    std::string sPath;     // a folder (no wildcards; a missing trailing '/' is implied)
    int64_t nSize = -1;    // bytes; with nSizeCompare
    int nSizeCompare = CSearchRequest::kCompareUnder;
    int64_t nModAfter = 0; // ModN bounds (exclusive)
    int64_t nModBefore = 0;
    std::vector<std::string> arrDomainExts; // extensions of a domain (".md", ...); empty: no domain
    bool bDomain = false;
    int nCountMode = 0;
    int nCountMin = 1;
    std::string Describe() const;
};

// What the engine gave.
struct EngineRun
{
    ESearchResult nResult = ESearchResult::Failed;
    std::vector<int64_t> arrIds;
    std::string sPlan; // the v2 plan name
    bool bWordFirst = false;
    bool bPayloadLate = false;
    bool bP4Names = false; // the P4Temp pre-selection went through the distinct names
    std::string sDiag;
    bool bNothingSearchable = false;
};

class OracleIndex
{
public:
    // The index, built on first use (kept for the life of the test binary, in a temporary folder of its
    // own, removed at exit).
    static OracleIndex& Get();

    // The files the oracle expects, in their order for the rank mode.
    std::vector<int64_t> Expect(const OracleSearch& search, int nRankMode) const;
    // Runs the search through a fresh engine's QueryIndex with the plan forced (or not) and diagnostics
    // level nDiag.
    EngineRun Run(const OracleSearch& search, int nRankMode,
                  CQueryEngineV2::EPlanForce eForce = CQueryEngineV2::EPlanForce::None, int nDiag = 0);
    // The request fields of a search (extension ids looked up in the index).
    void FillRequest(const OracleSearch& search, CSearchRequest& request, CUIntArray& arrDomain);

    // "f3.txt (id 7)" for every id, for failure messages.
    std::string Names(const std::vector<int64_t>& arrIds) const;

    const std::vector<OracleDoc>& Docs() const { return m_arrDocs; }
    const OracleDoc* DocByName(const std::string& sName) const;
    const std::string& Root() const { return m_sRoot; }
    MLiteDb& Db() { return m_db; }
    CLogMgr& Log() { return m_log; }
    bool Ok() const { return m_bOk; }
    const std::string& Error() const { return m_sError; }

    // Seconds since 1970 of the oldest file; file i (in corpus order) is i hours newer.
    static constexpr int64_t kBaseTime = 1600000000;

    ~OracleIndex();

private:
    OracleIndex();
    void Build();

    std::string m_sHome; // the temporary folder
    std::string m_sRoot; // the indexed folder, ending with '/'
    std::vector<OracleDoc> m_arrDocs;
    MLiteDb m_db;
    CLogMgr m_log;
    bool m_bOk = false;
    std::string m_sError;
};

// The ranked order of rows by the documented rules: (FileID, score, ModN, ModGen, words indexed, name).
struct OracleRow
{
    int64_t nFileID;
    int64_t nScore;
    int64_t nModN;
    int nModGen;
    int64_t nSumCt;
    std::string sName;
};
std::vector<int64_t> OracleRank(std::vector<OracleRow> arrRows, int nRankMode);

// The searches every oracle test runs: each query form (words, omits, weights, tags, phrases, wildcards),
// each filter (name, extension, path, size, dates, domain, word count) and combinations of them.
// bMayBeEmpty marks the few whose answer is empty by design.
struct OracleCase
{
    OracleSearch search;
    bool bMayBeEmpty = false;
};
std::vector<OracleCase> OracleSearches();

// Occurrences of a phrase in a text, with a word boundary at both ends, case and white space runs ignored
// (ASCII texts).
int OraclePhraseCount(const std::string& sText, const std::string& sPhrase);

} // namespace zu::test

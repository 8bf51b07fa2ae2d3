// The search run of the query engine: QueryIndex chooses the generation of the SQL, loads and ranks the
// rows of the prepared statement into the result rows, verifies quoted phrases in the listed files and
// records the timing. The compiler and the plan cache are in CQueryEngine.cpp and CQueryEnginePlans.cpp.
#include "query/CQueryEngine.h"

#include "base/db/MLiteDb.h"
#include "base/index/CTextCache.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "query/CPhraseVerifier.h"
#include "query/CQueryEngineV2.h"
#include "query/CRangeRowReader.h"
#include "query/CResultRows.h"
#include "query/CSearchRequest.h"
#include "query/ZuSqlClauses.h"

#include <fmt/printf.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <thread>

void CQueryEngine::_InitGenerators()
{
    if (!pV2) {
        pV2 = std::make_unique<CQueryEngineV2>();
    }
    pV2->pDb = pDb;
    pV2->pLog = pLog;
    if (!pV1) {
        pV1 = std::make_unique<CQueryEngineV1>();
    }
    pV1->pDb = pDb;
    pV1->pLog = pLog;
}

void CQueryEngine::_TuneConnection()
{
    if (pTunedDb == pDb || !pDb->IsOpen()) {
        return;
    }
    // A search reads the rows of thousands of files and the pages of the posting tables; SQLite's default
    // page cache (2 MB) loses them to the next statement that reads the schema, and every search then
    // reads them again from the file. The cache grows only as pages are read.
    int nCacheKb = 0;
    pDb->QueryOneInt("PRAGMA cache_size", nCacheKb);
    if (nCacheKb >= 0 || -nCacheKb < kSearchCacheKb) {
        pDb->Exec_NoRowCt("PRAGMA cache_size=-" + std::to_string(kSearchCacheKb));
    }
    pTunedDb = pDb;
}

void CQueryEngine::ReleaseLastStmt()
{
    pLastStmt.reset();
}

ESearchResult CQueryEngine::QueryIndex(CMapStrToInt& mapAlias, CSearchRequest& request, CQuery& query,
                                       std::string& sDiag, bool& bLoaderFlag)
{
    bSimpleLayout = request.bSimpleLayout;
    nCountMode = request.nCountMode;
    nCountMin = request.nCountMin;
    pList = request.pRows;
    const std::string sPatternLower = zu::LowerText(request.sFileName);

    saTables.clear();
    if (request.pExtRowCounts) {
        request.pExtRowCounts->clear();
    }
    if (request.pRowMap) {
        request.pRowMap->clear();
    }
    results.Reset();
    // The last search's statement goes back first: a new pre-selection drops the temporary tables it
    // may still read.
    ReleaseLastStmt();

    if (!pLog || !pDb || !pList) {
        return ESearchResult::Failed;
    }
    pList->DeleteAllItems();
    _InitGenerators();
    _TuneConnection();
    // Statement scan status times every step of every statement (SQLite keeps it on by default); the
    // generators switch it on only for a search with diagnostics.
    if (nDiagLevel == 0) {
        pDb->EnableScanStatus(false);
    }
    nLastRanges = 0;
    if (pRangeReader) {
        _PrepareRangeReader(); // opened again when the index file was replaced
    }
    const ESearchResult eResult = request.bUseV2 && pV2
                                      ? _QueryIndexV2(mapAlias, request, query, sDiag, bLoaderFlag)
                                      : _QueryIndexV1(mapAlias, request, query, sDiag, bLoaderFlag, sPatternLower);
    pList = nullptr; // the rows are the caller's: nothing here holds on to them after the search
    return eResult;
}

ESearchResult CQueryEngine::_QueryIndexV2(CMapStrToInt& mapAlias, CSearchRequest& request, CQuery& query,
                                          std::string& sDiag, bool& bLoaderFlag)
{
    if (query.nLeadingWildcards >= 1) {
        if (nDiagLevel > 0) {
            sDiag += "v2: slow wildcard detected, falling back to v1\r\n";
        }
        return _QueryIndexV1(mapAlias, request, query, sDiag, bLoaderFlag, zu::LowerText(request.sFileName));
    }
    const std::string sFileClause = CQueryEngineV2::BuildFileClause(request.sFileName, request, pDb);
    MLiteStmt* pStmt = nullptr;
    ESearchResult eResult =
        ToSearchResult(pV2->Execute(mapAlias, request, query, sDiag, bLoaderFlag, sFileClause, pStmt, mapPaths,
                                    saTables, nDiagLevel, bSimpleLayout, nCountMode, nCountMin));
    sLastPlannerStats = pV2->sPlannerStats;
    return _LoadAndFinish(eResult, pStmt, request, query, bLoaderFlag, &pV2->rangeForm);
}

ESearchResult CQueryEngine::_QueryIndexV1(CMapStrToInt& mapAlias, CSearchRequest& request, CQuery& query,
                                          std::string& sDiag, bool& bLoaderFlag, const std::string& sPatternLower)
{
    bLoaderFlag = false;
    if (!pV1) {
        return ESearchResult::Failed;
    }
    MLiteStmt* pStmt = nullptr;
    ESearchResult eResult =
        ToSearchResult(pV1->BuildAndPrepare(mapAlias, request, query, sDiag, bLoaderFlag, pStmt, mapPaths, mapExtIds,
                                            saTables, nDiagLevel, bSimpleLayout, nCountMode, nCountMin, sPatternLower));
    return _LoadAndFinish(eResult, pStmt, request, query, bLoaderFlag, nullptr);
}

ESearchResult CQueryEngine::_LoadAndFinish(ESearchResult eResult, MLiteStmt* pStmt, CSearchRequest& request,
                                           CQuery& query, bool& bLoaderFlag, const CQueryEngineV2::CRangeForm* pRange)
{
    if (pStmt && !_LoadResultRows(pStmt, request, query, bLoaderFlag, pRange)) {
        return ESearchResult::Failed;
    }
    _FinishTiming(request);
    return eResult;
}

int CQueryEngine::DefaultRangeWorkers()
{
    // Beside the calling thread, which reads a range too, up to three; on a machine of two cores or
    // fewer the statement reads alone.
    const int nCores = static_cast<int>(std::thread::hardware_concurrency());
    return nCores >= 3 ? std::min(3, nCores - 1) : 0;
}

bool CQueryEngine::RangeReaderReady() const
{
    return pRangeReader && pRangeReader->IsReady();
}

void CQueryEngine::CloseRangeReader()
{
    pRangeReader.reset();
}

void CQueryEngine::_PrepareRangeReader()
{
    if (nRangeWorkers <= 0 || !pDb || !pDb->IsOpen()) {
        return;
    }
    if (!pRangeReader || pRangeReader->WorkerCount() != nRangeWorkers) {
        pRangeReader = std::make_unique<CRangeRowReader>(nRangeWorkers);
    }
    pRangeReader->Open(pDb->GetDataFolder(), pLog);
}

bool CQueryEngine::_LoadInRanges(const CQueryEngineV2::CRangeForm* pRange, CSearchRequest& request, bool& bLoaderFlag)
{
    sqlite3* pHandle = pDb ? pDb->GetHandle() : nullptr;
    if (!pRange || pRange->sRangeSql.empty() || !RangeReaderReady() || !pHandle || !sqlite3_get_autocommit(pHandle)) {
        return false;
    }
    // The word's first file ids and the workers' ranges are read in one state of the index: this
    // connection's read transaction, whose snapshot the workers open. An index whose log holds no
    // transaction yet gives no snapshot: the workers then check that theirs holds none either.
    if (!pDb->Exec_NoRowCt("BEGIN", false, false)) {
        return false;
    }
    sqlite3_snapshot* pSnapshot = nullptr;
    if (sqlite3_snapshot_get(pHandle, "main", &pSnapshot) != SQLITE_OK) {
        pSnapshot = nullptr;
    }
    std::vector<int64_t> arrFids;
    {
        MLiteStmtPtr pFids(pDb->StmtGet_SingleUse(pRange->sFidSql, false, false));
        while (pFids && pFids->Step_Row()) {
            arrFids.push_back(pFids->GetColumn_Int64(0));
        }
        if (!pFids || pFids->HasError()) {
            arrFids.clear();
        }
    }
    bool bLoaded = false;
    if (!arrFids.empty() && static_cast<int>(arrFids.size()) >= nRangeMinRows) {
        // Ranges of equal row counts: [Fid of row k * n / N, Fid of row (k + 1) * n / N).
        const std::size_t nRows = arrFids.size();
        // This thread reads the first range on its own connection, the workers the others.
        const std::size_t nRanges =
            std::min<std::size_t>(static_cast<std::size_t>(pRangeReader->WorkerCount()) + 1, nRows);
        std::vector<int64_t> arrBounds;
        for (std::size_t k = 0; k < nRanges; ++k) {
            arrBounds.push_back(arrFids[k * nRows / nRanges]);
        }
        arrBounds.push_back(arrFids.back() + 1);
        std::vector<std::vector<CResultRow>> arrParts;
        auto fnOwnRange = [this, pRange](int64_t nFrom, int64_t nTo, std::vector<CResultRow>& arrRows) {
            MLiteStmtPtr pStmt(pDb->StmtGet_SingleUse(pRange->sRangeSql, false, false));
            if (!pStmt || !pStmt->Bind_Int64(1, nFrom) || !pStmt->Bind_Int64(2, nTo)) {
                return false;
            }
            while (pStmt->Step_Row()) {
                CResultRows::ReadRow(*pStmt, true, arrRows.emplace_back());
            }
            return !pStmt->HasError();
        };
        if (pRangeReader->Read(pRange->sRangeSql, arrBounds, true, pSnapshot, arrParts, fnOwnRange)) {
            std::size_t nRead = 0;
            for (const auto& arrPart : arrParts) {
                nRead += arrPart.size();
            }
            // Every posting row found its file: the rows are the statement's first nRows, in its order.
            if (nRead == nRows) {
                pList->LoadReadRows(request.nRankMode, bSimpleLayout, request.pExtRowCounts, request.pRowMap, mapPaths,
                                    pDb, true, arrParts);
                bLoaderFlag = false;
                bLoaded = true;
                nLastRanges = static_cast<int>(nRanges);
            }
        }
    }
    if (pSnapshot) {
        sqlite3_snapshot_free(pSnapshot);
    }
    // A read transaction left open would hold back every checkpoint of the index.
    if (!pDb->Exec_NoRowCt("COMMIT", false, false)) {
        pDb->Exec_NoRowCt("ROLLBACK", false, false);
    }
    return bLoaded;
}

bool CQueryEngine::_LoadResultRows(MLiteStmt* pStmt, CSearchRequest& request, CQuery& query, bool& bLoaderFlag,
                                   const CQueryEngineV2::CRangeForm* pRange)
{
    pLastStmt.reset(pStmt);
    pList->nMaxRows = request.nMaxRows;
    pList->nTermCount = static_cast<int>(query.aTerms.size());
    pList->bUpdated = false;
    if (!_LoadInRanges(pRange, request, bLoaderFlag) &&
        !pList->LoadAdoRecord_ZuFinderResults2(request.nRankMode, bSimpleLayout, request.pExtRowCounts, request.pRowMap,
                                               nullptr, mapPaths, pDb, pStmt, bLoaderFlag, false)) {
        if (pLog) {
            pLog->AlwaysLog("QueryIndex, loading the result rows failed: " + pDb->GetLastErrorText());
        }
        return false;
    }
    if (!pRangeReader && pRange && !pRange->sRangeSql.empty() && pList->GetItemCount() >= nRangeMinRows) {
        // A word in many files: the next such search reads its rows side by side.
        _PrepareRangeReader();
    }
    if (!query.caQuote.empty()) {
        const auto tStart = std::chrono::steady_clock::now();
        pLog->WriteLog(fmt::sprintf("QueryIndex, _DelNonMatchQuotes(Query.caQuote), nQuotes=%d",
                                    static_cast<int>(query.caQuote.size())));
        const bool bDeleted = _DelNonMatchQuotes(request.pRowMap, query);
        if (bDeleted && request.pExtRowCounts) {
            request.pExtRowCounts->clear();
            for (int nRow = 0; nRow < pList->GetItemCount(); ++nRow) {
                ++(*request.pExtRowCounts)[pList->Row(nRow).sExt];
            }
        }
        results.nPhraseMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart).count();
    }
    results.nRowsListed = pList->GetItemCount();
    return true;
}

bool CQueryEngine::_DelNonMatchQuotes(CMapIntToInt* pRowMap, CQuery& query)
{
    if (!bIndexerInit && pDb) {
        bIndexerInit = indexer.Init(pDb, pLog);
    }
    if (bIndexerInit) {
        indexer.BufferFileTypes(false);
    }
    CPhraseVerifier& verifier = phraseVerifier;
    verifier.pIndexer = bIndexerInit ? &indexer : nullptr;
    verifier.pLog = pLog;
    if (pDb) {
        const std::string sCacheFile = CTextCache::FileBeside(pDb->GetDbPathFile());
        if (!pTextCache || pTextCache->File() != sCacheFile) {
            pTextCache = std::make_unique<CTextCache>(sCacheFile);
        }
    }
    verifier.pTextCache = pTextCache.get();
    verifier.fnMakeProgress = fnMakeProgress;
    verifier.bDark = pDb && pDb->GetDarkMode();
    verifier.nCountMode = nCountMode;
    verifier.nCountMin = nCountMin;
    return verifier.Verify(*pList, query, pRowMap);
}

void CQueryEngine::_FinishTiming(const CSearchRequest& request)
{
    results.dTotalMsec =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tCompileStart).count();
    if (results.dTotalMsec <= 0.0) {
        if (pLog) {
            pLog->WriteLog("QueryIndex, results.dTotalMsec <= 0.0");
        }
        results.dTotalMsec = 0.01;
    }
    results.nIndexedFiles = request.nIndexedFiles;
    const double dFilesPerSec = request.nIndexedFiles / results.dTotalMsec * 1000.0;
    if (pLog) {
        pLog->WriteLog(
            fmt::sprintf("QueryIndex, dFilesPerSec=%0.6f, dTotalMsec=%0.3f", dFilesPerSec, results.dTotalMsec));
    }
    results.sFilesPerSec = CSearchTiming::InWords(dFilesPerSec);
    results.dSeconds = results.dTotalMsec * 0.001;
}

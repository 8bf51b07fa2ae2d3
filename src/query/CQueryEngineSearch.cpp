// The search run of the query engine: QueryIndex chooses the generation of the SQL, loads and ranks the
// rows of the prepared statement into the result rows, verifies quoted phrases in the listed files and
// records the timing. The compiler and the plan cache are in CQueryEngine.cpp and CQueryEnginePlans.cpp.
#include "query/CQueryEngine.h"

#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "query/CPhraseVerifier.h"
#include "query/CQueryEngineV2.h"
#include "query/CResultRows.h"
#include "query/CSearchRequest.h"
#include "query/ZuSqlClauses.h"

#include <fmt/printf.h>

#include <chrono>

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
    if (bUseV2 && pV2) {
        return _QueryIndexV2(mapAlias, request, query, sDiag, bLoaderFlag);
    }
    return _QueryIndexV1(mapAlias, request, query, sDiag, bLoaderFlag, sPatternLower);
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
    return _LoadAndFinish(eResult, pStmt, request, query, bLoaderFlag);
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
    return _LoadAndFinish(eResult, pStmt, request, query, bLoaderFlag);
}

ESearchResult CQueryEngine::_LoadAndFinish(ESearchResult eResult, MLiteStmt* pStmt, CSearchRequest& request,
                                           CQuery& query, bool& bLoaderFlag)
{
    if (pStmt && !_LoadResultRows(pStmt, request, query, bLoaderFlag)) {
        return ESearchResult::Failed;
    }
    _FinishTiming(request);
    return eResult;
}

bool CQueryEngine::_LoadResultRows(MLiteStmt* pStmt, CSearchRequest& request, CQuery& query, bool& bLoaderFlag)
{
    pLastStmt.reset(pStmt);
    pList->nMaxRows = request.nMaxRows;
    pList->nTermCount = static_cast<int>(query.aTerms.size());
    pList->bUpdated = false;
    if (!pList->LoadAdoRecord_ZuFinderResults2(request.nRankMode, bSimpleLayout, request.pExtRowCounts, request.pRowMap,
                                               nullptr, mapPaths, pDb, pStmt, bLoaderFlag, false)) {
        if (pLog) {
            pLog->AlwaysLog("QueryIndex, loading the result rows failed: " + pDb->GetLastErrorText());
        }
        return false;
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

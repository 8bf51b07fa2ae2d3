// The query-engine test matrix: the run, one test, the file clause, the fwc word record and the
// attention list. The report's blocks and the SQL details text are in CQueryEngineTesterReport.cpp, the JSON
// Lines records in CQueryEngineTesterFiles.cpp.
#include "diag/CQueryEngineTester.h"

#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "base/util/ZuStrings.h"
#include "diag/CQueryGeneratorV1.h"
#include "diag/CQueryGeneratorV2.h"
#include "diag/CQueryTestList.h"
#include "diag/ZuMatrixText.h"
#include "platform/ZuPaths.h"
#include "platform/ZuTime.h"
#include "query/CQuery.h"
#include "query/CQueryEngine.h"
#include "query/CSearchRequest.h"
#include "query/ZuSqlClauses.h"

#include <fmt/printf.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace {

// The extension of a file name: from its last '.' on ("" when it has none).
std::string FileExtension(const std::string& sName)
{
    const std::size_t nDot = sName.rfind('.');
    const std::size_t nSlash = sName.rfind('/');
    // A dot before the last slash belongs to a folder: "a.b/c" has no extension, while
    // "x/a.tar.gz" gives ".gz".
    if (nDot == std::string::npos || (nSlash != std::string::npos && nSlash > nDot)) {
        return {};
    }
    return sName.substr(nDot);
}

// A file-name text with the characters that no portable file name holds (the wildcards among them)
// replaced by '_'. An extension that it changes is a pattern, not an extension to look up.
std::string MakeLegalFilename(const std::string& s)
{
    std::string sOut = s;
    for (char& c : sOut) {
        // Where char is signed, the bytes of non-ASCII UTF-8 are negative; the test c >= 0 keeps
        // them from being taken for control characters.
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos || (c >= 0 && c < 0x20)) {
            c = '_';
        }
    }
    return sOut;
}

// "U.ExtID IN(<list>)" for a list with a comma, "U.ExtID=<list>" otherwise.
std::string ExtCondition(const std::string& sList)
{
    // The list must not be empty, or the condition would end after the equals sign; callers test
    // for that first. "5,7" gives "U.ExtID IN(5,7)", "5" gives "U.ExtID=5".
    return sList.find(',') != std::string::npos ? fmt::sprintf("U.ExtID IN(%s)", sList)
                                                : fmt::sprintf("U.ExtID=%s", sList);
}

} // namespace

const std::vector<std::string>& CQueryEngineTester::FailureMarkers()
{
    static const std::vector<std::string> s_arr = {kMarkerRowMismatch, kMarkerExecErrors, kMarkerOperator,
                                                   kMarkerExpected, kMarkerV1Missing};
    return s_arr;
}

// The verdict comes from the finished text alone: one marker anywhere in it fails the run. Text
// added to the report must therefore not contain a marker unless it means a failure. The marker
// for a missing v1 is among them, so a run without v1 does not pass.
bool CQueryEngineTester::ReportPasses(const std::string& sReport)
{
    for (const std::string& s : FailureMarkers()) {
        if (sReport.find(s) != std::string::npos) {
            return false;
        }
    }
    return true;
}

CQueryEngineTester::CQueryEngineTester()
    : pV1(std::make_unique<CQueryGeneratorV1>()), pV2(std::make_unique<CQueryGeneratorV2>()),
      fnNowMs(zu::SteadyNowMsFrac)
{
}

CQueryEngineTester::~CQueryEngineTester() = default;

// The pointers are borrowed and must stay valid for as long as tests run. Both generators are
// bound to the same database and log as the tester.
void CQueryEngineTester::Bind(CQueryEngine* pEngineIn, MLiteDb* pDbIn, CLogMgr* pLogIn, CLogMgr* pReportFolderSourceIn)
{
    pEngine = pEngineIn;
    pDb = pDbIn;
    pLog = pLogIn;
    pReportFolderSource = pReportFolderSourceIn;
    pV1->Bind(pDb, pLog);
    pV2->Bind(pDb, pLog);
}

// Takes over both generators, neither of which may be null. They are bound to the pointers stored
// so far, and a later Bind binds them again, so the two calls may come in either order.
void CQueryEngineTester::SetGenerators(std::unique_ptr<CQueryGenerator> pV1In, std::unique_ptr<CQueryGenerator> pV2In)
{
    pV1 = std::move(pV1In);
    pV2 = std::move(pV2In);
    pV1->Bind(pDb, pLog);
    pV2->Bind(pDb, pLog);
}

std::string CQueryEngineTester::MakeRunStamp()
{
    // A stamp set beforehand is kept, which lets the caller give its own report and the files of
    // the matrix the same one.
    if (sRunStamp.empty()) {
        sRunStamp = zu::LocalTimeText("%Y%m%d_%H%M%S");
    }
    return sRunStamp;
}

// A null source is allowed and leads to the fallback folder, as an empty log path does.
std::string CQueryEngineTester::OutputFolderOf(CLogMgr* pSource)
{
    std::string sFolder = pSource ? pSource->GetLogPath() : std::string();
    if (sFolder.empty()) {
        // The current folder is an arbitrary place on Linux; the program's own Logs folder is where the
        // log and every other report of the program go.
        sFolder = zu::LogsFolder();
    }
    // Callers append a file name directly to the result, so it has to end in a slash.
    sFolder = zu::WithSlash(sFolder);
    zu::EnsureFolder(sFolder);
    return sFolder;
}

// The run has a fixed order: reset, look up the extension ids, run the tests one by one into
// arrResults, then derive the attention items, the details file and the report from these results.
// The returned text is what ReportPasses judges.
std::string CQueryEngineTester::RunMatrix()
{
    // 1. A clean start: no row-count sections in the diagnostics, empty caches, maps, paths and counters.
    pV1->SetRowCounts(false);
    pV2->SetRowCounts(false);
    pV1->ResetCaches();
    pV2->ResetCaches();
    // The word map grows over the tests of a run, so without this clearing the words of an earlier
    // run would show up again.
    mapFwcWords.clear();
    // While this path is empty, RunTest writes no JSON Lines records.
    sJsonlPath.clear();
    sDetailsPath.clear();
    nStartedTests = 0;
    nExpectedTests = 0;
    arrResults.clear();
    MakeRunStamp();

    // 2. The source-extension ids of this index.
    CUIntArray arrExtIds;
    if (pDb && pDb->IsOpen()) {
        for (const std::string& sExt : CQueryTestList::SourceExtensions()) {
            const int nId = pDb->Get_ExtID(sExt);
            // Only ids above 0 are taken; an extension without such an id is left out of the list.
            if (nId > 0) {
                arrExtIds.push_back(static_cast<unsigned>(nId));
            }
        }
    }

    // 3.-4. The run's size and its first record.
    const int nTestCount = CQueryTestList::CountForProfile(nProfile, !arrExtIds.empty());
    WriteRunStart(nTestCount);
    nExpectedTests = nTestCount;
    nStartedTests = 0;

    // 5.-7. Every selected test, at once as it is added.
    const double dWallStart = fnNowMs();
    for (const CQueryTestEntry& e : CQueryTestList::Entries()) {
        // An entry that needs the extension list cannot run without any ids. The same condition
        // went into CountForProfile above, so that the announced size can take it into account.
        if (e.bExtList && arrExtIds.empty()) {
            continue;
        }
        // The tests get a pointer to the local id list, which outlives them because they run
        // inside this loop.
        AddTest(e.pszName, e.pszSearch, e.pszFilter, config.Folder(e.ePath), e.nMaxRows,
                e.bExtList ? &arrExtIds : nullptr);
    }
    // Wall time covers the diagnostic runs and the memory shrinking too, so it exceeds the sum of
    // the timed runs.
    const double dWallMs = fnNowMs() - dWallStart;
    WriteRunSummary(dWallMs, arrResults);

    // 8.-9. What needs attention, and its SQL in the details file.
    const std::vector<CAttentionItem> arrAttention = CollectAttentionItems(arrResults);
    sDetailsPath = OutputFolder() + fmt::sprintf("IntegratedTest_%s.details.txt", sRunStamp);
    WriteTextFile(sDetailsPath, BuildDetailsText(arrResults, arrAttention), false);

    // 10. The report; the operator checks are made first because their outcome feeds the summary.
    bool bOperatorFailure = false;
    const std::string sOperator = AppendOperatorTruth(arrResults, bOperatorFailure);
    std::string sReport = AppendOverview();
    sReport += AppendFwcRowCounts();
    sReport += AppendSummary(dWallMs, arrResults, bOperatorFailure);
    sReport += sOperator;
    sReport += AppendPlanGuard(arrResults);
    sReport += AppendCompactResults(arrResults);
    sReport += AppendSqlDetailsIndex(arrResults, arrAttention);
    return sReport;
}

// A test outside the profile leaves no trace. The others are appended in the order they run, and
// that position is the index which the attention items refer to.
void CQueryEngineTester::AddTest(const std::string& sName, const std::string& sSearch, const std::string& sFilter,
                                 const std::string& sPath, int nMaxRows, CUIntArray* pExtIds)
{
    if (!CQueryTestList::IsInProfile(nProfile, sName)) {
        return;
    }
    arrResults.push_back(RunTest(sName, sSearch, sFilter, sPath, nMaxRows, pExtIds));
}

void CQueryEngineTester::ShrinkMemory()
{
    if (pDb && pDb->IsOpen()) {
        // SQLite gives back the cache memory it can spare, so a run does not profit from pages
        // that the previous one loaded. The file cache of the operating system is not affected.
        pDb->Exec_NoRowCt("PRAGMA shrink_memory", true, true);
    }
}

// One pass of one generator: compile the search, let the generator prepare a statement, and step
// through its rows. Both generators go through this same path, so their row counts and times can
// be compared.
int CQueryEngineTester::RunOnce(CQueryGenerator& gen, const CQueryTestCase& t, const std::string& sFileClause,
                                const std::string& sLowerFilter, CUIntArray* pExtIds, int nDiagLevel,
                                std::string& sDiag, CStringArray& saTables, int& nRows, double& dMs,
                                bool* pNothingSearchable)
{
    // The outputs are zeroed before the first exit, so a failed run does not leave the numbers of
    // an earlier one in them.
    nRows = 0;
    dMs = 0;
    if (!pEngine || !pDb || !pDb->IsOpen()) {
        sDiag += "The query engine or the index database is not bound\r\n";
        return CQueryGenerator::kFailed;
    }
    CQuery query;
    bool bNothingSearchable = false;
    // Compiling comes before the clock starts, so the time covers only preparing the statement and
    // fetching its rows.
    pEngine->CompileQuery(t.search, query, 0, bNothingSearchable);
    if (pNothingSearchable) {
        *pNothingSearchable = bNothingSearchable;
    }
    CSearchRequest request;
    request.nMaxRows = t.max_rows;
    request.nIndexedFiles = 0;
    request.sFileName = t.filename_like;
    request.sPath = t.path;
    request.pDomainExtIds = pExtIds;

    MLiteStmt* pPrepared = nullptr;
    const double dStart = fnNowMs();
    const int nResult = gen.Prepare(request, query, sFileClause, sLowerFilter, nDiagLevel, sDiag, pPrepared, saTables);
    // Prepare may leave the pointer null; then no row is read and nRows stays 0.
    const MLiteStmtPtr pStmt(pPrepared);
    if (pStmt) {
        // The rows are counted and not used, but they are read to the end, so that the time
        // includes the whole fetch.
        while (pStmt->Step_Row()) {
            ++nRows;
        }
    }
    dMs = fnNowMs() - dStart;
    query.Reset();
    return nResult;
}

// First one run per generator with diagnostics, which supplies the row counts, then the timed runs
// without them. The verdicts on rows are set last, from the first runs only.
CQueryTestCase CQueryEngineTester::RunTest(const std::string& sName, const std::string& sSearch,
                                           const std::string& sFilter, const std::string& sPath, int nMaxRows,
                                           CUIntArray* pExtIds)
{
    CQueryTestCase t;
    t.name = sName;
    t.search = sSearch;
    t.filename_like = sFilter;
    t.path = sPath;
    t.max_rows = nMaxRows;
    t.v1_available = pV1->IsAvailable();
    t.expected_rows = config.ExpectedRowsOf(sName);

    if (!sJsonlPath.empty()) {
        ++nStartedTests;
        WriteTestStart(sName, sSearch, sFilter, sPath, nMaxRows);
    }

    const std::string sLowerFilter = zu::LowerText(sFilter);
    // The clause is built once and handed to both generators, so a difference in rows cannot come
    // from a different file filter.
    const std::string sFileClause = BuildFileFilterClause(sLowerFilter, pExtIds);
    const zu::QueryTestTiming timing = zu::ProfileTiming(nProfile);
    // Without v1 its count is 0, which keeps the timed loop from calling it.
    t.v1_iterations = t.v1_available ? timing.nV1 : 0;
    t.v2_iterations = timing.nV2;

    double dMs = 0;
    if (t.v1_available) {
        // The time of this run lands in dMs but enters no statistics, because collecting
        // diagnostics may distort it.
        ShrinkMemory();
        CStringArray saTables;
        t.v1_ok = RunOnce(*pV1, t, sFileClause, sLowerFilter, pExtIds, 1, t.diag_v1, saTables, t.rows_v1, dMs) !=
                  CQueryGenerator::kFailed;
    }
    {
        ShrinkMemory();
        CStringArray saTables;
        t.v2_ok = RunOnce(*pV2, t, sFileClause, sLowerFilter, pExtIds, 1, t.diag_v2, saTables, t.rows_v2, dMs,
                          &t.nothing_searchable) != CQueryGenerator::kFailed;
        // The words are recorded from the tables that v2 reports, so the record does not depend on
        // v1 being available.
        RecordFwcWords(saTables, sSearch);
    }

    // The timed runs interleave v1, v2, v1, v2, ...; each starts with a shrunk page cache.
    std::vector<double> arrV1;
    std::vector<double> arrV2;
    // The counts may differ: with 1 for v1 and 3 for v2 the order is v1, v2, v2, v2.
    for (int i = 0; i < std::max(t.v1_iterations, t.v2_iterations); ++i) {
        int nRows = 0;
        std::string sNoDiag;
        if (i < t.v1_iterations) {
            ShrinkMemory();
            CStringArray saTables;
            RunOnce(*pV1, t, sFileClause, sLowerFilter, pExtIds, 0, sNoDiag, saTables, nRows, dMs);
            arrV1.push_back(dMs);
        }
        if (i < t.v2_iterations) {
            ShrinkMemory();
            CStringArray saTables;
            RunOnce(*pV2, t, sFileClause, sLowerFilter, pExtIds, 0, sNoDiag, saTables, nRows, dMs);
            arrV2.push_back(dMs);
        }
    }
    // An empty list yields zeros and returns before the division by its size. For 4, 2 and 6 the
    // results are minimum 2, maximum 6, total 12 and average 4.
    auto stats = [](const std::vector<double>& arr, double& dMin, double& dMax, double& dTotal, double& dAvg) {
        dMin = dMax = dTotal = dAvg = 0;
        if (arr.empty()) {
            return;
        }
        // Starting from the first value instead of 0 matters for the minimum, which would
        // otherwise stay 0.
        dMin = dMax = arr[0];
        for (double d : arr) {
            dMin = std::min(dMin, d);
            dMax = std::max(dMax, d);
            dTotal += d;
        }
        dAvg = dTotal / static_cast<double>(arr.size());
    };
    stats(arrV1, t.v1_min_ms, t.v1_max_ms, t.v1_total_ms, t.v1_avg_ms);
    stats(arrV2, t.v2_min_ms, t.v2_max_ms, t.v2_total_ms, t.v2_avg_ms);

    // Without v1 this is false although nothing was compared, so it has to be read together with
    // v1_available.
    t.row_match = t.v1_available && t.rows_v1 == t.rows_v2;
    // A negative expectation means that none is configured, and the test then passes this check.
    // Otherwise v2 must return exactly that number, and so must v1 when it is available.
    t.expected_match =
        t.expected_rows < 0 || (t.rows_v2 == t.expected_rows && (!t.v1_available || t.rows_v1 == t.expected_rows));

    if (!sJsonlPath.empty()) {
        WriteTestResult(t);
    }
    return t;
}

// Turns the name filter and the extension list into one SQL condition, or "" when there is nothing
// to restrict. An extension with a known id is compared by id, other filters by text. If .cpp has
// id 12, both ".cpp" and "*.cpp" give "U.ExtID=12", while "test*.cpp" gives a text condition
// followed by " AND U.ExtID=12".
std::string CQueryEngineTester::BuildFileFilterClause(const std::string& sLowerFilter, const CUIntArray* pExtIds)
{
    std::string sList;
    if (pExtIds) {
        for (unsigned n : *pExtIds) {
            sList += sList.empty() ? "" : ",";
            sList += std::to_string(n);
        }
    }
    std::string sFilter = sLowerFilter;
    std::string sPure;  // the id of a filter that is only an extension
    std::string sExtra; // the extension conjunct of a name pattern
    int nExtID = 0;
    bool bReverse = false;
    if (!sFilter.empty()) {
        // A single leading dot without wildcards means an extension, so ".cpp" is treated as
        // "*.cpp". ".tar.gz" has two dots and stays as it is.
        if (sFilter[0] == '.' && sFilter.find_first_of("*?") == std::string::npos &&
            std::count(sFilter.begin(), sFilter.end(), '.') == 1) {
            sFilter = "*" + sFilter;
        }
        const std::string sExt = FileExtension(sFilter);
        // An extension with a wildcard, such as ".c*", is changed by MakeLegalFilename and so is
        // not looked up as if it were a real one.
        if (!sExt.empty() && sExt == MakeLegalFilename(sExt) && pDb && pDb->IsOpen()) {
            nExtID = pDb->Get_ExtID(sExt);
        }
        if (nExtID > 0) {
            const std::size_t nLastDot = sFilter.rfind('.');
            const bool bStarExt = sFilter.size() >= 2 && sFilter[0] == '*' && sFilter[1] == '.' && nLastDot == 1;
            const bool bBareExt = sFilter[0] == '.' && nLastDot == 0;
            if (bStarExt || bBareExt) {
                sPure = std::to_string(nExtID);
                // The id says all that the filter did, so the text is emptied and no name
                // condition is built below.
                sFilter.clear();
            } else {
                sExtra = fmt::sprintf("U.ExtID=%d", nExtID);
            }
        }
        // A pattern whose only wildcard is its first character is turned round, "*foo.cpp" into
        // "ppc.oof*", and compared with the reversed column, so that it starts with literal text.
        // Brackets rule this out, because a reversed "[ab]" is no longer a set.
        if (!sFilter.empty() && (sFilter[0] == '*' || sFilter[0] == '?') &&
            sFilter.find_first_of("[]") == std::string::npos && sFilter.find_first_of("*?", 1) == std::string::npos) {
            sFilter = zu::ReverseText(sFilter);
            bReverse = true;
        }
    }
    std::string sE = sList.empty() ? "" : ExtCondition(sList);
    std::string sR = sPure.empty() ? "" : ExtCondition(sPure);
    if (!sFilter.empty()) {
        std::string sOp;
        zu::MakeLiteralClause(sOp, sFilter);
        std::string sG = (bReverse ? "U.UriExtTextLowerReverse " : "U.UriExtTextLower ") + sOp;
        // A reversed pattern already contains the extension as its literal start, so the id
        // condition is added only to the forward form.
        if (!bReverse && !sExtra.empty()) {
            sG += " AND " + sExtra;
        }
        sR = sR.empty() ? sG : sR + " AND " + sG;
    }
    // The names such a pattern matches end in its extension. When that extension is in the list,
    // the list excludes nothing more and its condition is dropped; otherwise it stays and is
    // joined below.
    if (bReverse && nExtID > 0 && !sE.empty() && pExtIds &&
        std::find(pExtIds->begin(), pExtIds->end(), static_cast<unsigned>(nExtID)) != pExtIds->end()) {
        sE.clear();
    }
    if (!sE.empty()) {
        sR = sR.empty() ? sE : sR + " AND " + sE;
    }
    return sR;
}

// Notes which search words fall into which of the fwc tables that the query used. The words are
// sorted by table for this search first, then merged into the map of the whole run.
void CQueryEngineTester::RecordFwcWords(const CStringArray& saTables, const std::string& sSearch)
{
    const std::string sTrimmed = zu::Trim(sSearch);
    if (saTables.empty() || sTrimmed.empty() || !pDb || !pDb->IsOpen()) {
        return;
    }
    std::map<std::string, std::string> mapLocal;
    std::istringstream in(sTrimmed);
    std::string sWord;
    while (in >> sWord) {
        if (sWord[0] == '#') {
            continue;
        }
        if (sWord[0] == '-') {
            // One leading minus is removed, so "-foo" is looked up as "foo". A lone "-" becomes
            // empty and is skipped further down.
            sWord.erase(0, 1);
        }
        // The search starts at the second character, so a caret at the front stays part of the
        // word; "foo^2" is cut to "foo".
        if (const std::size_t nCaret = sWord.find('^', 1); nCaret != std::string::npos) {
            sWord.erase(nCaret);
        }
        if (sWord.empty()) {
            continue;
        }
        const int nPart = pDb->Part_LookupTable5(sWord);
        if (nPart < 0) {
            continue;
        }
        // The key is built like the names in saTables, so part 3 is found again as "fwc3" in the
        // loop below.
        std::string& sEntry = mapLocal[fmt::sprintf("fwc%d", nPart)];
        if (sEntry.find(sWord) == std::string::npos) {
            sEntry += sEntry.empty() ? sWord : ", " + sWord;
        }
    }
    for (const std::string& sTable : saTables) {
        const std::string sLocal = mapLocal.count(sTable) ? mapLocal[sTable] : std::string();
        auto it = mapFwcWords.find(sTable);
        if (it == mapFwcWords.end() || it->second.empty()) {
            // The table is entered even when no word belongs to it, so it still appears in the
            // record; a later test can fill the empty entry.
            mapFwcWords[sTable] = sLocal;
            continue;
        }
        std::istringstream words(sLocal);
        std::string sOne;
        // The list was joined with ", ", so splitting at the comma leaves a leading space that
        // Trim removes.
        while (std::getline(words, sOne, ',')) {
            sOne = zu::Trim(sOne);
            if (!sOne.empty() && it->second.find(sOne) == std::string::npos) {
                it->second += ", " + sOne;
            }
        }
    }
}

// A test gets one item however many reasons it has. Failures and plan warnings come first, in the
// order of the tests, followed by slow tests and regressions not listed yet. An item is therefore
// no sign of failure in itself.
std::vector<CAttentionItem> CQueryEngineTester::CollectAttentionItems(const std::vector<CQueryTestCase>& results) const
{
    std::vector<CAttentionItem> arr;
    // The list stays short, so a linear search is enough to find an existing item. A new reason is
    // joined to it with "; ", and a repeated one is dropped.
    auto add = [&](int nIndex, const std::string& sReason) {
        for (CAttentionItem& item : arr) {
            if (item.nIndex == nIndex) {
                if (item.sReasons.find(sReason) == std::string::npos) {
                    item.sReasons += "; " + sReason;
                }
                return;
            }
        }
        arr.push_back({nIndex, sReason});
    };
    for (std::size_t i = 0; i < results.size(); ++i) {
        const CQueryTestCase& t = results[i];
        const int n = static_cast<int>(i);
        if (zu::IsRowMismatch(t)) {
            add(n, "row mismatch");
        }
        if (!zu::IsExecutionOk(t)) {
            add(n, "engine execution error");
        }
        if (!t.expected_match) {
            add(n, fmt::sprintf("expected rows %d", t.expected_rows));
        }
        const std::string sExpected = zu::matrix::GetExpectedPlan(t.name);
        // An empty expected plan means that this test has no plan guard.
        if (!sExpected.empty()) {
            const std::string sName = zu::matrix::ExtractPlanName(t.diag_v2);
            // A diagnosis without a plan name becomes "Plan=-", so a missing plan is reported as a
            // deviation too.
            const std::string sActual = "Plan=" + (sName.empty() ? std::string("-") : sName);
            if (strcasecmp(sActual.c_str(), sExpected.c_str()) != 0) {
                add(n, fmt::sprintf("plan guard WARN expected=%s got=%s", sExpected, sActual));
            }
        }
    }
    // Up to ten tests are picked by average v2 time with no lower limit, so a fast, faultless run
    // lists some as well.
    const std::vector<int> arrSlow = zu::matrix::TopIndices(
        results.size(), [&](int i) { return results[i].v2_avg_ms; }, 10);
    for (std::size_t k = 0; k < arrSlow.size(); ++k) {
        add(arrSlow[k], fmt::sprintf("top v2 slowest #%d", static_cast<int>(k + 1)));
    }
    const std::vector<int> arrRegress = zu::matrix::TopIndices(
        results.size(), [&](int i) { return results[i].v2_avg_ms - results[i].v1_avg_ms; }, 10);
    // Regressions are numbered as they are added, so those skipped below leave no gaps. With v1 at
    // 2.0 ms, a v2 average of 2.4 ms is ignored, while 2.6 ms is more than 0.5 ms slower and is
    // listed.
    int nRank = 0;
    for (int i : arrRegress) {
        // Without the v1 generation there is nothing to regress against.
        if (results[i].v1_available && results[i].v2_avg_ms - results[i].v1_avg_ms > 0.5) {
            add(i, fmt::sprintf("top v2 regression #%d", ++nRank));
        }
    }
    return arr;
}

bool CQueryEngineTester::WriteTextFile(const std::string& sPath, const std::string& sText, bool bAppend)
{
    if (sPath.empty()) {
        return false;
    }
    // Binary mode writes line ends as they are in the text. Without bAppend an existing file is
    // replaced.
    std::ofstream out(sPath, std::ios::binary | (bAppend ? std::ios::app : std::ios::trunc));
    if (!out) {
        return false;
    }
    out << sText;
    // Flushing before the result is read makes a write error, such as a full disk, show up in the
    // return value and not unnoticed in the destructor.
    return static_cast<bool>(out.flush());
}

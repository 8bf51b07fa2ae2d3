// The query-engine test matrix: the built-in correctness and benchmark harness of the two generations of
// the search SQL (the v1 builder and the v2 planner). It runs the fixed test list (CQueryTestList) that the
// profile selects against the live index, checks that both generations return the same number of rows
// (and, where the configuration knows them, the expected number), times both under the profile's
// repetition policy, checks the text operators against each other and the v2 plans against the plan
// guard, and produces a sectioned text report plus two side files in the output folder: the JSON Lines
// record "IntegratedTest_<stamp>.ai.jsonl" and the SQL details "IntegratedTest_<stamp>.details.txt".
//
// A generation that this build does not have is reported as not available: its tests are not compared,
// the report carries kMarkerV1Missing, and the run does not pass.
//
// One runner serves one run: create, Bind, set profile and run stamp, RunMatrix, destroy. A second
// RunMatrix starts clean but keeps the stamp, so it overwrites the side files of the first.
//
// Threading: runs synchronously on the caller's thread. It shares the application's query engine, so no
// search may run meanwhile (the callers run it modally or before any window exists).
#pragma once

#include "base/util/ZuContainers.h"
#include "diag/CQueryGenerator.h"
#include "diag/CQueryTestCase.h"
#include "diag/CQueryTestConfig.h"
#include "diag/ZuQueryTestProfile.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CLogMgr;
class CQueryEngine;
class MLiteDb;

// One test that needs attention (an index into the results) and why, reasons joined by "; ".
struct CAttentionItem
{
    int nIndex = 0;
    std::string sReasons;
};

class CQueryEngineTester
{
public:
    // The report texts that make the matrix fail. The first three are the classic flags; the others say
    // that rows differed from the expected counts of this index, or that the v1 generation is missing so
    // the two generations could not be compared.
    static constexpr const char* kMarkerRowMismatch = "*** ROW COUNT MISMATCHES DETECTED ***";
    static constexpr const char* kMarkerExecErrors = "*** ENGINE EXECUTION ERRORS DETECTED ***";
    static constexpr const char* kMarkerOperator = "*** OPERATOR CORRECTNESS FAILURES DETECTED ***";
    static constexpr const char* kMarkerExpected = "*** EXPECTED ROW COUNT MISMATCHES DETECTED ***";
    static constexpr const char* kMarkerV1Missing = "*** V1 ENGINE NOT AVAILABLE: V1/V2 ROWS NOT COMPARED ***";
    static const std::vector<std::string>& FailureMarkers();
    // True when the report holds none of the failure markers.
    static bool ReportPasses(const std::string& sReport);

    static constexpr const char* kVersion = "26.0.0";

    // Nothing bound, profile OptimizeLoop, the v1 and v2 adapters of this build.
    CQueryEngineTester();
    ~CQueryEngineTester();
    CQueryEngineTester(const CQueryEngineTester&) = delete;
    CQueryEngineTester& operator=(const CQueryEngineTester&) = delete;

    // Binds the query engine (compiles the search texts), the index database, the log and the report
    // folder source (its log folder is the output folder; may be null), and binds both generations to the
    // database and the log. All borrowed.
    void Bind(CQueryEngine* pEngineIn, MLiteDb* pDbIn, CLogMgr* pLogIn, CLogMgr* pReportFolderSourceIn);
    // Replaces the generations (tests stand in fakes); they are bound to the current database and log.
    void SetGenerators(std::unique_ptr<CQueryGenerator> pV1In, std::unique_ptr<CQueryGenerator> pV2In);
    // The folders of the test list's path roles and the expected row counts.
    void SetConfig(const CQueryTestConfig& configIn) { config = configIn; }
    // The clock of the timings and the wall time, in ms (default: the steady clock).
    void SetClock(std::function<double()> fnNowMsIn) { fnNowMs = std::move(fnNowMsIn); }

    // Runs every test the profile selects, writes the JSON Lines and the SQL details files, and returns
    // the report text. Files that cannot be written are skipped silently; the report names the paths.
    std::string RunMatrix();

    // Runs one test when the profile selects its name (ignoring case) and appends its record.
    void AddTest(const std::string& sName, const std::string& sSearch, const std::string& sFilter,
                 const std::string& sPath, int nMaxRows, CUIntArray* pExtIds);
    // Runs one test: the diagnostic run of each available generation, then the timed runs.
    CQueryTestCase RunTest(const std::string& sName, const std::string& sSearch, const std::string& sFilter,
                           const std::string& sPath, int nMaxRows, CUIntArray* pExtIds);

    std::string GetProfileName() const { return zu::ProfileName(nProfile); }
    std::string GetTimingPolicy() const { return zu::ProfileTimingPolicy(nProfile); }
    // The run stamp, set from the local time as "%Y%m%d_%H%M%S" first when it is empty.
    std::string MakeRunStamp();
    // The output folder: the report folder source's log folder (ending with '/'), created when missing;
    // the program's Logs folder when there is no source or its folder is empty.
    std::string OutputFolder() const { return OutputFolderOf(pReportFolderSource); }
    static std::string OutputFolderOf(CLogMgr* pSource);

    // The file clause of the v2 search path for a lower-cased file-name filter and the extension id list
    // (or null): the extension shortcut, the (reversed) name GLOB or literal with its extension conjunct,
    // and the list's condition, joined by " AND ".
    std::string BuildFileFilterClause(const std::string& sLowerFilter, const CUIntArray* pExtIds);

    // Notes, per fwc table the v2 statement used, which search words live in it.
    void RecordFwcWords(const CStringArray& saTables, const std::string& sSearch);

    // The tests that need attention, in the order they were first flagged.
    std::vector<CAttentionItem> CollectAttentionItems(const std::vector<CQueryTestCase>& results) const;

    // ---- The JSON Lines side file ------------------------------------------------------------------------
    // WriteRunStart fixes the file's path and creates it; the other records are appended.
    void WriteRunStart(int nTestCount);
    void WriteTestStart(const std::string& sName, const std::string& sSearch, const std::string& sFilter,
                        const std::string& sPath, int nMaxRows);
    void WriteTestResult(const CQueryTestCase& t);
    void WriteRunSummary(double dWallMs, const std::vector<CQueryTestCase>& results);
    void AppendJsonLine(const std::string& sLine);

    // ---- The report's blocks -------------------------------------------------------------------------------
    std::string AppendOverview();
    std::string AppendFwcRowCounts();
    std::string AppendSummary(double dWallMs, const std::vector<CQueryTestCase>& results, bool bOperatorFailure);
    // Sets bOperatorFailure when a check fails.
    std::string AppendOperatorTruth(const std::vector<CQueryTestCase>& results, bool& bOperatorFailure);
    std::string AppendPlanGuard(const std::vector<CQueryTestCase>& results);
    std::string AppendCompactResults(const std::vector<CQueryTestCase>& results);
    std::string AppendSqlDetailsIndex(const std::vector<CQueryTestCase>& results,
                                      const std::vector<CAttentionItem>& attention);
    // The whole text of the SQL details file.
    std::string BuildDetailsText(const std::vector<CQueryTestCase>& results,
                                 const std::vector<CAttentionItem>& attention);

    // ---- Members ---------------------------------------------------------------------------------------------
    CQueryEngine* pEngine = nullptr;
    MLiteDb* pDb = nullptr;
    CLogMgr* pLog = nullptr;
    CLogMgr* pReportFolderSource = nullptr; // the settings object; its log folder receives the files
    std::unique_ptr<CQueryGenerator> pV1;
    std::unique_ptr<CQueryGenerator> pV2;
    std::map<std::string, std::string> mapFwcWords; // fwc table -> its search words, ", " separated
    std::string sRunStamp;                          // "%Y%m%d_%H%M%S", shared by every file of one run
    std::string sJsonlPath;                         // "" : no JSON output
    std::string sDetailsPath;
    int nProfile = qtpOptimizeLoop;
    int nStartedTests = 0;                  // test_start records written in this run
    int nExpectedTests = 0;                 // tests the profile selects in this run
    std::vector<CQueryTestCase> arrResults; // in run order
    CQueryTestConfig config;
    std::function<double()> fnNowMs;

private:
    // One diagnostic or timed run of a generation: compile, request, prepare, step every row. Returns the
    // result code and the rows; dMs receives the time from preparing to the last row.
    int RunOnce(CQueryGenerator& gen, const CQueryTestCase& t, const std::string& sFileClause,
                const std::string& sLowerFilter, CUIntArray* pExtIds, int nDiagLevel, std::string& sDiag,
                CStringArray& saTables, int& nRows, double& dMs, bool* pNothingSearchable = nullptr);
    void ShrinkMemory();
    bool WriteTextFile(const std::string& sPath, const std::string& sText, bool bAppend);
};

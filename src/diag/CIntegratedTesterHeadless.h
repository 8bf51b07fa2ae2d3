// The integrated test without a window (run mode 26, "/IntegratedTest:QueryEngine"): the two file checks
// and the query-engine test matrix with the profile of the command line, one report in the output folder
// ("IntegratedTest_<stamp>.txt", beside the matrix's JSON Lines and SQL details files of the same stamp),
// the report opened on request, and a result the process turns into its exit code, so that a caller (a
// script, CI) sees a failing matrix as a failure.
//
// Start-up fills the record on its stack and calls RunQueryEngine once, before any window exists.
//
// Threading: the calling thread; it shares the query engine, which nothing else uses meanwhile.
#pragma once

#include "platform/ZuStatus.h"

#include <functional>
#include <string>

class CLogMgr;
class CQueryEngine;
class CQueryEngineTester;
class MLiteDb;

class CIntegratedTesterHeadless
{
public:
    // The process exit codes of a headless run.
    enum EExit
    {
        kExitPass = 0,       // every test passed and the report was written
        kExitFail = 1,       // a test failed (the report says which)
        kExitNotRun = 2,     // refused (not initialised, unknown profile) or the report could not be written
        kExitIncomplete = 4, // nothing failed, but the v1 query engine is not in this build, so the matrix
                             // could not compare the two generations
    };

    // The record, in the order start-up fills it.
    MLiteDb* pDb = nullptr;                 // the index database
    CLogMgr* pReportFolderSource = nullptr; // the settings object; its log folder receives the report
    CQueryEngine* pEngine = nullptr;        // compiles the searches
    CLogMgr* pLog = nullptr;                // the settings object as log
    std::string sProfile;                   // the profile name of the command line, trimmed
    bool bOpenReport = false;               // open the report when done

    // Beyond the record: the folder and expectation file of the test list ("": "IntegratedTest.conf" in
    // the database's data folder, when present); how the report is opened (default: xdg-open with an
    // argument vector); the two file checks (empty: the path-filter check is CFileHelper's, the OneDrive
    // check is reported as skipped, as not applicable on Linux); a hook
    // that sees the bound runner before it runs (tests stand in generators there).
    std::string sConfigPath;
    std::function<bool(const std::string& sPath)> fnOpenReport;
    using FileCheck = std::function<bool(std::string& sOutput)>;
    FileCheck fnPathFilterExpand;
    FileCheck fnOnlineOnlyOneDrive;
    std::function<void(CQueryEngineTester&)> fnPrepareTester;

    // Filled by RunQueryEngine.
    int nExitCode = kExitNotRun;
    std::string sRunStamp; // "%Y%m%d_%H%M%S" of this run (set beforehand to fix it)
    // Ok when every check passed and the report was written; else why not: InvalidArgument for a refusal
    // (not initialised, an unknown profile), IoError for a report that could not be written, Failed for a
    // test that failed or a matrix that could not compare the two generations (nExitCode tells them apart).
    zu::Status status;

    // Runs the checks and the matrix and writes the report; sReportPath receives its path. True only when
    // every check passed and the report was written. On refusal (missing pointers, unknown profile) no
    // report is written and status says why; a report that cannot be written is an IoError.
    bool RunQueryEngine(std::string& sReportPath);

    // Opens a file in the desktop's program for it: xdg-open with the path as its one argument, never a
    // shell. True when xdg-open was started.
    static bool OpenWithDesktop(const std::string& sPath);
};

// One run of the integrated tester's dialog ("Do Tests"): the checked tests in their fixed order, each
// timed and counted, a time-stamped progress line for each, and the report "IntegratedTest_<stamp>.txt"
// in the output folder. The tests themselves come in as functions, so that the run is the same for the
// dialog (whose list-control test needs its window) and for tests that stand in their own.
//
// A test whose function is missing is reported as skipped with the reason "not in this build"; a
// checked box never passes silently.
//
// Threading: the calling thread (the dialog's worker). The functions run there too; one that needs the
// window thread hands itself over.
#pragma once

#include "diag/CIntegratedReport.h"

#include <functional>
#include <string>

class CIntegratedTesterRun
{
public:
    // The eleven check boxes.
    struct Checks
    {
        bool bStrAlloc = true;
        bool bMagicText = true;
        bool bQueryEngine = true;
        bool bFullTest = false;
        bool bListCtrlFiles = true;
        bool bFileMgr = true;
        bool bAvlCorrectness = true;
        bool bAvlPerf = true;
        bool bAutoIndexer = true;
        bool bPathMgr = true;
        bool bRegStringArray = true;

        // Every box checked except Full Test.
        static Checks Typical() { return {}; }
        // No box checked.
        static Checks None();
        bool operator==(const Checks&) const = default;
    };

    // A unit test: true when it passed; sText receives its text block for the report.
    using UnitTest = std::function<bool(std::string& sText)>;

    // The query-engine matrix with the profile (qtpFullMatrix or qtpOptimizeLoop) and the run's stamp:
    // its report text. Empty function: the matrix is reported as not initialised.
    std::function<std::string(int nProfile, const std::string& sRunStamp)> fnQueryEngine;
    UnitTest fnMagicText;
    UnitTest fnListCtrlFiles;
    UnitTest fnAvlCorrectness;
    UnitTest fnAvlPerf;
    UnitTest fnPathMgr;
    UnitTest fnRegStringArray;
    // Each progress line, with its time stamp in front ("%Y-%m-%d %H:%M:%S  <text>").
    std::function<void(const std::string& sLine)> fnProgress;

    // Set before Run to fix them; otherwise taken from the clock when Run starts.
    std::string sRunStamp;  // "%Y%m%d_%H%M%S"
    std::string sStartTime; // "%Y-%m-%d %H:%M:%S"

    // Runs the checked tests and returns the report text (line feeds only).
    std::string Run(const Checks& checks);

    int Passed() const { return m_nPassed; }
    int Failed() const { return m_nFailed; }
    int Skipped() const { return m_nSkipped; }
    bool AllPassed() const { return m_nFailed == 0; }

    // Writes the report to sFolder + "IntegratedTest_<stamp>.txt" (the folder made when missing); its path,
    // "" when it could not be written.
    std::string WriteReport(const std::string& sFolder, const std::string& sReport) const;

private:
    void Progress(const std::string& sText);
    void RunUnit(CIntegratedReport& report, const char* pszName, bool bChecked, const UnitTest& fn);

    int m_nPassed = 0;
    int m_nFailed = 0;
    int m_nSkipped = 0;
};

// The integrated tester's report "IntegratedTest_<stamp>.txt": a header with the start time, the summary
// of every test (one line each and the overall line), the text output of the unit tests that ran, and the
// query-engine matrix's report. The dialog and the headless run both assemble it here.
//
// Threading: a plain value, used by one thread.
#pragma once

#include "diag/ZuMatrixText.h"

#include <string>
#include <vector>

class CIntegratedReport
{
public:
    // sStartTime: the run's start as "%Y-%m-%d %H:%M:%S".
    explicit CIntegratedReport(std::string sStartTime);

    // One summary line, in run order; a PASS adds to Passed, a FAIL to Failed, a SKIPPED to Skipped.
    void AddResult(const std::string& sName, zu::matrix::EUnitResult eResult, double dMs,
                   const std::string& sReason = "");
    // A line of explanation printed under the overall line (ends with a line feed).
    void AddNote(const std::string& sLine) { m_sNotes += sLine; }
    // The text output of a unit test that ran, for SECTION 2.
    void AddUnitText(const std::string& sText) { m_sUnitTexts += sText; }
    // SECTION 3's content: the matrix report under its own title, or a line that says why it is missing.
    void SetQueryEngineReport(const std::string& sMatrixReport);
    void SetQueryEngineText(const std::string& sText) { m_sQueryEngine = sText; }

    int Passed() const { return m_nPassed; }
    int Failed() const { return m_nFailed; }
    int Skipped() const { return m_nSkipped; }

    // The whole report text (line feeds only).
    std::string Build() const;

private:
    std::string m_sStartTime;
    std::string m_sSummaryLines;
    std::string m_sNotes;
    std::string m_sUnitTexts;
    std::string m_sQueryEngine;
    int m_nPassed = 0;
    int m_nFailed = 0;
    int m_nSkipped = 0;
};

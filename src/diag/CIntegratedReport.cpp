// The integrated tester's report text.
#include "diag/CIntegratedReport.h"

#include <fmt/printf.h>

using namespace zu::matrix;

// Gathers test results as finished text and counters, in the order they are added, and joins them
// into three sections. Build changes nothing, so it can be called at any point and shows what has
// been added so far.
CIntegratedReport::CIntegratedReport(std::string sStartTime) : m_sStartTime(std::move(sStartTime)) {}

void CIntegratedReport::AddResult(const std::string& sName, EUnitResult eResult, double dMs, const std::string& sReason)
{
    m_sSummaryLines += FormatUnitResultLine(sName, eResult, dMs, sReason);
    switch (eResult) {
    case EUnitResult::Pass:
        ++m_nPassed;
        break;
    case EUnitResult::Fail:
        ++m_nFailed;
        break;
    case EUnitResult::Skipped:
        ++m_nSkipped;
        break;
    }
}

// Replaces any earlier SECTION 3 content, including a text from SetQueryEngineText, while the Add
// methods append.
void CIntegratedReport::SetQueryEngineReport(const std::string& sMatrixReport)
{
    m_sQueryEngine = "\n" + Sep() + "  QueryEngine (v1/v2)\n" + Sep() + sMatrixReport;
}

std::string CIntegratedReport::Build() const
{
    std::string s = Sep() + "  Integrated Tester\n" + Sep() + "  Start: " + m_sStartTime + "\n\n";
    s += Sep() + "  INTEGRATED SECTION 1: Summary\n" + Sep();
    s += m_sSummaryLines;
    // Failures alone decide the overall word: 2 passed, 0 failed and 8 skipped is a PASS, and so
    // is a report without results.
    s += fmt::sprintf("  Overall: %s | Passed: %d | Failed: %d | Skipped: %d\n", m_nFailed == 0 ? "PASS" : "FAIL",
                      m_nPassed, m_nFailed, m_nSkipped);
    s += m_sNotes;
    s += Sep() + "\n";
    s += Sep() + "  INTEGRATED SECTION 2: Unit Tests\n" + Sep();
    s += m_sUnitTexts;
    s += "\n" + Sep() + "  INTEGRATED SECTION 3: QueryEngine (verbose)\n" + Sep();
    s += m_sQueryEngine;
    return s;
}

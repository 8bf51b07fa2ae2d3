// The texts of the query-engine test matrix that are pure functions of their arguments: durations,
// millisecond and delta texts, row texts, status words, padding, the test categories and intents, the
// plan regression guard's table and the plan token of a diagnostics text, the JSON escaping of the side
// file, the summary line of one integrated test, and the two per-test blocks of the reports.
//
// Threading: pure functions.
#pragma once

#include "diag/CQueryTestCase.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zu::matrix {

// 80 '=' and a line feed; 80 '-'; 128 '-'.
std::string Sep();
std::string Rule80();
std::string Rule128();

// A duration in ms: d <= 0 "0 ms"; d < 1 "<1 ms"; d >= 60000 "%.0f ms (%.3f min, %d:%04.1f)" (ms,
// minutes, whole minutes, remaining seconds); d >= dSecondsFrom "%.0f ms (%.1f s)"; else "%.0f ms". The
// matrix report shows seconds from 1000 ms, the integrated tester's summary from 10000 ms.
std::string FormatDuration(double d, double dSecondsFrom = 1000.0);

// "%d ms" with the value rounded half away from zero.
std::string FormatMs(double d);

// The v2-against-v1 text of two averages: "~same" within half a millisecond; below 1 ms of v1 "+%s slower"
// or "%s faster" around the millisecond text of the difference; else the percentage "+%.0f%% slower",
// "%.0f%% faster", or "~same" within half a percent.
std::string FormatDelta(double dV1, double dV2);
std::string FormatDelta(const CQueryTestCase& t);

// The plan name after the first "Plan=" of a diagnostics text, up to a blank, tab, line end, ',' or '|';
// "" when there is none.
std::string ExtractPlanName(std::string_view sDiag);
// The same with its "Plan=" prefix ("Plan=ReverseGlob"); "" when there is none.
std::string ExtractPlanToken(std::string_view sDiag);
// "Plan=" + the plan name of diag_v2, or "-".
std::string FormatPlanText(const CQueryTestCase& t);

// "%d" of rows_v2 when the generations agree, "%d/%d" (v1/v2) when they differ, "-/%d" when v1 did not run.
std::string FormatRowText(const CQueryTestCase& t);

// "PASS" when the test executed, its generations agree and it met its expected rows; otherwise the words
// of its problems joined by '+', in this order: "ERR" (a generation failed), "ROW" (rows differ), "NOV1"
// (the v1 generation is not in this build), "EXP" (rows differ from the expected count). So "ERR+ROW".
std::string FormatStatus(const CQueryTestCase& t);

// s padded on the right with blanks to nWidth characters (a longer text stays as it is).
std::string PadRight(const std::string& s, std::size_t nWidth);

// The family of a test name ("operator", "bug_guard", "tag", "p2", ... "misc") and its intent
// ("correctness", "plan_guard", "regression_guard", "stress", "performance").
std::string GetTestCategory(const std::string& sName);
std::string GetTestIntent(const std::string& sName);

// The plan regression guard: the ten guarded tests in table order with their expected plan token.
struct PlanGuard
{
    const char* pszTest;
    const char* pszPlan; // "Plan=PathPrefilter", ...
};
const std::vector<PlanGuard>& PlanGuardTable();
// The expected plan token of a test (compared without regard to case), "" when it is not guarded; and
// the same without its "Plan=" prefix.
std::string GetExpectedPlan(const std::string& sName);
std::string GetExpectedPlanName(const std::string& sName);

// The order of the first min(size, nTop) positions of a partial selection sort of the indices 0..n-1 by
// fnKey, largest first: at each position the largest remaining key is found scanning forward, a later
// entry replacing the candidate only when strictly larger, and swapped into place.
std::vector<int> TopIndices(std::size_t nCount, const std::function<double(int)>& fnKey, std::size_t nTop);

// ---- The JSON Lines side file ----------------------------------------------------------------------------

// A text as the inside of a JSON string: backspace, tab, line feed, form feed and carriage return as \b
// \t \n \f \r; '"' and '\' with a backslash before them; any other byte below 0x20 as \u00XX (upper-case
// hex). Well-formed UTF-8 is copied as it stands; every byte that is not part of a well-formed UTF-8
// sequence becomes \uFFFD, so that the line is always valid UTF-8 JSON.
std::string JsonEscape(std::string_view s);

// True when s is a number as JSON writes one (-?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?).
bool IsJsonNumber(std::string_view s);

// The value after sLabel in sDiag: blanks and tabs after the label skipped, up to the line end (or the
// first ',' with bToComma), trimmed. "" when the label is missing.
std::string FindLabelValue(std::string_view sDiag, std::string_view sLabel, bool bToComma);
// The same as a raw JSON value: the text when it is a JSON number, else "null".
std::string JsonRawValue(std::string_view sDiag, std::string_view sLabel, bool bToComma);

// ---- Blocks of the reports ---------------------------------------------------------------------------------

// One row of the compact results table: name, category, intent, rows, averages, delta, plan, status.
std::string FormatCompactRow(const CQueryTestCase& t);
// One block of the SQL details file: header, reasons, summary and both diagnostics texts.
std::string FormatSqlDetailsBlock(const CQueryTestCase& t, const std::string& sReasons);

// The outcome of one test of the integrated tester.
enum class EUnitResult
{
    Pass,
    Fail,
    Skipped
};
// Its summary line: "  %-24s %s (%s)\n" (PASS or FAIL and the duration, seconds from 10000 ms), or
// "  %-24s SKIPPED (%s)\n" with a reason, or "  %-24s SKIPPED\n".
std::string FormatUnitResultLine(const std::string& sName, EUnitResult eResult, double dMs,
                                 const std::string& sReason = "");

} // namespace zu::matrix

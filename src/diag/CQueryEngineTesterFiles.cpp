// The JSON Lines side file of the query-engine test matrix: run_start, test_start, test_result and
// run_summary records, one JSON object a line. Every text goes through JsonEscape and every value taken
// from the diagnostics is a JSON number or null, so each line parses as JSON.
#include "diag/CQueryEngineTester.h"

#include "base/db/MLiteDb.h"
#include "diag/ZuMatrixText.h"
#include "platform/ZuTime.h"

#include <fmt/printf.h>

#include <ctime>
#include <filesystem>
#include <fstream>

using namespace zu::matrix;

namespace {

// JSON knows just the lower-case words true and false. The result goes into the format strings
// without quotes, so a reader gets a boolean and not a text.
const char* Bool(bool b)
{
    return b ? "true" : "false";
}

} // namespace

// Has to run before the other record writers: it sets sJsonlPath and creates the file, and
// AppendJsonLine drops its line while the path is empty or the file does not exist. A closed or
// unbound database does not stop the record; the size or the file count is then written as 0.
void CQueryEngineTester::WriteRunStart(int nTestCount)
{
    // MakeRunStamp fills an empty stamp here, so later users of sRunStamp in the same run get the
    // same value. The folder text must end with '/', because the file name is joined on directly.
    sJsonlPath = OutputFolder() + fmt::sprintf("IntegratedTest_%s.ai.jsonl", MakeRunStamp());
    const zu::QueryTestTiming timing = zu::ProfileTiming(nProfile);
    const bool bOpen = pDb && pDb->IsOpen();
    const std::string sDbPath = pDb ? pDb->GetDbPathFile() : std::string();
    double dSizeMb = 0;
    std::error_code ec;
    if (!sDbPath.empty()) {
        // The overload with an error code is used so that a missing or unreadable database file
        // leaves the size at 0 instead of throwing. The divisor is 1024 * 1024, so 52428800 bytes
        // are written as 50.0.
        const auto nBytes = std::filesystem::file_size(sDbPath, ec);
        if (!ec) {
            dSizeMb = static_cast<double>(nBytes) / 1048576.0;
        }
    }
    int nFiles = 0;
    if (bOpen && !pDb->QueryOneInt("SELECT COUNT(*) FROM Uri", nFiles, false)) {
        nFiles = 0;
    }
    // The arguments must stay in the order of the placeholders, since the keys are plain text
    // inside the format. "iterations" is the largest of the three repetition counts: 3, 5 and 0
    // give 5.
    const std::string sLine = fmt::sprintf(
        "{\"type\":\"run_start\",\"timestamp\":\"%s\",\"version\":\"%s\",\"mode\":\"%s\",\"test_count\":%d,"
        "\"iterations\":%d,\"v1_iterations\":%d,\"v2_iterations\":%d,\"v2b_iterations\":%d,\"timing_policy\":\"%s\","
        "\"database_path\":\"%s\",\"database_size_mb\":%.1f,\"indexed_files\":%d,\"v1_available\":%s}",
        JsonEscape(zu::LocalTimeText("%Y-%m-%d %H:%M:%S")), kVersion, JsonEscape(GetProfileName()), nTestCount,
        std::max({timing.nV1, timing.nV2, timing.nV2b}), timing.nV1, timing.nV2, timing.nV2b,
        JsonEscape(GetTimingPolicy()), JsonEscape(sDbPath), dSizeMb, nFiles, Bool(pV1->IsAvailable()));
    WriteTextFile(sJsonlPath, sLine + "\n", false);
}

// The index is the current value of nStartedTests, which is read here and not advanced. The
// counter must already stand at this test, and must not move before WriteTestResult if both
// records are to carry the same index.
void CQueryEngineTester::WriteTestStart(const std::string& sName, const std::string& sSearch,
                                        const std::string& sFilter, const std::string& sPath, int nMaxRows)
{
    AppendJsonLine(fmt::sprintf(
        "{\"type\":\"test_start\",\"index\":%d,\"count\":%d,\"name\":\"%s\",\"category\":\"%s\",\"intent\":\"%s\","
        "\"expected_plan\":\"%s\",\"search\":\"%s\",\"filename_like\":\"%s\",\"path\":\"%s\",\"max_rows\":%d}",
        nStartedTests, nExpectedTests, JsonEscape(sName), JsonEscape(GetTestCategory(sName)),
        JsonEscape(GetTestIntent(sName)), JsonEscape(GetExpectedPlanName(sName)), JsonEscape(sSearch),
        JsonEscape(sFilter), JsonEscape(sPath), nMaxRows));
}

void CQueryEngineTester::WriteTestResult(const CQueryTestCase& t)
{
    // Relative to v1, so a negative value means v2 was faster: 200 ms against 150 ms gives -25.0.
    // A v1 average of 0.001 ms or less, as when v1 did not run, gives 0 instead of a division by
    // almost nothing. The averages themselves are written rounded to whole milliseconds, so the
    // percentage can show a difference they do not.
    const double dPct = t.v1_avg_ms > 0.001 ? (t.v2_avg_ms - t.v1_avg_ms) / t.v1_avg_ms * 100.0 : 0.0;
    // The object is left open here and closed by the last piece appended below. The JsonRawValue
    // results stand without quotes because they are already a number or null; quoting them would
    // turn both into texts.
    std::string sLine = fmt::sprintf(
        "{\"type\":\"test_result\",\"index\":%d,\"count\":%d,\"name\":\"%s\",\"category\":\"%s\",\"intent\":\"%s\","
        "\"expected_plan\":\"%s\",\"search\":\"%s\",\"filename_like\":\"%s\",\"path\":\"%s\",\"max_rows\":%d,"
        "\"rows_v1\":%d,\"rows_v2\":%d,\"row_match\":%s,\"v1_ok\":%s,\"v2_ok\":%s,\"v1_avg_ms\":%.0f,"
        "\"v2_avg_ms\":%.0f,\"v1_iterations\":%d,\"v2_iterations\":%d,\"v2b_iterations\":%d,\"v1_max_ms\":%.0f,"
        "\"v2_max_ms\":%.0f,\"v2_vs_v1_pct\":%.1f,\"plan_v2\":\"%s\",\"sql_len_v2\":%s,\"sql_hash_v2\":\"%s\","
        "\"sql_limit_v2\":%s,\"fullscan_steps_v2\":%s,\"vm_steps_v2\":%s,\"diag_v1_chars\":%d,\"diag_v2_chars\":%d",
        nStartedTests, nExpectedTests, JsonEscape(t.name), JsonEscape(GetTestCategory(t.name)),
        JsonEscape(GetTestIntent(t.name)), JsonEscape(GetExpectedPlanName(t.name)), JsonEscape(t.search),
        JsonEscape(t.filename_like), JsonEscape(t.path), t.max_rows, t.rows_v1, t.rows_v2, Bool(t.row_match),
        Bool(t.v1_ok), Bool(t.v2_ok), t.v1_avg_ms, t.v2_avg_ms, t.v1_iterations, t.v2_iterations, 0, t.v1_max_ms,
        t.v2_max_ms, dPct, JsonEscape(ExtractPlanName(t.diag_v2)), JsonRawValue(t.diag_v2, "SQL Meta: len=", true),
        JsonEscape(FindLabelValue(t.diag_v2, "hash=", true)), JsonRawValue(t.diag_v2, "limit=", false),
        JsonRawValue(t.diag_v2, "Statement Fullscan Steps:", false),
        JsonRawValue(t.diag_v2, "Statement Virtual Machine Steps:", false), static_cast<int>(t.diag_v1.size()),
        static_cast<int>(t.diag_v2.size()));
    sLine += ",\"has_v2b\":false";
    // Closes the object. A negative expected_rows means that no count is known and becomes null:
    // 42 is written as 42, -1 as null.
    sLine += fmt::sprintf(",\"v1_available\":%s,\"expected_rows\":%s}", Bool(t.v1_available),
                          t.expected_rows >= 0 ? std::to_string(t.expected_rows) : std::string("null"));
    AppendJsonLine(sLine);
}

void CQueryEngineTester::WriteRunSummary(double dWallMs, const std::vector<CQueryTestCase>& results)
{
    int nMatches = 0, nExecOk = 0, nExpectedMisses = 0;
    double dTotal1 = 0, dTotal2 = 0, dAvg1 = 0, dAvg2 = 0;
    for (const CQueryTestCase& t : results) {
        nMatches += t.row_match ? 1 : 0;
        nExecOk += zu::IsExecutionOk(t) ? 1 : 0;
        nExpectedMisses += t.expected_match ? 0 : 1;
        // The totals add up the timed runs of the tests, the averages add one average run per
        // test. The second pair stays comparable when the profile repeats v1 and v2 a different
        // number of times.
        dTotal1 += t.v1_total_ms;
        dTotal2 += t.v2_total_ms;
        dAvg1 += t.v1_avg_ms;
        dAvg2 += t.v2_avg_ms;
    }
    const zu::QueryTestTiming timing = zu::ProfileTiming(nProfile);
    // This record ends the file, and "complete" is a fixed true. A file without it comes from a
    // run that did not get as far as the summary.
    AppendJsonLine(fmt::sprintf(
        "{\"type\":\"run_summary\",\"tests\":%d,\"row_matches\":%d,\"exec_ok\":%d,\"wall_ms\":%.0f,"
        "\"v1_total_ms\":%.0f,\"v2_total_ms\":%.0f,\"v1_avg_run_total_ms\":%.0f,\"v2_avg_run_total_ms\":%.0f,"
        "\"v1_iterations\":%d,\"v2_iterations\":%d,\"v2b_iterations\":%d,\"v1_available\":%s,"
        "\"expected_mismatches\":%d,\"complete\":true}",
        static_cast<int>(results.size()), nMatches, nExecOk, dWallMs, dTotal1, dTotal2, dAvg1, dAvg2, timing.nV1,
        timing.nV2, timing.nV2b, Bool(pV1->IsAvailable()), nExpectedMisses));
}

void CQueryEngineTester::AppendJsonLine(const std::string& sLine)
{
    // Records after run_start go to the end of the existing file; a file that is gone is not made again.
    if (sJsonlPath.empty() || !std::filesystem::exists(sJsonlPath)) {
        return;
    }
    // The line end is added here, so callers pass the bare object; a line break inside sLine would
    // split the record in two.
    WriteTextFile(sJsonlPath, sLine + "\n", true);
}

// The report of the query-engine test matrix: overview, fwc table row counts, summary, text-operator
// ground truth, plan regression guard, compact results and the index of the SQL details.
#include "diag/CQueryEngineTester.h"

#include "base/db/MLiteDb.h"
#include "base/util/ZuStrings.h"
#include "diag/CQueryTestList.h"
#include "diag/ZuMatrixText.h"
#include "platform/ZuTime.h"

#include <fmt/printf.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <strings.h>
#include <unistd.h>

using namespace zu::matrix;

namespace {

// MemAvailable of /proc/meminfo in MB, 0 when unreadable.
long long FreeRamMb()
{
    // Reads key, number and unit as three tokens and stops at the first match. The file counts in
    // kB, so "MemAvailable: 8192000 kB" gives 8000.
    std::ifstream in("/proc/meminfo");
    std::string sKey;
    long long nKb = 0;
    std::string sUnit;
    // A line without a unit would shift the tokens and end the loop at the next failed number. The
    // wanted key stands near the top of the file, ahead of such lines.
    while (in >> sKey >> nKb >> sUnit) {
        if (sKey == "MemAvailable:") {
            return nKb / 1024;
        }
    }
    return 0;
}

std::string ComputerName()
{
    char sz[256] = {};
    // One byte less than the buffer is offered, so the last zero survives even when a long host
    // name is cut without a terminator. On failure the text is empty and the overview leaves the
    // line out.
    return gethostname(sz, sizeof sz - 1) == 0 ? std::string(sz) : std::string();
}

// Looks up the effective user in the account database first and falls back to the USER variable;
// when both fail the text is empty and the overview prints no user line.
std::string UserName()
{
    struct passwd pw
    {
    };
    struct passwd* pResult = nullptr;
    char buf[1024];
    // A return of 0 also covers "no such entry", in which case pResult stays null, so both have to
    // be tested. The name points into buf and is copied into the returned string before buf goes
    // away.
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &pResult) == 0 && pResult && pResult->pw_name) {
        return pResult->pw_name;
    }
    const char* psz = std::getenv("USER");
    return psz ? psz : "";
}

// Finds the first result of that name, ignoring case. Null means that the test is not among the
// results, for example because the profile left it out; callers then skip their check. The pointer
// goes into the vector and holds only while that is not changed.
const CQueryTestCase* FindResult(const std::vector<CQueryTestCase>& results, const char* pszName)
{
    for (const CQueryTestCase& t : results) {
        if (strcasecmp(t.name.c_str(), pszName) == 0) {
            return &t;
        }
    }
    return nullptr;
}

} // namespace

// Prints the side file paths only when they are already set, so both must be fixed before this
// block is built. Without an open database the block is still produced: the file count line is
// dropped and the statistics read as 0.
std::string CQueryEngineTester::AppendOverview()
{
    std::string s = Sep() + "  SECTION 0: Overview\n" + Sep();
    s += fmt::sprintf("  Zu-Finder Version:  %s\n", kVersion);
    s += "  Test Profile:       " + GetProfileName() + "\n";
    s += "  Timing Policy:      " + GetTimingPolicy() + "\n";
    const bool bOpen = pDb && pDb->IsOpen();
    const std::string sDbPath = pDb ? pDb->GetDbPathFile() : std::string();
    s += "  Database Path:      " + sDbPath + "\n";
    std::error_code ec;
    // With an empty path ec is never touched and stays clear, which is why the next test asks for
    // the path as well as for the error.
    const auto nBytes = sDbPath.empty() ? 0 : std::filesystem::file_size(sDbPath, ec);
    if (!sDbPath.empty() && !ec) {
        const double dMb = static_cast<double>(nBytes) / 1048576.0;
        // Switches the unit at 1024 MB: 1536 MB is printed as 1.50 GB, 800 MB as 800.0 MB.
        s += dMb >= 1024 ? fmt::sprintf("  Database Size:      %.2f GB\n", dMb / 1024.0)
                         : fmt::sprintf("  Database Size:      %.1f MB\n", dMb);
    }
    int nFiles = 0;
    if (bOpen && pDb->QueryOneInt("SELECT COUNT(*) FROM Uri", nFiles, false)) {
        s += fmt::sprintf("  Indexed Files:      %d\n", nFiles);
    }
    s += fmt::sprintf("  PART_TABLE_MAX:     %d\n", 997);
    s += fmt::sprintf("  PART_PLIST_MULT:    %d\n", 10);

    // Returns 0 for a database that is not open, so the checks below see the same as for a missing
    // table and need no test of their own.
    auto query = [&](const char* pszSql) {
        int n = 0;
        if (bOpen) {
            pDb->QueryOneInt_SingleUse(pszSql, n, false);
        }
        return n;
    };
    // The schema is asked first because a count on a table that does not exist is an SQL error.
    // SQLite creates sqlite_stat1 when ANALYZE runs, and sqlite_stat4 only in builds with
    // SQLITE_ENABLE_STAT4.
    const bool bStat1 = query("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='sqlite_stat1'") > 0;
    const bool bStat4 = query("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='sqlite_stat4'") > 0;
    const int nStat1 = bStat1 ? query("SELECT count(*) FROM sqlite_stat1") : 0;
    int nStat4 = 0, nUri = 0, nPath = 0, nExt = 0;
    if (bStat4) {
        nStat4 = query("SELECT count(*) FROM sqlite_stat4");
        nUri = query("SELECT count(*) FROM sqlite_stat4 WHERE tbl='Uri'");
        nPath = query("SELECT count(*) FROM sqlite_stat4 WHERE tbl='Path'");
        nExt = query("SELECT count(*) FROM sqlite_stat4 WHERE tbl='Extension'");
    }
    // The first condition that holds decides, so the order goes from the most basic lack to the
    // finest. With both tables filled, Uri=0 and Path=24 give the NOTE about partial coverage, all
    // three at 0 give the WARN, and Uri=24 with Extension=0 gives the NOTE again.
    const char* pszStatus = "OK";
    if (!bStat1 || nStat1 <= 0) {
        pszStatus = "WARN: sqlite_stat1 is empty; run ANALYZE";
    } else if (!bStat4) {
        pszStatus = "WARN: sqlite_stat4 missing; verify SQLITE_ENABLE_STAT4 build";
    } else if (nStat4 <= 0) {
        pszStatus = "WARN: sqlite_stat4 is empty; run AnalyzeDb(true)";
    } else if (nUri <= 0 && (nPath > 0 || nExt > 0)) {
        pszStatus = "NOTE: partial Uri/Path/Extension STAT4 coverage";
    } else if (nUri <= 0) {
        pszStatus = "WARN: sqlite_stat4 has no Uri/Path/Extension coverage";
    } else if (nPath <= 0 || nExt <= 0) {
        pszStatus = "NOTE: partial Uri/Path/Extension STAT4 coverage";
    }
    s += fmt::sprintf("  SQLite Stats:       stat1=%d, stat4=%d [Uri=%d, Path=%d, Extension=%d] %s\n", nStat1, nStat4,
                      nUri, nPath, nExt, pszStatus);
    s += "  Pcache Pool:        256 MB  (SQLITE_CONFIG_PAGECACHE, 64000 pages x 4KB)\n";
    int nCacheSetting = 0;
    if (bOpen) {
        pDb->QueryOneInt("PRAGMA cache_size", nCacheSetting, false);
    }
    // SQLite reports a negative cache_size in KiB and a positive one in pages, taken here as 4 KB
    // each. So -262144 gives 256 MB, and 2000 pages give 7 MB after integer division.
    const int nCacheMb = nCacheSetting < 0 ? -(nCacheSetting / 1024) : nCacheSetting * 4 / 1024;
    s += fmt::sprintf("  PRAGMA cache_size:  %d MB  (dynamic, based on free RAM)\n", nCacheMb);
    s += "  PRAGMA mmap_size:   1024 MB\n";
    s += fmt::sprintf("  Free RAM at init:   %lld MB\n", FreeRamMb());
    if (const std::string sComputer = ComputerName(); !sComputer.empty()) {
        s += "  Computer:           " + sComputer + "\n";
    }
    if (const std::string sUser = UserName(); !sUser.empty()) {
        s += "  User:               " + sUser + "\n";
    }
    s += "  Test Run:           " + zu::LocalTimeText("%Y-%m-%d %H:%M:%S") + "\n";
    if (!sJsonlPath.empty()) {
        s += "  AI JSONL Sidecar:   " + sJsonlPath + "\n";
    }
    if (!sDetailsPath.empty()) {
        s += "  SQL Details File:   " + sDetailsPath + "\n";
    }
    s += Sep();
    return s;
}

// Works from the table names gathered by RecordFwcWords during the run, so it belongs after the
// last test. When no fwc table was noted the block is left out entirely, heading included.
std::string CQueryEngineTester::AppendFwcRowCounts()
{
    if (mapFwcWords.empty()) {
        return {};
    }
    std::string s = Sep() + "  FWC Table Row Counts (queried once at end of test run)\n" + Sep();
    long long nSum = 0;
    double dSumMs = 0;
    for (const auto& [sTable, sWords] : mapFwcWords) { // std::map: ascending, case-sensitive (fwc10 < fwc2)
        // Takes the time from the exchangeable clock, so a fixed clock set through SetClock gives
        // a reproducible report.
        const double dStart = fnNowMs();
        const int nRows = pDb && pDb->IsOpen() ? pDb->QueryRowCt(sTable) : -1;
        const double dMs = fnNowMs() - dStart;
        nSum += nRows;
        dSumMs += dMs;
        s += fmt::sprintf("  SELECT COUNT(*) FROM %-15s | %13s rows | %6.2f ms | %s\n", sTable,
                          zu::GroupThousands(nRows), dMs, sWords);
    }
    // At least 1 because of the early return above, so both averages have a valid divisor. The row
    // average is an integer division: 10 and 15 rows give 12.
    const long long nTables = static_cast<long long>(mapFwcWords.size());
    s += fmt::sprintf("                        Overall average: %13s rows | %6.2f ms \n",
                      zu::GroupThousands(nSum / nTables), dSumMs / static_cast<double>(nTables));
    s += Sep();
    return s;
}

// Needs the outcome of the operator checks as input, so AppendOperatorTruth must have run before,
// even though its block carries a later section number. The function only reads the results and
// changes no member.
std::string CQueryEngineTester::AppendSummary(double dWallMs, const std::vector<CQueryTestCase>& results,
                                              bool bOperatorFailure)
{
    const int nTests = static_cast<int>(results.size());
    int nMatches = 0, nErrors = 0, nRowMismatches = 0, nExpectedMisses = 0, nNoV1 = 0;
    long long nRows1 = 0, nRows2 = 0;
    double dTotal1 = 0, dTotal2 = 0, dAvg1 = 0, dAvg2 = 0;
    for (const CQueryTestCase& t : results) {
        nMatches += t.row_match ? 1 : 0;
        nErrors += zu::IsExecutionOk(t) ? 0 : 1;
        nRowMismatches += zu::IsRowMismatch(t) ? 1 : 0;
        nExpectedMisses += t.expected_match ? 0 : 1;
        nNoV1 += t.v1_available ? 0 : 1;
        nRows1 += t.rows_v1;
        nRows2 += t.rows_v2;
        dTotal1 += t.v1_total_ms;
        dTotal2 += t.v2_total_ms;
        dAvg1 += t.v1_avg_ms;
        dAvg2 += t.v2_avg_ms;
    }
    // Each of the five conditions has its own marker line further down. Keep the two in step:
    // ReportPasses judges by the markers, so a new condition without a marker would print FAIL in
    // a report that counts as passed.
    const bool bFail = nRowMismatches > 0 || nErrors > 0 || bOperatorFailure || nExpectedMisses > 0 || nNoV1 > 0;
    const zu::QueryTestTiming timing = zu::ProfileTiming(nProfile);

    std::string s = Sep() + "  SECTION 1: Summary\n" + Sep();
    s += fmt::sprintf("  Result:             %s\n", bFail ? "FAIL" : "PASS");
    s += "  Profile:            " + GetProfileName() + "\n";
    s += "  Timing Policy:      " + GetTimingPolicy() + "\n";
    s += fmt::sprintf("  Tests:              %d  (cold cache + row step per timed run)\n", nTests);
    s += fmt::sprintf("  Row Count Match:    %d/%d\n", nMatches, nTests);
    s += fmt::sprintf("  Engine Exec OK:     %d/%d\n", nTests - nErrors, nTests);
    s += fmt::sprintf("  Wall Clock:         %s\n", FormatDuration(dWallMs));
    s += fmt::sprintf("  v1 Engine Total:    %s  (%dx timed/test, %lld total rows, avg-run total %s)\n",
                      FormatDuration(dTotal1), timing.nV1, nRows1, FormatDuration(dAvg1));
    s += fmt::sprintf("  v2 Engine Total:    %s  (%dx timed/test, %lld total rows, avg-run total %s)\n",
                      FormatDuration(dTotal2), timing.nV2, nRows2, FormatDuration(dAvg2));
    // What is left of the wall time after the timed runs of both generations. With 60 s of wall
    // time, 20 s for v1 and 10 s for v2 it is 30 s.
    s += fmt::sprintf("  Overhead:           %s  (diag pre-runs, row counting, compile, cache clears)\n",
                      FormatDuration(dWallMs - dTotal1 - dTotal2));
    if (dAvg1 > 0.001) {
        // The sign is the reverse of the percentage in the JSON record: here a positive value
        // means v2 is faster. Totals of 200 ms and 150 ms give "25.0% Faster", 200 ms and 250 ms
        // give "25.0% Slower", printed without a minus sign.
        const double dPct = (dAvg1 - dAvg2) / dAvg1 * 100.0;
        if (dPct > 0) {
            s += fmt::sprintf("  v2 vs v1 Avg Run:   %.1f%% Faster (avg-run totals)\n", dPct);
        } else if (dPct < 0) {
            s += fmt::sprintf("  v2 vs v1 Avg Run:   %.1f%% Slower (avg-run totals)\n", -dPct);
        } else {
            s += "  v2 vs v1 Avg Run:   same speed (avg-run totals)\n";
        }
    }
    // Skipped when v1 returned no rows at all, which would leave nothing to divide by. The plus
    // flag prints the sign in both directions: 1000 rows against 1100 gives +10.0%.
    if (nRows1 > 0) {
        s += fmt::sprintf("  v2 vs v1 Rows:      %+.1f%% rows\n",
                          static_cast<double>(nRows2 - nRows1) / static_cast<double>(nRows1) * 100.0);
    }
    // The line appears only when the configuration knows a count for some test or a count was
    // missed; otherwise it would read 0/0.
    if (nExpectedMisses > 0 ||
        std::any_of(results.begin(), results.end(), [](const CQueryTestCase& t) { return t.expected_rows >= 0; })) {
        int nKnown = 0;
        for (const CQueryTestCase& t : results) {
            nKnown += t.expected_rows >= 0 ? 1 : 0;
        }
        // Relies on a miss being recorded only for a test with a known count. With 8 known counts
        // and 2 misses it prints 6/8.
        s += fmt::sprintf("  Expected Rows Met:  %d/%d\n", nKnown - nExpectedMisses, nKnown);
    }
    if (nRowMismatches > 0) {
        s += std::string("  ") + kMarkerRowMismatch + "\n";
    }
    if (nErrors > 0) {
        s += std::string("  ") + kMarkerExecErrors + "\n";
    }
    if (bOperatorFailure) {
        s += std::string("  ") + kMarkerOperator + "\n";
    }
    if (nExpectedMisses > 0) {
        s += std::string("  ") + kMarkerExpected + "\n";
    }
    if (nNoV1 > 0) {
        s += std::string("  ") + kMarkerV1Missing + "\n";
        s += fmt::sprintf("  (the v1 query engine is not in this build: %d of %d tests ran v2 only)\n", nNoV1, nTests);
    }
    // Lists tests that fail on their own. An operator failure concerns a pair of tests and a
    // missing v1 concerns the whole build, so these two alone do not open the list although they
    // make the result FAIL.
    if (nRowMismatches > 0 || nErrors > 0 || nExpectedMisses > 0) {
        s += "\n  Attention Items:\n";
        for (const CQueryTestCase& t : results) {
            if (zu::IsRowMismatch(t) || !zu::IsExecutionOk(t) || !t.expected_match) {
                s += fmt::sprintf("    %-8s %-22s rows v1/v2 %d/%d | v1 %s | v2 %s", FormatStatus(t), t.name, t.rows_v1,
                                  t.rows_v2, FormatMs(t.v1_avg_ms), FormatMs(t.v2_avg_ms));
                // Ends the line begun above in either case; the expected count is added only when
                // it is known and was not met.
                s += t.expected_match || t.expected_rows < 0 ? "\n" : fmt::sprintf(" | expected %d\n", t.expected_rows);
            }
        }
    }

    s += "\n  Top 10 v2 Slowest (avg duration):\n";
    // TopIndices gives positions in results, not copies, and k serves only as the printed rank.
    for (std::size_t k = 0; const int i : TopIndices(
                                results.size(), [&](int n) { return results[n].v2_avg_ms; }, 10)) {
        const CQueryTestCase& t = results[i];
        s += fmt::sprintf("    %2d. %s  v2 %8s | v1 %8s | rows %d | %s\n", static_cast<int>(++k), PadRight(t.name, 25),
                          FormatMs(t.v2_avg_ms), FormatMs(t.v1_avg_ms), std::max(t.rows_v1, t.rows_v2),
                          FormatPlanText(t));
    }

    s += "\n  Top 10 v2 Regressions (avg slower than v1):\n";
    int nPrinted = 0;
    // The ranking uses the absolute difference in milliseconds, not the percentage: 900 ms to 1000
    // ms ranks above 10 ms to 40 ms.
    for (const int i : TopIndices(
             results.size(), [&](int n) { return results[n].v2_avg_ms - results[n].v1_avg_ms; }, 10)) {
        const CQueryTestCase& t = results[i];
        const double dDiff = t.v2_avg_ms - t.v1_avg_ms;
        // Without v1 there is no baseline, and a difference up to 0.5 ms is treated as noise. The
        // filter runs after the ten have been picked, so the block can hold fewer lines; nPrinted
        // advances only for printed ones and keeps the ranks without gaps.
        if (!t.v1_available || dDiff <= 0.5) {
            continue;
        }
        s += fmt::sprintf("    %2d. %s  +%8s | v1 %8s | v2 %8s | %s | %s\n", ++nPrinted, PadRight(t.name, 25),
                          FormatMs(dDiff), FormatMs(t.v1_avg_ms), FormatMs(t.v2_avg_ms), FormatDelta(t),
                          FormatPlanText(t));
    }
    if (nPrinted == 0) {
        s += "    none\n";
    }

    s += "\n  Top 10 Legacy/v1 Costs (avg duration):\n";
    // The test for nTests keeps an empty result list, where both counts are 0, from being reported
    // as a missing engine.
    if (nNoV1 == nTests && nTests > 0) {
        s += "    none (the v1 query engine is not in this build)\n";
    } else {
        for (std::size_t k = 0; const int i : TopIndices(
                                    results.size(), [&](int n) { return results[n].v1_avg_ms; }, 10)) {
            const CQueryTestCase& t = results[i];
            s += fmt::sprintf("    %2d. %s  v1 %8s | v2 %8s | %s | rows %d\n", static_cast<int>(++k),
                              PadRight(t.name, 25), FormatMs(t.v1_avg_ms), FormatMs(t.v2_avg_ms), FormatDelta(t),
                              std::max(t.rows_v1, t.rows_v2));
        }
    }
    s += Sep();
    return s;
}

// Compares the row counts of related tests, each generation against itself, so it finds an
// operator that is wrong in both generations alike, which the v1/v2 comparison cannot see. The
// flag is only ever raised here, never cleared, so the caller has to start it at false.
std::string CQueryEngineTester::AppendOperatorTruth(const std::vector<CQueryTestCase>& results, bool& bOperatorFailure)
{
    // The rule a variant has to meet against its base: at least as many rows, exactly as many, or
    // no more but not none.
    enum Kind
    {
        kSuperset,
        kSame,
        kOmit
    };
    struct Check
    {
        const char* pszBase;
        const char* pszOther;
        const char* pszLabel;
        Kind eKind;
    };
    // The first two texts must match names in the test list, since the lookup goes by name. A pair
    // with a name that is not found drops out without a trace in the report.
    static const Check s_arr[] = {
        {"Op-cstring", "Op-cstrin-star", "cstrin* >= cstring", kSuperset},
        {"Op-cstring", "Op-cstrin-q", "cstrin? >= cstring", kSuperset},
        {"Op-cstring", "Op-cstring-caret", "cstring^5 == cstring", kSame},
        {"Op-cstring", "Op-cstring-omit", "cstring -void <= cstring", kOmit},
        {"Op-double", "Op-doubl-star", "doubl* >= double", kSuperset},
        {"Op-float", "Op-floa-star", "floa* >= float", kSuperset},
        {"Op-return", "Op-retur-star", "retur* >= return", kSuperset},
        {"Op-return", "Op-retur-q", "retur? >= return", kSuperset},
        {"Op-fantastic", "Op-fantast-star", "fantast* >= fantastic", kSuperset},
        {"Op-fantastic", "Op-fan-star", "fan* >= fantastic", kSuperset},
    };
    std::string s = Sep() + "  SECTION 1b: Text operator ground truth\n" + Sep();
    s += "  Baseline words from indexed VelbroSource (double/float/cstring/return).\n";
    s += "  Skip a family when that exact word is not in this index.\n";
    int nPass = 0, nFail = 0, nSkip = 0;
    for (const Check& c : s_arr) {
        const CQueryTestCase* pBase = FindResult(results, c.pszBase);
        const CQueryTestCase* pOther = FindResult(results, c.pszOther);
        // Such a pair prints nothing and does not count as a skip either; the skip count is for
        // pairs that ran but have no usable baseline.
        if (!pBase || !pOther) {
            continue;
        }
        const int b1 = pBase->rows_v1, b2 = pBase->rows_v2, o1 = pOther->rows_v1, o2 = pOther->rows_v2;
        const char* pszResult = "PASS";
        std::string sDetail;
        // A baseline word the index does not hold leaves its search without terms, and such a search lists
        // every file: that is no count a variant must reach.
        if ((b1 <= 0 && b2 <= 0) || pBase->nothing_searchable) {
            pszResult = "SKIP";
            sDetail = "baseline word not in this index";
        } else if (c.eKind == kSuperset) {
            // A wildcard also matches the full word, so it may not lose rows. One generation
            // falling short is enough: base 40/40 and other 55/39 fail with "need >= 40/40, got
            // 55/39".
            if (o1 < b1 || o2 < b2) {
                pszResult = "FAIL";
                sDetail = fmt::sprintf("need >= %d/%d, got %d/%d", b1, b2, o1, o2);
            } else {
                sDetail = fmt::sprintf("base %d/%d  other %d/%d", b1, b2, o1, o2);
            }
        } else if (c.eKind == kSame) {
            // A boost changes the weight of a word and not which files match, so both counts have
            // to be equal.
            if (o1 == b1 && o2 == b2) {
                sDetail = fmt::sprintf("same %d/%d", b1, b2);
            } else {
                pszResult = "FAIL";
                sDetail = fmt::sprintf("need == %d/%d, got %d/%d", b1, b2, o1, o2);
            }
        } else {
            // Leaving a word out can only remove rows. Against a base of 40/40, 12/12 passes,
            // 41/40 fails as too many, and 0/0 fails because an empty result would meet the upper
            // bound without proving anything.
            if (o1 > b1 || o2 > b2 || (o1 <= 0 && o2 <= 0)) {
                pszResult = "FAIL";
                sDetail = fmt::sprintf("need 1..%d/%d, got %d/%d", b1, b2, o1, o2);
            } else {
                sDetail = fmt::sprintf("base %d/%d  omit %d/%d", b1, b2, o1, o2);
            }
        }
        (std::string_view(pszResult) == "PASS" ? nPass : std::string_view(pszResult) == "FAIL" ? nFail : nSkip)++;
        s += fmt::sprintf("  %-6s %-22s %s\n", pszResult, c.pszLabel, sDetail);
    }
    s += fmt::sprintf("  Operator checks:    %d pass, %d fail, %d skip\n", nPass, nFail, nSkip);
    // The marker in this block alone already makes ReportPasses reject the report; the flag
    // carries the failure on to the summary, which prints the marker again and turns its result to
    // FAIL.
    if (nFail > 0) {
        s += std::string("  ") + kMarkerOperator + "\n";
        bOperatorFailure = true;
    }
    s += Sep();
    return s;
}

// Only reports: a changed plan or a differing pair gives a WARN line but no failure marker, so the
// matrix can pass with warnings here. The plan is taken from the diagnostic text of the v2 run.
std::string CQueryEngineTester::AppendPlanGuard(const std::vector<CQueryTestCase>& results)
{
    std::string s = Sep() + "  Plan Regression Guard (lightweight)\n" + Sep();
    int nPass = 0, nWarn = 0;
    for (const PlanGuard& g : PlanGuardTable()) {
        const CQueryTestCase* p = FindResult(results, g.pszTest);
        if (!p) {
            continue;
        }
        // Compared ignoring case. An empty token, when the diagnostics name no plan, cannot equal
        // a named plan and is shown as "(missing)".
        const std::string sActual = ExtractPlanToken(p->diag_v2);
        if (strcasecmp(sActual.c_str(), g.pszPlan) == 0) {
            ++nPass;
            s += fmt::sprintf("  PASS %-16s expected=%s got=%s\n", g.pszTest, g.pszPlan, sActual);
        } else {
            ++nWarn;
            s += fmt::sprintf("  WARN %-16s expected=%s got=%s\n", g.pszTest, g.pszPlan,
                              sActual.empty() ? "(missing)" : sActual);
        }
    }
    s += fmt::sprintf("  Checks: %d | Passed: %d | Warnings: %d\n", 10, nPass, nWarn);
    // Two spellings of the same exclusion, which must select the same rows.
    static const char* const s_arrPairs[][2] = {{"Med-omit", "Med-omit-NOT"}, {"P3-omit+ext", "P3-omit+ext-NOT"}};
    int nSyntaxPass = 0, nSyntaxWarn = 0;
    for (const auto& pair : s_arrPairs) {
        const CQueryTestCase* pA = FindResult(results, pair[0]);
        const CQueryTestCase* pB = FindResult(results, pair[1]);
        // Like a guarded test that did not run, a pair that did not run prints nothing.
        if (!pA || !pB) {
            continue;
        }
        // Compares the two tests within each generation, not v1 with v2. Counts of 12 and 12 in v1
        // but 12 and 11 in v2 give a WARN line with "v1=12/12 v2=12/11".
        if (pA->rows_v1 == pB->rows_v1 && pA->rows_v2 == pB->rows_v2) {
            ++nSyntaxPass;
            s += fmt::sprintf("  PASS %-16s matches %-16s  v1=%d v2=%d\n", pair[0], pair[1], pA->rows_v1, pA->rows_v2);
        } else {
            ++nSyntaxWarn;
            s += fmt::sprintf("  WARN %-16s differs %-16s  v1=%d/%d v2=%d/%d\n", pair[0], pair[1], pA->rows_v1,
                              pB->rows_v1, pA->rows_v2, pB->rows_v2);
        }
    }
    s += fmt::sprintf("  Syntax Checks: %d | Passed: %d | Warnings: %d\n", 2, nSyntaxPass, nSyntaxWarn);
    s += Sep();
    return s;
}

// Prints one row per test in the order of the results. The heading is a fixed text, while the rows
// come from FormatCompactRow, so a change to the columns or widths has to be made in both places.
std::string CQueryEngineTester::AppendCompactResults(const std::vector<CQueryTestCase>& results)
{
    std::string s = Sep() + "  SECTION 2: Compact Test Results\n" + Sep();
    s += "  Test                   | Category      | Intent           | Rows        | v1 avg    | v2 avg    | Delta "
         "       | Plan               | Status\n";
    s += Rule128();
    for (const CQueryTestCase& t : results) {
        s += FormatCompactRow(t);
    }
    s += Sep();
    return s;
}

// The attention items hold positions, so they must have been collected from this same results
// vector; with another or a reordered one the lines would name the wrong tests or read past the
// end.
std::string CQueryEngineTester::AppendSqlDetailsIndex(const std::vector<CQueryTestCase>& results,
                                                      const std::vector<CAttentionItem>& attention)
{
    std::string s = Sep() + "  SECTION 3: SQL Details Index\n" + Sep();
    // An empty path is shown as not written, so sDetailsPath has to be set before this block is
    // built.
    s +=
        sDetailsPath.empty() ? "  Details File:       (not written)\n" : "  Details File:       " + sDetailsPath + "\n";
    s += "  Policy:             row mismatches/errors, plan guard warnings, Top 10 v2 slowest, Top 10 v2 "
         "regressions\n";
    s += fmt::sprintf("  Selected Tests:     %d/%d\n", static_cast<int>(attention.size()),
                      static_cast<int>(results.size()));
    s += Rule80();
    for (const CAttentionItem& item : attention) {
        const CQueryTestCase& t = results[static_cast<std::size_t>(item.nIndex)];
        s += fmt::sprintf("  %s | v1 %8s | v2 %8s | %-18s | %s\n", PadRight(t.name, 22), FormatMs(t.v1_avg_ms),
                          FormatMs(t.v2_avg_ms), FormatPlanText(t), item.sReasons);
    }
    s += Sep();
    return s;
}

// Only builds the text and leaves the writing to the caller. It takes the same attention list as
// the index in the report, so the two agree on selection, order and reasons.
std::string CQueryEngineTester::BuildDetailsText(const std::vector<CQueryTestCase>& results,
                                                 const std::vector<CAttentionItem>& attention)
{
    std::string s = Sep() + "  QueryEngine SQL Details\n" + Sep();
    s += fmt::sprintf("  Selected Tests:     %d/%d\n", static_cast<int>(attention.size()),
                      static_cast<int>(results.size()));
    s += "  Policy:             row mismatches/errors, plan guard warnings, Top 10 v2 slowest, Top 10 v2 "
         "regressions\n";
    s += Sep() + "\n";
    // The reasons go into the block with the test, so the details file can be read without the
    // report beside it. An empty list leaves just the heading and the closing rule.
    for (const CAttentionItem& item : attention) {
        s += FormatSqlDetailsBlock(results[static_cast<std::size_t>(item.nIndex)], item.sReasons);
    }
    s += Sep();
    return s;
}

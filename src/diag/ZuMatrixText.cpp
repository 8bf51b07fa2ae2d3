// The pure texts of the query-engine test matrix.
#include "diag/ZuMatrixText.h"

#include "base/text/ZuText.h"

#include <fmt/printf.h>

#include <cmath>
#include <cstdint>
#include <strings.h>

namespace zu::matrix {

namespace {

// The length is tested first, so a text shorter than the prefix never matches.
bool StartsWithNoCase(const std::string& s, const char* pszPrefix)
{
    const std::size_t n = std::char_traits<char>::length(pszPrefix);
    return s.size() >= n && strncasecmp(s.c_str(), pszPrefix, n) == 0;
}

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
long long RoundHalfAway(double d)
{
    return static_cast<long long>(std::llround(d));
}

bool IsPlanEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '|';
}

// The length of the well-formed UTF-8 sequence at s[i], 0 when the byte there does not begin one.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i)
{
    std::size_t nLen = 0;
    const char32_t c = zu::Utf8DecodeAt(s, i, nLen);
    const bool bRawByte = c >= 0xDC00 && c <= 0xDCFF; // never the value of a well-formed sequence
    return bRawByte ? 0 : nLen;
}

// Turns CR LF line ends into plain LF; a lone CR disappears too.
std::string WithoutCr(const std::string& s)
{
    std::string sOut;
    sOut.reserve(s.size());
    for (char c : s) {
        if (c != '\r') {
            sOut += c;
        }
    }
    return sOut;
}

} // namespace

std::string Sep()
{
    return std::string(80, '=') + "\n";
}

std::string Rule80()
{
    return std::string(80, '-') + "\n";
}

std::string Rule128()
{
    return std::string(128, '-') + "\n";
}

// The cases run from special to general. Zero and negative values give "0 ms" and 0.4 gives "<1
// ms". From one minute on, 65000 gives "65000 ms (1.083 min, 1:05.0)". Below that dSecondsFrom
// decides whether seconds are added: with 10000, 12345 gives "12345 ms (12.3 s)" and 9000 gives
// "9000 ms".
std::string FormatDuration(double d, double dSecondsFrom)
{
    if (d <= 0) {
        return "0 ms";
    }
    if (d < 1) {
        return "<1 ms";
    }
    if (d >= 60000) {
        const double dSeconds = d / 1000.0;
        const int nMinutes = static_cast<int>(dSeconds / 60.0);
        return fmt::sprintf("%.0f ms (%.3f min, %d:%04.1f)", d, d / 60000.0, nMinutes, dSeconds - nMinutes * 60.0);
    }
    if (d >= dSecondsFrom) {
        return fmt::sprintf("%.0f ms (%.1f s)", d, d / 1000.0);
    }
    return fmt::sprintf("%.0f ms", d);
}

std::string FormatMs(double d)
{
    return fmt::sprintf("%lld ms", RoundHalfAway(d));
}

// dV1 is the baseline, so a positive difference means that the second value is slower. Differences
// under half a millisecond are treated as noise, whatever share of the baseline they are.
std::string FormatDelta(double dV1, double dV2)
{
    const double dDiff = dV2 - dV1;
    if (dDiff > -0.5 && dDiff < 0.5) {
        return "~same";
    }
    // A percentage of a baseline under 1 ms would be huge and say little, so the difference is
    // given in milliseconds: 0.2 against 3.2 gives "+3 ms slower".
    if (dV1 < 1) {
        return dDiff > 0 ? "+" + FormatMs(dDiff) + " slower" : FormatMs(-dDiff) + " faster";
    }
    // From 200 to 150 is -25, shown as "25% faster". From 1000 to 1004 passes the half-millisecond
    // test but is just 0.4 percent, so it ends as "~same" below.
    const double dPct = dDiff / std::max(dV1, 0.001) * 100.0;
    if (dPct > 0.5) {
        return fmt::sprintf("+%.0f%% slower", dPct);
    }
    if (dPct < -0.5) {
        return fmt::sprintf("%.0f%% faster", -dPct);
    }
    return "~same";
}

std::string FormatDelta(const CQueryTestCase& t)
{
    return FormatDelta(t.v1_avg_ms, t.v2_avg_ms);
}

// Reads the first "Plan=" and stops at a blank, a line end, a comma or a bar: "Plan=PathDriven |
// x" gives "PathDriven". The result is empty both when the label is absent and when nothing
// follows it.
std::string ExtractPlanName(std::string_view sDiag)
{
    const std::size_t nAt = sDiag.find("Plan=");
    if (nAt == std::string_view::npos) {
        return {};
    }
    // 5 is the length of "Plan=".
    std::size_t nEnd = nAt + 5;
    while (nEnd < sDiag.size() && !IsPlanEnd(sDiag[nEnd])) {
        ++nEnd;
    }
    return std::string(sDiag.substr(nAt + 5, nEnd - nAt - 5));
}

// Keeps apart two cases that ExtractPlanName merges: no label gives "", while a label without a
// name gives "Plan=". The form matches the entries of PlanGuardTable.
std::string ExtractPlanToken(std::string_view sDiag)
{
    if (sDiag.find("Plan=") == std::string_view::npos) {
        return {};
    }
    return "Plan=" + ExtractPlanName(sDiag);
}

std::string FormatPlanText(const CQueryTestCase& t)
{
    const std::string sName = ExtractPlanName(t.diag_v2);
    return sName.empty() ? "-" : "Plan=" + sName;
}

// The shape shows the outcome: "-/40" when there is no v1 result, "40" when the rows match,
// "38/40" when they differ.
std::string FormatRowText(const CQueryTestCase& t)
{
    if (!t.v1_available) {
        return fmt::sprintf("-/%d", t.rows_v2);
    }
    return t.row_match ? fmt::sprintf("%d", t.rows_v2) : fmt::sprintf("%d/%d", t.rows_v1, t.rows_v2);
}

std::string FormatStatus(const CQueryTestCase& t)
{
    std::string s;
    // Joins the marks with a plus sign, so a case with two problems reads "ROW+EXP". "PASS"
    // appears when no mark was added.
    auto add = [&](const char* psz) {
        s += s.empty() ? "" : "+";
        s += psz;
    };
    if (!IsExecutionOk(t)) {
        add("ERR");
    }
    if (IsRowMismatch(t)) {
        add("ROW");
    }
    if (!t.v1_available) {
        add("NOV1");
    }
    if (!t.expected_match) {
        add("EXP");
    }
    return s.empty() ? "PASS" : s;
}

// Counts bytes, not characters, and does not shorten a text that is already too long.
std::string PadRight(const std::string& s, std::size_t nWidth)
{
    return s.size() >= nWidth ? s : s + std::string(nWidth - s.size(), ' ');
}

std::string GetTestCategory(const std::string& sName)
{
    struct Rule
    {
        const char* pszPrefix;
        const char* pszCategory;
        const char* pszExact; // a name that also belongs to the row, or nullptr
    };
    // No prefix here is the beginning of another, so the order of the rows does not affect the
    // result. A new prefix that overlaps an existing one has to stand before the shorter one.
    // "Triple-W+P+E" shares no prefix with its category and is therefore matched by its full name.
    static const Rule s_arr[] = {
        {"Op-", "operator", nullptr},
        {"BUG006", "bug_guard", nullptr},
        {"Tag", "tag", nullptr},
        {"P2", "p2", nullptr},
        {"P3", "p3", nullptr},
        {"P4", "p4", nullptr},
        {"RW", "real_world", nullptr},
        {"XL", "stress", nullptr},
        {"W+P+Ext", "word_path_ext", "Triple-W+P+E"},
        {"W+Path", "word_path", nullptr},
        {"Path-", "path", nullptr},
        {"W+Ext", "word_ext", nullptr},
        {"W+Glob", "word_ext", nullptr},
        {"Ext-", "ext", nullptr},
        {"Glob", "glob", nullptr},
        {"ExtList+", "glob", nullptr},
        {"Med-", "word", nullptr},
        {"Lrg-", "word", nullptr},
    };
    for (const Rule& r : s_arr) {
        if (StartsWithNoCase(sName, r.pszPrefix) || (r.pszExact && strcasecmp(sName.c_str(), r.pszExact) == 0)) {
            return r.pszCategory;
        }
    }
    return "misc";
}

// The order of the tests decides, since a name can satisfy several. "Op-cstring-omit" is
// "correctness" despite its "omit", and "P3-rareW+ext-h" is "plan_guard" because it has an
// expected plan, while "P3-omit+ext" has none and becomes "regression_guard".
std::string GetTestIntent(const std::string& sName)
{
    if (StartsWithNoCase(sName, "Op-")) {
        return "correctness";
    }
    if (!GetExpectedPlan(sName).empty()) {
        return "plan_guard";
    }
    if (StartsWithNoCase(sName, "BUG006")) {
        return "correctness";
    }
    // Unlike the prefix tests, the search for "omit" looks anywhere in the name and respects case.
    if (sName.find("omit") != std::string::npos || StartsWithNoCase(sName, "Tag") || StartsWithNoCase(sName, "P3")) {
        return "regression_guard";
    }
    if (StartsWithNoCase(sName, "XL")) {
        return "stress";
    }
    return "performance";
}

// Ties a test's full name to the plan token expected of it. Adding a name here also changes its
// intent to "plan_guard", unless it begins with "Op-".
const std::vector<PlanGuard>& PlanGuardTable()
{
    static const std::vector<PlanGuard> s_arr = {
        {"W+Path-C", "Plan=PathPrefilter"},     {"W+Path-D", "Plan=PathPrefilter"},
        {"W+Path-Users", "Plan=PathPrefilter"}, {"W+P+Ext-txt", "Plan=PathDriven"},
        {"Triple-W+P+E", "Plan=PathDriven"},    {"P3-rareW+ext-h", "Plan=ExtPrefilter"},
        {"P4-err+config", "Plan=P4Temp"},       {"P4-ret+test", "Plan=P4Temp"},
        {"W+Glob-e.txt", "Plan=ReverseGlob"},   {"W+Glob-config", "Plan=P4Temp"},
    };
    return s_arr;
}

std::string GetExpectedPlan(const std::string& sName)
{
    for (const PlanGuard& g : PlanGuardTable()) {
        if (strcasecmp(g.pszTest, sName.c_str()) == 0) {
            return g.pszPlan;
        }
    }
    return {};
}

std::string GetExpectedPlanName(const std::string& sName)
{
    const std::string s = GetExpectedPlan(sName);
    // Removes the five characters of "Plan=", which leaves the form that ExtractPlanName returns,
    // so the two can be compared directly.
    return StartsWithNoCase(s, "Plan=") ? s.substr(5) : s;
}

// A selection sort that stops after the first nTop places, largest key first. Keys 3, 9, 5 with
// nTop 2 give the indices 1, 2. fnKey is called again for each comparison, so it should be cheap
// and give the same value each time.
std::vector<int> TopIndices(std::size_t nCount, const std::function<double(int)>& fnKey, std::size_t nTop)
{
    std::vector<int> arr(nCount);
    for (std::size_t i = 0; i < nCount; ++i) {
        arr[i] = static_cast<int>(i);
    }
    const std::size_t n = std::min(nCount, nTop);
    for (std::size_t p = 0; p < n; ++p) {
        std::size_t nBest = p;
        for (std::size_t k = p + 1; k < nCount; ++k) {
            // The strict comparison keeps the candidate found first on a tie, but earlier swaps
            // may have moved the indices, so equal keys are not sure to come out in index order.
            if (fnKey(arr[k]) > fnKey(arr[nBest])) {
                nBest = k;
            }
        }
        std::swap(arr[p], arr[nBest]);
    }
    arr.resize(n);
    return arr;
}

// Produces the inside of a JSON string; the caller adds the surrounding quotes. Well-formed UTF-8
// is copied unchanged, so the output stays valid UTF-8 whatever bytes come in.
std::string JsonEscape(std::string_view s)
{
    std::string sOut;
    sOut.reserve(s.size() + 8);
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '\b':
            sOut += "\\b";
            break;
        case '\t':
            sOut += "\\t";
            break;
        case '\n':
            sOut += "\\n";
            break;
        case '\f':
            sOut += "\\f";
            break;
        case '\r':
            sOut += "\\r";
            break;
        case '"':
            sOut += "\\\"";
            break;
        case '\\':
            sOut += "\\\\";
            break;
        default:
            if (c < 0x20) {
                sOut += fmt::sprintf("\\u%04X", static_cast<unsigned>(c));
            } else if (c < 0x80) {
                sOut += static_cast<char>(c);
            } else {
                const std::size_t n = Utf8SequenceLength(s, i);
                // A byte that begins no valid sequence becomes the replacement character, and the
                // scan moves on by that one byte, so valid text after it is kept.
                if (n == 0) {
                    sOut += "\\uFFFD";
                } else {
                    sOut.append(s.substr(i, n));
                    // The whole sequence has been consumed here, so continue skips the single step
                    // at the end of the loop.
                    i += n;
                    continue;
                }
            }
        }
        ++i;
    }
    return sOut;
}

// Follows the JSON number grammar, which is narrower than what C number parsing accepts: "-0.5e3"
// passes, while "+5", ".5", "5." and an empty text do not.
bool IsJsonNumber(std::string_view s)
{
    std::size_t i = 0;
    const auto digit = [&](std::size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
    if (i < s.size() && s[i] == '-') {
        ++i;
    }
    if (!digit(i)) {
        return false;
    }
    // A leading zero must stand alone. In "01" the scan stops after the 0, and the final length
    // test rejects the rest.
    if (s[i] == '0') {
        ++i;
    } else {
        while (digit(i)) {
            ++i;
        }
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digit(i)) {
            return false;
        }
        while (digit(i)) {
            ++i;
        }
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        if (!digit(i)) {
            return false;
        }
        while (digit(i)) {
            ++i;
        }
    }
    return i == s.size();
}

// Takes the text after the first sLabel up to the line end, or up to a comma with bToComma,
// without the blanks around it. For "Rows: 12 , x" and the label "Rows:", the result is "12" with
// bToComma and "12 , x" without. Skipping blanks does not cross a line end, so an empty value does
// not pick up the next line.
std::string FindLabelValue(std::string_view sDiag, std::string_view sLabel, bool bToComma)
{
    const std::size_t nAt = sDiag.find(sLabel);
    if (nAt == std::string_view::npos) {
        return {};
    }
    std::size_t nStart = nAt + sLabel.size();
    while (nStart < sDiag.size() && (sDiag[nStart] == ' ' || sDiag[nStart] == '\t')) {
        ++nStart;
    }
    std::size_t nEnd = nStart;
    while (nEnd < sDiag.size() && sDiag[nEnd] != '\r' && sDiag[nEnd] != '\n' && !(bToComma && sDiag[nEnd] == ',')) {
        ++nEnd;
    }
    std::string_view v = sDiag.substr(nStart, nEnd - nStart);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) {
        v.remove_suffix(1);
    }
    return std::string(v);
}

// The result goes into JSON unquoted, so anything that is not a bare number, such as "12 ms" or a
// missing label, becomes null.
std::string JsonRawValue(std::string_view sDiag, std::string_view sLabel, bool bToComma)
{
    const std::string s = FindLabelValue(sDiag, sLabel, bToComma);
    return IsJsonNumber(s) ? s : "null";
}

std::string FormatCompactRow(const CQueryTestCase& t)
{
    // The widths are minimums: a longer value pushes the later columns to the right instead of
    // being cut.
    return fmt::sprintf("  %s | %-13s | %-16s | rows %-11s | v1 %8s | v2 %8s | %-12s | %-18s | %s\n",
                        PadRight(t.name, 22), GetTestCategory(t.name), GetTestIntent(t.name), FormatRowText(t),
                        FormatMs(t.v1_avg_ms), FormatMs(t.v2_avg_ms), FormatDelta(t), FormatPlanText(t),
                        FormatStatus(t));
}

std::string FormatSqlDetailsBlock(const CQueryTestCase& t, const std::string& sReasons)
{
    std::string s = "--- " + t.name + ": \"" + t.search + "\"";
    if (!t.filename_like.empty()) {
        s += " file:\"" + t.filename_like + "\"";
    }
    if (!t.path.empty()) {
        s += " @\"" + t.path + "\"";
    }
    s += fmt::sprintf(" (max %d rows)", t.max_rows) + " ---\n";
    s += "  Reason: " + sReasons + "\n";
    s += fmt::sprintf("  Summary: rows v1/v2 %d/%d | v1 %s | v2 %s | %s | %s\n", t.rows_v1, t.rows_v2,
                      FormatMs(t.v1_avg_ms), FormatMs(t.v2_avg_ms), FormatDelta(t), FormatPlanText(t));
    // Availability is tested before the text, so a missing v1 is not mistaken for a run that had
    // nothing to report.
    auto diag = [&](const char* pszTitle, const std::string& sDiag, bool bAvailable) {
        s += pszTitle;
        const std::string sText = WithoutCr(sDiag);
        if (!bAvailable) {
            s += "    (not available in this build)\n";
        } else if (sText.empty()) {
            s += "    (none)\n";
        } else {
            s += "    " + sText;
            // Adds a line end only where the text lacks one, so the next title starts on its own
            // line without a blank line before it.
            if (sText.back() != '\n') {
                s += "\n";
            }
        }
    };
    diag("  V1 Diag:\n", t.diag_v1, t.v1_available);
    diag("  V2 Diag:\n", t.diag_v2, true);
    s += "\n";
    return s;
}

// A skipped test shows its reason, if any, and no time. Others show the duration, with seconds
// added from 10 seconds on.
std::string FormatUnitResultLine(const std::string& sName, EUnitResult eResult, double dMs, const std::string& sReason)
{
    if (eResult == EUnitResult::Skipped) {
        return sReason.empty() ? fmt::sprintf("  %-24s SKIPPED\n", sName)
                               : fmt::sprintf("  %-24s SKIPPED (%s)\n", sName, sReason);
    }
    return fmt::sprintf("  %-24s %s (%s)\n", sName, eResult == EUnitResult::Pass ? "PASS" : "FAIL",
                        FormatDuration(dMs, 10000.0));
}

} // namespace zu::matrix

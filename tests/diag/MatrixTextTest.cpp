// The matrix's pure texts: durations, milliseconds, deltas, rows, status words, padding, categories and
// intents, plan tokens, the top-N order, JSON escaping and raw values, and the per-test blocks.
#include "base/util/ZuStrings.h"
#include "diag/JsonCheck.h"
#include "diag/ZuMatrixText.h"

#include <gtest/gtest.h>

using namespace zu::matrix;

namespace {

// Pins the exact strings that the matrix's formatting functions return, mostly through tables that
// set an input beside its expected text. The tests of rows, statuses and blocks start from a
// helper that builds a finished comparison with both generations present, and then override just
// the fields their case is about. JSON escaping is checked twice, against literal text and by
// parsing the result back. The tests share no state, so each one can be read and changed alone,
// but a change of wording or column width in a formatter has to be repeated here.
CQueryTestCase Case(int nRows1, int nRows2, bool bOk1 = true, bool bOk2 = true)
{
    CQueryTestCase t;
    t.name = "W+Ext-cpp";
    t.rows_v1 = nRows1;
    t.rows_v2 = nRows2;
    t.v1_ok = bOk1;
    t.v2_ok = bOk2;
    t.v1_available = true;
    // The match comes from the two counts alone, not from the ok flags. Case(0, 3, false, true)
    // therefore carries an error and a mismatch together, which is how the "ERR+ROW" status is
    // reached.
    t.row_match = nRows1 == nRows2;
    return t;
}

} // namespace

TEST(MatrixText, Durations)
{
    struct Row
    {
        double d;
        // The duration in milliseconds from which the seconds are added in brackets: 5000 stays
        // plain with a threshold of 10000, while 1500 with a threshold of 1000 gains "(1.5 s)".
        double dSecondsFrom;
        const char* pszExpected;
    };
    // The form is chosen by the unrounded value: 59999 stays in the seconds form although it
    // prints as 60.0 s, and 60000 is the first to switch to minutes. For 90500 the text holds 90.5
    // / 60 = 1.508 minutes and the clock form 1:30.5. Negative input is shown as zero.
    const Row rows[] = {
        {-3, 1000, "0 ms"},
        {0, 1000, "0 ms"},
        {0.4, 1000, "<1 ms"},
        {999.4, 1000, "999 ms"},
        {1000, 1000, "1000 ms (1.0 s)"}, // exactly one second
        {1500, 1000, "1500 ms (1.5 s)"},
        {59999, 1000, "59999 ms (60.0 s)"},
        {60000, 1000, "60000 ms (1.000 min, 1:00.0)"},
        {90500, 1000, "90500 ms (1.508 min, 1:30.5)"}, // 90.5 seconds
        {61000, 1000, "61000 ms (1.017 min, 1:01.0)"},
        {5000, 10000, "5000 ms"}, // the integrated tester shows seconds only from 10 s
        {10000, 10000, "10000 ms (10.0 s)"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(FormatDuration(r.d, r.dSecondsFrom), r.pszExpected) << r.d;
    }
}

TEST(MatrixText, MillisecondsRoundHalfAwayFromZero)
{
    // Unlike FormatDuration, this function has no "<1 ms" form and keeps the sign. Rounding halves
    // to even would give 2 and -2 for the 2.5 pair, so those two lines tell the two rounding rules
    // apart.
    EXPECT_EQ(FormatMs(0.49), "0 ms");
    EXPECT_EQ(FormatMs(0.5), "1 ms");
    EXPECT_EQ(FormatMs(2.5), "3 ms");
    EXPECT_EQ(FormatMs(-2.5), "-3 ms");
    EXPECT_EQ(FormatMs(1234.4), "1234 ms");
}

TEST(MatrixText, Deltas)
{
    struct Row
    {
        // v1 is the baseline: the percentage is (v2 - v1) / v1, so 10 to 15 is +50% and 10 to 5 is
        // 50% faster. Slower results carry a plus sign, faster ones carry none.
        double v1, v2;
        const char* pszExpected;
    };
    // With a baseline under 1 ms a percentage would blow up tiny differences, so the rounded
    // difference is shown instead: 0.9 - 0.2 = 0.7 becomes 1 ms. The 0, 0 pair would divide zero
    // by zero and must still come out as "~same".
    const Row rows[] = {
        {0.2, 0.9, "+1 ms slower"},                      // v1 below 1 ms, v2 0.7 ms slower
        {0.9, 0.2, "1 ms faster"},  {0.5, 0.9, "~same"}, // within half a millisecond
        {10, 10.04, "~same"},       {10, 15, "+50% slower"},
        {10, 5, "50% faster"},      {200, 200.9, "~same"}, // 0.45 %, within half a percent
        {200, 202, "+1% slower"},   {0, 0, "~same"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(FormatDelta(r.v1, r.v2), r.pszExpected) << r.v1 << " " << r.v2;
    }
}

TEST(MatrixText, RowTextsAndStatusWords)
{
    CQueryTestCase t = Case(7, 7);
    EXPECT_EQ(FormatRowText(t), "7");
    EXPECT_EQ(FormatStatus(t), "PASS");

    t = Case(7, 9);
    EXPECT_EQ(FormatRowText(t), "7/9");
    EXPECT_EQ(FormatStatus(t), "ROW");

    t = Case(3, 3, true, false);
    EXPECT_EQ(FormatStatus(t), "ERR");

    // Both problems are reported, joined by a plus sign with the error first.
    t = Case(0, 3, false, true);
    EXPECT_EQ(FormatStatus(t), "ERR+ROW");

    // Without the v1 generation nothing is compared: the row text says so and the status is never PASS.
    t = Case(0, 4);
    t.v1_available = false;
    // With v1 unavailable its failed flag adds no "ERR", and the row mismatch adds no "ROW": the
    // status is plain "NOV1". The error prefix appears below once v2 itself has failed.
    t.v1_ok = false;
    t.row_match = false;
    EXPECT_EQ(FormatRowText(t), "-/4");
    EXPECT_EQ(FormatStatus(t), "NOV1");
    t.v2_ok = false;
    EXPECT_EQ(FormatStatus(t), "ERR+NOV1");

    // Both generations agree but miss the count the index is known to give.
    t = Case(5, 5);
    // Since 5 equals 5 there is no "ROW"; the status comes from the missed expectation of 6 alone.
    t.expected_rows = 6;
    t.expected_match = false;
    EXPECT_EQ(FormatStatus(t), "EXP");
}

TEST(MatrixText, PaddingAndThousands)
{
    // Ten characters plus twelve spaces make 22. A name longer than the width is kept whole rather
    // than cut, so it pushes the columns after it to the right.
    EXPECT_EQ(PadRight("Op-cstring", 22), "Op-cstring            ");
    EXPECT_EQ(PadRight("Op-cstring", 22).size(), 22u);
    EXPECT_EQ(PadRight("a-name-longer-than-width", 5), "a-name-longer-than-width");
    EXPECT_EQ(zu::GroupThousands(0), "0");
    EXPECT_EQ(zu::GroupThousands(999), "999");
    EXPECT_EQ(zu::GroupThousands(1000), "1,000");
    EXPECT_EQ(zu::GroupThousands(1234567), "1,234,567");
    // The sign takes no part in the grouping, so four digits still get one comma after the minus.
    EXPECT_EQ(zu::GroupThousands(-1234), "-1,234");
}

TEST(MatrixText, CategoriesAndIntents)
{
    struct Row
    {
        const char* pszName;
        const char* pszCategory;
        const char* pszIntent;
    };
    // Category and intent are both worked out from the name, yet separately: "W+Ext-log" and
    // "W+Glob-e.txt" share a category but differ in intent. The order of the rules matters,
    // because many names fit several of them; the rows with a remark pin which rule wins.
    const Row rows[] = {
        {"Op-cstring-omit", "operator", "correctness"}, // "Op-" wins over "omit"
        {"BUG006-quote-path", "bug_guard", "correctness"},
        {"Tag-NoData", "tag", "regression_guard"},
        {"P2-deepPath", "p2", "performance"},
        {"P3-rareW+ext-h", "p3", "plan_guard"}, // guarded: plan_guard before the P3 rule
        {"P3-2w+ext", "p3", "regression_guard"},
        {"P4-err+config", "p4", "plan_guard"},
        {"RW-read-star", "real_world", "performance"},
        {"XL-2word", "stress", "stress"},
        {"W+P+Ext-txt", "word_path_ext", "plan_guard"},
        {"Triple-W+P+E", "word_path_ext", "plan_guard"},
        {"W+Path-src", "word_path", "performance"},
        {"Path-C", "path", "performance"},
        {"W+Ext-log", "word_ext", "performance"},
        {"W+Glob-e.txt", "word_ext", "plan_guard"},
        {"Ext-cpp", "ext", "performance"},
        {"Glob-s.cpp", "glob", "performance"},
        {"ExtList+Glob-er.h", "glob", "performance"},
        {"Med-omit", "word", "regression_guard"}, // contains "omit"
        {"Med-Omit", "word", "performance"},      // the "omit" rule is case-sensitive
        {"lrg-2word", "word", "performance"},     // prefixes ignore case
        {"Something", "misc", "performance"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(GetTestCategory(r.pszName), r.pszCategory) << r.pszName;
        EXPECT_EQ(GetTestIntent(r.pszName), r.pszIntent) << r.pszName;
    }
}

TEST(MatrixText, PlanGuardAndPlanTokens)
{
    EXPECT_EQ(PlanGuardTable().size(), 10u);
    // The lookup ignores case, so this finds the guard of "W+Glob-e.txt". GetExpectedPlan keeps
    // the "Plan=" prefix and GetExpectedPlanName drops it; a test without a guard gives an empty
    // text.
    EXPECT_EQ(GetExpectedPlan("w+glob-E.TXT"), "Plan=ReverseGlob");
    EXPECT_EQ(GetExpectedPlanName("W+Glob-config"), "P4Temp");
    EXPECT_EQ(GetExpectedPlan("Ext-cpp"), "");

    // The name ends at a comma, a space, a bar or a carriage return, whichever the diagnostics put
    // after it. ExtractPlanToken below finds the same place but returns the prefix too.
    EXPECT_EQ(ExtractPlanName("x Plan=PathDriven, PayloadLate"), "PathDriven");
    EXPECT_EQ(ExtractPlanName("Plan=ExtPrefilter pathCt=3"), "ExtPrefilter");
    EXPECT_EQ(ExtractPlanName("Plan=P4Temp|x"), "P4Temp");
    EXPECT_EQ(ExtractPlanName("Plan=FwcDriven\r\nnext"), "FwcDriven");
    EXPECT_EQ(ExtractPlanName("no plan here"), "");
    EXPECT_EQ(ExtractPlanToken("a Plan=ReverseGlob\tb"), "Plan=ReverseGlob");
    EXPECT_EQ(ExtractPlanToken("nothing"), "");

    CQueryTestCase t;
    // Without v2 diagnostics the plan column holds a dash instead of staying blank.
    EXPECT_EQ(FormatPlanText(t), "-");
    t.diag_v2 = "Plan=WordFirst\r\n";
    EXPECT_EQ(FormatPlanText(t), "Plan=WordFirst");
}

TEST(MatrixText, TopIndicesIsAStablePartialSelectionSort)
{
    const std::vector<double> arr = {3, 9, 9, 1, 5, 9};
    // Traced on positions 0 to 5: the first pass swaps 0 with 1, the second swaps 0 with 2, and
    // the third finds 3, then 5, then 9 and takes entry 5. The fourth pass chooses among the
    // values 1, 5 and 3 and takes entry 4.
    const auto top = TopIndices(
        arr.size(), [&](int i) { return arr[i]; }, 4);
    // Ties keep the earlier entry first (a later one replaces the candidate only when strictly larger),
    // but the swaps move entries, so the third 9 comes from the position a swap put it in.
    EXPECT_EQ(top, (std::vector<int>{1, 2, 5, 4}));
    EXPECT_TRUE(TopIndices(
                    0, [&](int) { return 0.0; }, 10)
                    .empty());
    // Asking for more entries than exist is allowed: the result shrinks to the two there are.
    EXPECT_EQ(TopIndices(
                  2, [&](int i) { return arr[i]; }, 10)
                  .size(),
              2u);
}

TEST(MatrixText, JsonEscapeKeepsEveryLineValid)
{
    struct Row
    {
        std::string sIn;
        std::string sOut;
    };
    // Every byte that is not part of a valid UTF-8 sequence gets its own replacement, so the
    // three-byte surrogate yields three. After the lone \xe9 the scan resumes at the very next
    // byte, which keeps the "t". DEL passes unchanged because JSON requires escapes only below
    // 0x20.
    const Row rows[] = {
        {"plain", "plain"},
        {"a\"b\\c", "a\\\"b\\\\c"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {std::string("\x01\x1f", 2), "\\u0001\\u001F"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"}, // UTF-8 kept
        {"\xe9t\xe9", "\\uFFFDt\\uFFFD"},          // a Latin-1 byte is not UTF-8
        {"\xc3", "\\uFFFD"},                       // truncated sequence
        {"\xc0\xaf", "\\uFFFD\\uFFFD"},            // overlong form of '/'
        {"\xed\xa0\x80", "\\uFFFD\\uFFFD\\uFFFD"}, // a surrogate
        {"\x7f", "\x7f"},
    };
    for (const Row& r : rows) {
        const std::string s = JsonEscape(r.sIn);
        EXPECT_EQ(s, r.sOut);
        std::string sError;
        // Parsing the quoted result also guards the table itself: an expected text that is not
        // valid JSON would fail here even if the function returned exactly that.
        EXPECT_TRUE(zu::test::ParseJson("\"" + s + "\"", &sError)) << sError;
    }
}

TEST(MatrixText, RawValuesAreNumbersOrNull)
{
    const std::string sDiag = "SQL Meta: len=412, hash=0x1A2B3C4D, limit=5001\r\n"
                              "Statement Fullscan Steps: 12 \r\n"
                              "Statement Virtual Machine Steps: n/a\r\n";
    EXPECT_EQ(JsonRawValue(sDiag, "SQL Meta: len=", true), "412");
    // The hash is read as text because a hexadecimal value is no JSON number. The calls that pass
    // true read a value followed by a comma; those that pass false read one that runs to the end
    // of its line.
    EXPECT_EQ(FindLabelValue(sDiag, "hash=", true), "0x1A2B3C4D");
    EXPECT_EQ(JsonRawValue(sDiag, "limit=", false), "5001");
    EXPECT_EQ(JsonRawValue(sDiag, "Statement Fullscan Steps:", false), "12");
    EXPECT_EQ(JsonRawValue(sDiag, "Statement Virtual Machine Steps:", false), "null"); // not a number
    EXPECT_EQ(JsonRawValue(sDiag, "Missing:", false), "null");
    // A label with nothing after it gives null like a missing one, so the value can be written
    // into JSON unquoted.
    EXPECT_EQ(JsonRawValue("len=\r\n", "len=", false), "null");

    for (const char* psz : {"0", "-1", "12.5", "1e9", "-0.25E-3"}) {
        EXPECT_TRUE(IsJsonNumber(psz)) << psz;
    }
    // These break the JSON number grammar: no leading zero or plus sign, digits on both sides of
    // the point and after the exponent, and nothing behind the number.
    for (const char* psz : {"", "-", "01", "1.", ".5", "0x10", "1e", "NaN", "12 ms", "+1"}) {
        EXPECT_FALSE(IsJsonNumber(psz)) << psz;
    }
}

TEST(MatrixText, CompactRow)
{
    CQueryTestCase t = Case(3, 3);
    t.v1_avg_ms = 2.4;
    t.v2_avg_ms = 1.6;
    t.diag_v2 = "Plan=ExtDriven\r\n";
    // Both times round to 2 ms, but the delta uses the unrounded values: (2.4 - 1.6) / 2.4 is 33%.
    // The line break at the end of the diagnostics is dropped so that the row stays on one line.
    EXPECT_EQ(FormatCompactRow(t), "  W+Ext-cpp              | word_ext      | performance      | rows 3           | "
                                   "v1     2 ms | v2     2 ms | 33% faster   | Plan=ExtDriven     | PASS\n");
}

TEST(MatrixText, SqlDetailsBlock)
{
    CQueryTestCase t = Case(2, 3);
    t.name = "W+P+Ext-txt";
    t.search = "error";
    t.filename_like = "*.txt";
    t.path = "/data/";
    t.max_rows = 5000;
    t.v1_avg_ms = 1;
    t.v2_avg_ms = 3;
    t.diag_v1 = "SELECT 1\r\n";
    t.diag_v2 = "";
    // Diagnostics arrive with CR LF and are printed indented with a plain line feed; empty ones
    // become "(none)". The dash closing the summary is the plan text, empty because v2 has no
    // diagnostics. Going from 1 ms to 3 ms gives +200%.
    EXPECT_EQ(FormatSqlDetailsBlock(t, "row mismatch"),
              "--- W+P+Ext-txt: \"error\" file:\"*.txt\" @\"/data/\" (max 5000 rows) ---\n"
              "  Reason: row mismatch\n"
              "  Summary: rows v1/v2 2/3 | v1 1 ms | v2 3 ms | +200% slower | -\n"
              "  V1 Diag:\n"
              "    SELECT 1\n"
              "  V2 Diag:\n"
              "    (none)\n"
              "\n");
}

TEST(MatrixText, UnitResultLines)
{
    EXPECT_EQ(FormatUnitResultLine("QueryEngine", EUnitResult::Pass, 12000),
              "  QueryEngine              PASS (12000 ms (12.0 s))\n");
    EXPECT_EQ(FormatUnitResultLine("QueryEngine", EUnitResult::Fail, 0.3), "  QueryEngine              FAIL (<1 ms)\n");
    // A skipped test shows its reason in place of the time, and no brackets at all when there is
    // no reason.
    EXPECT_EQ(FormatUnitResultLine("CStrAlloc", EUnitResult::Skipped, 0, "Debug-only"),
              "  CStrAlloc                SKIPPED (Debug-only)\n");
    EXPECT_EQ(FormatUnitResultLine("PathMgr", EUnitResult::Skipped, 0), "  PathMgr                  SKIPPED\n");
}

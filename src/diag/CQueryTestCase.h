// One test of the query-engine matrix and its results: what was searched, the rows and diagnostics of the
// one diagnostic run of each generation, and the timings of the timed runs. A new record has empty texts,
// zero numbers and false flags.
//
// Threading: a plain record.
#pragma once

#include <string>

struct CQueryTestCase
{
    std::string name;
    std::string search;        // search text, compiled by the query engine
    std::string filename_like; // file-name filter ("*.cpp", "*e.txt"), "" for none
    std::string path;          // path filter (a folder), "" for none
    int max_rows = 0;          // row limit of the search request

    int rows_v1 = 0; // rows of the v1 statement in the diagnostic run (0 when v1 is not available)
    int rows_v2 = 0;
    double v1_avg_ms = 0, v2_avg_ms = 0;
    double v1_min_ms = 0, v1_max_ms = 0, v2_min_ms = 0, v2_max_ms = 0;
    double v1_total_ms = 0, v2_total_ms = 0;
    bool row_match = false; // rows_v1 == rows_v2 (false when v1 did not run)
    bool v1_ok = false;     // the generation's result code was not "failed" in the diagnostic run
    bool v2_ok = false;
    std::string diag_v1, diag_v2;             // generated SQL and notes of the diagnostic runs
    int v1_iterations = 0, v2_iterations = 0; // timed runs of the test
    // The compile of the search found it can match nothing here (a word of it is not in this index); the
    // generations still run, and a search left without terms lists every file.
    bool nothing_searchable = false;

    // This build has the v1 generation, so v1 ran and its rows were compared with v2's.
    bool v1_available = false;
    // The expected row count for this index (-1: none known), and whether every generation that ran
    // returned exactly that many rows (true when none is known).
    int expected_rows = -1;
    bool expected_match = true;
};

namespace zu {

// Both generations executed: v2 did not fail, and v1 did not fail where it is available.
inline bool IsExecutionOk(const CQueryTestCase& t)
{
    return t.v2_ok && (t.v1_ok || !t.v1_available);
}
// The two generations ran and returned different row counts.
inline bool IsRowMismatch(const CQueryTestCase& t)
{
    return t.v1_available && !t.row_match;
}

} // namespace zu

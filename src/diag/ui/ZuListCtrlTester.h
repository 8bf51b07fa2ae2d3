// The integrated tester's list-control unit test: on a report list of the program's file columns it
// inserts 2,000 rows, sorts by the file name both ways and by the size, hides and restores a column,
// swaps the first and last column and deletes every row, timing each step. The list is left empty, with
// no rows behind it.
//
// Threading: the UI thread (the list is a widget).
#pragma once

#include <string>

class CListCtrlEx;

namespace zu::diag {

// The cell text of column nCol (the file list's column order) in row r of the test's rows.
std::string ListTestCellText(int nCol, int r);

// Runs the test on list (its columns set up already); its text block for the report. bPass: every
// check held.
std::string TestMListCtrlFiles(CListCtrlEx& list, bool& bPass);

} // namespace zu::diag

// Rows of integers that one statement reads from memory: the table-valued function zu_int_rows(P), on every
// connection of the process, yields the rows of the batch bound to P, in order, as columns c0, c1 and c2:
//
//   INSERT OR IGNORE INTO fwc7(WordID,Fid,UseCt) SELECT c0,c1,c2 FROM zu_int_rows(?1)
//
// with the batch bound to ?1 by zu::BindIntRows. One such statement writes any number of rows with one step,
// where a statement of many VALUES rows holds the program of every row (28 KB for 64 rows, in each of
// hundreds of tables) and still needs a statement per row for the rest. The function may not appear in the
// schema (a view or a trigger): its rows exist only while the statement that binds them steps.
//
// Threading: as the connection; the batch is read on the thread that steps the statement.
#pragma once

#include <cstddef>
#include <cstdint>

struct sqlite3_stmt;

namespace zu {

struct IntRows
{
    static constexpr int kColumns = 3;
    std::size_t nRows = 0;
    // Fills the kColumns values of row nRow (0 <= nRow < nRows) from pCtx.
    void (*fnRow)(const void* pCtx, std::size_t nRow, int64_t* pValues) = nullptr;
    const void* pCtx = nullptr;
};

// Binds the batch to parameter nParam of a statement that reads zu_int_rows(?nParam); the batch must stay as it
// is until the statement is reset. An SQLite result code.
int BindIntRows(sqlite3_stmt* pStmt, int nParam, const IntRows* pRows);

} // namespace zu

// Registers zu_int_rows for every connection opened from now on (sqlite3_auto_extension); called once by the
// library's own start-up (ZuSqliteVfs.cpp). An SQLite result code.
extern "C" int zu_int_rows_register();

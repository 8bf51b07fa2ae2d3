// The rows behind a report list: what a CListCtrlEx shows. A list's owner gives it one (the search
// results, an explore listing) and tells the list when the rows changed. Texts are UTF-8.
//
// Threading: the UI thread.
#pragma once

#include <cstdint>
#include <string>

class CListBase
{
public:
    virtual ~CListBase() = default;

    virtual int GetItemCount() const = 0;
    // The text shown in a cell ("" out of range).
    virtual std::string GetItemText(int nRow, int nCol) const = 0;
    // The row's item data (the file id of a file list), -1 when none.
    virtual int64_t GetItemData(int nRow) const = 0;
    // Sorts the rows by a column; the list refreshes itself afterwards.
    virtual void SortColumn(int nCol, bool bAscending) = 0;
    virtual int GetSortColumn() const { return -1; }
    virtual bool IsSortAscending() const { return true; }
    // Removes one row (the list refreshes itself afterwards).
    virtual void DeleteItem(int nRow) = 0;
    // A numeric cell's value (the size column's bytes), 0 when the column has none.
    virtual int64_t GetItemInt64(int nRow, int nCol) const
    {
        (void)nRow;
        (void)nCol;
        return 0;
    }
    // Columns whose cells are numbers, drawn right-aligned.
    virtual bool IsNumericColumn(int nCol) const
    {
        (void)nCol;
        return false;
    }
};

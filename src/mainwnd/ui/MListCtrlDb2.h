// The rows of the results list: a CListBase over the query engine's result rows (CResultRows), with
// the cells formatted for the eye (sizes in KB/MB, times as local dates) while sorting keeps the values.
//
// Threading: the UI thread.
#pragma once

#include "kit/CListBase.h"
#include "query/CResultRows.h"

class CVersionCache;

class MListCtrlDb2 : public CListBase
{
public:
    CResultRows m_rows; // filled by the query engine (its pList) or by a reload of the last statement

    int GetItemCount() const override { return m_rows.GetItemCount(); }
    std::string GetItemText(int nRow, int nCol) const override;
    int64_t GetItemData(int nRow) const override;
    void SortColumn(int nCol, bool bAscending) override { m_rows.SortColumn(nCol, bAscending); }
    int GetSortColumn() const override { return m_rows.GetSortColumn(); }
    bool IsSortAscending() const override { return m_rows.IsSortAscending(); }
    void DeleteItem(int nRow) override { m_rows.DeleteItem(nRow); }
    bool IsNumericColumn(int nCol) const override;
    int64_t GetItemInt64(int nRow, int nCol) const override;

    CVersionCache* m_pVersions = nullptr; // the Version column's texts (borrowed; none without)

    // "12 KB", "3.4 MB": the size column's text.
    static std::string FormatSize(int64_t nBytes);
};

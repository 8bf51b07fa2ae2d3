// The rows of the explore list: the files that a listing found (name, type, folder, size, modified,
// created), appended in batches while the listing streams them in and sorted when it ends. Times are
// shown through the result list's own conversion (CResultRows::FormatFileTime), so that one file shows
// the same time in both lists.
//
// Threading: the UI thread.
#pragma once

#include "kit/CListBase.h"
#include "mainwnd/CExploreLister.h"

class CVersionCache;

#include <cstdint>
#include <string>
#include <vector>

class CExploreRows : public CListBase
{
public:
    // Starts an empty listing of sFolder.
    void Clear(const std::string& sFolder);
    // Appends rows (moved from arr).
    void Append(std::vector<CExploreRow>& arr);
    const std::string& Folder() const { return m_sFolder; }
    const CExploreRow& Row(int nRow) const { return m_arrRows[static_cast<std::size_t>(nRow)]; }
    // The row whose name (and, when sFolder is not empty, folder) is exactly this; -1 when none.
    int Find(const std::string& sName, const std::string& sFolder = "") const;
    int64_t TotalBytes() const;

    int GetItemCount() const override { return static_cast<int>(m_arrRows.size()); }
    std::string GetItemText(int nRow, int nCol) const override;
    int64_t GetItemData(int) const override { return -1; }
    void SortColumn(int nCol, bool bAscending) override;
    int GetSortColumn() const override { return m_nSortCol; }
    bool IsSortAscending() const override { return m_bAsc; }
    void DeleteItem(int nRow) override;
    bool IsNumericColumn(int nCol) const override { return nCol == 5; }
    int64_t GetItemInt64(int nRow, int nCol) const override;

    CVersionCache* m_pVersions = nullptr; // the Version column's texts (borrowed; none without)

private:
    std::vector<CExploreRow> m_arrRows;
    std::string m_sFolder;
    int m_nSortCol = 0;
    bool m_bAsc = true;
};

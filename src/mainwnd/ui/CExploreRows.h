// The rows of the explore list: the files of one folder as the file system has them (name, type,
// folder, size, modified), listed when the folder tree selects a folder, optionally filtered by an
// extension.
//
// Threading: the UI thread (a listing reads one folder).
#pragma once

#include "kit/CListBase.h"

#include <cstdint>
#include <string>
#include <vector>

class CExploreRows : public CListBase
{
public:
    struct Row
    {
        std::string sName, sExt, sFolder;
        int64_t nSize = 0;
        int64_t nModSecs = 0;
    };

    // Lists the files of sFolder (ending with '/'); at most nLimit rows. False when it cannot be read.
    bool List(const std::string& sFolder, const std::string& sExtFilter = "", std::size_t nLimit = 20000);
    const std::string& Folder() const { return m_sFolder; }

    int GetItemCount() const override { return static_cast<int>(m_arrRows.size()); }
    std::string GetItemText(int nRow, int nCol) const override;
    int64_t GetItemData(int) const override { return -1; }
    void SortColumn(int nCol, bool bAscending) override;
    int GetSortColumn() const override { return m_nSortCol; }
    bool IsSortAscending() const override { return m_bAsc; }
    void DeleteItem(int nRow) override;
    bool IsNumericColumn(int nCol) const override { return nCol == 5; }

private:
    std::vector<Row> m_arrRows;
    std::string m_sFolder;
    int m_nSortCol = 0;
    bool m_bAsc = true;
};

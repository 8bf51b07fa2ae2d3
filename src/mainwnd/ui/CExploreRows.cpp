// The rows of the explore list.
#include "mainwnd/ui/CExploreRows.h"

#include "mainwnd/CVersionCache.h"
#include "mainwnd/ui/MListCtrlDb2.h"
#include "query/CResultRows.h"

#include <algorithm>
#include <strings.h>

// Keeps the explore list's rows by value and supplies their texts, order and total size. Clear
// starts a folder, and Append then adds batches at the end without sorting, so new rows stay there
// until the next SortColumn. Sorting and deleting change the vector itself, so a row number is a
// plain index that holds only until the next such change.
void CExploreRows::Clear(const std::string& sFolder)
{
    m_arrRows.clear();
    m_sFolder = sFolder;
}

void CExploreRows::Append(std::vector<CExploreRow>& arr)
{
    if (m_arrRows.empty()) {
        // The first batch is taken over whole, without moving single rows.
        m_arrRows.swap(arr);
    } else {
        m_arrRows.insert(m_arrRows.end(), std::make_move_iterator(arr.begin()), std::make_move_iterator(arr.end()));
    }
    // After the insert the batch still holds moved-from rows; clearing it hands the caller an
    // empty vector in both cases.
    arr.clear();
}

// Returns the first exact match, case included, or -1. An empty sFolder matches every folder.
int CExploreRows::Find(const std::string& sName, const std::string& sFolder) const
{
    for (std::size_t i = 0; i < m_arrRows.size(); ++i) {
        if (m_arrRows[i].sName == sName && (sFolder.empty() || m_arrRows[i].sFolder == sFolder)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int64_t CExploreRows::TotalBytes() const
{
    int64_t n = 0;
    for (const CExploreRow& r : m_arrRows) {
        n += r.nSize;
    }
    return n;
}

std::string CExploreRows::GetItemText(int nRow, int nCol) const
{
    if (nRow < 0 || nRow >= GetItemCount()) {
        return "";
    }
    const CExploreRow& r = m_arrRows[static_cast<std::size_t>(nRow)];
    switch (nCol) {
    case 0:
        return r.sName;
    case 1:
        return r.sExt;
    case 4:
        return r.sFolder;
    case 5:
        return MListCtrlDb2::FormatSize(r.nSize);
    case 6:
        return CResultRows::FormatFileTime(r.nModN);
    case 7:
        return CResultRows::FormatFileTime(r.nCreN);
    case 13:
        // Folder and name are joined as they are, so sFolder must bring its own trailing
        // separator. Without a version cache the cell is empty.
        return m_pVersions ? m_pVersions->GetProductVersion(r.sFolder + r.sName, r.sExt) : std::string();
    default:
        return "";
    }
}

void CExploreRows::SortColumn(int nCol, bool bAscending)
{
    m_nSortCol = nCol;
    m_bAsc = bAscending;
    auto fnCmp = [nCol](const CExploreRow& a, const CExploreRow& b) -> int {
        switch (nCol) {
        case 5:
            // Compared, not subtracted, since a 64-bit difference such as 5,000,000,000 does not
            // fit the int result.
            return a.nSize < b.nSize ? -1 : a.nSize > b.nSize;
        case 6:
            return a.nModN < b.nModN ? -1 : a.nModN > b.nModN;
        case 7:
            return a.nCreN < b.nCreN ? -1 : a.nCreN > b.nCreN;
        case 1:
            return a.sExt.compare(b.sExt);
        case 4:
            // Within one folder the names decide, ignoring case.
            if (int n = a.sFolder.compare(b.sFolder)) {
                return n;
            }
            return strcasecmp(a.sName.c_str(), b.sName.c_str());
        // Columns without a case, such as 13, sort by name.
        default:
            return strcasecmp(a.sName.c_str(), b.sName.c_str());
        }
    };
    std::stable_sort(m_arrRows.begin(), m_arrRows.end(), [&](const CExploreRow& a, const CExploreRow& b) {
        const int n = fnCmp(a, b);
        return bAscending ? n < 0 : n > 0;
    });
}

void CExploreRows::DeleteItem(int nRow)
{
    if (nRow >= 0 && nRow < GetItemCount()) {
        m_arrRows.erase(m_arrRows.begin() + nRow);
    }
}

int64_t CExploreRows::GetItemInt64(int nRow, int nCol) const
{
    // Only column 5 has a number; 0 can mean an empty file, another column or a bad row.
    return nCol == 5 && nRow >= 0 && nRow < GetItemCount() ? m_arrRows[static_cast<std::size_t>(nRow)].nSize : 0;
}

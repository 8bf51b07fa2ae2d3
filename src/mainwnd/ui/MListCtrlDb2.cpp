// The rows of the results list.
#include "mainwnd/ui/MListCtrlDb2.h"

#include "mainwnd/CVersionCache.h"

#include <fmt/format.h>

// Answers the list's questions about single cells from the rows in m_rows. Text is made for the
// eye: the size is formatted and the version is looked up per file, while the other columns pass
// through unchanged. Sizes and file IDs also come out as raw numbers. Row indexes are checked
// before a row is read, so one out of range gives "", 0 or -1.
std::string MListCtrlDb2::GetItemText(int nRow, int nCol) const
{
    if (nRow < 0 || nRow >= m_rows.GetItemCount()) {
        return "";
    }
    if (nCol == CResultRows::kColSize) {
        return FormatSize(m_rows.Row(nRow).nSizeBytes);
    }
    // Without a version cache the column falls through to the row's own text.
    if (nCol == CResultRows::kColVersion && m_pVersions) {
        std::string sFolder = m_rows.GetItemText(nRow, CResultRows::kColFolder);
        if (!sFolder.empty() && sFolder.back() != '/') {
            sFolder += '/';
        }
        return m_pVersions->GetProductVersion(sFolder + m_rows.GetItemText(nRow, CResultRows::kColName),
                                              m_rows.GetItemText(nRow, CResultRows::kColExt));
    }
    return m_rows.GetItemText(nRow, nCol);
}

int64_t MListCtrlDb2::GetItemInt64(int nRow, int nCol) const
{
    return nCol == CResultRows::kColSize && nRow >= 0 && nRow < m_rows.GetItemCount() ? m_rows.Row(nRow).nSizeBytes : 0;
}

int64_t MListCtrlDb2::GetItemData(int nRow) const
{
    return nRow >= 0 && nRow < m_rows.GetItemCount() ? m_rows.Row(nRow).nFileID : -1;
}

bool MListCtrlDb2::IsNumericColumn(int nCol) const
{
    switch (nCol) {
    case CResultRows::kColScore:
    case CResultRows::kColSize:
    case CResultRows::kColRankPos:
    case CResultRows::kColWords:
    case CResultRows::kColIdxDur:
    case CResultRows::kColDistinct:
        return true;
    default:
        return false;
    }
}

std::string MListCtrlDb2::FormatSize(int64_t nBytes)
{
    // The unit is chosen before rounding, so 1048575 bytes gives "1024 KB", while 5500000 bytes
    // gives "5.2 MB".
    if (nBytes < 1024) {
        return fmt::format("{} B", nBytes);
    }
    const double d = static_cast<double>(nBytes);
    if (nBytes < 1024 * 1024) {
        return fmt::format("{:.0f} KB", d / 1024.0);
    }
    if (nBytes < 1024LL * 1024 * 1024) {
        return fmt::format("{:.1f} MB", d / 1048576.0);
    }
    return fmt::format("{:.2f} GB", d / 1073741824.0);
}

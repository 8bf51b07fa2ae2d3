// The rows of the explore list.
#include "mainwnd/ui/CExploreRows.h"

#include "mainwnd/ui/MListCtrlDb2.h"
#include "query/CResultRows.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <strings.h>
#include <system_error>
#include <sys/stat.h>

bool CExploreRows::List(const std::string& sFolder, const std::string& sExtFilter, std::size_t nLimit)
{
    m_arrRows.clear();
    m_sFolder = sFolder;
    std::error_code ec;
    std::filesystem::directory_iterator it(sFolder, std::filesystem::directory_options::skip_permission_denied, ec);
    if (ec) {
        return false;
    }
    for (; it != std::filesystem::directory_iterator() && m_arrRows.size() < nLimit; it.increment(ec)) {
        if (ec) {
            break;
        }
        std::error_code ec2;
        if (!it->is_regular_file(ec2)) {
            continue;
        }
        Row row;
        row.sName = it->path().filename().string();
        row.sExt = CResultRows::FileExt(row.sName);
        if (!sExtFilter.empty() && strcasecmp(sExtFilter.c_str(), row.sExt.c_str()) != 0) {
            continue;
        }
        row.sFolder = sFolder;
        row.nSize = static_cast<int64_t>(it->file_size(ec2));
        struct stat st{};
        if (::stat(it->path().c_str(), &st) == 0) {
            row.nModSecs = static_cast<int64_t>(st.st_mtime);
        }
        m_arrRows.push_back(std::move(row));
    }
    SortColumn(m_nSortCol, m_bAsc);
    return true;
}

std::string CExploreRows::GetItemText(int nRow, int nCol) const
{
    if (nRow < 0 || nRow >= GetItemCount()) {
        return "";
    }
    const Row& r = m_arrRows[static_cast<std::size_t>(nRow)];
    switch (nCol) {
    case 0:
        return r.sName;
    case 1:
        return r.sExt;
    case 4:
        return r.sFolder;
    case 5:
        return MListCtrlDb2::FormatSize(r.nSize);
    case 6: {
        std::time_t t = static_cast<std::time_t>(r.nModSecs);
        std::tm tm{};
        localtime_r(&t, &tm);
        char sz[32];
        std::strftime(sz, sizeof sz, "%Y-%m-%d %H:%M", &tm);
        return sz;
    }
    default:
        return "";
    }
}

void CExploreRows::SortColumn(int nCol, bool bAscending)
{
    m_nSortCol = nCol;
    m_bAsc = bAscending;
    std::stable_sort(m_arrRows.begin(), m_arrRows.end(), [nCol, bAscending](const Row& a, const Row& b) {
        int n = 0;
        if (nCol == 5) {
            n = a.nSize < b.nSize ? -1 : a.nSize > b.nSize;
        } else if (nCol == 6) {
            n = a.nModSecs < b.nModSecs ? -1 : a.nModSecs > b.nModSecs;
        } else if (nCol == 1) {
            n = a.sExt.compare(b.sExt);
        } else {
            n = strcasecmp(a.sName.c_str(), b.sName.c_str());
        }
        return bAscending ? n < 0 : n > 0;
    });
}

void CExploreRows::DeleteItem(int nRow)
{
    if (nRow >= 0 && nRow < GetItemCount()) {
        m_arrRows.erase(m_arrRows.begin() + nRow);
    }
}

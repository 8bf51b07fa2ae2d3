// Folder sums of an index statistic.
#include "mainwnd/CFolderStats.h"

#include "base/db/MLiteDb.h"
#include "base/db/MLiteStmt.h"

// Runs one grouped query for the chosen statistic and adds each row's sum to its folder and to
// every ancestor, so later lookups need no database. Compute takes the column from ColumnOf,
// climbs with ParentFolder and stores under KeyOf keys; Get and Has fold their argument through
// KeyOf as well, so spellings that differ in ASCII case meet in one entry. Each Compute drops the
// earlier sums before it does anything else.
const char* CFolderStats::ColumnOf(int nColorize)
{
    switch (nColorize) {
    case kIndexSize:
        return "IdxWords_Distinct";
    case kDuration:
        return "IdxDur_MS";
    case kUpdates:
        return "ModGen";
    case kFileSize:
        return "SizeBytes";
    default:
        return nullptr;
    }
}

const char* CFolderStats::LabelOf(int nColorize)
{
    switch (nColorize) {
    case kIndexSize:
        return "Index Size";
    case kDuration:
        return "Indexing duration";
    case kUpdates:
        return "Index Updates";
    case kFileSize:
        return "File Size";
    default:
        return nullptr;
    }
}

std::string CFolderStats::ParentFolder(const std::string& sFolder)
{
    std::string s = sFolder;
    // Trailing slashes go first, or the last slash found would be the folder's own and the climb
    // would never end: "/a/b/" becomes "/a/b", then "/a/". "/" leaves nothing, and the empty
    // result ends Compute's loop.
    while (!s.empty() && s.back() == '/') {
        s.pop_back();
    }
    const std::size_t nSlash = s.rfind('/');
    return nSlash == std::string::npos ? std::string() : s.substr(0, nSlash + 1);
}

std::string CFolderStats::KeyOf(const std::string& sFolder)
{
    std::string s = sFolder;
    for (char& c : s) {
        // Only A to Z are folded; the bytes of UTF-8 letters outside ASCII stay as they are.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

int64_t CFolderStats::Get(const std::string& sFolder) const
{
    auto it = m_map.find(KeyOf(sFolder));
    return it == m_map.end() ? 0 : it->second;
}

bool CFolderStats::Has(const std::string& sFolder) const
{
    return m_map.count(KeyOf(sFolder)) > 0;
}

bool CFolderStats::Compute(MLiteDb& db, int nColorize,
                           const std::function<bool(int nPercent, const std::string& sFolder)>& fnProgress)
{
    m_map.clear();
    m_nLargest = 1;
    const char* pszColumn = ColumnOf(nColorize);
    if (!pszColumn) {
        return false;
    }
    const int nTotal = db.QueryRowCt("Path");
    // A column name cannot be bound as a parameter, so it is joined into the text; ColumnOf yields
    // only its own literals.
    const MLiteStmtPtr pStmt(db.StmtGet_SingleUse(std::string("SELECT p.Path, SUM(u.") + pszColumn +
                                                  ") FROM Uri u, Path p WHERE u.PathID = p.PathID GROUP BY u.PathID"));
    if (!pStmt) {
        return false;
    }
    m_map.reserve(static_cast<std::size_t>(nTotal > 0 ? nTotal * 2 : 64));
    int nLastTenths = -1;
    for (int i = 0; pStmt->Step_Row(); ++i) {
        const int64_t nValue = pStmt->GetColumn_Int64(1);
        const std::string sFolder = pStmt->GetColumn_Text(0);
        // Every folder up to the root receives the row's sum, so a folder holds its whole subtree.
        for (std::string sKey = KeyOf(sFolder); !sKey.empty(); sKey = ParentFolder(sKey)) {
            int64_t& n = m_map[sKey];
            n += nValue;
            // Tested at each addition, as an ancestor grows over many rows; while no sum is
            // negative, the running maximum ends as the final one.
            if (n > m_nLargest) {
                m_nLargest = n;
            }
        }
        if (fnProgress) {
            // With nTotal 3 the rows give 50, 75 and 100. Folders without files count in nTotal
            // but return no row, so the last value can stay below 100.
            const double dPct = (i + 2) * 100.0 / (nTotal + 1);
            const int nTenths = static_cast<int>(dPct * 10);
            if (nTenths != nLastTenths) {
                nLastTenths = nTenths;
                if (!fnProgress(static_cast<int>(dPct), sFolder)) {
                    m_map.clear();
                    m_nLargest = 1;
                    return false;
                }
            }
        }
    }
    return true;
}

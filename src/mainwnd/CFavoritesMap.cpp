// The favourites map.
#include "mainwnd/CFavoritesMap.h"

#include "base/util/ZuStrings.h"
#include "platform/ZuPaths.h"

// Keeps a list of folders in one normal form, trimmed and ending in '/', and answers lookups by
// bringing the asked folder into the same form first. The indexes it returns are positions in that
// list, without the empty entries, and hold until the next Build.
void CFavoritesMap::Build(const std::vector<std::string>& arrFolders)
{
    m_arrFolders.clear();
    for (const std::string& s : arrFolders) {
        const std::string sFolder = zu::WithSlash(zu::Trim(s));
        if (!sFolder.empty()) {
            m_arrFolders.push_back(sFolder);
        }
    }
}

std::string CFavoritesMap::Folder(int i) const
{
    return i >= 0 && i < Count() ? m_arrFolders[static_cast<std::size_t>(i)] : std::string();
}

int CFavoritesMap::IndexOf(const std::string& sFolder) const
{
    const std::string s = zu::WithSlash(zu::Trim(sFolder));
    for (int i = 0; i < Count(); ++i) {
        if (m_arrFolders[static_cast<std::size_t>(i)] == s) {
            return i;
        }
    }
    return -1;
}

int CFavoritesMap::FavoriteOf(const std::string& sFolder) const
{
    const std::string s = zu::WithSlash(zu::Trim(sFolder));
    int nBest = -1;
    std::size_t nBestLen = 0;
    for (int i = 0; i < Count(); ++i) {
        const std::string& sFav = m_arrFolders[static_cast<std::size_t>(i)];
        // The longest matching prefix wins: with "/home/" and "/home/an/", the folder
        // "/home/an/x/" gives the second. The strict '>' keeps the first of two equal favourites.
        if (s.size() >= sFav.size() && s.compare(0, sFav.size(), sFav) == 0 && sFav.size() > nBestLen) {
            nBest = i;
            nBestLen = sFav.size();
        }
    }
    return nBest;
}

std::string CFavoritesMap::Label(const std::string& sFolder)
{
    std::string s = zu::Trim(sFolder);
    // Stops at one character so that "/" survives as the root's label.
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    const std::size_t nSlash = s.rfind('/');
    if (nSlash == std::string::npos || s.size() == 1) {
        return s.empty() ? std::string("/") : s;
    }
    return s.substr(nSlash + 1);
}

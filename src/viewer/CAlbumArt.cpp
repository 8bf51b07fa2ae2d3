// The folder's cover picture of an audio file.
#include "viewer/CAlbumArt.h"

#include <filesystem>
#include <strings.h>

namespace fs = std::filesystem;

// Scans a folder once and remembers the answer, an empty one included, so a picture added later is
// not seen until Clear.
std::string CAlbumArt::CoverName(const std::string& sFolder)
{
    const auto it = m_mapCovers.find(sFolder);
    if (it != m_mapCovers.end()) {
        return it->second;
    }
    std::string sJpeg;
    std::string sPng;
    uintmax_t nJpeg = 0;
    uintmax_t nPng = 0;
    std::error_code ec;
    // The error_code forms do not throw: a folder that cannot be opened simply ends the loop with
    // no cover.
    for (fs::directory_iterator itDir(sFolder, ec), end; !ec && itDir != end; itDir.increment(ec)) {
        std::error_code ecEntry;
        if (!itDir->is_regular_file(ecEntry)) {
            continue;
        }
        const std::string sName = itDir->path().filename().string();
        if (sName.empty() || sName[0] == '.') {
            continue;
        }
        const std::string sExt = itDir->path().extension().string();
        const bool bJpeg = strcasecmp(sExt.c_str(), ".jpg") == 0 || strcasecmp(sExt.c_str(), ".jpeg") == 0;
        const bool bPng = strcasecmp(sExt.c_str(), ".png") == 0;
        if (!bJpeg && !bPng) {
            continue;
        }
        const uintmax_t nSize = itDir->file_size(ecEntry);
        if (ecEntry) {
            continue;
        }
        // Strictly larger wins, so of equal sizes the first found stays; a size of 0 never wins.
        uintmax_t& nBest = bJpeg ? nJpeg : nPng;
        if (nSize > nBest) {
            nBest = nSize;
            (bJpeg ? sJpeg : sPng) = sName;
        }
    }
    // A JPEG is preferred whatever its size: one of 10 KB wins over a PNG of 2 MB.
    const std::string sCover = !sJpeg.empty() ? sJpeg : sPng;
    m_mapCovers.emplace(sFolder, sCover);
    return sCover;
}

// The path is joined without a separator, so sFolder must end in '/'. bChanged is true on the
// first call after construction or Clear, even with no cover, and then only when the path differs
// from the last one; a second song from the same folder gives false.
bool CAlbumArt::Find(const std::string& sFolder, bool& bChanged, std::string& sPath)
{
    const std::string sName = CoverName(sFolder);
    sPath = sName.empty() ? std::string() : sFolder + sName;
    bChanged = !m_bAny || sPath != m_sLastPath;
    m_bAny = true;
    m_sLastPath = sPath;
    return !sName.empty();
}

void CAlbumArt::Clear()
{
    m_mapCovers.clear();
    m_sLastPath.clear();
    m_bAny = false;
}

// The path field's check.
#include "mainwnd/CPathCheck.h"

#include "base/db/MLiteDb.h"
#include "base/index/CPathMgr.h"
#include "base/text/ZuText.h"
#include "base/util/CFileHelper.h"
#include "platform/ZuPaths.h"
#include "query/ZuSqlClauses.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Judges a typed path by comparing three sources: the disk, the index database and the indexing
// rules. Check first passes over what is not a single rooted path, then corrects the letter case,
// reduces the path to a folder and asks IsIndexed and the rules about it; the answers select a
// look and a tip. The disk tests use the error_code overloads, so a path that cannot be examined
// counts as absent instead of throwing. IsIndexed remembers its answers in m_mapCache.
bool DiskExists(const std::string& sPath)
{
    std::error_code ec;
    return fs::exists(sPath, ec);
}

bool DiskIsFile(const std::string& sPath)
{
    std::error_code ec;
    return fs::is_regular_file(sPath, ec);
}

} // namespace

bool CPathCheck::IsWildcard(const std::string& sPath)
{
    return sPath.find_first_of("*?") != std::string::npos;
}

bool CPathCheck::IsUnrooted(const std::string& sPath)
{
    return CFileHelper::IsUnrootedPathFilter(sPath);
}

std::string CPathCheck::EnsureCorrectCase(const std::string& sPath)
{
    if (sPath.empty() || sPath[0] != '/' || DiskExists(sPath)) {
        return sPath;
    }
    std::string sOut = "/";
    std::size_t nPos = 1;
    bool bMatching = true;
    // Goes part by part, with sOut as the prefix settled so far. If the disk holds "/Data/Logs",
    // "/data/logs/x" becomes "/Data/Logs/x". After the first part without a match, the rest is
    // copied as typed; empty parts are kept, so repeated and trailing slashes survive.
    while (nPos <= sPath.size()) {
        const std::size_t nSlash = std::min(sPath.find('/', nPos), sPath.size());
        std::string sPart = sPath.substr(nPos, nSlash - nPos);
        if (bMatching && !sPart.empty() && !DiskExists(sOut + sPart)) {
            std::vector<std::string> arrNames;
            std::error_code ec;
            for (fs::directory_iterator it(sOut, ec), end; !ec && it != end; it.increment(ec)) {
                std::string sName = it->path().filename().string();
                if (zu::LowerText(sName) == zu::LowerText(sPart)) {
                    arrNames.push_back(std::move(sName));
                }
            }
            if (arrNames.empty()) {
                bMatching = false;
            } else {
                // Directory order is unspecified; sorting makes the choice stable. Capitals sort
                // first, so "Data" wins over "data" for a typed "DATA".
                std::sort(arrNames.begin(), arrNames.end());
                sPart = arrNames.front();
            }
        }
        sOut += sPart;
        if (nSlash < sPath.size()) {
            sOut += '/';
        }
        nPos = nSlash + 1;
    }
    return sOut;
}

int CPathCheck::IsIndexed(const std::string& sFolder, MLiteDb* pDb)
{
    if (!pDb) {
        return 0;
    }
    const auto it = m_mapCache.find(sFolder);
    if (it != m_mapCache.end()) {
        return it->second;
    }
    const std::string sLower = zu::LowerText(sFolder);
    int nPathID = 0;
    int nFound = 0;
    // A Path row alone is not enough here: at least one Uri row must refer to it.
    if (pDb->QueryOneInt_s("SELECT PathID FROM Path WHERE PathLower=?1", sLower, nPathID, false) && nPathID >= 1) {
        pDb->QueryOneInt_i("SELECT 1 FROM Uri WHERE PathID=?1 LIMIT 1", nPathID, nFound, false);
    }
    // The "?" demands one more character, so "/a/?*" matches "/a/b/" but not the row of "/a/"
    // itself. GLOB is case-sensitive, hence the lower-cased pattern against PathLower.
    if (nFound != 1) {
        // No files of its own: a folder below it makes it indexed. The folder is literal and keeps its '/'.
        pDb->QueryOneInt_s("SELECT 1 FROM Path WHERE PathLower GLOB ?1 LIMIT 1", zu::GlobEscapeAll(sLower) + "?*",
                           nFound, false);
    }
    const int nIndexed = nFound == 1 ? 1 : 0;
    // Negative answers are kept too, under the exact spelling asked for.
    m_mapCache[sFolder] = nIndexed;
    return nIndexed;
}

CPathCheck::CResult CPathCheck::Check(std::string& sPath, MLiteDb* pDb, const CPathMgr& rules)
{
    CResult result;
    if (sPath.empty() || IsWildcard(sPath) || IsUnrooted(sPath)) {
        result.sTip = kDefaultTip;
        return result;
    }
    const auto fnExists = m_fnExists ? m_fnExists : DiskExists;
    const auto fnIsFile = m_fnIsFile ? m_fnIsFile : DiskIsFile;
    // Must come before the existence test, which on a case-sensitive disk fails for a wrong case.
    // The caller's string is changed. With an injected test the path stays as typed, since the
    // correction reads the real disk.
    if (!m_fnExists) {
        sPath = EnsureCorrectCase(sPath);
    }
    const bool bExists = fnExists(sPath);
    // A file's folder is the one the filter searches.
    const std::string sFolder =
        bExists && fnIsFile(sPath) ? sPath.substr(0, sPath.rfind('/') + 1) : zu::WithSlash(sPath);
    // For an existing file "/a/b.txt" the folder is "/a/"; a missing path is always treated as a
    // folder, because the disk can no longer tell.
    const bool bShouldIndex = rules.DetermineOp(sFolder, true) != CPathMgr::kOpNotIndexed;
    std::string sReason;
    const bool bOmitted = rules.DetermineOp_IsOmitFolder_OrWithin(sFolder, sReason);
    const bool bIndexed = IsIndexed(sFolder, pDb) == 1;

    // The order decides the message: a missing path comes first, and an indexed folder gets the
    // default tip even if the rules omit it. The reason for an omission is reported before the
    // plain not-indexed cases.
    if (!bExists) {
        result.eLook = bIndexed ? ELook::Blue : ELook::Red;
        result.sTip = bIndexed
                          ? "Path doesn't exist but still indexed: (Your index is stale, Please re-index)\r\n" + sPath
                          : "Path doesn't exist:\r\n" + sPath;
    } else if (bIndexed) {
        result.sTip = kDefaultTip;
    } else if (bOmitted) {
        result.eLook = ELook::Red;
        result.sTip = "Path [" + sPath + "] not indexed because " + sReason;
    } else if (bShouldIndex) {
        result.eLook = ELook::Blue;
        result.sTip = "Path not indexed but should be (Your index is stale, Please re-index):\r\n" + sPath;
    } else {
        result.eLook = ELook::Blue;
        result.sTip = "Path not indexed:\r\n" + sPath;
    }
    if (result.sTip.empty()) {
        result.sTip = kDefaultTip;
    }
    return result;
}

// The index path rules: longest matching SettingPath entry, noise folder names below it.
#include "base/index/CPathMgr.h"

#include "base/db/MLiteDb.h"
#include "base/text/ZuText.h"
#include "platform/ZuPaths.h"

#include <algorithm>

#include <fnmatch.h>

// Decides whether a path belongs in the index, from rules that Reload reads from the database and
// Load sorts into include and omit paths, plain folder names and name patterns. DetermineOp first
// rejects the program's own folders, then takes the longest matching path rule, and then looks for
// absolute omits and noise names below it. Until Load has run there are no rules, so no path is
// indexed. The rule lists are read and replaced without a lock. The folder-to-number map behind
// GenPathProxy is independent of them and has its own mutex.
CPathMgr::CPathMgr() = default;

CPathMgr::CPathMgr(const CPathMgr& other)
{
    *this = other;
}

// Only the rules are copied. The mutex cannot be, and the proxy numbers stay with their object, so
// a number from one object has no meaning in its copy. A new rule member must be added here, since
// the copy constructor also relies on this assignment.
CPathMgr& CPathMgr::operator=(const CPathMgr& other)
{
    if (this != &other) {
        m_arrRules = other.m_arrRules;
        m_arrNoise = other.m_arrNoise;
        m_setNoiseLower = other.m_setNoiseLower;
        m_arrNoisePatterns = other.m_arrNoisePatterns;
        m_arrOmitAbs = other.m_arrOmitAbs;
        m_arrOwn = other.m_arrOwn;
        m_bOwnSet = other.m_bOwnSet;
        m_nWatchFlag = other.m_nWatchFlag;
    }
    return *this;
}

// Both tables are read into local lists first. If either read fails, Load runs with two empty
// lists: the earlier rules are dropped, and no path is indexed until a later load succeeds.
bool CPathMgr::Reload(MLiteDb* pDb)
{
    std::vector<PathRule> arrRules;
    std::vector<std::string> arrNoise;
    bool bOk = pDb != nullptr && pDb->IsOpen();
    if (bOk) {
        MLiteStmtPtr pStmt(pDb->StmtGet_SingleUse("SELECT IdxPath,IncludeFiles FROM SettingPath"));
        bOk = pStmt != nullptr;
        if (bOk) {
            while (pStmt->Step_Row()) {
                arrRules.push_back({pStmt->GetColumn_Text(0), pStmt->GetColumn_Int(1) != 0});
            }
            // The loop ends on a failed step as well as after the last row. Without this test, a
            // list cut short by an error would pass for the complete one.
            bOk = !pStmt->HasError();
        }
    }
    if (bOk) {
        MLiteStmtPtr pStmt(pDb->StmtGet_SingleUse("SELECT IdxPath FROM SettingPathOmit"));
        bOk = pStmt != nullptr;
        if (bOk) {
            while (pStmt->Step_Row()) {
                arrNoise.push_back(pStmt->GetColumn_Text(0));
            }
            bOk = !pStmt->HasError();
        }
    }
    if (!bOk) {
        // Path rules without their omits would index folders that the user has excluded, so a
        // half-read set is discarded as a whole.
        arrRules.clear();
        arrNoise.clear();
    }
    Load(arrRules, arrNoise);
    return bOk;
}

void CPathMgr::Load(const std::vector<PathRule>& arrRules, const std::vector<std::string>& arrNoise)
{
    if (!m_bOwnSet) {
        // Read here rather than at construction: objects made before main (the settings of the
        // application object) would otherwise ask for the folders before the program has started.
        m_arrOwn = {zu::DataFolder(), zu::ConfigFolder(), zu::RuntimeFolder()};
    }
    m_arrRules.clear();
    for (const auto& r : arrRules) {
        if (!r.sPath.empty()) {
            // The closing '/' makes prefix tests stop at folder borders: the rule "/home/al/" does
            // not match "/home/alan/x".
            m_arrRules.push_back({zu::WithSlash(r.sPath), r.bInclude});
        }
    }
    m_arrNoise.clear();
    m_setNoiseLower.clear();
    m_arrNoisePatterns.clear();
    m_arrOmitAbs.clear();
    for (const auto& s : arrNoise) {
        if (s.empty()) {
            continue;
        }
        // The entry is kept as stored, before it is sorted into a kind, because GetOmitFolderList
        // and GetCount_OmitFolders report from this list.
        m_arrNoise.push_back(s);
        // An entry becomes one of three kinds: "/var/tmp" is an absolute omit, "node_modules" a
        // plain name for the set, and "*.bak" or "build/out" a pattern. Trailing slashes are
        // removed first, so "build/" is still a plain name.
        if (s[0] == '/') {
            m_arrOmitAbs.push_back(zu::WithSlash(s));
        } else {
            std::string sName = s;
            while (!sName.empty() && sName.back() == '/') {
                sName.pop_back();
            }
            const std::string sLower = zu::LowerText(sName);
            if (sLower.find_first_of("/*?") == std::string::npos) {
                m_setNoiseLower.insert(sLower);
                continue;
            }
            NoisePattern pattern{{}, s};
            for (std::size_t nPos = 0; nPos <= sLower.size();) {
                // Without another '/', find returns npos, which min turns into the text's length,
                // so the last part is taken and the loop ends. "build//out" gives "build" and
                // "out", because the empty part between the slashes is skipped.
                const std::size_t nSlash = std::min(sLower.find('/', nPos), sLower.size());
                if (nSlash > nPos) {
                    pattern.arrLower.push_back(sLower.substr(nPos, nSlash - nPos));
                }
                nPos = nSlash + 1;
            }
            if (!pattern.arrLower.empty()) {
                m_arrNoisePatterns.push_back(std::move(pattern));
            }
        }
    }
    Normalise();
}

void CPathMgr::Normalise()
{
    // Sorted by path; of two rows with the same path (two spellings stored before) the omit wins.
    std::sort(m_arrRules.begin(), m_arrRules.end(), [](const PathRule& a, const PathRule& b) {
        return a.sPath != b.sPath ? a.sPath < b.sPath : (!a.bInclude && b.bInclude);
    });
    // unique keeps the first row of each run of equal paths. It therefore needs the sort above,
    // which places the omit row before the include row.
    m_arrRules.erase(std::unique(m_arrRules.begin(), m_arrRules.end(),
                                 [](const PathRule& a, const PathRule& b) { return a.sPath == b.sPath; }),
                     m_arrRules.end());
    // A path sorts before its own extensions, so where several omits contain a folder,
    // DetermineOp_IsOmitFolder_OrWithin names the outermost one.
    std::sort(m_arrOmitAbs.begin(), m_arrOmitAbs.end());
}

// With rules "/home/" and "/home/me/tmp/", the path "/home/me/tmp/a" is governed by the second, as
// it is longer. The answer is an index into m_arrRules, or -1, and holds only until the next Load.
// A folder passed without its closing '/' does not match the rule for that very folder.
int CPathMgr::FindRule(const std::string& sPath) const
{
    int nBest = -1;
    std::size_t nBestLen = 0;
    for (std::size_t i = 0; i < m_arrRules.size(); ++i) {
        const std::string& sRule = m_arrRules[i].sPath;
        if (sRule.size() >= nBestLen && sPath.starts_with(sRule)) {
            nBest = static_cast<int>(i);
            nBestLen = sRule.size();
        }
    }
    return nBest;
}

bool CPathMgr::IsNoiseName(const std::string& sName) const
{
    if (sName.empty() || (m_setNoiseLower.empty() && m_arrNoisePatterns.empty())) {
        return false;
    }
    const std::string sLower = zu::LowerText(sName);
    if (m_setNoiseLower.count(sLower) != 0) {
        return true;
    }
    // Only patterns of one component can match a single name; one such as "build/out" needs the
    // whole path and is left to FindNoise. Name and pattern are both lower-cased, which makes the
    // match ignore case.
    return std::any_of(m_arrNoisePatterns.begin(), m_arrNoisePatterns.end(), [&](const NoisePattern& p) {
        return p.arrLower.size() == 1 && fnmatch(p.arrLower[0].c_str(), sLower.c_str(), 0) == 0;
    });
}

// nStart is the position after the governing rule's path, so the names inside the index path
// itself are not tested. For "/home/me/src/Build/out/a.c" with nStart 9, the folders are "src",
// "Build" and "out". The plain name "build" then reports "Build", as written in the path, whereas
// the pattern "build/out" reports its stored text.
bool CPathMgr::FindNoise(const std::string& sPath, std::size_t nStart, std::string& sName) const
{
    if (m_setNoiseLower.empty() && m_arrNoisePatterns.empty()) {
        return false;
    }
    std::vector<std::string> arrLower; // the folder components from nStart on, lower-cased
    std::vector<std::string> arrAsIs;
    while (nStart < sPath.size()) {
        const std::size_t nSlash = sPath.find('/', nStart);
        if (nSlash == std::string::npos) {
            break; // a file's own name
        }
        if (nSlash > nStart) {
            arrAsIs.push_back(sPath.substr(nStart, nSlash - nStart));
            arrLower.push_back(zu::LowerText(arrAsIs.back()));
        }
        nStart = nSlash + 1;
    }
    for (std::size_t i = 0; i < arrLower.size(); ++i) {
        if (m_setNoiseLower.count(arrLower[i]) != 0) {
            sName = arrAsIs[i];
            return true;
        }
        for (const NoisePattern& p : m_arrNoisePatterns) {
            // A pattern with more parts than there are folders left cannot match here, and
            // skipping it keeps the index i + k inside the list.
            if (i + p.arrLower.size() > arrLower.size()) {
                continue;
            }
            bool bMatch = true;
            for (std::size_t k = 0; bMatch && k < p.arrLower.size(); ++k) {
                bMatch = fnmatch(p.arrLower[k].c_str(), arrLower[i + k].c_str(), 0) == 0;
            }
            if (bMatch) {
                sName = p.sStored;
                return true;
            }
        }
    }
    return false;
}

// Only an include rule for exactly this folder counts. A folder below a root, or one with an omit
// rule, gives false.
bool CPathMgr::IsIndexRoot(const std::string& sFolder) const
{
    const std::string s = zu::WithSlash(sFolder);
    for (const auto& r : m_arrRules) {
        if (r.bInclude && r.sPath == s) {
            return true;
        }
    }
    return false;
}

void CPathMgr::SetOwnFolders(const std::vector<std::string>& arrFolders)
{
    // The flag makes later Load calls keep this list instead of filling in the default folders. An
    // empty list is therefore allowed, and it turns the own-folder test off.
    m_bOwnSet = true;
    m_arrOwn.clear();
    for (const auto& s : arrFolders) {
        if (!s.empty()) {
            m_arrOwn.push_back(zu::WithSlash(s));
        }
    }
}

bool CPathMgr::IsOwnPath(const std::string& sPath) const
{
    for (const auto& sOwn : m_arrOwn) {
        // The folder itself may come without its trailing '/'.
        if (sPath.starts_with(sOwn) || sPath + "/" == sOwn) {
            return true;
        }
    }
    return false;
}

int CPathMgr::DetermineOp(const std::string& sPath, bool /*bIsFolderHint*/) const
{
    // This test comes before the rules, so an index path that contains or lies inside the
    // program's own folders cannot bring them into the index.
    if (IsOwnPath(sPath)) {
        return kOpNotIndexed;
    }
    const int nRule = FindRule(sPath);
    // The test for -1 must stay on the left, since it keeps m_arrRules from being read at a
    // negative index.
    if (nRule < 0 || !m_arrRules[nRule].bInclude) {
        return kOpNotIndexed;
    }
    const std::string& sRoot = m_arrRules[nRule].sPath;
    for (const auto& sOmit : m_arrOmitAbs) {
        // An absolute omit above the governing index path does not reach into it (the index path is the
        // more specific rule); one at or below it excludes its subtree.
        if (sOmit.size() >= sRoot.size() && sPath.starts_with(sOmit)) {
            return kOpNotIndexed;
        }
    }
    // The components between the index path and the path's last component; a file's own name is not a
    // folder name, but a folder path's last component is.
    std::string sNoise;
    return FindNoise(sPath, sRoot.size(), sNoise) ? kOpNotIndexed : kOpIndexed;
}

bool CPathMgr::DetermineOp_IsOmitFolder_OrWithin(const std::string& sFolder, std::string& sReason) const
{
    const std::string s = zu::WithSlash(sFolder);
    const int nRule = FindRule(s);
    // Without a governing rule, the search starts at 1, just after the leading '/', and so covers
    // all the folders of the path.
    const std::size_t nStart = nRule >= 0 ? m_arrRules[nRule].sPath.size() : 1;
    std::string sName;
    if (FindNoise(s, nStart, sName)) {
        sReason = "Omitted folder name: " + sName;
        return true;
    }
    for (const auto& sOmit : m_arrOmitAbs) {
        if (s.starts_with(sOmit)) {
            sReason = "Omitted folder: " + sOmit;
            return true;
        }
    }
    sReason.clear();
    return false;
}

std::vector<std::string> CPathMgr::GetIndexPaths() const
{
    std::vector<std::string> arr;
    for (const auto& r : m_arrRules) {
        if (r.bInclude) {
            arr.push_back(r.sPath);
        }
    }
    return arr;
}

std::vector<std::string> CPathMgr::GetCrawlRoots() const
{
    // Every included index path: the crawler stops at each included root that it meets below its own,
    // so a root inside another is crawled once, as itself, even where the outer crawl would not reach it.
    return GetIndexPaths();
}

std::string CPathMgr::GetIndexPathList() const
{
    std::string s;
    for (const auto& sPath : GetIndexPaths()) {
        if (!s.empty()) {
            s += '|';
        }
        s += sPath;
    }
    return s;
}

// The entries appear as stored and in the order they were loaded, including the absolute ones,
// unlike the sorted index paths.
std::string CPathMgr::GetOmitFolderList() const
{
    std::string s;
    for (const auto& sName : m_arrNoise) {
        if (!s.empty()) {
            s += '|';
        }
        s += sName;
    }
    return s;
}

int CPathMgr::GetCount_IndexPaths() const
{
    return static_cast<int>(GetIndexPaths().size());
}

int CPathMgr::GetCount_OmitFolders() const
{
    return static_cast<int>(m_arrNoise.size());
}

// The same text gets the same number for the life of the object, but "/a" and "/a/" count as two
// folders. The lock covers both the search and the insertion; otherwise two threads could give one
// folder two numbers.
uint32_t CPathMgr::GenPathProxy(const std::string& sFolder)
{
    std::lock_guard<std::mutex> lock(m_mxProxy);
    auto it = m_mapProxy.find(sFolder);
    if (it != m_mapProxy.end()) {
        return it->second;
    }
    const uint32_t nId = m_nNextProxy++;
    m_mapProxy.emplace(sFolder, nId);
    m_mapProxyBack.emplace(nId, sFolder);
    return nId;
}

std::string CPathMgr::GetPathFromProxy(uint32_t nProxy) const
{
    std::lock_guard<std::mutex> lock(m_mxProxy);
    auto it = m_mapProxyBack.find(nProxy);
    // The text is returned as a copy, so it stays valid after the lock is released. An unknown
    // number gives "".
    return it != m_mapProxyBack.end() ? it->second : std::string();
}

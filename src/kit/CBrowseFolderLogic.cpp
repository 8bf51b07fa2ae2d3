// The folder picker's decisions without a window (see CBrowseFolderLogic.h).
#include "kit/CBrowseFolderLogic.h"

#include "base/index/CPathMgr.h"
#include "base/util/ZuStrings.h"
#include "platform/ZuPaths.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Answers the picker's questions by comparing path texts with the index rules and by probing the
// file system, and changes neither. Folder paths get a trailing '/' before they are compared,
// because rules match as text prefixes: the rule "/data/" must not match "/database/". TipOf
// starts from the state that IndexStateOf finds and then looks up the rule behind it. StartPath
// and Accept expand "~/" alike but part ways on a missing path: the first climbs to a parent, the
// second reports an error.
constexpr const char* kHistoryEntry = "<History>"; // the history combo's first row, no folder

// The result ends with '/', so callers append the rest of a "~/" path directly. An unset, empty or
// relative HOME gives "/".
std::string HomeFolder()
{
    const char* pszHome = std::getenv("HOME");
    return zu::WithSlash(pszHome && *pszHome == '/' ? pszHome : "/");
}

bool IsFolder(const std::string& sPath)
{
    // With the error_code overload, a path that is missing or cannot be read gives false instead
    // of an exception.
    std::error_code ec;
    return fs::is_directory(sPath, ec);
}

bool IsFile(const std::string& sPath)
{
    std::error_code ec;
    return fs::exists(sPath, ec) && !fs::is_directory(sPath, ec);
}

// The index path that governs sFolder (the longest rule that is a prefix of it), or nullptr.
const CPathMgr::PathRule* GoverningRule(const CPathMgr& rules, const std::string& sFolder)
{
    const CPathMgr::PathRule* pBest = nullptr;
    for (const CPathMgr::PathRule& rule : rules.GetRules()) {
        // The longest match wins, so an inner rule overrides an outer one: with the rules "/data/"
        // and "/data/tmp/", the folder "/data/tmp/x/" gets the second.
        if (sFolder.starts_with(rule.sPath) && (!pBest || rule.sPath.size() > pBest->sPath.size())) {
            pBest = &rule;
        }
    }
    return pBest;
}

} // namespace

CBrowseFolderLogic::CBrowseFolderLogic(CBrowseRequest request) : m_request(std::move(request)) {}

CBrowseFolderLogic::EIndexState CBrowseFolderLogic::IndexStateOf(const std::string& sFolderIn) const
{
    const CPathMgr* pRules = m_request.pPathMgr;
    if (!pRules || sFolderIn.empty()) {
        return EIndexState::None;
    }
    const std::string sFolder = zu::WithSlash(sFolderIn);
    if (pRules->DetermineOp(sFolder, true) == CPathMgr::kOpIndexed) {
        return pRules->IsIndexRoot(sFolder) ? EIndexState::IndexRoot : EIndexState::Indexed;
    }
    const CPathMgr::PathRule* pRule = GoverningRule(*pRules, sFolder);
    if (pRule) {
        // Inside a SettingPath row, yet not indexed: an omitted row, a noise folder or an own folder.
        bool bInsideIndexPath = pRule->bInclude;
        // The governing rule may itself be an omission, so an including rule further up counts
        // too: with "/data/" included and "/data/tmp/" omitted, "/data/tmp/x/" still lies inside
        // an index path.
        for (const CPathMgr::PathRule& rule : pRules->GetRules()) {
            bInsideIndexPath = bInsideIndexPath || (rule.bInclude && sFolder.starts_with(rule.sPath));
        }
        // Returning here skips the search below, so a left-out folder does not become HoldsIndexed
        // even when an index path lies under it.
        if (bInsideIndexPath) {
            return m_request.bMarkExcluded ? EIndexState::Excluded : EIndexState::None;
        }
    }
    for (const std::string& sRoot : pRules->GetIndexPaths()) {
        if (sRoot.size() > sFolder.size() && sRoot.starts_with(sFolder)) {
            return EIndexState::HoldsIndexed;
        }
    }
    return EIndexState::None;
}

std::string CBrowseFolderLogic::TipOf(const std::string& sFolderIn) const
{
    const EIndexState eState = IndexStateOf(sFolderIn);
    if (eState == EIndexState::None) {
        return "";
    }
    const std::string sFolder = zu::WithSlash(sFolderIn);
    // The pointer cannot be null here, because IndexStateOf gives None when there are no rules.
    const CPathMgr& rules = *m_request.pPathMgr;
    switch (eState) {
    case EIndexState::IndexRoot:
        return "Index path: its files are indexed";
    case EIndexState::Indexed: {
        const CPathMgr::PathRule* pRule = GoverningRule(rules, sFolder);
        return "Indexed, inside the index path " + (pRule ? pRule->sPath : std::string());
    }
    case EIndexState::HoldsIndexed:
        return "Not indexed itself; index paths lie below it";
    case EIndexState::Excluded: {
        std::string sReason;
        // The first reason that fits wins. The omit test fills sReason itself when it returns
        // true; otherwise the governing rule is named.
        if (rules.IsOwnPath(sFolder)) {
            sReason = "the program's own folder";
        } else if (!rules.DetermineOp_IsOmitFolder_OrWithin(sFolder, sReason)) {
            const CPathMgr::PathRule* pRule = GoverningRule(rules, sFolder);
            sReason = "Omitted path: " + (pRule ? pRule->sPath : std::string());
        }
        return "Not indexed (" + sReason + ")";
    }
    case EIndexState::None:
        break;
    }
    return "";
}

std::vector<std::string> CBrowseFolderLogic::RecentFolders(std::size_t nMax) const
{
    std::vector<std::string> arr;
    std::set<std::string> setSeen;
    for (const std::string& sEntry : m_request.arrRecent) {
        const std::string s = zu::Trim(sEntry);
        if (arr.size() >= nMax) {
            break;
        }
        // The empty test must come before front(), and the disk is asked last, only for entries
        // whose text passes.
        if (s.empty() || s == kHistoryEntry || s.front() != '/' || s.find_first_of("*?") != std::string::npos ||
            !IsFolder(s)) {
            continue;
        }
        const std::string sFolder = zu::WithSlash(s);
        // Duplicates are checked after the '/' is added, so "/a" and "/a/" count as one folder and
        // the earlier entry keeps its place.
        if (setSeen.insert(sFolder).second) {
            arr.push_back(sFolder);
        }
    }
    return arr;
}

std::string CBrowseFolderLogic::StartPath() const
{
    std::string s = zu::Trim(m_request.sStart);
    if (s == kHistoryEntry) {
        s.clear();
    }
    if (s.starts_with("~/") || s == "~") {
        // For a lone "~" the minimum gives substr(1), an empty rest; substr(2) would throw there.
        s = HomeFolder() + s.substr(std::min<std::size_t>(s.size(), 2));
    }
    if (s.empty() || s.front() != '/') {
        return HomeFolder();
    }
    if (m_request.bShowFiles && IsFile(s)) {
        return s;
    }
    fs::path path(s);
    while (!path.empty()) {
        if (IsFolder(path.string())) {
            return zu::WithSlash(path.string());
        }
        // The parent of the root is the root itself, so the climb would not end without this stop.
        if (path == path.root_path()) {
            break;
        }
        // A path ending in '/' has no filename, and its first parent is only the same folder
        // without the slash: "/a/gone/" needs two steps to reach "/a".
        path = path.has_filename() ? path.parent_path() : path.parent_path().parent_path();
    }
    return HomeFolder();
}

std::vector<std::string> CBrowseFolderLogic::NameFilters() const
{
    std::vector<std::string> arr;
    if (!m_request.bShowFiles) {
        return arr;
    }
    for (std::string s : zu::SplitAny(m_request.sFileTypes, ",; \t")) {
        // Each entry is reduced to its bare extension: "*.log" and ".log" both become "log". "*.*"
        // becomes "*", which adds no filter.
        if (s.starts_with("*.")) {
            s.erase(0, 2);
        } else if (s.starts_with(".")) {
            s.erase(0, 1);
        }
        if (!s.empty() && s != "*") {
            arr.push_back("*." + s);
        }
    }
    return arr;
}

std::string CBrowseFolderLogic::Accept(const std::string& sPathIn, std::string& sError) const
{
    sError.clear();
    std::string s = zu::Trim(sPathIn);
    if (s.starts_with("~/") || s == "~") {
        s = HomeFolder() + s.substr(std::min<std::size_t>(s.size(), 2));
    }
    if (s.empty()) {
        sError = m_request.bShowFiles ? "Choose a file or a folder." : "Choose a folder.";
        return "";
    }
    // "~name" also ends up here, since only "~" and "~/" are expanded.
    if (s.front() != '/') {
        sError = "Type a whole path, beginning with '/': " + s;
        return "";
    }
    if (IsFolder(s)) {
        return zu::WithSlash(s);
    }
    if (IsFile(s)) {
        if (m_request.bShowFiles) {
            return s;
        }
        sError = "This is a file, not a folder: " + s;
        return "";
    }
    sError = (m_request.bShowFiles ? "The file or folder does not exist: " : "The folder does not exist: ") + s;
    return "";
}

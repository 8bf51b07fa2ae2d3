// The path field's check: while the user types a folder into the filter panel's path field, whether it
// exists on disk, whether the index holds it and whether the path rules index it, as the look of the
// field's "..." button and a tooltip. What the index holds is cached per path (the check runs on every
// keystroke); the window empties the cache when the indexed paths change.
//
// The index probes match the folder with its trailing '/', and the typed path is a literal ('[', '*' and
// '?' escaped), so "/home/an" is never taken for indexed because "/home/ann/" is.
//
// Threading: the UI thread (the probes are two indexed look-ups on the window's connection).
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

class CPathMgr;
class MLiteDb;

class CPathCheck
{
public:
    enum class ELook
    {
        Normal, // the button's normal look
        Blue,   // stale: the index and the disk or the rules disagree
        Red     // the folder is missing, or omitted by the rules
    };

    struct CResult
    {
        ELook eLook = ELook::Normal;
        std::string sTip; // tooltip of the button and the field (lines end with "\r\n")
    };

    static constexpr const char* kDefaultTip = "Filter by path. Logs means any folder named Logs";

    // Checks sPath (trimmed by the caller); gives sPath the letter case that the disk has where a folder
    // of it exists in another case. An empty path, a wildcard pattern and a folder name without a root
    // ("Logs": any folder of that name) get the normal look and the default tip. pDb may be null: the
    // path then counts as not indexed and nothing is cached.
    CResult Check(std::string& sPath, MLiteDb* pDb, const CPathMgr& rules);

    // 1 when the index holds files of the folder sFolder (ending with '/'; compared lower-cased, as the
    // path filter is) or a folder below it, else 0; cached per folder when pDb is given.
    int IsIndexed(const std::string& sFolder, MLiteDb* pDb);

    void ClearCache() { m_mapCache.clear(); }
    std::size_t CacheSize() const { return m_mapCache.size(); }

    // A path with '*' or '?'.
    static bool IsWildcard(const std::string& sPath);
    // A folder name without a root, such as "Logs" (the search expands it to any folder of that name).
    static bool IsUnrooted(const std::string& sPath);
    // sPath with each component that does not exist as typed replaced by the one entry of its folder
    // that equals it without regard to case (the first in name order when several do); components
    // below one that matches nothing stay as typed.
    static std::string EnsureCorrectCase(const std::string& sPath);

    // Seam: whether a path exists and whether it is a regular file (tests replace them).
    std::function<bool(const std::string&)> m_fnExists;
    std::function<bool(const std::string&)> m_fnIsFile;

private:
    std::unordered_map<std::string, int> m_mapCache; // folder as checked -> 1 indexed, 0 not
};

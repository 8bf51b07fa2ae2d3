// The path rules of the index: which folders are crawled. Loaded from table SettingPath (index paths,
// IncludeFiles 1, and omitted paths, IncludeFiles 0; each a folder ending with '/') and table
// SettingPathOmit (noise folder names such as "Temp", or absolute folders ending with '/').
//
// The rules:
// - A path is governed by the longest SettingPath entry that is a prefix of it (an entry "/a/b/" is a
//   prefix of "/a/b/" and of "/a/b/c.txt", never of "/a/bc/"). No entry, or an omitted one: not indexed.
// - Below that entry, a folder component whose name equals a noise folder name (compared after
//   lower-casing both, so "temp" and "TEMP" match "Temp") excludes its subtree. An index path that lies
//   inside a noise folder is indexed all the same: being the longer entry, it governs its own subtree.
// - A noise entry that is not absolute may name several components (".cargo/registry") and hold the
//   wildcards '*' and '?' within a component (".mozilla/firefox/*/cache2", ".Trash-*"): it excludes the
//   subtree where consecutive folder components below the index path match its components one for one,
//   compared as the names are (lower-cased, the wildcards never crossing a '/').
// - An absolute SettingPathOmit entry excludes its subtree like an omitted SettingPath row.
// - The program's own folders (the data folder with the index, the settings store's folder and the
//   run-time folder) are never indexed, whichever rule covers them: an index of the home folder would
//   otherwise list the index itself, and a watcher on it would re-index the index's own writes for ever.
//   A pass then removes the rows that an index already holds of them, as of any folder not indexed.
// Paths are compared byte for byte (Linux file systems are case-sensitive); only noise names ignore case.
//
// Threading: a loaded object is read-only and may be read from any thread; Reload and Load must not run
// while another thread reads.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class MLiteDb;

class CPathMgr
{
public:
    static constexpr int kOpIndexed = 1;    // DetermineOp: the path is indexed
    static constexpr int kOpNotIndexed = 2; // DetermineOp: outside every index path, omitted, or in a noise folder

    struct PathRule
    {
        std::string sPath; // folder, ends with '/'
        bool bInclude = true;
    };

    CPathMgr();
    CPathMgr(const CPathMgr& other);
    CPathMgr& operator=(const CPathMgr& other);

    // Re-reads SettingPath and SettingPathOmit. False when either table cannot be read (the rules are then
    // empty: nothing is indexed).
    bool Reload(MLiteDb* pDb);
    // Sets the rules directly (tests, defaults). Entries without a trailing '/' get one; names of noise
    // folders are kept as given.
    void Load(const std::vector<PathRule>& arrRules, const std::vector<std::string>& arrNoise);

    // kOpNotIndexed (2) when the path (a folder ending with '/' or a file) is not to be indexed; else
    // kOpIndexed. bIsFolderHint is accepted for the callers' sake and not needed.
    int DetermineOp(const std::string& sPath, bool bIsFolderHint = false) const;
    // True when the folder (ending with '/') is a noise folder or lies inside one below its index path;
    // sReason receives a text for a tooltip ("Omitted folder name: Temp").
    bool DetermineOp_IsOmitFolder_OrWithin(const std::string& sFolder, std::string& sReason) const;
    // Whether a watched change in that folder is to be processed (the folder is indexed).
    bool ProcessThisPath(const std::string& sFolder) const { return DetermineOp(sFolder) != kOpNotIndexed; }

    // The program's own folders (each ending with '/'), which DetermineOp always answers kOpNotIndexed
    // for: those of the environment (ZUFINDER_HOME included) as Load or Reload last found them, unless
    // SetOwnFolders fixed them (tests).
    void SetOwnFolders(const std::vector<std::string>& arrFolders);
    const std::vector<std::string>& GetOwnFolders() const { return m_arrOwn; }
    // True when sPath (a folder ending with '/' or a file) is one of the own folders or lies inside one.
    bool IsOwnPath(const std::string& sPath) const;

    // True when sName (one path component) is a noise folder name.
    bool IsNoiseName(const std::string& sName) const;
    // True when sFolder (ending with '/') is itself an index path (an included SettingPath row).
    bool IsIndexRoot(const std::string& sFolder) const;

    // The folders a full pass crawls: every included index path, sorted. The crawler stops at each included
    // root that it meets below another, so each is crawled once.
    std::vector<std::string> GetCrawlRoots() const;
    // All included index paths, sorted.
    std::vector<std::string> GetIndexPaths() const;
    // The index paths joined by '|' (the crawler's index-path list text).
    std::string GetIndexPathList() const;
    // The noise folder names joined by '|'.
    std::string GetOmitFolderList() const;
    int GetCount_IndexPaths() const;
    int GetCount_OmitFolders() const;
    const std::vector<PathRule>& GetRules() const { return m_arrRules; }

    // A 32-bit id for a folder path, stable for the object's life; GetPathFromProxy gives the path back
    // ("" for an unknown id). Thread-safe.
    uint32_t GenPathProxy(const std::string& sFolder);
    std::string GetPathFromProxy(uint32_t nProxy) const;

    // Free for the watcher's use.
    int m_nWatchFlag = 0;

private:
    // The rule governing sPath: index into m_arrRules, -1 for none.
    int FindRule(const std::string& sPath) const;
    // True when a folder component of sPath from nStart on (a component ends with '/'; a file's own name
    // is none) is a noise folder or begins a run that a noise pattern matches; sName receives the
    // noise entry as stored.
    bool FindNoise(const std::string& sPath, std::size_t nStart, std::string& sName) const;
    void Normalise();

    std::vector<PathRule> m_arrRules;    // sorted by path
    std::vector<std::string> m_arrNoise; // as stored
    std::unordered_set<std::string> m_setNoiseLower;
    struct NoisePattern
    {
        std::vector<std::string> arrLower; // the entry's components, lower-cased
        std::string sStored;
    };
    std::vector<NoisePattern> m_arrNoisePatterns; // entries with several components or wildcards
    std::vector<std::string> m_arrOmitAbs;        // absolute SettingPathOmit entries, ending with '/'
    std::vector<std::string> m_arrOwn;            // the program's own folders, ending with '/'
    bool m_bOwnSet = false;                       // SetOwnFolders fixed them

    mutable std::mutex m_mxProxy;
    std::unordered_map<std::string, uint32_t> m_mapProxy;
    std::unordered_map<uint32_t, std::string> m_mapProxyBack;
    uint32_t m_nNextProxy = 1;
};

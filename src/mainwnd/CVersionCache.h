// The texts of the lists' Version column: the file version of .exe, .dll, .ocx, .sys and .cpl files
// (read from their PE version resource), none for other files. A version read once is kept for the
// window's life under the file's path, size and modification time, so a file replaced in place is read
// again while re-listing a folder or re-running a search reads nothing. A file that cannot be read gives
// "" and a line on stderr and is not kept, so the next request tries again.
//
// Threading: the UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

class CVersionCache
{
public:
    // Whether files of this extension (with or without the dot, any case) have a version.
    static bool HasVersion(const std::string& sExt);
    // The version text of sFullPath, or "" (see above).
    std::string GetProductVersion(const std::string& sFullPath, const std::string& sExt);
    std::size_t CachedCount() const { return m_map.size(); }
    int ReadCount() const { return m_nReads; } // files read so far (cache misses)

private:
    struct Entry
    {
        int64_t nSize = 0;
        int64_t nMtimeNs = 0;
        std::string sVersion;
    };
    std::unordered_map<std::string, Entry> m_map;
    int m_nReads = 0;
};

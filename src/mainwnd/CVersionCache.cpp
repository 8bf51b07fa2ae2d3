// The Version column's cache.
#include "mainwnd/CVersionCache.h"

#include "platform/CPeVersion.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <iostream>

// Answers the Version column from a map keyed by full path, going to the file's version resource
// only when the map has no current entry. The extension is checked first, so other files cost
// neither a stat nor a read.
bool CVersionCache::HasVersion(const std::string& sExtIn)
{
    std::string sExt = sExtIn;
    if (!sExt.empty() && sExt.front() == '.') {
        sExt.erase(0, 1);
    }
    // The lambda takes unsigned char because tolower is undefined for negative char values.
    std::transform(sExt.begin(), sExt.end(), sExt.begin(), [](unsigned char c) { return std::tolower(c); });
    return sExt == "exe" || sExt == "dll" || sExt == "ocx" || sExt == "sys" || sExt == "cpl";
}

std::string CVersionCache::GetProductVersion(const std::string& sFullPath, const std::string& sExt)
{
    if (!HasVersion(sExt)) {
        return {};
    }
    struct stat st
    {
    };
    if (::stat(sFullPath.c_str(), &st) != 0) {
        std::cerr << "Error getting file version info size: " << sFullPath << '\n';
        return {};
    }
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    const int64_t nMtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    auto it = m_map.find(sFullPath);
    if (it != m_map.end() && it->second.nSize == st.st_size && it->second.nMtimeNs == nMtimeNs) {
        return it->second.sVersion;
    }
    // Counted before the read, so failed attempts count too.
    ++m_nReads;
    zu::CPeFileVersion ver;
    std::string sError;
    if (!zu::ReadPeVersionFile(sFullPath, ver, sError)) {
        std::cerr << "Error querying fixed file info: " << sFullPath << ": " << sError << '\n';
        // The entry found here is out of date, so it must not outlive the failed read.
        if (it != m_map.end()) {
            m_map.erase(it);
        }
        return {};
    }
    Entry& e = m_map[sFullPath];
    e.nSize = st.st_size;
    e.nMtimeNs = nMtimeNs;
    e.sVersion = ver.Text();
    return e.sVersion;
}

/*
 * Walks a folder tree breadth first from a queue and sums its files by extension. Scan takes a
 * folder from the front, and the entry callback appends its subfolders at the back, so no
 * recursion is needed. Totals go straight into the result, while the rows gather in a map and move
 * to the result after the last folder; a stop request returns before that move.
 */
#include "tools/CFileTypesScan.h"

#include "base/util/CFormatNumeric.h"
#include "platform/ZuDirEntries.h"

#include <chrono>
#include <deque>
#include <map>

#include <sys/stat.h>

std::string CFileTypesScan::ExtensionOf(const std::string& sName)
{
    const size_t nDot = sName.find_last_of('.');
    // A dot at the start or the end gives no extension; archive.tar.gz gives .gz.
    if (nDot == std::string::npos || nDot == 0 || nDot + 1 == sName.size()) {
        return std::string();
    }
    std::string s = sName.substr(nDot);
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

std::string CFileTypesScan::SizeText(uint64_t nBytes)
{
    const double dKB = nBytes < 1024 ? 1.0001 : static_cast<double>(nBytes) / 1024.0;
    return CFormatNumeric::SmartSize(dKB, 2);
}

CFileTypesScan::Result CFileTypesScan::Scan(const std::string& sFolder, std::stop_token stop,
                                            const std::function<void(const std::string&)>& fnProgress)
{
    Result r;
    std::map<std::string, Row> mapRows;
    std::deque<std::string> queue;
    std::string sRoot = sFolder;
    if (sRoot.empty() || sRoot.back() != '/') {
        sRoot += '/';
    }
    queue.push_back(sRoot);
    // Set back one second so that the first folder is reported at once.
    auto tLast = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    while (!queue.empty()) {
        if (stop.stop_requested()) {
            r.bCancelled = true;
            return r;
        }
        // Taken by value, since pop_front destroys the element while the callback still needs the
        // name.
        const std::string sDir = std::move(queue.front());
        queue.pop_front();
        if (fnProgress) {
            const auto tNow = std::chrono::steady_clock::now();
            if (tNow - tLast > std::chrono::milliseconds(83)) {
                tLast = tNow;
                fnProgress(sDir);
            }
        }
        zu::ForEachDirEntry(sDir, [&](const char* pszName, const struct stat& st) {
            if (S_ISDIR(st.st_mode)) {
                queue.push_back(sDir + pszName + "/");
            } else if (S_ISREG(st.st_mode)) {
                const uint64_t nBytes = static_cast<uint64_t>(st.st_size);
                ++r.nFiles;
                // Rounded up per file: 1 byte adds 1 KB, 1025 bytes add 2, an empty file adds 0.
                r.dTotalKB += static_cast<double>((nBytes + 1023) / 1024);
                const std::string sExt = ExtensionOf(pszName);
                if (!sExt.empty()) {
                    Row& row = mapRows[sExt];
                    row.sExt = sExt;
                    ++row.nCount;
                    row.nBytes += nBytes;
                }
            }
            return true;
        });
    }
    for (auto& [sExt, row] : mapRows) {
        r.arrRows.push_back(std::move(row));
    }
    return r;
}

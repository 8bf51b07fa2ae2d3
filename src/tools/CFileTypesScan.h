// The file types tool's walk: per file extension, how many files a folder tree holds and how many bytes
// they take, and the totals of the whole tree. Symbolic links are not followed; folders that cannot be
// read count as empty.
//
// Threading: Scan runs on the tool's worker thread and stops at the next folder once its stop token is
// set; the rest is pure.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

class CFileTypesScan
{
public:
    struct Row
    {
        std::string sExt; // lower case with its dot: ".pdf"
        int64_t nCount = 0;
        uint64_t nBytes = 0;
    };
    struct Result
    {
        std::vector<Row> arrRows; // by extension; empty after a cancelled walk
        int64_t nFiles = 0;       // every file, with an extension or not
        double dTotalKB = 0;      // the sum of each file's size in whole KB (rounded up)
        bool bCancelled = false;
    };

    // Walks sFolder. fnProgress (may be empty) gets each folder before it is read, at most every 83 ms.
    static Result Scan(const std::string& sFolder, std::stop_token stop,
                       const std::function<void(const std::string& sFolder)>& fnProgress = {});
    // The lower-case extension of a file name with its dot, "" when it has none (a name that only starts
    // with a dot, such as ".bashrc", has none).
    static std::string ExtensionOf(const std::string& sName);
    // The "Size" text of a byte total; below 1 KB it reads as a little over 1 KB, never as 0.
    static std::string SizeText(uint64_t nBytes);
};

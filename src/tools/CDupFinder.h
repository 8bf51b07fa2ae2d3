// One run of the File Duplicates tool without its window: lists every regular file under a folder (links
// are not followed but counted, a second path of a file already listed through a hard link is left out,
// folders of the System and Program lists are skipped whole), filters by the include list and the
// minimum size, computes content sizes when a token or whitespace skipping is set, and hands every size
// held by two or more files to the duplicate engine. The result is the tree's rows, the statistics and
// the report text that the window shows.
//
// Threading: Run on the tool's worker thread; cancel through the progress object or the stop token.
#pragma once

#include "tools/CDupEngine.h"

#include "platform/ZuStatus.h"

#include <cstdint>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

class CDupFinder
{
public:
    struct Options
    {
        std::string sPath;
        std::string sInclude; // "txt, .log;;readme.md": extensions and file names
        std::string sToken;   // ignore content until this token (any case)
        std::string sMinMB;   // ignore files smaller than this many MB ("" or not a number: none)
        bool bIgnoreSystem = true;
        bool bIgnoreProgram = true;
        bool bSkipWhitespace = false;
        bool bVerify = false;
        std::vector<std::string> arrSysFolders;  // with a trailing '/'
        std::vector<std::string> arrProgFolders; // with a trailing '/'
    };
    struct Result
    {
        // Ok: the analysis ran to its end. Cancelled: stopped by the user (the rows end with a message
        // row). Otherwise the message row says why nothing was analysed.
        zu::Status status = zu::Status::Failed("");
        bool bClick = false;                  // the sound: something found (else the failure sound)
        std::vector<CDupEngine::Row> arrRows; // groups, or one message row
        std::string sReport;                  // "\n\nScan Details..." and the sections after it
        std::string sSummary;                 // the rate sentence
        std::string sSearchedPath;
        int64_t nTotalFiles = -1; // files found under the folder (-1: not listed)
        int64_t nUnique = 0;
        int64_t nDuplicate = 0;
        int64_t nIgnored = 0;
        double dWastedKB = 0;
    };

    static Result Run(const Options& opt, CDupProgress* pProgress, std::stop_token stop);

    // The include list's extensions (lower case with their dot) and file names (upper case).
    static void ParseInclude(const std::string& sInclude, std::set<std::string>& setExts,
                             std::set<std::string>& setNames);
    // The folders skipped with "Ignore System Folders" and "Ignore Program Folders" on this machine
    // (each with a trailing '/', folders inside another of the same list removed).
    static std::vector<std::string> SystemFolders();
    static std::vector<std::string> ProgramFolders();
    static std::vector<std::string> RemoveNested(std::vector<std::string> arr);
};

// The file analyzer's list of files and its report file: files added one by one or from a folder tree by a
// name pattern, each path listed once (ignoring case), and the text and name of the report file that the
// analyzer writes beside the first analysed file.
//
// Threading: an object belongs to one thread at a time (the analyzer walks a folder into a copy on its
// worker); the static functions are pure except WriteReportFile.
#pragma once

#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

class CFileAnalyzerList
{
public:
    // Adds a file. False (and nothing added) when the path, ignoring case, is listed already.
    bool AddFile(const std::string& sPath);
    // Adds the files of sFolder and of all its subfolders (symbolic links to folders are not followed),
    // in name order, that match sPattern: with a wildcard ('*', '?', '[') the whole name must match it,
    // ignoring case; without one the name must contain it, ignoring case; an empty pattern takes every
    // file. Files whose path contains "_analysis_" (earlier reports), ignoring case, and files listed
    // already are left out. Returns the number added, or -1 when sFolder is no folder. Once stop is set
    // the walk ends and what it found so far is added. Meant for a worker: it reads the folder tree.
    int AddFolder(const std::string& sFolder, const std::string& sPattern, std::stop_token stop = {});
    // Removes a listed path (as listed); false when it is not listed.
    bool Remove(const std::string& sPath);
    void Clear();
    const std::vector<std::string>& Files() const { return m_arrFiles; }
    bool Contains(const std::string& sPath) const;

    static bool NameMatches(const std::string& sName, const std::string& sPattern);

    // The criteria of an analysis as the report file shows them.
    struct Criteria
    {
        std::string sContaining;
        std::string sFileMode; // "Header of File" or "Complete File"
        std::string sLineMode; // the "Break on" text
        std::string sStartToken, sEndToken, sStartIgnore, sEndIgnore;
        int nMinCount = 1;
        int nMaxReportMB = 10;
    };
    // The report file's text: the files, the criteria, the errors, an empty line, then the report.
    static std::string ReportFileText(const std::vector<std::string>& arrFiles, const Criteria& c,
                                      const std::string& sErrors, const std::string& sReport);
    // "<first file's name>_Analysis" for one file, "Multiple_Analysis" for more.
    static std::string ReportStem(const std::vector<std::string>& arrFiles);
    // Writes sText as "<stem>_<YYYY.MM.DD>.txt" into sFolder, or into the fallback folder when sFolder
    // cannot take it; an existing file of that name is replaced. Returns the path written, "" on failure.
    static std::string WriteReportFile(const std::string& sText, const std::string& sStem, const std::string& sFolder,
                                       const std::string& sFallbackFolder, const std::string& sDate);

private:
    std::vector<std::string> m_arrFiles;
    std::unordered_set<std::string> m_setLower; // the listed paths, lower-cased
};

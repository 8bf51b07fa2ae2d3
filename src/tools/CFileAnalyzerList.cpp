// The file analyzer's file list and report file.
#include "tools/CFileAnalyzerList.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Folds ASCII letters alone, whatever the locale, so "Ä" and "ä" stay different. The set keys and
// the name tests share this folding.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return s;
}

bool HasWildcard(const std::string& s)
{
    return s.find_first_of("*?[") != std::string::npos;
}

} // namespace

bool CFileAnalyzerList::NameMatches(const std::string& sName, const std::string& sPattern)
{
    if (sPattern.empty()) {
        return true;
    }
    if (HasWildcard(sPattern)) {
        // Both sides are lowered first, and fnmatch returns 0 for a match. FNM_PERIOD makes a
        // leading dot match a literal dot alone, so "*" passes over ".bashrc" although an empty
        // pattern takes it.
        return fnmatch(Lower(sPattern).c_str(), Lower(sName).c_str(), FNM_PERIOD) == 0;
    }
    return Lower(sName).find(Lower(sPattern)) != std::string::npos;
}

bool CFileAnalyzerList::Contains(const std::string& sPath) const
{
    return m_setLower.count(Lower(sPath)) != 0;
}

bool CFileAnalyzerList::AddFile(const std::string& sPath)
{
    // The insert both tests and records the key, so the list grows just when the set does. The
    // list keeps the caller's spelling.
    if (!m_setLower.insert(Lower(sPath)).second) {
        return false;
    }
    m_arrFiles.push_back(sPath);
    return true;
}

int CFileAnalyzerList::AddFolder(const std::string& sFolder, const std::string& sPattern, std::stop_token stop)
{
    std::error_code ec;
    if (sFolder.empty() || !fs::is_directory(sFolder, ec)) {
        return -1;
    }
    std::vector<std::string> arrFound;
    // An error while opening or stepping sets ec and ends the loop; the paths gathered before it
    // are still added below.
    for (fs::recursive_directory_iterator it(sFolder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end && !stop.stop_requested(); it.increment(ec)) {
        // is_regular_file looks through a link, so the symlink test is needed to leave out links
        // to files. The separate error code keeps one unreadable entry from ending the walk.
        std::error_code ecType;
        if (!it->is_regular_file(ecType) || it->is_symlink(ecType)) {
            continue;
        }
        const std::string sPath = it->path().string();
        // Report names such as app.log_Analysis_ plus the date are caught once lowered. The test
        // looks at the whole path, so a folder with that text in its name leaves out everything
        // below it.
        if (!NameMatches(it->path().filename().string(), sPattern) ||
            Lower(sPath).find("_analysis_") != std::string::npos) {
            continue;
        }
        arrFound.push_back(sPath);
    }
    // Directory order is unspecified; sorting bytewise by full path makes the list repeatable.
    std::sort(arrFound.begin(), arrFound.end());
    int nAdded = 0;
    for (const std::string& s : arrFound) {
        nAdded += AddFile(s) ? 1 : 0;
    }
    return nAdded;
}

bool CFileAnalyzerList::Remove(const std::string& sPath)
{
    // The search is by exact spelling, unlike Contains: with /a/X.txt listed, /a/x.txt is not
    // removed. The set key must go too, or the path could not be added again.
    auto it = std::find(m_arrFiles.begin(), m_arrFiles.end(), sPath);
    if (it == m_arrFiles.end()) {
        return false;
    }
    m_arrFiles.erase(it);
    m_setLower.erase(Lower(sPath));
    return true;
}

void CFileAnalyzerList::Clear()
{
    m_arrFiles.clear();
    m_setLower.clear();
}

std::string CFileAnalyzerList::ReportFileText(const std::vector<std::string>& arrFiles, const Criteria& c,
                                              const std::string& sErrors, const std::string& sReport)
{
    std::string s = fmt::format(" {} File(s):      ", arrFiles.size());
    for (std::size_t i = 0; i < arrFiles.size(); ++i) {
        if (i > 0) {
            s += std::string(16, ' ');
        }
        s += arrFiles[i] + "\n";
    }
    if (arrFiles.empty()) {
        s += "\n";
    }
    s += "  Containing        [" + c.sContaining + "]\n";
    s += "  LineMode          [" + c.sFileMode + "]\n";
    if (c.sFileMode != "Header of File") {
        s += "  LineMode          [" + c.sLineMode + "]\n";
    }
    s += "  Start Token       [" + c.sStartToken + "]\n";
    s += "  End Token         [" + c.sEndToken + "]\n";
    s += "  Start Ignore      [" + c.sStartIgnore + "]\n";
    s += "  End Ignore        [" + c.sEndIgnore + "]\n";
    s += fmt::format("  Min Frequency     [{}]\n", c.nMinCount);
    s += fmt::format("  MaxReport Size MB [{}]\n", c.nMaxReportMB);
    s += "  Errors:    " + sErrors + "\n";
    s += "\n";
    s += sReport;
    return s;
}

std::string CFileAnalyzerList::ReportStem(const std::vector<std::string>& arrFiles)
{
    if (arrFiles.size() == 1) {
        return fs::path(arrFiles[0]).filename().string() + "_Analysis";
    }
    return "Multiple_Analysis";
}

std::string CFileAnalyzerList::WriteReportFile(const std::string& sText, const std::string& sStem,
                                               const std::string& sFolder, const std::string& sFallbackFolder,
                                               const std::string& sDate)
{
    for (const std::string& sDir : {sFolder, sFallbackFolder}) {
        // An empty folder would make the path relative to the working directory.
        if (sDir.empty()) {
            continue;
        }
        const fs::path path = fs::path(sDir) / (sStem + "_" + sDate + ".txt");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) {
            continue;
        }
        out << sText;
        // Closing flushes the buffer, so a full disk may show up just here; testing the stream
        // afterwards sends such a failure on to the fallback folder.
        out.close();
        if (out) {
            return path.string();
        }
    }
    return {};
}

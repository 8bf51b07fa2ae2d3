// The command line: the option grammar that chooses the run mode, the test options matched in every
// argument, the SearchFile value split, the whole-line self-test switches and the help box.
//
// Linux paths begin with '/', so only the option part of an argument loses its marks ('/', '\', '-',
// "--") and enclosing quotes; a value, whether it is the other argument or follows the option after ':'
// or '=', is taken exactly as given ("/home/ann/My Docs" arrives whole).
#include "app/CZubrick2App.h"

#include "base/util/CUserMessage.h"
#include "base/util/MComLineArg.h"
#include "base/util/ZuStrings.h"
#include "platform/ZuPaths.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cstring>

#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>

namespace {

// The shell's id of the computer folder, which the file manager of the original platform passed for "no
// folder"; it counts as an empty value.
constexpr const char* kComputerFolderId = "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The option part of an argument: enclosing quotes, quotes inside it and its leading marks removed, blanks
// around it trimmed. sRest receives the text after the first ':' or '=' (bSep tells whether there was one).
std::string OptionPart(const std::string& sArg, std::string& sRest, bool& bSep)
{
    std::string s = sArg;
    size_t nBegin = s.find_first_not_of(" \t");
    s = nBegin == std::string::npos ? std::string() : s.substr(nBegin);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        s = s.substr(1, s.size() - 2);
    }
    size_t nSep = s.find_first_of(":=");
    bSep = nSep != std::string::npos;
    sRest = bSep ? s.substr(nSep + 1) : std::string();
    std::string sOpt = bSep ? s.substr(0, nSep) : s;
    std::string sClean;
    for (char c : sOpt) {
        if (c != '"') {
            sClean += c;
        }
    }
    size_t nFirst = sClean.find_first_not_of("/\\-");
    sClean = nFirst == std::string::npos ? std::string() : sClean.substr(nFirst);
    size_t nLast = sClean.find_last_not_of(" \t");
    sClean = nLast == std::string::npos ? std::string() : sClean.substr(0, nLast + 1);
    return sClean;
}

bool MatchOptionEx(const std::string& sArg, const std::string& sName, std::string& sValue, bool& bSep)
{
    sValue.clear();
    std::string sRest;
    if (!EqualNoCase(OptionPart(sArg, sRest, bSep), sName)) {
        bSep = false;
        return false;
    }
    sValue = sRest;
    return true;
}

// An option that takes no value: the argument is the option alone.
bool IsOptionAlone(const std::string& sArg, const std::string& sName)
{
    std::string sValue;
    bool bSep = false;
    return MatchOptionEx(sArg, sName, sValue, bSep) && !bSep;
}

} // namespace

namespace zu {

bool MatchOption(const std::string& sArg, const std::string& sName, std::string& sValue)
{
    bool bSep = false;
    return MatchOptionEx(sArg, sName, sValue, bSep);
}

void SplitFolderFile(std::string& sFile, std::string& sFolder)
{
    size_t nPos = sFile.find("::");
    if (nPos == std::string::npos) {
        return;
    }
    sFolder = sFile.substr(nPos + 2);
    sFile = sFile.substr(0, nPos);
}

bool GetSwitchValue(const std::string& sComLine, const std::string& sPrefix, std::string& sValue)
{
    sValue.clear();
    size_t nBegin = sComLine.find_first_not_of(" \t\r\n");
    size_t nEnd = sComLine.find_last_not_of(" \t\r\n");
    std::string sLine = nBegin == std::string::npos ? std::string() : sComLine.substr(nBegin, nEnd - nBegin + 1);
    if (sPrefix.empty() || sLine.size() <= sPrefix.size()) {
        return false;
    }
    if (strncasecmp(sLine.c_str(), sPrefix.c_str(), sPrefix.size()) != 0) {
        return false;
    }
    std::string sRest = sLine.substr(sPrefix.size());
    if (sRest.empty() || sRest.find_first_of(" \t") != std::string::npos) {
        return false;
    }
    sValue = sRest;
    return true;
}

bool IsHelpRequest(const std::string& sArg)
{
    std::string sRest;
    bool bSep = false;
    std::string sOpt = OptionPart(sArg, sRest, bSep);
    return !bSep && (sOpt == "?" || EqualNoCase(sOpt, "h") || EqualNoCase(sOpt, "help"));
}

std::string BuildHelpText(bool bHelpRequest, const std::string& sRawComLine, std::string& sTitle)
{
    // Each row is " zu-finder /Option Value" padded to the widest row, so that every '|' stands in one column
    // whatever the executable's name.
    const std::string sExe = "zu-finder";
    struct Line
    {
        const char* pszArgs; // the option and its value, as typed after the executable's name
        const char* pszDesc;
    };
    static const Line s_lines[] = {
        {"", "Normal (Interactive) execution"},
        {"/Analysis", "Analysis tool"},
        {"/AutoIndex", "Enable AutoIndexer (and if Start if Stopped)"},
        {"/EnableZuContext", "Enable ZuContext (and start it now)"},
        {"/Compact", "Optimize and Compact Database"},
        {"/ExamineFileIndex /FileID", "Examine the Index of one file"},
        {"/ExitNow", "Exit AutoIndexer and Search screens"},
        {"/FileAnalyzer /FolderPath", "File Analysis tool (Optional: /Folder)"},
        {"/FileTail     /FilePath", "File Tail tool (Optional: /File)"},
        {"/FindDups     /FolderPath", "File Duplicates tool (Optional: /Folder)"},
        {"/FindTypes    /FolderPath", "File Types tool (Optional: /Folder)"},
        {"/FolderSize   /FolderPath", "Folder Size tool (Optional: /Folder)"},
        {"/IntegratedTest:QueryEngine", "Run QueryEngine integrated test headless"},
        {"/RebuildIndex", "Rebuild the index (the old file and its settings kept)"},
        {"/Reindex      /FolderPath", "Reindex (Optional: /Folder)"},
        {"/Search       /FolderPath", "Search (Optional: /Folder>)"},
        {"/SearchFile   /FileName", "Search for specified File"},
        {"/TextTool", "Text Tool (case, sorting, line cuts, line frequency)"},
    };
    std::size_t nWidth = 0;
    for (const Line& line : s_lines) {
        nWidth = std::max(nWidth, sExe.size() + 2 + std::strlen(line.pszArgs));
    }
    const std::string sHead = " Argument ";
    const std::size_t nDashes = nWidth + 1 > sHead.size() ? nWidth + 1 - sHead.size() : 0;
    std::string sText = "\r\n\r\n";
    sText += std::string(nDashes / 2, '-') + sHead + std::string(nDashes - nDashes / 2, '-') +
             "| ------------------- Description ------------------- \r\n";
    for (const Line& line : s_lines) {
        std::string sArg = " " + sExe + (*line.pszArgs ? " " : "") + line.pszArgs;
        sArg.resize(nWidth + 1, ' ');
        sText += sArg + "|  " + line.pszDesc + "\r\n";
    }
    // The raw command line is appended as it stands, never used as a format.
    std::string sRaw;
    for (char c : sRawComLine) {
        if (c == '\n') {
            sRaw += " \\";
        } else {
            sRaw += c;
        }
    }
    size_t nFirst = sRaw.find_first_not_of(' ');
    sRaw = nFirst == std::string::npos ? std::string() : sRaw.substr(nFirst);
    sText += "\r\n  " + sRaw;

    if (bHelpRequest) {
        sTitle = "Command Line Options";
        return sText;
    }
    sTitle = "Invalid Options";
    return "\nYou have specified invalid command line arguments(s):\n" + sText;
}

} // namespace zu

namespace zu {

// The folder of a command line as every Linux program takes it: relative to the current folder, made
// absolute, with one trailing '/'. False with sProblem when it does not exist, is a file, or cannot be
// read, so that no such folder is ever stored as an index path.
bool ResolveCommandLineFolder(const std::string& sIn, std::string& sFolder, std::string& sProblem)
{
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(sIn, ec);
    if (ec) {
        sProblem = "it cannot be found (" + ec.message() + ")";
        return false;
    }
    sFolder = zu::WithSlash(path.lexically_normal().string());
    struct stat st
    {
    };
    if (stat(sFolder.c_str(), &st) != 0) {
        sProblem = errno == ENOENT || errno == ENOTDIR
                       ? std::string("it does not exist")
                       : "it cannot be read (" + std::string(std::strerror(errno)) + ")";
        if (errno == ENOTDIR && stat(zu::Trim(sFolder, "/").insert(0, "/").c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            sProblem = "it is a file, not a folder";
        }
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        sProblem = "it is a file, not a folder";
        return false;
    }
    DIR* pDir = opendir(sFolder.c_str());
    if (pDir == nullptr) {
        sProblem = "it cannot be read (" + std::string(std::strerror(errno)) + ")";
        return false;
    }
    closedir(pDir);
    return true;
}

} // namespace zu

bool CZubrick2App::CheckCommandLineFolder()
{
    if (m_nRunMode != rmReindex || m_sCmdFolder.empty()) {
        return true;
    }
    const std::string sGiven = m_sCmdFolder;
    std::string sProblem;
    if (zu::ResolveCommandLineFolder(sGiven, m_sCmdFolder, sProblem)) {
        return true;
    }
    const std::string sText = fmt::sprintf("The folder \"%s\" cannot be indexed: %s.", sGiven, sProblem);
    CUserMessage box(sText, m_Settings.m_bDarkTheme, MB_OK | MB_ICONEXCLAMATION);
    box.PrintOrShow(false);
    m_sCmdFolder.clear();
    m_nExitCode = kExitUsage;
    return false;
}

// The first two arguments, where every run-mode option is looked for, and the value of the option found.
struct CZubrick2App::ModeArgs
{
    std::string sA;
    std::string sB;
    std::string sValue; // the value of the option Find found last
    bool bInA = false;  // Find found it in A

    // An option with a value is looked for in A first (the value is then B, or what follows its ':' or
    // '='), then in B (the value is then A).
    bool Find(const char* pszName)
    {
        bool bSep = false;
        if (MatchOptionEx(sA, pszName, sValue, bSep)) {
            bInA = true;
            if (!bSep) {
                sValue = sB;
            }
            return true;
        }
        if (MatchOptionEx(sB, pszName, sValue, bSep)) {
            bInA = false;
            if (!bSep) {
                sValue = sA;
            }
            return true;
        }
        return false;
    }
};

bool CZubrick2App::ParseCommandLine(int& nRunMode, const MComLineArg& args)
{
    m_sOrigComLine = args.GetOrigComLine();
    ModeArgs ab;
    args.Get(0, ab.sA);
    args.Get(1, ab.sB);
    if (ab.sA == kComputerFolderId) {
        ab.sA.clear();
    }
    if (ab.sB == kComputerFolderId) {
        ab.sB.clear();
    }
    // A file manager that hands over the clicked folder as a file URI (Nemo's folder verbs).
    for (std::string* ps : {&ab.sA, &ab.sB}) {
        std::string sPath;
        if (zu::PathFromFileUri(*ps, sPath)) {
            *ps = sPath;
        }
    }
    // A test request wins over everything else.
    if (ParseTestOptions(args)) {
        nRunMode = rmIntegratedTest;
        return true;
    }
    if (ParseModeOption(ab, nRunMode)) {
        return true;
    }
    ShowHelpBox(ab.sA);
    return false;
}

bool CZubrick2App::ParseTestOptions(const MComLineArg& args)
{
    // The test options count in every argument.
    m_sTestSuite.clear();
    m_sTestProfile.clear();
    m_bTestOpenReport = false;
    bool bTest = false;
    for (int i = 0; i < args.Count(); ++i) {
        std::string sArg;
        std::string sValue;
        args.Get(i, sArg);
        if (zu::MatchOption(sArg, "IntegratedTest", sValue)) {
            bTest = true;
            m_sTestSuite = sValue.empty() ? "QueryEngine" : sValue;
        } else if (zu::MatchOption(sArg, "IntegratedTestProfile", sValue)) {
            m_sTestProfile = sValue;
        } else if (zu::MatchOption(sArg, "OpenReport", sValue)) {
            if (sValue.empty()) {
                m_bTestOpenReport = true;
            }
        } else if (zu::MatchOption(sArg, "NoOpenReport", sValue)) {
            if (sValue.empty()) {
                m_bTestOpenReport = false;
            }
        }
    }
    return bTest;
}

bool CZubrick2App::ParseModeOption(ModeArgs& ab, int& nRunMode)
{
    const std::string& sA = ab.sA;
    const std::string& sB = ab.sB;
    std::string& sValue = ab.sValue;
    struct AloneOption
    {
        const char* pszName;
        int nMode;
    };
    static const AloneOption s_first[] = {
        {"ExitNow", rmExitNow},
        {"PatchComplete", rmPatchComplete},
        {"EnableAutoIndex", rmEnableAutoIndex},
        {"EnableZuContext", rmEnableZuContext},
        {"EnableAutoUpdate", rmEnableAutoUpdate},
        {"Uninstall", rmUninstall},
    };
    for (const AloneOption& opt : s_first) {
        if (IsOptionAlone(sA, opt.pszName)) {
            nRunMode = opt.nMode;
            return true;
        }
    }
    struct FolderOption
    {
        const char* pszName;
        int nMode;
    };
    static const FolderOption s_folders[] = {
        {"FindDups", rmFindDups}, {"FolderSize", rmFolderSize}, {"FileAnalyzer", rmFileAnalyzer}};
    for (const FolderOption& opt : s_folders) {
        if (ab.Find(opt.pszName)) {
            m_sCmdFolder = sValue;
            nRunMode = opt.nMode;
            return true;
        }
    }
    if (IsOptionAlone(sA, "TextTool") || IsOptionAlone(sA, "TextConvert") || IsOptionAlone(sB, "TextTool") ||
        IsOptionAlone(sB, "TextConvert")) {
        nRunMode = rmTextTool;
        return true;
    }
    if (ab.Find("FileTail")) {
        m_sCmdFolder = sValue;
        nRunMode = rmFileTail;
        return true;
    }
    if (ab.Find("FindTypes")) {
        m_sCmdFolder = sValue;
        nRunMode = rmFindTypes;
        return true;
    }
    {
        bool bSep = false;
        if (MatchOptionEx(sA, "Analysis", sValue, bSep)) {
            m_sCmdFolder = bSep ? sValue : sB;
            nRunMode = rmAnalysis;
            return true;
        }
    }
    if (IsOptionAlone(sA, "RebuildIndex")) {
        // A rebuild the user asks for: the old index kept aside, its settings carried, a first run after it.
        m_bCmdRebuild = true;
        m_bCmdReindex = true;
        nRunMode = rmReindex;
        return true;
    }
    if (ab.Find("Reindex")) {
        // "/Reindex 1", as older launch lines wrote it, means every index path.
        m_sCmdFolder = (ab.bInA && sValue == "1") ? std::string() : sValue;
        m_bCmdReindex = true;
        nRunMode = rmReindex;
        return true;
    }
    if (IsOptionAlone(sA, "DefaultOneInstance")) {
        nRunMode = rmDefaultOneInstance;
        return true;
    }
    if (ab.Find("Search")) {
        m_sCmdFolder = sValue;
        nRunMode = rmSearch;
        return true;
    }
    if (ab.Find("SearchFile")) {
        m_sCmdFile = sValue;
        zu::SplitFolderFile(m_sCmdFile, m_sCmdFolder);
        nRunMode = rmSearchFile;
        return true;
    }
    static const AloneOption s_last[] = {
        {"AutoIndex", rmAutoIndex}, {"AutoIndexRestart", rmAutoIndex_Restart}, {"Compact", rmCompact}};
    for (const AloneOption& opt : s_last) {
        if (IsOptionAlone(sA, opt.pszName)) {
            nRunMode = opt.nMode;
            return true;
        }
    }
    if (ab.Find("ExamineFileIndex")) {
        m_sCmdFile = sValue;
        nRunMode = rmExamineFileIndex;
        return true;
    }
    if (IsOptionAlone(sA, "About")) {
        nRunMode = rmAbout;
        return true;
    }
    return false;
}

void CZubrick2App::ShowHelpBox(const std::string& sA)
{
    bool bHelp = zu::IsHelpRequest(sA);
    // The unparsed line without the reader's leading '/': the arguments as given, joined by blanks.
    std::string sRaw = m_sOrigComLine.empty() ? std::string() : m_sOrigComLine.substr(1);
    std::string sTitle;
    std::string sText = zu::BuildHelpText(bHelp, sRaw, sTitle);
    // Asked-for help is information; an unreadable line is an error. On a terminal the text is printed
    // (help to stdout, the error to stderr), a box shows only for a process started without one.
    CUserMessage box(sText, m_Settings.m_bDarkTheme, MB_OK | (bHelp ? MB_ICONINFORMATION : MB_ICONHAND));
    box.SetTitle(sTitle);
    box.PrintOrShow(true);
    m_nExitCode = bHelp ? kExitOk : kExitUsage;
}

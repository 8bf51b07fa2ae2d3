// The path field's Launch-At menu: open the folder in the file manager, or start one of the program's
// own roles on it (search, file analyzer, duplicates, file types, re-index). Every start is an argument
// vector through the process launcher, never a shell: the folder travels whole inside its option
// argument ("/Search:/home/ann/My Docs/"), blanks, quotes and its trailing '/' included.
//
// Threading: the UI thread.
#pragma once

#include <string>
#include <vector>

class QWidget;

class CLaunchAtMenu
{
public:
    enum ECommand
    {
        kExplorer = 1,
        kSearch = 2,
        kFindDups = 3,
        kFindTypes = 4,
        kReindex = 5,
        kFileAnalyzer = 7,
    };

    struct CItem
    {
        int nCmd; // 0: a separator
        std::string sText;
    };

    // The program and arguments that a command starts.
    struct CCommand
    {
        std::string sExe;
        std::vector<std::string> arrArgs;
        bool operator==(const CCommand&) const = default;
    };

    // "Launch" for an empty path, else "Launch At:  " + path.
    static std::string Title(const std::string& sPath);
    // The items in menu order; Reindex only while the AutoIndexer is off (it re-indexes by itself).
    static std::vector<CItem> Items(bool bAutoIndex);
    // The start of a command for a path (trailing blanks already removed). The file manager opens the
    // home folder for an empty path; a tool gets its option alone.
    static CCommand Command(int nCmd, const std::string& sPath);

    // Shows the menu below pButton and starts the chosen command. Returns the command (0: none).
    static int Show(QWidget* pButton, const std::string& sPath, bool bAutoIndex, bool bDark);
};

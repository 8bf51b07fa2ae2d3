// The path field's Launch-At menu.
#include "mainwnd/ui/CLaunchAtMenu.h"

#include "app/CProcessLauncher.h"
#include "kit/CTitleMenu.h"

#include <QDir>
#include <QWidget>

// Offers a small launch menu for a path and starts what the user picks. Show trims the path, fills
// the menu from Items, and passes the picked number to Command, which turns it into a program and
// its arguments. The numbers tie the two together: an item without a case in Command would start
// nothing. The number 0 marks a separator in the list.
std::string CLaunchAtMenu::Title(const std::string& sPath)
{
    return sPath.empty() ? "Launch" : "Launch At:  " + sPath;
}

std::vector<CLaunchAtMenu::CItem> CLaunchAtMenu::Items(bool bAutoIndex)
{
    std::vector<CItem> arr = {{kExplorer, "Explorer"},
                              {0, ""},
                              {kSearch, "Zu-Finder"},
                              {kFileAnalyzer, "Zu-Finder > File Analyzer"},
                              {kFindDups, "Zu-Finder > File Duplicates"},
                              {kFindTypes, "Zu-Finder > File Types"}};
    if (!bAutoIndex) {
        arr.push_back({kReindex, "Zu-Finder Reindex"});
    }
    return arr;
}

// The file manager gets the bare path, while the other commands join their verb and the path into
// a single argument.
CLaunchAtMenu::CCommand CLaunchAtMenu::Command(int nCmd, const std::string& sPath)
{
    const char* pszVerb = nullptr;
    switch (nCmd) {
    case kExplorer:
        return {"xdg-open", {sPath.empty() ? QDir::homePath().toStdString() : sPath}};
    case kSearch:
        pszVerb = "Search";
        break;
    case kFindDups:
        pszVerb = "FindDups";
        break;
    case kFindTypes:
        pszVerb = "FindTypes";
        break;
    case kReindex:
        pszVerb = "Reindex";
        break;
    case kFileAnalyzer:
        pszVerb = "FileAnalyzer";
        break;
    default:
        // An unknown number, including 0, gives an empty program name, which Show takes as nothing
        // to start.
        return {};
    }
    return {"Zu-Finder.exe", {CProcessLauncher::OptionArg(pszVerb, sPath)}};
}

int CLaunchAtMenu::Show(QWidget* pButton, const std::string& sPathIn, bool bAutoIndex, bool bDark)
{
    std::string sPath = sPathIn;
    // Just blanks and tabs at the end go: "/tmp/ " becomes "/tmp/", and a path of blanks alone
    // becomes empty, so Title and Command treat it as no path.
    while (!sPath.empty() && (sPath.back() == ' ' || sPath.back() == '\t')) {
        sPath.pop_back();
    }
    CTitleMenu menu(pButton);
    menu.setObjectName("LaunchAtMenu");
    menu.SetDark(bDark);
    menu.SetTitle(Title(sPath));
    for (const CItem& item : Items(bAutoIndex)) {
        if (item.nCmd == 0) {
            menu.AppendSeparator();
        } else {
            menu.AppendItem(item.nCmd, item.sText);
        }
    }
    const int nCmd = menu.Track(pButton ? pButton->mapToGlobal(QPoint(0, pButton->height())) : QPoint());
    const CCommand cmd = Command(nCmd, sPath);
    if (!cmd.sExe.empty()) {
        CProcessLauncher launcher(cmd.sExe, cmd.arrArgs);
    }
    return nCmd;
}

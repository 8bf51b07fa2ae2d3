// The default context menu of the program's file lists (the File Tail's watch list, the File Analyzer's
// files, the AutoIndexer's changes): a right click on a row offers Open, Open Containing Folder, Properties,
// Copy Path and Remove, each as the list notice code its owner already handles (5 open, 20 explore, 18
// properties, 10 remove), plus the owner's own items before them; ShowProperties carries out Properties
// for the owners that hand it over. Items the owner cannot carry out are
// shown disabled; without a row only the owner's items that need none are offered.
//
// Threading: the UI thread.
#pragma once

#include "platform/ZuStatus.h"

#include <functional>
#include <string>
#include <vector>

class QTreeWidget;
class QWidget;

class CListMenu
{
public:
    // The list notice codes of the default items.
    static constexpr int kOpen = 5;
    static constexpr int kAdd = 8;
    static constexpr int kRemove = 10;
    static constexpr int kProperties = 18;
    static constexpr int kExplore = 20;
    static constexpr int kCopyPath = 30;

    struct Item
    {
        int nCode = 0; // 0: a separator
        std::string sText;
        bool bEnabled = true;
        bool bNeedsRow = true; // offered only with a row under the click
    };

    // The default items; those whose codes are in arrDisabled are shown disabled.
    static std::vector<Item> DefaultItems(const std::vector<int>& arrDisabled = {});

    // On a right click on pList: the items that fnItems gives (the owner's, then usually DefaultItems),
    // less those that need a row when there is none, go to the menu; the chosen code goes to fnAction.
    // kCopyPath is carried out here when fnPath is given: the path of the current row to the clipboard.
    static void Attach(QTreeWidget* pList, std::function<std::vector<Item>()> fnItems,
                       std::function<void(int nCode)> fnAction, std::function<std::string()> fnPath = nullptr);

    // Properties of a row's file for the owners that offer it: the desktop file manager's properties window
    // (zu::ShowItemProperties); where none answers, or the file is gone, a warning box over pOwner says
    // why. True when a file manager took the request.
    static bool ShowProperties(QWidget* pOwner, const std::string& sPath);

    // Seam: when set, a right click asks it for the code (0: dismissed) instead of showing the menu.
    static std::function<int(const std::vector<Item>&)> s_fnChoose;
    // Seam: the properties request (default zu::ShowItemProperties with its defaults).
    static std::function<zu::Status(const std::string& sPath)> s_fnProperties;
};

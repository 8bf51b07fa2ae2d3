// The file lists' default context menu.
#include "kit/CListMenu.h"

#include "kit/CTheme.h"
#include "kit/MMessageBox.h"
#include "platform/ZuDesktop.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTreeWidget>

#include <algorithm>

// Runs the context menu of a tree widget list and opens an item's properties through the desktop.
// Attach keeps the caller's functions in a lambda; each request makes the clicked row current if
// needed, filters the items, lets the user choose, and then copies the path itself or passes the
// chosen code to fnAction. When set, s_fnChoose replaces the menu on screen and s_fnProperties the
// desktop call.
std::function<int(const std::vector<CListMenu::Item>&)> CListMenu::s_fnChoose;
std::function<zu::Status(const std::string&)> CListMenu::s_fnProperties;

bool CListMenu::ShowProperties(QWidget* pOwner, const std::string& sPath)
{
    zu::Status st;
    {
        // The file manager usually answers at once; one that has to start first takes a moment.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        st = s_fnProperties ? s_fnProperties(sPath) : zu::ShowItemProperties(sPath);
        // Override cursors form a stack, so each one set needs its own restore; done before the
        // message box, which would otherwise show the wait cursor.
        QGuiApplication::restoreOverrideCursor();
    }
    if (st.Ok()) {
        return true;
    }
    MMessageBox box(st.sMessage, CTheme::IsDarkPalette(pOwner), MB_OK | MB_ICONEXCLAMATION, pOwner);
    box.SetTitle("Properties");
    box.DoSmall();
    return false;
}

std::vector<CListMenu::Item> CListMenu::DefaultItems(const std::vector<int>& arrDisabled)
{
    std::vector<Item> arr = {
        {kOpen, "Open", true, true},
        {kExplore, "Open Containing Folder", true, true},
        {kProperties, "Properties", true, true},
        {kCopyPath, "Copy Path", true, true},
        {0, "", true, true},
        {kRemove, "Remove From List", true, true},
    };
    for (Item& item : arr) {
        // A code in arrDisabled greys its item but leaves it in the list, so the menu keeps its
        // shape.
        item.bEnabled = std::find(arrDisabled.begin(), arrDisabled.end(), item.nCode) == arrDisabled.end();
    }
    return arr;
}

void CListMenu::Attach(QTreeWidget* pList, std::function<std::vector<Item>()> fnItems,
                       std::function<void(int nCode)> fnAction, std::function<std::string()> fnPath)
{
    // Qt emits customContextMenuRequested only under this policy.
    pList->setContextMenuPolicy(Qt::CustomContextMenu);
    // With pList as context the connection ends with the list, so whatever the functions capture
    // must stay valid as long as the list does.
    QObject::connect(pList, &QWidget::customContextMenuRequested, pList,
                     [pList, fnItems = std::move(fnItems), fnAction = std::move(fnAction),
                      fnPath = std::move(fnPath)](const QPoint& pt) {
                         QTreeWidgetItem* pRow = pList->itemAt(pt);
                         // A click on a row that is already selected leaves a multiple selection
                         // alone.
                         if (pRow != nullptr && !pRow->isSelected()) {
                             pList->setCurrentItem(pRow);
                         }
                         // A click on empty space still counts as having a row while the list has
                         // a current item.
                         const bool bRow = pList->currentItem() != nullptr;
                         std::vector<Item> arrItems;
                         for (Item& item : fnItems()) {
                             // No separator leads, ends or doubles another once items are left out.
                             const bool bSeparator = item.nCode == 0;
                             if ((bRow || !item.bNeedsRow) &&
                                 !(bSeparator && (arrItems.empty() || arrItems.back().nCode == 0))) {
                                 arrItems.push_back(std::move(item));
                             }
                         }
                         while (!arrItems.empty() && arrItems.back().nCode == 0) {
                             arrItems.pop_back();
                         }
                         // With DefaultItems and no current row nothing is left, since all those
                         // items need a row.
                         if (arrItems.empty()) {
                             return;
                         }
                         // 0 means no choice; it is also the separators' code, so a separator can
                         // never be chosen.
                         int nCode = 0;
                         if (s_fnChoose) {
                             nCode = s_fnChoose(arrItems);
                         } else {
                             QMenu menu(pList);
                             for (const Item& item : arrItems) {
                                 if (item.nCode == 0) {
                                     menu.addSeparator();
                                     continue;
                                 }
                                 QAction* pAction = menu.addAction(QString::fromStdString(item.sText));
                                 pAction->setEnabled(item.bEnabled);
                                 pAction->setData(item.nCode);
                             }
                             // pt is relative to the viewport; exec returns null when the menu is
                             // dismissed.
                             if (QAction* pChosen = menu.exec(pList->viewport()->mapToGlobal(pt))) {
                                 nCode = pChosen->data().toInt();
                             }
                         }
                         // s_fnChoose can return any number, so the code is checked against the
                         // items offered and their enabled state.
                         const auto it = std::find_if(arrItems.begin(), arrItems.end(),
                                                      [nCode](const Item& item) { return item.nCode == nCode; });
                         if (nCode == 0 || it == arrItems.end() || !it->bEnabled) {
                             return;
                         }
                         // Without fnPath, Copy Path goes to fnAction like the other codes.
                         if (nCode == kCopyPath && fnPath) {
                             QGuiApplication::clipboard()->setText(QString::fromStdString(fnPath()));
                             return;
                         }
                         fnAction(nCode);
                     });
}

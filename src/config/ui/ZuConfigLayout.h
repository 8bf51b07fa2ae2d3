// The pieces of layout that the options dialog's pages and sub-dialogs share: the bold caption label (a
// page's section line, a dialog's title) and the extension list of the domain and extension dialogs.
//
// Threading: UI thread.
#pragma once

#include <QStringList>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class MDialog;
class QLabel;
class QTreeWidget;

namespace zu {

// A bold label of pDlg with the control id nId; dScale enlarges its font (1.2 for a dialog's title line).
QLabel* MakeBoldLabel(MDialog* pDlg, const char* pszText, int nId, double dScale = 1.0);

// A list of extensions in pDlg with the columns arrHeaders, the first of which (the rows' ExtID) is
// hidden; flat, several rows selectable, with the control id nId and the object name pszName.
QTreeWidget* MakeExtList(MDialog* pDlg, const QStringList& arrHeaders, int nId, const char* pszName);

// The list's context menu: the items (command id, text), shown at the cursor on a right click (through
// the kit's CListMenu, whose seam the tests answer); the chosen id goes to fnChosen (nothing when the
// menu is dismissed).
using ListMenuItems = std::vector<std::pair<int, std::string>>;
void AttachListMenu(QTreeWidget* pList, ListMenuItems arrItems, std::function<void(int nId)> fnChosen);

} // namespace zu

// The shared layout pieces of the options dialog (see ZuConfigLayout.h).
#include "config/ui/ZuConfigLayout.h"

#include "kit/CListMenu.h"
#include "kit/MDialog.h"

#include <QLabel>
#include <QTreeWidget>

namespace zu {

// Builds the label and list widgets that the options pages share and ties a context menu to a
// list. Each widget gets pDlg as its Qt parent, which deletes it, so callers must not.
QLabel* MakeBoldLabel(MDialog* pDlg, const char* pszText, int nId, double dScale)
{
    auto* pLabel = new QLabel(QString::fromUtf8(pszText), pDlg);
    QFont f = pLabel->font();
    f.setBold(true);
    if (dScale != 1.0) {
        f.setPointSizeF(f.pointSizeF() * dScale);
    }
    pLabel->setFont(f);
    pDlg->SetCtrlId(pLabel, nId);
    return pLabel;
}

QTreeWidget* MakeExtList(MDialog* pDlg, const QStringList& arrHeaders, int nId, const char* pszName)
{
    auto* pList = new QTreeWidget(pDlg);
    pList->setHeaderLabels(arrHeaders);
    // Hidden columns keep their index, so the visible columns of a row start at 1.
    pList->hideColumn(0);
    pList->setRootIsDecorated(false);
    pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    pDlg->SetCtrlId(pList, nId, pszName);
    return pList;
}

// The items move into the lambda and so outlive this call; each time the lambda runs it builds a
// fresh menu from them.
void AttachListMenu(QTreeWidget* pList, ListMenuItems arrItems, std::function<void(int nId)> fnChosen)
{
    CListMenu::Attach(
        pList,
        [arrItems = std::move(arrItems)] {
            std::vector<CListMenu::Item> arr;
            for (const auto& [nId, sText] : arrItems) {
                arr.push_back({nId, sText, true, false});
            }
            return arr;
        },
        std::move(fnChosen));
}

} // namespace zu

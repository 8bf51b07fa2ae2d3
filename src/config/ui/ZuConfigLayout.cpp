// The shared layout pieces of the options dialog (see ZuConfigLayout.h).
#include "config/ui/ZuConfigLayout.h"

#include "kit/MDialog.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>

namespace zu {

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
    pList->hideColumn(0);
    pList->setRootIsDecorated(false);
    pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    pDlg->SetCtrlId(pList, nId, pszName);
    return pList;
}

void AttachListMenu(QTreeWidget* pList, ListMenuItems arrItems, std::function<void(int nId)> fnChosen)
{
    pList->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(pList, &QWidget::customContextMenuRequested, pList,
                     [pList, arrItems = std::move(arrItems), fnChosen = std::move(fnChosen)](const QPoint& pt) {
                         int nId = 0;
                         if (g_fnListMenuChoice) {
                             nId = g_fnListMenuChoice(arrItems);
                         } else {
                             QMenu menu(pList);
                             for (const auto& [nItem, sText] : arrItems) {
                                 menu.addAction(QString::fromStdString(sText))->setData(nItem);
                             }
                             if (QAction* pChosen = menu.exec(pList->viewport()->mapToGlobal(pt))) {
                                 nId = pChosen->data().toInt();
                             }
                         }
                         if (nId != 0) {
                             fnChosen(nId);
                         }
                     });
}

} // namespace zu

// The shared layout pieces of the options dialog (see ZuConfigLayout.h).
#include "config/ui/ZuConfigLayout.h"

#include "kit/MDialog.h"

#include <QLabel>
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

} // namespace zu

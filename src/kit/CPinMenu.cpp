// The tool windows' pin menu.
#include "kit/CPinMenu.h"

#include "kit/MDialog.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include <cmath>

std::function<int(const std::vector<CPinMenu::Item>&)> CPinMenu::s_fnChoose;

std::vector<CPinMenu::Item> CPinMenu::Items(const MDialog* pDlg)
{
    std::vector<Item> arr;
    arr.push_back({kCmdTopMost, "Always on Top", pDlg->IsTopMost()});
    arr.push_back({0, "", false});
    // The window may report a fraction slightly off the step that was set. Rounding turns 0.849
    // into 85, where cutting off would give 84 and leave no step checked.
    const int nNow = static_cast<int>(std::lround(pDlg->windowOpacity() * 100));
    // An opacity between two steps, such as 87, checks none of them.
    for (int nPct = 45; nPct <= 100; nPct += 5) {
        arr.push_back({kCmdOpacityFirst + nPct, std::to_string(nPct) + "%", nPct == nNow});
    }
    return arr;
}

void CPinMenu::Apply(MDialog* pDlg, int nCmd, int nOpacity)
{
    if (nCmd == kCmdTopMost) {
        const bool bPin = !pDlg->IsTopMost();
        pDlg->SetTopMost(bPin);
        if (!bPin) {
            // Unpinning drops the opacity in any case, including one chosen from the steps.
            pDlg->setWindowOpacity(1.0);
        } else if (pDlg->windowOpacity() >= 1.0 && nOpacity > 0 && nOpacity < 100) {
            // Reached only while the window is opaque, so an opacity chosen earlier survives the
            // pinning. An nOpacity of 0 or 100 pins without changing it.
            pDlg->setWindowOpacity(nOpacity / 100.0);
        }
    } else if (nCmd >= kCmdOpacityFirst + 45 && nCmd <= kCmdOpacityFirst + 100) {
        // Command 185 gives 0.85. Values between the menu's steps are accepted as well.
        pDlg->setWindowOpacity((nCmd - kCmdOpacityFirst) / 100.0);
    }
}

void CPinMenu::Run(MDialog* pDlg, int nOpacity)
{
    const std::vector<Item> arrItems = Items(pDlg);
    int nCmd = 0;
    if (s_fnChoose) {
        nCmd = s_fnChoose(arrItems);
    } else {
        QMenu menu(pDlg);
        for (const Item& item : arrItems) {
            // Code 0 marks a separator here and a dismissed menu below, so no real command may use
            // it.
            if (item.nCmd == 0) {
                menu.addSeparator();
                continue;
            }
            QAction* pAction = menu.addAction(QString::fromStdString(item.sText));
            pAction->setCheckable(true);
            pAction->setChecked(item.bChecked);
            pAction->setData(item.nCmd);
        }
        QWidget* pButton = pDlg->GetDlgItem(kIdPin);
        const QPoint pt = pButton != nullptr ? pButton->mapToGlobal(QPoint(0, pButton->height())) : QCursor::pos();
        // exec blocks until the menu closes and returns null when it is dismissed; nCmd then stays
        // 0 and nothing is applied.
        if (QAction* pChosen = menu.exec(pt)) {
            nCmd = pChosen->data().toInt();
        }
    }
    if (nCmd != 0) {
        Apply(pDlg, nCmd, nOpacity);
    }
}

QToolButton* CPinMenu::AddButton(MDialog* pDlg, QHBoxLayout* pRow, int nOpacity)
{
    auto* pButton = new QToolButton(pDlg);
    pButton->setText("^");
    pButton->setAutoRaise(true);
    // Run finds the button by this id to place the menu under it; without it the menu opens at the
    // cursor.
    pDlg->SetCtrlId(pButton, kIdPin, "BtnPin");
    pDlg->AddToolTip(pButton, "Pin: always on top, and the window's opacity");
    QObject::connect(pButton, &QToolButton::clicked, pDlg, [pDlg, nOpacity] { Run(pDlg, nOpacity); });
    pRow->addWidget(pButton);
    return pButton;
}

QHBoxLayout* CPinMenu::MakeTitleRow(MDialog* pDlg, QWidget* pTitle, int nOpacity)
{
    auto* pRow = new QHBoxLayout;
    // The stretch gives the title the spare width, which keeps the button at the right edge.
    pRow->addWidget(pTitle, 1);
    AddButton(pDlg, pRow, nOpacity);
    return pRow;
}

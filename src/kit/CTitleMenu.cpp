// A popup menu with a title line.
#include "kit/CTitleMenu.h"

#include "kit/CTheme.h"

// Builds a popup whose commands carry their number in the action's data, so that Track can run the
// menu and turn the chosen action back into that number.
CTitleMenu::CTitleMenu(QWidget* pParent) : QMenu(pParent) {}

void CTitleMenu::SetTitle(const std::string& sTitle)
{
    if (sTitle.empty()) {
        return;
    }
    QAction* pTitle = addSection(QString::fromStdString(sTitle));
    pTitle->setEnabled(false);
}

void CTitleMenu::SetDark(bool bDark)
{
    setStyleSheet(QString("QMenu { background: %1; color: %2; border: 1px solid %3; }"
                          "QMenu::item:selected { background: %4; }")
                      .arg(CTheme::Css(CTheme::kLeftMenuCtrl, bDark), CTheme::Css(CTheme::kFore, bDark),
                           CTheme::Css(CTheme::kFrame, bDark), CTheme::Css(CTheme::kSelection, bDark)));
}

QAction* CTitleMenu::AppendItem(int nId, const std::string& sText, bool bChecked, bool bEnabled)
{
    QAction* pAction = addAction(QString::fromStdString(sText));
    pAction->setData(nId);
    pAction->setEnabled(bEnabled);
    if (bChecked) {
        pAction->setCheckable(true);
        pAction->setChecked(true);
    }
    return pAction;
}

int CTitleMenu::Track(const QPoint& ptGlobal)
{
    // Blocks until the menu closes and gives null when it is dismissed. Items therefore need ids
    // other than 0, or choosing one would look like a dismissal.
    QAction* pChosen = exec(ptGlobal);
    return pChosen ? pChosen->data().toInt() : 0;
}

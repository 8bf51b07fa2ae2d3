// The viewer's toolbar row.
#include "viewer/ui/CViewerToolStrip.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>

// Lays out groups of tool controls in one row and, when the row is too narrow, hides whole groups
// and offers their controls through a menu. The owner fills the layouts that AddGroup returns; a
// resize then runs Refold, which measures with NeededWidth and hides fold groups until the row
// fits. The menu is built anew from the hidden groups whenever it is about to open, so it needs no
// syncing with the controls. The "more" button stays the row's last item, and the insertions count
// on that.
CViewerToolStrip::CViewerToolStrip(QWidget* pParent) : QWidget(pParent)
{
    m_pRow = new QHBoxLayout(this);
    m_pRow->setContentsMargins(0, 0, 0, 0);
    m_pRow->setSpacing(1);
    m_pMore = new QToolButton(this);
    m_pMore->setObjectName("BtnMoreTools");
    m_pMore->setText(QString::fromUtf8("\xC2\xBB")); // »
    m_pMore->setToolTip("More tools");
    m_pMore->setAutoRaise(true);
    m_pMore->setFocusPolicy(Qt::NoFocus);
    m_pMore->setPopupMode(QToolButton::InstantPopup);
    m_pMenu = new QMenu(m_pMore);
    m_pMore->setMenu(m_pMenu);
    connect(m_pMenu, &QMenu::aboutToShow, this, [this] { FillMenu(); });
    m_pMore->hide();
    m_pRow->addWidget(m_pMore);
}

// Each group gets a widget of its own, so that Refold can hide it whole without touching the
// visibility the owner gave the controls inside.
QHBoxLayout* CViewerToolStrip::AddGroup(int nFoldOrder, int nStretch)
{
    auto* pGroup = new QWidget(this);
    auto* pLayout = new QHBoxLayout(pGroup);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(1);
    m_pRow->insertWidget(m_pRow->count() - 1, pGroup, nStretch); // before the "more" button
    m_arrGroups.push_back({pGroup, nFoldOrder >= 0, nFoldOrder});
    return pLayout;
}

void CViewerToolStrip::AddSpacing(int nPixels)
{
    m_pRow->insertSpacing(m_pRow->count() - 1, nPixels);
}

int CViewerToolStrip::NeededWidth() const
{
    // Drops the sizes the layout has cached, so that the width counts the groups as they are shown
    // now; Refold asks again right after each hide.
    m_pRow->invalidate();
    return m_pRow->minimumSize().width();
}

QSize CViewerToolStrip::minimumSizeHint() const
{
    // The groups that never fold, the spacing and the "more" button.
    int nWidth = m_pMore->sizeHint().width();
    for (int i = 0; i < m_pRow->count(); ++i) {
        QLayoutItem* pItem = m_pRow->itemAt(i);
        QWidget* pWidget = pItem->widget();
        if (pWidget == m_pMore) {
            continue;
        }
        bool bFolds = false;
        for (const Group& g : m_arrGroups) {
            bFolds = bFolds || (g.pWidget == pWidget && g.bFolds);
        }
        if (!bFolds) {
            nWidth += pWidget != nullptr ? pWidget->minimumSizeHint().width() : pItem->minimumSize().width();
        }
        // Spacing is added for folded groups too, so the hint does not change as groups fold: a
        // fixed group of 60, two fold groups, a button of 20 and a spacing of 1 give 20 + 60 + 3 =
        // 83.
        nWidth += m_pRow->spacing();
    }
    return QSize(nWidth, QWidget::minimumSizeHint().height());
}

void CViewerToolStrip::Refold()
{
    // Showing and hiding groups can resize the row and lead back here; the flag keeps such a call
    // from starting a second pass inside the first.
    if (m_bRefolding) {
        return;
    }
    m_bRefolding = true;
    const int nAvail = width();
    if (m_nFolded == 0 && NeededWidth() <= nAvail) {
        // Everything fits as it is: no control is shown or hidden, so nothing around moves.
        m_bRefolding = false;
        return;
    }
    // Once something is folded, each pass starts over from the full row, which is how groups come
    // back when it widens.
    for (const Group& g : m_arrGroups) {
        g.pWidget->show();
    }
    m_pMore->hide();
    m_nFolded = 0;
    std::vector<const Group*> arrOrder;
    for (const Group& g : m_arrGroups) {
        if (g.bFolds) {
            arrOrder.push_back(&g);
        }
    }
    std::stable_sort(arrOrder.begin(), arrOrder.end(),
                     [](const Group* a, const Group* b) { return a->nFoldOrder < b->nFoldOrder; });
    // Folds one group at a time and measures again, the "more" button included from the first fold
    // on. With a spacing of 1, groups of 50, 40 and 30 need 122; at a width of 100 the first
    // folds, and 40 + 30 + a button of 20 + 2 = 92 fits.
    for (const Group* g : arrOrder) {
        if (NeededWidth() <= nAvail) {
            break;
        }
        g->pWidget->hide();
        m_pMore->show();
        ++m_nFolded;
    }
    m_bRefolding = false;
}

void CViewerToolStrip::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    Refold();
}

void CViewerToolStrip::FillMenu()
{
    m_pMenu->clear();
    for (const Group& g : m_arrGroups) {
        if (!g.bFolds || !g.pWidget->isHidden()) {
            continue;
        }
        if (!m_pMenu->isEmpty()) {
            m_pMenu->addSeparator();
        }
        for (QWidget* pChild : g.pWidget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // isHidden() tells of the control's own state; isVisible() would be false for every
            // control here, since the group is folded.
            if (pChild->isHidden()) {
                continue; // the owner does not show it
            }
            if (auto* pButton = qobject_cast<QToolButton*>(pChild)) {
                const QString sText =
                    m_bMenuShowsText || pButton->toolTip().isEmpty() ? pButton->text() : pButton->toolTip();
                QAction* pAction = m_pMenu->addAction(pButton->icon(), sText);
                pAction->setEnabled(pButton->isEnabled());
                pAction->setCheckable(pButton->isCheckable());
                pAction->setChecked(pButton->isChecked());
                // Clicking the button itself runs the owner's handlers and toggles a checkable
                // button, so the menu holds no state of its own.
                connect(pAction, &QAction::triggered, pButton, [pButton] { pButton->click(); });
            } else if (auto* pCombo = qobject_cast<QComboBox*>(pChild)) {
                QMenu* pSub = m_pMenu->addMenu(pCombo->toolTip().isEmpty() ? pCombo->currentText() : pCombo->toolTip());
                pSub->setEnabled(pCombo->isEnabled());
                for (int i = 0; i < pCombo->count(); ++i) {
                    QAction* pAction = pSub->addAction(pCombo->itemText(i));
                    pAction->setCheckable(true);
                    pAction->setChecked(i == pCombo->currentIndex());
                    connect(pAction, &QAction::triggered, pCombo, [pCombo, i] {
                        pCombo->setCurrentIndex(i);
                        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice
                        // by the user, so it is sent by hand for owners that listen to it.
                        emit pCombo->activated(i);
                    });
                }
            }
        }
    }
}

// The Home screen's list of saved searches.
#include "mainwnd/ui/CHistoryHome.h"

#include "app/CAppSettings.h"
#include "kit/CTheme.h"
#include "kit/FooButton.h"
#include "kit/MDialog.h"
#include "kit/MStatic.h"
#include "kit/ZuPrivateMessages.h"
#include "mainwnd/CHistoryScreens.h"
#include "mainwnd/CSearchHistory.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>

using namespace zu::history;

// Shows saved searches in a fixed set of reusable row buttons and lets the user run or delete one.
// Fill is the centre: it asks BuildHomeList for the rows, copies their IDs and texts into the
// widgets and calls Layout; a mode change and a removal both end in Fill with the last typed text.
// An ID of 0 marks an empty row, and showing, hovering and clicking all depend on it. One "x"
// button is shared by the rows, and m_nHovered says which row it belongs to.
CHistoryHome::CHistoryHome(QWidget* pParent) : QWidget(pParent)
{
    setObjectName("HistoryHome");
    m_pHeading = new MStatic(this, "Search History");
    m_pHeading->setObjectName("HomeHeading");
    QFont fontHeading = m_pHeading->font();
    fontHeading.setBold(true);
    fontHeading.setPointSizeF(fontHeading.pointSizeF() * 1.15);
    m_pHeading->setFont(fontHeading);
    m_pWelcome = new MStatic(this, kWelcome);
    m_pWelcome->setObjectName("HomeWelcome");
    m_pWelcome->setAlignment(Qt::AlignCenter);
    const char* arrModeTexts[3] = {"Adaptive", "Recent", "Often Used"};
    const char* arrModeTips[3] = {
        "Diag: Adaptive ranking. Empty query: 55% recency + 45% frequency. Typed query: 70% match quality + 18% "
        "recency + 12% frequency.",
        "Diag: Show matching history sorted by most recent use.",
        "Diag: Show matching history sorted by use count in the last 30 days."};
    // The index m is also the mode number passed to SetMode, so texts, tips and m_arrModes must
    // keep the same order.
    for (int m = 0; m < 3; ++m) {
        auto* p = new FooButton(this, arrModeTexts[m]);
        p->setObjectName(QString("HomeMode%1").arg(m));
        p->SetType(FooButton::kFlat);
        p->SetToggle(true);
        p->setToolTip(arrModeTips[m]);
        connect(p, &QToolButton::clicked, this, [this, m] { SetMode(m); });
        m_arrModes[static_cast<std::size_t>(m)] = p;
    }
    for (int i = 0; i < kHomeRows; ++i) {
        auto* p = new FooButton(this, "");
        p->setObjectName(QString("HomeRow%1").arg(i));
        p->SetType(FooButton::kFlat);
        // Enter and leave events of the row arrive in eventFilter, which moves the shared "x".
        p->installEventFilter(this);
        connect(p, &QToolButton::clicked, this, [this, i] { RunRow(i); });
        auto* pLeft = new MStatic(p, "");
        // The labels lie on top of the button; without this attribute they would take the mouse
        // events meant for it.
        pLeft->setAttribute(Qt::WA_TransparentForMouseEvents);
        pLeft->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_arrLefts[static_cast<std::size_t>(i)] = pLeft;
        auto* pRight = new MStatic(p, "");
        pRight->setAttribute(Qt::WA_TransparentForMouseEvents);
        pRight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_arrRows[static_cast<std::size_t>(i)] = p;
        m_arrRights[static_cast<std::size_t>(i)] = pRight;
        p->hide();
    }
    m_pRemove = new FooButton(this, "x");
    m_pRemove->setObjectName("HomeRemove");
    m_pRemove->SetType(FooButton::kFlat);
    m_pRemove->setToolTip("Permanently remove from your search history");
    m_pRemove->installEventFilter(this);
    m_pRemove->hide();
    connect(m_pRemove, &QToolButton::clicked, this, [this] { OnRemoveClicked(); });
    // This comes last because it reaches Fill, which touches the labels, rows and "x" created
    // above. The borrowed pointers are still null here, so Fill and Layout have to cope with that.
    SetMode(kModeAdaptive);
}

// Without settings or with diagnostics off the answer is Adaptive, but m_nMode keeps the user's
// choice, which counts again once diagnostics are on.
int CHistoryHome::EffectiveMode() const
{
    return m_pSettings && m_pSettings->m_nShowSearchDiag > 0 ? m_nMode : kModeAdaptive;
}

// Presses the button whose index equals nMode and releases the other two, so they act as one
// choice, then ranks the last typed text again.
void CHistoryHome::SetMode(int nMode)
{
    m_nMode = nMode;
    for (int m = 0; m < 3; ++m) {
        m_arrModes[static_cast<std::size_t>(m)]->SetPressed(m == nMode);
    }
    Fill(m_sTyped);
}

void CHistoryHome::Fill(const std::string& sTyped)
{
    m_sTyped = sTyped;
    // The hover must end before the IDs change. If the "x" stood beside a row holding ID 7 and the
    // new list put ID 9 there, a click would delete 9.
    HideRemove();
    // The history supplies the time when there is one; the system clock is used just without a
    // history.
    const std::time_t tNow = m_pHistory ? m_pHistory->fnNow() : std::time(nullptr);
    const CHomeList list = BuildHomeList(m_pHistory, EffectiveMode(), sTyped, tNow);
    for (int i = 0; i < kHomeRows; ++i) {
        const auto u = static_cast<std::size_t>(i);
        // Rows past the end of the list are emptied: with 3 results, rows 3 to 9 get ID 0 and
        // blank texts, so nothing from the previous list remains.
        const bool bRow = u < list.arrRows.size();
        m_arrIds[u] = bRow ? list.arrRows[u].nID : 0;
        m_arrLefts[u]->SetText(bRow ? list.arrRows[u].sText : "");
        m_arrRows[u]->setToolTip(bRow ? QString::fromStdString(list.arrRows[u].sText) : QString());
        m_arrRights[u]->SetText(bRow ? list.arrRows[u].sRight : "");
    }
    m_pWelcome->SetText(list.sWelcome);
    m_pWelcome->setVisible(list.arrRows.empty());
    m_pHeading->setVisible(list.bHeading);
    // Has to follow the loop, since Layout decides from the new IDs which rows to show.
    Layout();
}

void CHistoryHome::Layout()
{
    const bool bDiag = m_pSettings && m_pSettings->m_nShowSearchDiag > 0;
    // The layout counts from the top of the window, the pill at 76; this widget starts below the pill.
    constexpr int kPillBottom = 76 + 22;
    // LayoutHome works in window coordinates, so it gets this widget's height plus 98, and place()
    // takes 98 off again: a rectangle at y 120 lands at y 22 here.
    const CHomeLayout lay = LayoutHome(width(), height() + kPillBottom, 18, 22, bDiag, 0, 0);
    auto place = [](QWidget* p, const CRect& rc, int nDy) { p->setGeometry(rc.x, rc.y - nDy, rc.w, rc.h); };
    const int nDy = kPillBottom;
    place(m_pHeading, lay.rcHeading, nDy);
    // The heading may need more width than the layout grants, so it grows to its size hint while
    // keeping the position just set.
    m_pHeading->resize(std::max(lay.rcHeading.w, m_pHeading->sizeHint().width()), lay.rcHeading.h);
    place(m_pWelcome, lay.rcWelcome, nDy);
    // The mode buttons are ordered Recent, Adaptive, Often Used on the screen.
    const int arrScreenOrder[3] = {kModeRecent, kModeAdaptive, kModeOftenUsed};
    for (int k = 0; k < 3; ++k) {
        FooButton* p = m_arrModes[static_cast<std::size_t>(arrScreenOrder[k])];
        p->setVisible(bDiag);
        if (bDiag) {
            place(p, lay.arrModeButtons[k], nDy);
        }
    }
    for (int i = 0; i < kHomeRows; ++i) {
        const auto u = static_cast<std::size_t>(i);
        place(m_arrRows[u], lay.arrRows[i], nDy);
        // Both labels span the row and differ in alignment. In a row 300 wide the left one covers
        // 10 to 290 and the right one 0 to 290. The lower bound of 1 keeps the width positive in a
        // very narrow window.
        m_arrLefts[u]->setGeometry(10, 0, std::max(1, lay.arrRows[i].w - 20), lay.arrRows[i].h);
        m_arrRights[u]->setGeometry(0, 0, std::max(1, lay.arrRows[i].w - 10), lay.arrRows[i].h);
        m_arrRows[u]->setVisible(m_arrIds[u] > 0);
    }
    // The rows may have moved, so a visible "x" has to follow its row.
    if (m_pRemove->isVisible()) {
        PlaceRemoveButton();
    }
}

void CHistoryHome::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    Layout();
}

// Turns the watched object into a row number, with -1 for the "x" and -2 for anything else, which
// is ignored. The event is passed on to the base class in each case, so the buttons still get
// their own handling.
bool CHistoryHome::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pEvent->type() == QEvent::Enter || pEvent->type() == QEvent::Leave) {
        int nRow = -2;
        for (int i = 0; i < kHomeRows; ++i) {
            if (pWatched == m_arrRows[static_cast<std::size_t>(i)]) {
                nRow = i;
            }
        }
        if (pWatched == m_pRemove) {
            nRow = -1;
        }
        if (nRow >= -1) {
            if (pEvent->type() == QEvent::Enter) {
                OnButtonEnter(nRow);
            } else {
                // A leave event carries no position, so the cursor is asked for it and mapped to
                // this widget, the coordinates in which OnButtonLeave compares geometries.
                OnButtonLeave(mapFromGlobal(QCursor::pos()));
            }
        }
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

// Entering the "x" (-1) keeps the row it already belongs to. Empty or hidden rows are refused, so
// the "x" is not offered where there is no search to delete.
void CHistoryHome::OnButtonEnter(int i)
{
    const int nRow = i == -1 ? m_nHovered : i;
    if (nRow < 0 || nRow >= kHomeRows || m_arrIds[static_cast<std::size_t>(nRow)] <= 0 ||
        !m_arrRows[static_cast<std::size_t>(nRow)]->isVisible()) {
        return;
    }
    m_nHovered = nRow;
    PlaceRemoveButton();
    m_pRemove->show();
    m_pRemove->raise();
}

void CHistoryHome::OnButtonLeave(const QPoint& ptCursor)
{
    if (m_nHovered < 0) {
        return;
    }
    QRect rc;
    FooButton* pRow = m_arrRows[static_cast<std::size_t>(m_nHovered)];
    if (pRow->isVisible()) {
        rc = pRow->geometry();
    }
    if (m_pRemove->isVisible()) {
        rc = rc.united(m_pRemove->geometry());
    }
    // The "x" stays while the cursor is within the row and button together, plus 2 pixels around
    // them; otherwise it would vanish before it could be clicked.
    if (!rc.isNull() && rc.adjusted(-2, -2, 2, 2).contains(ptCursor)) {
        return; // on its way from the row to its "x", or back
    }
    HideRemove();
}

void CHistoryHome::PlaceRemoveButton()
{
    if (m_nHovered < 0) {
        return;
    }
    const QRect rc = m_arrRows[static_cast<std::size_t>(m_nHovered)]->geometry();
    // QRect::right() is the last pixel inside, so the 1 makes the "x" touch the row: a row at x 10
    // with width 300 ends at 309 and the "x" starts at 310.
    m_pRemove->setGeometry(rc.right() + 1, rc.top(), 24, rc.height());
}

void CHistoryHome::HideRemove()
{
    m_nHovered = -1;
    m_pRemove->hide();
}

void CHistoryHome::OnRemoveClicked()
{
    // Copied first, because HideRemove sets m_nHovered back to -1.
    const int nRow = m_nHovered;
    HideRemove();
    if (nRow >= 0 && m_pHistory) {
        const int nID = m_arrIds[static_cast<std::size_t>(nRow)];
        if (nID > 0 && m_pHistory->Remove(nID)) {
            m_pHistory->Save();
        }
    }
    Fill(m_sTyped);
}

void CHistoryHome::RunRow(int i)
{
    if (i < 0 || i >= kHomeRows) {
        return;
    }
    const int nID = m_arrIds[static_cast<std::size_t>(i)];
    if (nID <= 0) {
        return;
    }
    // The ID goes out with the message, not the row number, so the receiver does not depend on the
    // order of the rows. Without a main window the answer counts as 0 and fnApplyById gets its
    // turn.
    const LRESULT nDone = m_pMainWnd ? MDialog::SendMessage(m_pMainWnd, WMU_RUN_HISTORY_ITEM, nID, 1) : 0;
    if (nDone == 0 && fnApplyById) {
        fnApplyById(nID);
    }
}

void CHistoryHome::ApplyTheme(bool bDark)
{
    m_bDark = bDark;
    m_pHeading->SetTextColor(CTheme::Color(CTheme::kFore, bDark));
    m_pWelcome->SetTextColor(CTheme::Color(CTheme::kForeInactive, bDark));
    for (int i = 0; i < kHomeRows; ++i) {
        m_arrLefts[static_cast<std::size_t>(i)]->SetTextColor(CTheme::Color(CTheme::kFore, bDark));
        m_arrRights[static_cast<std::size_t>(i)]->SetTextColor(CTheme::Color(CTheme::kForeInactive, bDark));
    }
    m_pRemove->SetTextColor(CTheme::Color(CTheme::kFore, bDark));
    for (FooButton* p : m_arrModes) {
        p->SetTextColor(CTheme::Color(CTheme::kFore, bDark));
    }
}

std::string CHistoryHome::RowText(int i) const
{
    // There is no range check here: i must be 0 to 9, as for RowRight.
    return m_arrLefts[static_cast<std::size_t>(i)]->GetText();
}

std::string CHistoryHome::RowRight(int i) const
{
    return m_arrRights[static_cast<std::size_t>(i)]->GetText();
}

int CHistoryHome::VisibleRows() const
{
    int n = 0;
    for (int i = 0; i < kHomeRows; ++i) {
        // Counts filled rows by ID instead of widget visibility, so the result also holds while
        // the screen itself is hidden.
        n += m_arrIds[static_cast<std::size_t>(i)] > 0;
    }
    return n;
}

std::string CHistoryHome::WelcomeText() const
{
    return m_pWelcome->GetText();
}

bool CHistoryHome::WelcomeShown() const
{
    // isHidden() reports this label's own state, whereas isVisible() would also be false while a
    // parent is not shown.
    return !m_pWelcome->isHidden();
}

bool CHistoryHome::HeadingShown() const
{
    return !m_pHeading->isHidden();
}

FooButton* CHistoryHome::ModeButton(int nMode) const
{
    return nMode >= 0 && nMode < 3 ? m_arrModes[static_cast<std::size_t>(nMode)] : nullptr;
}

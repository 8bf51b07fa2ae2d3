// The results-list header.
#include "mainwnd/ui/CDlgHeaderList.h"

#include "app/CAppSettings.h"
#include "kit/CListBase.h"
#include "kit/CListCtrlEx.h"
#include "kit/CTheme.h"
#include "kit/CTitleMenu.h"
#include "kit/FooButton.h"
#include "kit/ZuPrivateMessages.h"

#include <QHBoxLayout>

// Builds the row of buttons over the results list and turns their clicks into messages for the
// notify window. BuildMessageMap ties control ids to handlers and OnInitDialog gives the same ids
// to the buttons, so the two places must agree. Most handlers just post; OnDrillDown, OnShow and
// OnSort also work on m_pActiveList, which the main window points at the list of the current mode.
// Columns pass through the menus as column + 1, so a menu result of 0 stands for no column.
CDlgHeaderList::CDlgHeaderList(QWidget* pParent) : CGenericChildDialog(pParent)
{
    setObjectName("zuHeader");
    setAttribute(Qt::WA_StyledBackground, true);
}

void CDlgHeaderList::BuildMessageMap(MMessageMap& map)
{
    CGenericChildDialog::BuildMessageMap(map);
    map.Clicked(1341, &CDlgHeaderList::OnExplore)
        .Clicked(1342, &CDlgHeaderList::OnGoExplore)
        .Clicked(1340, &CDlgHeaderList::OnDrillDown)
        .Clicked(1180, &CDlgHeaderList::OnFindwell)
        .Clicked(1186, &CDlgHeaderList::OnShow)
        .Clicked(1491, &CDlgHeaderList::OnSort)
        .Clicked(1181, &CDlgHeaderList::OnFileViewer);
}

bool CDlgHeaderList::OnInitDialog()
{
    m_pLayout = new QHBoxLayout(this);
    m_pLayout->setContentsMargins(6, 3, 6, 3);
    m_pLayout->setSpacing(2);
    // The stretch pushes the buttons to the right. AddLeft inserts at index 0, in front of it, so
    // its widget lands at the left edge.
    m_pLayout->addStretch(1);
    auto make = [this](int nId, const char* pszName, const char* pszText, const char* pszTip, bool bToggle) {
        auto* p = new FooButton(this, pszText);
        SetCtrlId(p, nId, pszName);
        p->SetType(FooButton::kFlat);
        p->SetToggle(bToggle);
        AddToolTip(p, pszTip);
        p->setSizePolicy(QSizePolicy::Fixed,
                         p->sizePolicy().verticalPolicy()); // the whole text; the left widget gives way
        m_pLayout->addWidget(p);
        return p;
    };
    m_pDrillDown = make(1340, "DrillDown", "Drill Down", "Drill: Show files in children paths.", true);
    m_pExplore = make(1341, "Explore", "Open Folder", "Explore: Open the folder in the file manager.", false);
    m_pFindwell = make(1180, "SearchWithin", "Findwell", "Findwell: Perform further analyis or take action.", false);
    m_pGoExplore = make(1342, "GoExplore", "Go Explore", "Go Explore, using the selected path if one exists.", false);
    m_pSort = make(1491, "Sort", "Sort", "Sort column", false);
    m_pShow = make(1186, "Show", "Columns", "Show/Hide column", false);
    m_pFileViewer = make(1181, "FileViewer", "Viewer", "FileViewer: Toggle show/hide", true);
    return true;
}

void CDlgHeaderList::AddLeft(QWidget* pWidget)
{
    pWidget->setParent(this);
    m_pLayout->insertWidget(0, pWidget);
}

void CDlgHeaderList::ApplyTheme(bool bDark)
{
    m_bDark = bDark;
    for (FooButton* p : {m_pExplore, m_pGoExplore, m_pDrillDown, m_pFindwell, m_pShow, m_pSort, m_pFileViewer}) {
        p->SetTextColor(CTheme::Color(CTheme::kFore, bDark));
    }
}

void CDlgHeaderList::OnExplore()
{
    PostToNotify(WMU_OPEN_IN_EXPLORER);
}

void CDlgHeaderList::OnGoExplore()
{
    PostToNotify(WMU_GO_EXPLORE);
}

void CDlgHeaderList::OnDrillDown()
{
    // Column 4 holds the folder. Once files of several folders are listed together it is needed to
    // tell them apart, so a hidden one is brought back before the message goes out.
    if (m_pActiveList && !m_pActiveList->IsColVisible(4)) {
        m_pActiveList->RestoreCol(4, true);
    }
    PostToNotify(WMU_DRILL_DOWN);
}

void CDlgHeaderList::OnFindwell()
{
    PostToNotify(WMU_SEARCH_WITHIN);
}

void CDlgHeaderList::OnFileViewer()
{
    // The toggle has already flipped when the click arrives, so isChecked is the wanted state: 1
    // shows the viewer, 0 hides it.
    PostToNotify(WMU_TOGGLE_VIEWER, m_pFileViewer->isChecked() ? 1 : 0);
}

void CDlgHeaderList::OnShow()
{
    if (!m_pActiveList) {
        return;
    }
    CTitleMenu menu(this);
    menu.SetDark(m_bDark);
    const bool bDiag = m_pSettings && m_pSettings->m_nShowSearchDiag > 0;
    // A -1 in the list stands for a separator. Columns 10 to 12 are offered only while search
    // diagnostics are on. Columns 0 and 3 are left out, so they cannot be hidden from this menu.
    for (int nCol : {1, 2, 4, -1, 5, 6, 7, -1, 8, 9, -1, 10, 11, 12, 13}) {
        if (nCol < 0) {
            menu.AppendSeparator();
        } else if (nCol < m_pActiveList->GetColumnCount() && (nCol < 10 || nCol == 13 || bDiag)) {
            menu.AppendItem(nCol + 1, m_pActiveList->GetColName(nCol), m_pActiveList->IsColVisible(nCol));
        }
    }
    const int nCmd = menu.Track(m_pShow->mapToGlobal(QPoint(0, m_pShow->height())));
    // Command 7 means column 6; a menu closed without a choice gives 0, which becomes -1 and is
    // turned away below.
    const int nCol = nCmd - 1;
    if (nCol < 0 || nCol >= m_pActiveList->GetColumnCount()) {
        return;
    }
    if (m_pActiveList->IsColVisible(nCol)) {
        m_pActiveList->HideCol(nCol);
    } else {
        m_pActiveList->RestoreCol(nCol, true);
        // The two time columns (modified, created) show one at a time.
        if (nCol == 6 || nCol == 7) {
            m_pActiveList->HideCol(nCol == 6 ? 7 : 6);
        }
    }
}

void CDlgHeaderList::OnSort()
{
    if (!m_pActiveList) {
        return;
    }
    CTitleMenu menu(this);
    menu.SetDark(m_bDark);
    CListBase* pSource = m_pActiveList->Source();
    // Without a source the sort column is -1, which equals no column, so no entry is ticked.
    const int nSortCol = pSource ? pSource->GetSortColumn() : -1;
    for (int nCol = 0; nCol < m_pActiveList->GetColumnCount(); ++nCol) {
        if (m_pActiveList->IsColVisible(nCol)) {
            menu.AppendItem(nCol + 1, m_pActiveList->GetColName(nCol), nCol == nSortCol);
        }
    }
    const int nCmd = menu.Track(m_pSort->mapToGlobal(QPoint(0, m_pSort->height())));
    if (nCmd > 0) {
        // Columns 3 and 5 sort with false as the second argument, the others with true: command 4
        // is column 3 and passes false, command 1 is column 0 and passes true.
        m_pActiveList->Columnclick_Sort(nCmd - 1, nCmd - 1 != 3 && nCmd - 1 != 5);
    }
}

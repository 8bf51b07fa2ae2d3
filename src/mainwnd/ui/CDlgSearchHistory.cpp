// The "Recent Searches" dialog.
#include "mainwnd/ui/CDlgSearchHistory.h"

#include "kit/CListBase.h"
#include "kit/CListCtrlEx.h"
#include "kit/CTheme.h"
#include "kit/FooButton.h"
#include "kit/MStatic.h"
#include "kit/ZuPrivateMessages.h"
#include "mainwnd/CHistoryScreens.h"
#include "mainwnd/CSearchHistory.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include <algorithm>

// The rows: the store's searches that pass the filter, newest use first.
class CDlgSearchHistory::CRows : public CListBase
{
public:
    // Borrowed from the smart pointers the store holds, so an entry is good only while the store
    // keeps that item. Whoever removes items must run FillList before a row is read again.
    std::vector<const CSearchHistoryItem*> m_arr;

    int GetItemCount() const override { return static_cast<int>(m_arr.size()); }
    std::string GetItemText(int nRow, int nCol) const override
    {
        if (nRow < 0 || nRow >= GetItemCount()) {
            return "";
        }
        const CSearchHistoryItem& item = *m_arr[static_cast<std::size_t>(nRow)];
        switch (nCol) {
        case 0:
            return fmt::sprintf("%d", item.nID);
        case 1:
            return item.bFavorite ? "Favorite" : "";
        case 2:
            return item.Describe();
        case 3:
            return fmt::sprintf("%d", item.nResultCount);
        case 4:
            return fmt::sprintf("%.2fs", item.dDuration);
        case 5:
            return item.sLastUsed;
        default:
            return "";
        }
    }
    // Gives the store's ID, which still names the same search after a refill or sort has moved its
    // row; -1 for a row out of range.
    int64_t GetItemData(int nRow) const override
    {
        return nRow >= 0 && nRow < GetItemCount() ? m_arr[static_cast<std::size_t>(nRow)]->nID : -1;
    }
    // Reorders m_arr itself. Descending flips the test instead of reversing the result, and equal
    // keys compare false both ways, so the stable sort leaves ties in their earlier order in
    // either direction.
    void SortColumn(int nCol, bool bAscending) override
    {
        m_nSortCol = nCol;
        m_bAsc = bAscending;
        std::stable_sort(m_arr.begin(), m_arr.end(), [&](const CSearchHistoryItem* a, const CSearchHistoryItem* b) {
            int n = 0;
            switch (nCol) {
            case 0:
                n = a->nID - b->nID;
                break;
            case 3:
                n = a->nResultCount - b->nResultCount;
                break;
            case 4:
                // A three-way result, because a difference cut to int would lose fractions: 1.2 s
                // against 1.7 s gives -1 here, while the difference of -0.5 would become 0, a tie.
                n = a->dDuration < b->dDuration ? -1 : a->dDuration > b->dDuration;
                break;
            case 5:
                n = a->sLastUsed.compare(b->sLastUsed);
                // Equal stamps fall back to the ID, so in descending order ID 8 comes before ID 7.
                if (n == 0) {
                    n = a->nID - b->nID;
                }
                break;
            default:
                n = GetText(a, nCol).compare(GetText(b, nCol));
            }
            return bAscending ? n < 0 : n > 0;
        });
    }
    int GetSortColumn() const override { return m_nSortCol; }
    bool IsSortAscending() const override { return m_bAsc; }
    void DeleteItem(int nRow) override
    {
        if (nRow >= 0 && nRow < GetItemCount()) {
            m_arr.erase(m_arr.begin() + nRow);
        }
    }
    bool IsNumericColumn(int nCol) const override { return nCol == 0 || nCol == 3; }

private:
    static std::string GetText(const CSearchHistoryItem* p, int nCol)
    {
        // Only columns without a case of their own in SortColumn get here. The empty text sorts
        // before "Favorite", so ascending order puts the favorites last.
        return nCol == 1 ? (p->bFavorite ? "Favorite" : "") : p->Describe();
    }
    int m_nSortCol = 5;
    bool m_bAsc = false;
};

// The store is borrowed and may be null; the dialog then shows an empty list and its actions do
// nothing. The controls stay null until OnInitDialog creates them.
CDlgSearchHistory::CDlgSearchHistory(CSearchHistory* pHistory, bool bDark, QWidget* pParent)
    : MDialog(pParent), m_pHistory(pHistory), m_bDark(bDark), m_pRows(std::make_unique<CRows>())
{
    setObjectName("DlgSearchHistory");
}

CDlgSearchHistory::~CDlgSearchHistory()
{
    // The list is a child widget, deleted by the QWidget base after the members, m_pRows among
    // them, are gone. It must let go of the rows here. The pointer is null if OnInitDialog never
    // ran.
    if (m_pList) {
        m_pList->SaveLayout();
        m_pList->SetSource(nullptr);
    }
}

void CDlgSearchHistory::BuildMessageMap(MMessageMap& map)
{
    MDialog::BuildMessageMap(map);
    // These numbers must match the IDs given to the buttons in OnInitDialog. OK and Close are not
    // routed here; their clicked signals are connected directly.
    map.Message(WMU_LIST_NOTIFY, &CDlgSearchHistory::OnListNotify)
        .Clicked(1553, &CDlgSearchHistory::OnFavorite)
        .Clicked(1023, &CDlgSearchHistory::OnDelete)
        .Clicked(1024, &CDlgSearchHistory::OnClear);
}

bool CDlgSearchHistory::OnInitDialog()
{
    setWindowTitle("Recent Searches");
    SetDarkMode(m_bDark);
    InitToolTips();
    resize(980, 360);
    auto* pOuter = new QVBoxLayout(this);
    pOuter->setContentsMargins(10, 8, 10, 10);
    pOuter->setSpacing(6);
    auto* pTop = new QHBoxLayout();
    m_pTitle = new MStatic(this, "Recent Searches");
    SetCtrlId(m_pTitle, 1250, "Title");
    QFont font = m_pTitle->font();
    font.setBold(true);
    m_pTitle->setFont(font);
    pTop->addWidget(m_pTitle, 1);
    m_pClose = new FooButton(this, "X");
    SetCtrlId(m_pClose, 1550, "Close");
    m_pClose->SetType(FooButton::kFlat);
    connect(m_pClose, &QToolButton::clicked, this, [this] { OnCancel(); });
    pTop->addWidget(m_pClose);
    pOuter->addLayout(pTop);

    m_pFilter = new QLineEdit(this);
    SetCtrlId(m_pFilter, 1081, "Filter");
    m_pFilter->setPlaceholderText("Filter");
    m_pFilter->setClearButtonEnabled(true);
    AddToolTip(m_pFilter, "Filter the history list");
    // textEdited reports edits by the user only, so a setText from code does not start the timer
    // and needs its own FillList.
    connect(m_pFilter, &QLineEdit::textEdited, this, [this] { SetTimer(kTimerFilter, kFilterDelayMs); });
    connect(m_pFilter, &QLineEdit::returnPressed, this, [this] { OnOK(); });
    pOuter->addWidget(m_pFilter);

    auto* pBody = new QHBoxLayout();
    m_pList = new CListCtrlEx(this);
    SetCtrlId(m_pList, 1028, "HistoryList");
    // The position in this list is the column number used in GetItemText and SortColumn, so a new
    // or moved column means changing both.
    m_pList->SetColumns({{"ID", 0, true},
                         {"Fav", 50, false},
                         {"Search", 480, false},
                         {"Results", 70, true},
                         {"Duration", 70, true},
                         {"Last Used", 130, false}});
    m_pList->LoadLayout("SearchHistory", "Paths");
    // Hidden, but not removable: GetSelectedId reads the ID from this column's text. Hiding it
    // after the layout is loaded makes this call the last word.
    m_pList->HideCol(0);
    m_pList->SetNotifyWindow(this);
    m_pList->installEventFilter(this);
    m_pList->SetSource(m_pRows.get());
    pBody->addWidget(m_pList, 1);
    auto* pButtons = new QVBoxLayout();
    pButtons->addStretch(1);
    // Adds the buttons from top to bottom in call order. It connects no click: Favorite, Delete
    // and Clear rely on the message map, and OK is connected below.
    auto make = [this, pButtons](int nId, const char* pszName, const char* pszText, const char* pszTip) {
        auto* p = new FooButton(this, pszText);
        SetCtrlId(p, nId, pszName);
        p->SetType(FooButton::kFlat);
        p->setMinimumWidth(90);
        AddToolTip(p, pszTip);
        pButtons->addWidget(p);
        return p;
    };
    m_pFavorite = make(1553, "Favorite", "&Favorite", "Toggle favorite for selected search");
    m_pDelete = make(1023, "Delete", "D&elete", "Delete selected search(es)");
    m_pClear = make(1024, "Clear", "Clear", "Clear all search history");
    pButtons->addSpacing(12);
    m_pOK = make(1, "OK", "OK", "Use selected search");
    connect(m_pOK, &QToolButton::clicked, this, [this] { OnOK(); });
    pBody->addLayout(pButtons);
    pOuter->addLayout(pBody, 1);

    const QColor crFore = CTheme::Color(CTheme::kFore, m_bDark);
    m_pTitle->SetTextColor(crFore);
    for (FooButton* p : {m_pFavorite, m_pDelete, m_pClear, m_pOK, m_pClose}) {
        p->SetTextColor(crFore);
    }
    setStyleSheet(CTheme::WindowStyleSheet(m_bDark));
    // Has to wait until the filter field and the list exist, as the fill reads one and reloads the
    // other.
    FillSortSelect(0);
    m_pFilter->setFocus();
    return true;
}

// Rebuilds the rows but selects nothing; FillSortSelect adds the selection. The list control must
// exist already.
void CDlgSearchHistory::FillList()
{
    // Emptied before the early return too, so that no pointer from the previous fill survives.
    m_pRows->m_arr.clear();
    if (!m_pHistory) {
        m_pList->SetEmptyMessage("No search history available");
        m_pList->Reload();
        return;
    }
    const std::vector<std::string> arrTokens =
        zu::history::FilterTokens(m_pFilter ? m_pFilter->text().toStdString() : "");
    for (const auto& p : m_pHistory->Items()) {
        if (zu::history::MatchesHistoryFilter(*p, arrTokens)) {
            m_pRows->m_arr.push_back(p.get());
        }
    }
    if (m_pRows->m_arr.empty()) {
        // Without filter words nothing was held back, so the store itself must be empty; with
        // words, the filter may be the cause.
        m_pList->SetEmptyMessage(arrTokens.empty() ? "No search history yet" : "No searches match the filter");
    }
    // Every refill returns to this order, even if another column was sorted before. It comes ahead
    // of Reload so that the list picks up the sorted rows.
    m_pRows->SortColumn(5, false); // newest use first
    m_pList->Reload();
}

void CDlgSearchHistory::FillSortSelect(int nSelectRow)
{
    FillList();
    const int nCount = m_pList->GetItemCount();
    if (nCount > 0) {
        // Keeps the selection near its old place when the list gets shorter: after the last of 5
        // rows is deleted, row 4 is asked for and row 3 is selected. The count check matters
        // because std::clamp needs a low bound no greater than the high one.
        SelectRow(std::clamp(nSelectRow, 0, nCount - 1));
    }
}

void CDlgSearchHistory::SelectRow(int nRow)
{
    if (nRow >= 0 && nRow < m_pList->GetItemCount()) {
        m_pList->SelectRow(nRow);
    }
}

// Works from the text of the hidden ID column. Callers take only values above 0 as a selection.
int CDlgSearchHistory::GetSelectedId() const
{
    const int nRow = m_pList ? m_pList->GetFirstSelected() : -1;
    return nRow >= 0 ? std::atoi(m_pList->GetItemText(nRow, 0).c_str()) : -1;
}

void CDlgSearchHistory::OnTimer(int nIdEvent)
{
    if (nIdEvent == kTimerFilter) {
        // Stopped before the refill, so that one timer run gives one refill.
        KillTimer(kTimerFilter);
        FillSortSelect(0);
        return;
    }
    MDialog::OnTimer(nIdEvent);
}

void CDlgSearchHistory::OnOK()
{
    m_nChosenId = GetSelectedId();
    // If there are rows but none is selected, the dialog stays open and the chosen ID is -1.
    if (m_nChosenId > 0 || m_pList->GetItemCount() == 0) {
        EndDialog(IDOK);
    }
}

LRESULT CDlgSearchHistory::OnListNotify(WPARAM wParam, LPARAM)
{
    if (static_cast<int>(wParam) == kListActionOpen) {
        m_nChosenId = GetSelectedId();
        // Stricter than OnOK: opening a row never closes the dialog without a chosen ID, not even
        // when the list is empty.
        if (m_nChosenId > 0) {
            EndDialog(IDOK);
        }
    }
    return 0;
}

bool CDlgSearchHistory::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_pList && pEvent->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(pEvent)->key() == Qt::Key_Delete) {
        OnDelete();
        // Marks the key as handled, so the list does not process it as well.
        return true;
    }
    return MDialog::eventFilter(pWatched, pEvent);
}

void CDlgSearchHistory::OnFavorite()
{
    // With several rows selected, only the first one is toggled.
    const int nID = GetSelectedId();
    CSearchHistoryItem* pItem = m_pHistory && nID > 0 ? m_pHistory->Find(nID) : nullptr;
    if (!pItem) {
        return;
    }
    pItem->bFavorite = !pItem->bFavorite;
    m_pHistory->Save();
    FillSortSelect(0);
    // The refill may have changed the order, so the search is looked up by ID, not by its old row.
    // If it is no longer listed, row 0 stays selected.
    for (int i = 0; i < m_pList->GetItemCount(); ++i) {
        if (m_pList->GetItemData(i) == nID) {
            SelectRow(i);
            break;
        }
    }
}

void CDlgSearchHistory::OnDelete()
{
    if (!m_pHistory) {
        return;
    }
    const std::vector<int> arrRows = m_pList->GetSelectedRows();
    if (arrRows.empty()) {
        return;
    }
    // All IDs are gathered before the first removal, because GetItemData reads through pointers to
    // items that Remove may take away.
    std::vector<int64_t> arrIds;
    for (int nRow : arrRows) {
        arrIds.push_back(m_pList->GetItemData(nRow));
    }
    for (int64_t nID : arrIds) {
        if (m_pHistory->Remove(static_cast<int>(nID))) {
            m_pHistory->Save();
        }
    }
    FillSortSelect(arrRows.front()); // the row at the same place, or the new last row
}

void CDlgSearchHistory::OnClear()
{
    if (!m_pHistory) {
        return;
    }
    // Acts on the whole store, not just on the rows the filter lets through. The refill below then
    // drops the row pointers, which must not be used in between.
    m_pHistory->Clear();
    m_pHistory->Save();
    FillSortSelect(0);
}

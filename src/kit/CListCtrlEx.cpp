// A report list over QTreeView.
#include "kit/CListCtrlEx.h"

#include "kit/CListBase.h"
#include "kit/CMarkWordsDelegate.h"
#include "kit/MDialog.h"
#include "kit/ZuPrivateMessages.h"
#include "platform/CRegStore.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

#include <cstdlib>
#include <utility>

namespace {

// The last item of a stored layout whose widths the user set.
const QString kUserWidthsTag = QStringLiteral("user");

} // namespace

// Shows the rows of a borrowed CListBase in a tree view used as a flat list. CListModel keeps no
// rows of its own: counts, texts and alignment are read from the source whenever the view asks, so
// a change to the source has to reach the view through Reload or AppendRows. Selection changes,
// activation, Enter, Delete and context menu requests go to the notify window as WMU_LIST_NOTIFY
// messages. Column widths and visibility pass to and from the registry store through LoadLayout
// and SaveLayout, and flags tell widths dragged by the user from those set by code.
class CListModel : public QAbstractTableModel
{
public:
    explicit CListModel(CListCtrlEx* pList) : QAbstractTableModel(pList), m_pList(pList) {}

    int rowCount(const QModelIndex& parent) const override
    {
        // A valid parent is itself a row, and rows have no children; 0 there keeps the tree flat.
        return parent.isValid() || !m_pList->Source() ? 0 : m_pList->Source()->GetItemCount();
    }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : m_pList->GetColumnCount();
    }
    QVariant data(const QModelIndex& index, int nRole) const override
    {
        CListBase* pSource = m_pList->Source();
        if (!pSource || !index.isValid()) {
            return {};
        }
        // The tooltip repeats the cell's text, so text cut off by a narrow column can still be
        // read.
        if (nRole == Qt::DisplayRole || nRole == Qt::ToolTipRole) {
            return QString::fromStdString(pSource->GetItemText(index.row(), index.column()));
        }
        if (nRole == Qt::DecorationRole) {
            const QIcon icon = m_pList->CellIcon(index.row(), index.column());
            // An empty QVariant tells the delegate that the cell has no decoration at all.
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        if (nRole == Qt::TextAlignmentRole) {
            return pSource->IsNumericColumn(index.column()) ? int(Qt::AlignRight | Qt::AlignVCenter)
                                                            : int(Qt::AlignLeft | Qt::AlignVCenter);
        }
        return {};
    }
    QVariant headerData(int nSection, Qt::Orientation eOrient, int nRole) const override
    {
        if (eOrient == Qt::Horizontal && nRole == Qt::DisplayRole) {
            return QString::fromStdString(m_pList->GetColName(nSection));
        }
        return {};
    }
    void Reset()
    {
        // A model reset drops the view's selection and current row, which is why callers that want
        // them back must restore them.
        beginResetModel();
        endResetModel();
    }
    void ColumnsReset() { Reset(); }
    void Append(int nCount, const std::function<void()>& fnAppend)
    {
        const int nOld = rowCount(QModelIndex());
        // With no count to announce, fnAppend still runs but the view is told nothing, so it must
        // add no rows then.
        if (nCount <= 0) {
            fnAppend();
            return;
        }
        // The insertion has to be announced while the source still has its old count, so fnAppend
        // runs between begin and end. With 10 old rows and nCount 5, the new rows are 10 to 14.
        beginInsertRows(QModelIndex(), nOld, nOld + nCount - 1);
        fnAppend();
        endInsertRows();
    }

private:
    CListCtrlEx* m_pList;
};

CListCtrlEx::CListCtrlEx(QWidget* pParent) : QTreeView(pParent)
{
    m_pModel = new CListModel(this);
    // Has to come before the selectionModel() connection below, since setModel installs a new
    // selection model.
    setModel(m_pModel);
    m_pMarks = new CMarkWordsDelegate(this);
    setItemDelegate(m_pMarks);
    setRootIsDecorated(false);
    // Equal heights spare the view from measuring every row, which keeps long lists quick.
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    // Qt's own sorting stays off because the source sorts its rows; sectionClicked leads to
    // Columnclick_Sort instead.
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setStretchLastSection(false);
    header()->setHighlightSections(false);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int nCol) {
        const bool bSame = m_pSource && m_pSource->GetSortColumn() == nCol;
        // A first click on a number or the score sorts highest first; a second click turns it round.
        const bool bAsc = bSame ? !m_pSource->IsSortAscending() : !(m_pSource && m_pSource->IsNumericColumn(nCol));
        Columnclick_Sort(nCol, bAsc);
    });
    // A scroll area's mouse events arrive at its viewport, so the filter is installed there and
    // not on the header itself.
    header()->viewport()->installEventFilter(this);
    connect(header(), &QHeaderView::sectionResized, this, [this] {
        // sectionResized is also emitted for widths set by code. Only a resize with the mouse held
        // down on the header, after LoadLayout and outside automatic sizing, counts as the user's.
        if (!m_bAutoSizing && m_bLayoutLoaded && m_bHeaderPressed) {
            m_bUserWidths = true;
        }
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_bSelNotify) {
            Notify(kListActionSelChange);
        }
    });
    connect(this, &QAbstractItemView::activated, this, [this] { Notify(kListActionOpen); });
}

CListCtrlEx::~CListCtrlEx() = default;

bool CListCtrlEx::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == header()->viewport()) {
        // The second press of a double click arrives as MouseButtonDblClick, so a drag that starts
        // with it counts too.
        if (pEvent->type() == QEvent::MouseButtonPress || pEvent->type() == QEvent::MouseButtonDblClick) {
            m_bHeaderPressed = true;
        } else if (pEvent->type() == QEvent::MouseButtonRelease) {
            m_bHeaderPressed = false;
        }
    }
    return QTreeView::eventFilter(pWatched, pEvent);
}

int CListCtrlEx::TitleWidth(int nCol) const
{
    const QString sTitle = m_pModel->headerData(nCol, Qt::Horizontal, Qt::DisplayRole).toString();
    const int nMargin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header());
    const int nArrow = style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header());
    // Text, four header margins and the sort arrow: a title of 60 pixels with a margin of 4 and an
    // arrow of 16 needs 92.
    return header()->fontMetrics().horizontalAdvance(sTitle) + 4 * nMargin + nArrow;
}

void CListCtrlEx::SetColumns(const std::vector<Column>& arrColumns)
{
    m_arrColumns = arrColumns;
    // The reset comes first, so that the header has sections for the new columns before their
    // widths and visibility are set.
    m_pModel->ColumnsReset();
    for (int i = 0; i < GetColumnCount(); ++i) {
        const Column& col = m_arrColumns[static_cast<std::size_t>(i)];
        // A column hidden by default gets 80 pixels as well, so it has a usable width once it is
        // shown.
        setColumnWidth(i, col.nDefaultWidth > 0 ? col.nDefaultWidth : 80);
        setColumnHidden(i, col.nDefaultWidth <= 0);
    }
}

std::string CListCtrlEx::GetColName(int nCol) const
{
    return nCol >= 0 && nCol < GetColumnCount() ? m_arrColumns[static_cast<std::size_t>(nCol)].sName : "";
}

void CListCtrlEx::SetColName(int nCol, const std::string& sName)
{
    if (nCol >= 0 && nCol < GetColumnCount()) {
        m_arrColumns[static_cast<std::size_t>(nCol)].sName = sName;
        m_pModel->headerDataChanged(Qt::Horizontal, nCol, nCol);
    }
}

void CListCtrlEx::SetSource(CListBase* pSource)
{
    m_pSource = pSource;
    Reload();
}

void CListCtrlEx::Reload()
{
    // A selection change during the reset is not posted. The former value is put back, not simply
    // true, so that a caller's EnableSelNotify(false) stays in force.
    const bool bWas = m_bSelNotify;
    m_bSelNotify = false;
    m_pModel->Reset();
    // A source without a sort column (-1) leaves the header's arrow as it was.
    if (m_pSource && m_pSource->GetSortColumn() >= 0) {
        header()->setSortIndicator(m_pSource->GetSortColumn(),
                                   m_pSource->IsSortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    m_bSelNotify = bWas;
    viewport()->update();
}

void CListCtrlEx::AppendRows(int nCount, const std::function<void()>& fnAppend)
{
    m_pModel->Append(nCount, fnAppend);
}

int CListCtrlEx::GetItemCount() const
{
    return m_pSource ? m_pSource->GetItemCount() : 0;
}

std::string CListCtrlEx::GetItemText(int nRow, int nCol) const
{
    return m_pSource ? m_pSource->GetItemText(nRow, nCol) : "";
}

int64_t CListCtrlEx::GetItemData(int nRow) const
{
    return m_pSource ? m_pSource->GetItemData(nRow) : -1;
}

void CListCtrlEx::DeleteAllItems()
{
    if (!m_pSource) {
        return;
    }
    // Runs backwards because removing a row shifts the rows after it; counting up would skip every
    // second one. The view is refreshed once, after the loop.
    for (int i = m_pSource->GetItemCount() - 1; i >= 0; --i) {
        m_pSource->DeleteItem(i);
    }
    Reload();
}

void CListCtrlEx::DeleteItem(int nRow)
{
    if (m_pSource && nRow >= 0 && nRow < m_pSource->GetItemCount()) {
        m_pSource->DeleteItem(nRow);
        Reload();
    }
}

int CListCtrlEx::GetFirstSelected() const
{
    const std::vector<int> arr = GetSelectedRows();
    return arr.empty() ? -1 : arr.front();
}

std::vector<int> CListCtrlEx::GetSelectedRows() const
{
    std::vector<int> arr;
    for (const QModelIndex& idx : selectionModel()->selectedRows()) {
        arr.push_back(idx.row());
    }
    // selectedRows promises no row order; sorting makes front() the topmost selected row, which
    // GetFirstSelected relies on.
    std::sort(arr.begin(), arr.end());
    return arr;
}

void CListCtrlEx::SelectRow(int nRow)
{
    // A row out of range, such as -1, clears the selection.
    if (nRow < 0 || nRow >= GetItemCount()) {
        clearSelection();
        return;
    }
    const QModelIndex idx = m_pModel->index(nRow, 0);
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(idx);
}

void CListCtrlEx::HideCol(int nCol)
{
    // A column that is already hidden causes no signal and no message.
    if (nCol >= 0 && nCol < GetColumnCount() && !isColumnHidden(nCol)) {
        setColumnHidden(nCol, true);
        emit columnsChanged();
        if (m_pNotify) {
            MDialog::PostMessage(m_pNotify.data(), WMU_COLUMNS_CHANGED, 0, 0);
        }
    }
}

void CListCtrlEx::RestoreCol(int nCol, bool bShow)
{
    // The last test is true when the column is already as wanted: a visible column has
    // isColumnHidden false while bShow is true, so nothing changes and nothing is posted.
    if (nCol < 0 || nCol >= GetColumnCount() || isColumnHidden(nCol) != bShow) {
        return;
    }
    setColumnHidden(nCol, !bShow);
    // A column this narrow would be hard to notice after being shown, so it gets its default
    // width, or 80 when that is 0 or less.
    if (bShow && columnWidth(nCol) < 20) {
        const int nDefault = m_arrColumns[static_cast<std::size_t>(nCol)].nDefaultWidth;
        setColumnWidth(nCol, nDefault > 0 ? nDefault : 80);
    }
    emit columnsChanged();
    if (m_pNotify) {
        MDialog::PostMessage(m_pNotify.data(), WMU_COLUMNS_CHANGED, 0, 0);
    }
}

bool CListCtrlEx::IsColVisible(int nCol) const
{
    return nCol >= 0 && nCol < GetColumnCount() && !isColumnHidden(nCol);
}

void CListCtrlEx::LoadLayout(const std::string& sSection, const std::string& sName)
{
    m_sRegKey = "SOFTWARE\\VelbroSoft\\Zu-Finder\\" + sSection;
    m_sRegName = sName + "_Cols";
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    std::string sData;
    // Set even when nothing is stored, because the user's drags count only from here on.
    m_bLayoutLoaded = true;
    if (!pStore || !pStore->GetString(m_sRegKey, m_sRegName, sData)) {
        return;
    }
    // "w0,w1,...": a negative width is a hidden column that keeps its width; a last item "user" says the
    // user set the widths (without it they were the automatic ones, which fit the list again).
    QStringList arrItems = QString::fromStdString(sData).split(',');
    m_bUserWidths = !arrItems.isEmpty() && arrItems.back() == kUserWidthsTag;
    if (m_bUserWidths) {
        arrItems.pop_back();
    }
    m_bAutoSizing = true;
    int nCol = 0;
    for (const QString& s : arrItems) {
        // Surplus stored items are ignored; columns beyond the stored ones keep their present
        // width and visibility.
        if (nCol >= GetColumnCount()) {
            break;
        }
        // "120,-80,0" shows column 0 at 120 pixels, hides column 1 with width 80, and hides column
        // 2 without touching its width. An item that is not a number reads as 0.
        const int nWidth = s.toInt();
        if (nWidth != 0) {
            setColumnWidth(nCol, std::abs(nWidth));
        }
        setColumnHidden(nCol, nWidth <= 0);
        ++nCol;
    }
    m_bAutoSizing = false;
}

void CListCtrlEx::SaveLayout() const
{
    // LoadLayout sets the key, so a list that never called it saves nothing.
    if (m_sRegKey.empty()) {
        return;
    }
    QStringList arr;
    for (int i = 0; i < GetColumnCount(); ++i) {
        // At least 1, because the sign carries the hidden state and LoadLayout takes 0 as hidden.
        const int nWidth = std::max(1, columnWidth(i));
        arr << QString::number(isColumnHidden(i) ? -nWidth : nWidth);
    }
    if (m_bUserWidths) {
        arr << kUserWidthsTag;
    }
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    if (pStore) {
        pStore->SetString(m_sRegKey, m_sRegName, arr.join(',').toStdString());
    }
}

void CListCtrlEx::Columnclick_Sort(int nCol, bool bAscending)
{
    if (!m_pSource || nCol < 0 || nCol >= GetColumnCount()) {
        return;
    }
    // Sorting moves rows, so the selection is remembered by item data and not by row number. Only
    // the first selected row is kept: with rows 2 and 5 selected, row 5 is no longer selected
    // afterwards.
    const int64_t nSelData = GetFirstSelected() >= 0 ? GetItemData(GetFirstSelected()) : -1;
    m_pSource->SortColumn(nCol, bAscending);
    Reload();
    // Reload sets the arrow only when the source reports a sort column; this covers a source that
    // leaves GetSortColumn at -1.
    header()->setSortIndicator(nCol, bAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    // The selected file stays selected after the sort.
    if (nSelData >= 0) {
        for (int i = 0; i < GetItemCount(); ++i) {
            if (GetItemData(i) == nSelData) {
                const bool bWas = m_bSelNotify;
                // Selecting the same item again is no change for the owner, so it is not posted.
                m_bSelNotify = false;
                SelectRow(i);
                m_bSelNotify = bWas;
                break;
            }
        }
    }
}

void CListCtrlEx::SetEmptyMessage(const std::string& sText)
{
    m_sEmptyMsg = sText;
    viewport()->update();
}

void CListCtrlEx::paintEvent(QPaintEvent* pEvent)
{
    // The rows and background are painted first, so the message ends up on top of them.
    QTreeView::paintEvent(pEvent);
    if (GetItemCount() == 0 && !m_sEmptyMsg.empty()) {
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::PlaceholderText));
        QRect rc = viewport()->rect().adjusted(8, 24, -8, 0);
        painter.drawText(rc, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, QString::fromStdString(m_sEmptyMsg));
    }
}

void CListCtrlEx::keyPressEvent(QKeyEvent* pEvent)
{
    // Returning here keeps Enter from QTreeView, whose activated signal could post kListActionOpen
    // a second time.
    if (pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter) {
        Notify(kListActionOpen);
        pEvent->accept();
        return;
    }
    if (pEvent->key() == Qt::Key_Delete) {
        Notify(kListActionDelete);
        pEvent->accept();
        return;
    }
    QTreeView::keyPressEvent(pEvent);
}

void CListCtrlEx::contextMenuEvent(QContextMenuEvent* pEvent)
{
    Notify(kListActionContextMenu);
    pEvent->accept();
}

void CListCtrlEx::Notify(int nCode)
{
    // The QPointer turns null when the notify window is destroyed; the action is then dropped.
    if (m_pNotify) {
        MDialog::PostMessage(m_pNotify.data(), WMU_LIST_NOTIFY, nCode, 0);
    }
}

void CListCtrlEx::SetSearchWords(const std::vector<std::string>& arrWords)
{
    m_arrSearchWords = arrWords;
    m_pMarks->SetWords(arrWords);
}

void CListCtrlEx::SetMarkColumns(const std::set<int>& setColumns)
{
    m_pMarks->SetColumns(setColumns);
}

void CListCtrlEx::SetCellIcon(std::function<QIcon(int nRow, int nCol)> fnIcon)
{
    m_fnCellIcon = std::move(fnIcon);
    viewport()->update();
}

QIcon CListCtrlEx::CellIcon(int nRow, int nCol) const
{
    // Reached through the model's DecorationRole while cells are painted, so a slow function slows
    // down scrolling.
    return m_fnCellIcon ? m_fnCellIcon(nRow, nCol) : QIcon();
}

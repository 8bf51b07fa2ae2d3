// A report list over QTreeView with a model that reads a CListBase: named columns with default widths,
// hidden and shown columns, widths kept in the registry store under the list's section, a click on a
// header sorts, an empty-list message drawn in the middle, and the list's notifications posted to its
// notify window as WMU_LIST_NOTIFY (21 the selection changed, 20 a row was activated). Selection
// notifications can be switched off while rows load.
//
// Threading: the UI thread.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QPointer>
#include <QTreeView>

#include <functional>
#include <set>
#include <string>
#include <vector>

class CListBase;
class CListModel;
class CMarkWordsDelegate;

class CListCtrlEx : public QTreeView
{
    Q_OBJECT

public:
    struct Column
    {
        std::string sName;
        int nDefaultWidth = 100; // pixels; 0 or less: hidden by default
        bool bRight = false;     // right-aligned
    };

    explicit CListCtrlEx(QWidget* pParent = nullptr);
    ~CListCtrlEx() override;

    // The columns, in index order.
    void SetColumns(const std::vector<Column>& arrColumns);
    int GetColumnCount() const { return static_cast<int>(m_arrColumns.size()); }
    std::string GetColName(int nCol) const;
    void SetColName(int nCol, const std::string& sName);
    // The rows (borrowed; nullptr for none).
    void SetSource(CListBase* pSource);
    CListBase* Source() const { return m_pSource; }
    // The rows changed: the view reads them again, keeping no selection.
    void Reload();
    // nCount rows are appended at the end by fnAppend (which changes the source): the view keeps its
    // selection and scroll position and reads only the new rows.
    void AppendRows(int nCount, const std::function<void()>& fnAppend);
    int GetItemCount() const;
    std::string GetItemText(int nRow, int nCol) const;
    int64_t GetItemData(int nRow) const;
    void DeleteAllItems();
    void DeleteItem(int nRow);

    // Selection: the first selected row or -1; a single selected row.
    int GetFirstSelected() const;
    std::vector<int> GetSelectedRows() const;
    void SelectRow(int nRow);
    // The column of the current cell (the one clicked or activated), -1 when none.
    int GetSelCol() const { return currentIndex().isValid() ? currentIndex().column() : -1; }

    // Column visibility and widths; the registry section keeps them ("DlgMain" + list name).
    void HideCol(int nCol);
    void RestoreCol(int nCol, bool bShow = true);
    bool IsColVisible(int nCol) const;
    void LoadLayout(const std::string& sSection, const std::string& sName);
    // The widths are the user's: a column divider the user dragged (now, or in a session whose layout
    // the registry store kept). Widths the program set (automatic widths, a column shown again) are not.
    // Automatic widths then leave them alone.
    bool HasUserWidths() const { return m_bUserWidths; }
    // The least width that shows a column's title whole (its text, the padding and the sort arrow).
    int TitleWidth(int nCol) const;
    void SaveLayout() const;
    // Sorts by a column (the source sorts; the header shows the arrow).
    void Columnclick_Sort(int nCol, bool bAscending);

    // The text drawn when the list is empty.
    void SetEmptyMessage(const std::string& sText);
    std::string EmptyMessage() const { return m_sEmptyMsg; }
    void SetDefaultEmptyMessage() { SetEmptyMessage(m_sDefaultEmptyMsg); }

    void SetNotifyWindow(QObject* pNotify) { m_pNotify = pNotify; }
    // Selection-change notifications on or off (off while rows load).
    void EnableSelNotify(bool bOn) { m_bSelNotify = bOn; }
    // The words the rows mark (the search's words), drawn marked in the mark columns (default: 0).
    void SetSearchWords(const std::vector<std::string>& arrWords);
    void SetMarkColumns(const std::set<int>& setColumns);
    const std::vector<std::string>& SearchWords() const { return m_arrSearchWords; }
    // An icon drawn at the start of a cell, asked for each cell it paints (a null icon: none; no
    // function: no icons). Whoever marks rows sets it and repaints the list when its marks change.
    void SetCellIcon(std::function<QIcon(int nRow, int nCol)> fnIcon);
    QIcon CellIcon(int nRow, int nCol) const;

signals:
    void columnsChanged();

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void Notify(int nCode);

    CListModel* m_pModel = nullptr;
    CListBase* m_pSource = nullptr;
    std::vector<Column> m_arrColumns;
    std::string m_sEmptyMsg;
    std::string m_sDefaultEmptyMsg = "No Items To Display";
    std::string m_sRegKey, m_sRegName;
    QPointer<QObject> m_pNotify;
    std::function<QIcon(int nRow, int nCol)> m_fnCellIcon;
    bool m_bSelNotify = true;
    bool m_bLayoutLoaded = false;
    bool m_bUserWidths = false;
    bool m_bHeaderPressed = false; // a mouse button is down on the header: a resize then is the user's

protected:
    bool m_bAutoSizing = false; // the automatic widths are being set
    std::vector<std::string> m_arrSearchWords;
    CMarkWordsDelegate* m_pMarks = nullptr; // draws the marked words (made with the list)
};

// The main window's file list.
#include "kit/MListCtrlFiles.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

MListCtrlFiles::MListCtrlFiles(QWidget* pParent) : CListCtrlEx(pParent)
{
    SetMarkColumns({0, 4}); // the search words are marked in the name and the folder
    // A column shown or hidden (the folder of a drill listing) changes what the name and folder share.
    connect(this, &CListCtrlEx::columnsChanged, this, [this] { AutoWidths_ZuFinderResults2(false); });
    SetColumns({{"Name", 260, false},
                {"Type", 60, false},
                {"Kind", 0, false},
                {"Relevance", 80, true},
                {"Folder", 300, false},
                {"Size", 80, true},
                {"Modified", 130, false},
                {"Created", 0, false},
                {"Rank", 0, true},
                {"Indexed", 0, false},
                {"Words", 0, true},
                {"Index ms", 0, true},
                {"Distinct", 0, true},
                {"Version", 0, false}});
}

void MListCtrlFiles::AutoWidths_ZuFinderResults2(bool bForce)
{
    int nAvail = viewport()->width();
    if (nAvail < 200 || (!bForce && HasUserWidths())) {
        return;
    }
    m_bAutoSizing = true;
    int nFixed = 0;
    for (int i = 0; i < GetColumnCount(); ++i) {
        if (!isColumnHidden(i) && i != 0 && i != 4) {
            // Every title stays whole ("Relevance", never "Relevanc").
            setColumnWidth(i, std::max(columnWidth(i), TitleWidth(i)));
            nFixed += columnWidth(i);
        }
    }
    // The name and the folder share what is left (the folder the larger part); on a narrow list they keep
    // enough to read, and the list scrolls sideways.
    const int nRest = std::max(kMinName + kMinFolder, nAvail - nFixed - 4);
    if (!isColumnHidden(4)) {
        setColumnWidth(0, std::max(kMinName, nRest * 2 / 5));
        setColumnWidth(4, std::max(kMinFolder, nRest - columnWidth(0)));
    } else {
        setColumnWidth(0, nRest);
    }
    m_bAutoSizing = false;
}

void MListCtrlFiles::resizeEvent(QResizeEvent* pEvent)
{
    CListCtrlEx::resizeEvent(pEvent);
    AutoWidths_ZuFinderResults2(false); // the widths follow the list until the user sets them
}

void MListCtrlFiles::HideDiagColumns()
{
    for (int nCol = kColWords; nCol <= kColDistinct; ++nCol) {
        if (m_bDiagnostics) {
            RestoreCol(nCol, true);
        } else {
            HideCol(nCol);
        }
    }
}

// The main window's file list.
#include "kit/MListCtrlFiles.h"

#include <QHeaderView>
#include <QScrollBar>

MListCtrlFiles::MListCtrlFiles(QWidget* pParent) : CListCtrlEx(pParent)
{
    SetMarkColumns({0, 4}); // the search words are marked in the name and the folder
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
            nFixed += columnWidth(i);
        }
    }
    const int nRest = std::max(200, nAvail - nFixed - 4);
    if (!isColumnHidden(4)) {
        setColumnWidth(0, std::max(140, nRest * 2 / 5));
        setColumnWidth(4, std::max(120, nRest - columnWidth(0)));
    } else {
        setColumnWidth(0, nRest);
    }
    m_bAutoSizing = false;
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

// The file list of the main window (results and explore): a report list with the program's fourteen
// file columns (name, type, kind, score, folder, size, modified, created, rank, indexed, words,
// indexing ms, distinct words, version) and the automatic widths that fit them to the list.
//
// Threading: the UI thread.
#pragma once

#include "kit/CListCtrlEx.h"

class MListCtrlFiles : public CListCtrlEx
{
    Q_OBJECT

public:
    explicit MListCtrlFiles(QWidget* pParent = nullptr);

    // Marks the list as a search list (false: an explore list).
    void SetSearchList(bool bSearch) { m_bSearchList = bSearch; }
    bool IsSearchList() const { return m_bSearchList; }
    // Fits the name and folder columns to the list's width (the others keep theirs).
    void AutoWidths_ZuFinderResults2(bool bForce);

private:
    bool m_bSearchList = true;
};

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

    // The columns of a file's index statistics (words, indexing ms, distinct words) are the diagnostic
    // ones: HideDiagColumns shows them while the diagnostics flag is on and hides them while it is off;
    // the other columns keep what the user chose.
    static bool IsDiagColumn(int nCol) { return nCol >= kColWords && nCol <= kColDistinct; }
    void SetDiagnostics(bool bOn) { m_bDiagnostics = bOn; }
    bool Diagnostics() const { return m_bDiagnostics; }
    void HideDiagColumns();

    static constexpr int kColWords = 10;
    static constexpr int kColDistinct = 12;

private:
    bool m_bSearchList = true;
    bool m_bDiagnostics = false;
};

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
    // Fits the name and folder columns to the list's width, and widens any other column to its whole
    // title. Without bForce nothing changes once the user set widths. The list does it on every resize.
    void AutoWidths_ZuFinderResults2(bool bForce);
    static constexpr int kMinName = 140; // pixels: the least of the name and folder columns
    static constexpr int kMinFolder = 160;

    // The columns of a file's index statistics (words, indexing ms, distinct words) are the diagnostic
    // ones: HideDiagColumns shows them while the diagnostics flag is on and hides them while it is off;
    // the other columns keep what the user chose.
    static bool IsDiagColumn(int nCol) { return nCol >= kColWords && nCol <= kColDistinct; }
    void SetDiagnostics(bool bOn) { m_bDiagnostics = bOn; }
    bool Diagnostics() const { return m_bDiagnostics; }
    void HideDiagColumns();

    static constexpr int kColWords = 10;
    static constexpr int kColDistinct = 12;

protected:
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    bool m_bSearchList = true;
    bool m_bDiagnostics = false;
};

// The "Recent Searches" dialog: every saved search in a list (ID hidden, Fav, Search, Results, Duration,
// Last Used; newest use first) with a filter field (every word typed must occur in a search's line, in
// any letter case; the list follows 500 ms after the typing, timer 401), and Favorite, Delete (also the
// Delete key), Clear and OK (also Enter or a double click on a row). Each change is written to the
// history file at once; there is no question. OK ends the dialog with the chosen ID (ChosenId); with no
// row selected it ends only when the list is empty, and then nothing is chosen.
//
// Threading: the UI thread; run modally by the filter panel's Load button.
#pragma once

#include "kit/MDialog.h"

#include <memory>
#include <string>
#include <vector>

class CListCtrlEx;
class CSearchHistory;
class FooButton;
class MStatic;
class QLineEdit;

class CDlgSearchHistory : public MDialog
{
    Q_OBJECT

public:
    static constexpr int kTimerFilter = 401;
    static constexpr unsigned kFilterDelayMs = 500;

    CDlgSearchHistory(CSearchHistory* pHistory, bool bDark, QWidget* pParent = nullptr);
    ~CDlgSearchHistory() override;

    // The ID chosen by OK (-1 until then, and when OK closed an empty list).
    int ChosenId() const { return m_nChosenId; }

    // Reads the store again (with the filter) and selects row 0.
    void FillList();
    // The ID of the first selected row; -1 without a selection.
    int GetSelectedId() const;
    void SelectRow(int nRow);
    CListCtrlEx* List() const { return m_pList; }
    QLineEdit* FilterEdit() const { return m_pFilter; }

    // The buttons' actions (public for the tests).
    void OnFavorite();
    void OnDelete();
    void OnClear();
    void OnOK() override;

protected:
    void BuildMessageMap(MMessageMap& map) override;
    bool OnInitDialog() override;
    void OnTimer(int nIdEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    class CRows;
    LRESULT OnListNotify(WPARAM wParam, LPARAM lParam);
    void FillSortSelect(int nSelectRow);

    CSearchHistory* m_pHistory;
    bool m_bDark;
    std::unique_ptr<CRows> m_pRows;
    int m_nChosenId = -1;
    MStatic* m_pTitle = nullptr;      // 1250
    QLineEdit* m_pFilter = nullptr;   // 1081
    CListCtrlEx* m_pList = nullptr;   // 1028
    FooButton* m_pFavorite = nullptr; // 1553
    FooButton* m_pDelete = nullptr;   // 1023
    FooButton* m_pClear = nullptr;    // 1024
    FooButton* m_pOK = nullptr;       // 1
    FooButton* m_pClose = nullptr;    // 1550
};

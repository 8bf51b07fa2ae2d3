// The Home screen's list of saved searches below the search pill: the "Search History" heading, up to ten
// searches ranked for the text being typed (each a button that runs it), the "x" that appears beside the
// row under the mouse and deletes that search, the three list-mode buttons (Recent, Adaptive, Often Used;
// shown only with the diagnostics on, otherwise the list is always the adaptive one) and the welcome text
// when nothing is listed. What it lists and where comes from zu::history (CHistoryScreens.h).
//
// Running a row sends WMU_RUN_HISTORY_ITEM (ID, 1) to the main window; when the window does not take it
// (answers 0), fnApplyById runs it here. Removing writes the history file at once; there is no question.
//
// Threading: the UI thread.
#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <string>

class CAppSettings;
class CSearchHistory;
class FooButton;
class MStatic;

class CHistoryHome : public QWidget
{
    Q_OBJECT

public:
    explicit CHistoryHome(QWidget* pParent = nullptr);

    // Borrowed; set before the first Fill.
    CSearchHistory* m_pHistory = nullptr;
    CAppSettings* m_pSettings = nullptr;
    QObject* m_pMainWnd = nullptr;
    std::function<bool(int)> fnApplyById;

    // Fills the rows for the typed text and lays them out.
    void Fill(const std::string& sTyped);
    // The list mode (0 Adaptive, 1 Recent, 2 Often Used); the effective one is Adaptive without diagnostics.
    void SetMode(int nMode);
    int Mode() const { return m_nMode; }
    int EffectiveMode() const;
    void ApplyTheme(bool bDark);

    // Row i (0..9): its search's ID (0 for an empty row), texts and button.
    int RowId(int i) const { return m_arrIds[static_cast<std::size_t>(i)]; }
    std::string RowText(int i) const;
    std::string RowRight(int i) const;
    FooButton* RowButton(int i) const { return m_arrRows[static_cast<std::size_t>(i)]; }
    int VisibleRows() const;
    std::string WelcomeText() const;
    bool WelcomeShown() const;
    bool HeadingShown() const;
    FooButton* RemoveButton() const { return m_pRemove; }
    FooButton* ModeButton(int nMode) const;
    int HoveredRow() const { return m_nHovered; }

    // The mouse entered row i's button (or the "x", i == -1); the mouse left to ptCursor (in this widget's
    // coordinates): the "x" stays while the cursor is over the row or the "x".
    void OnButtonEnter(int i);
    void OnButtonLeave(const QPoint& ptCursor);
    void OnRemoveClicked();
    void RunRow(int i);

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void Layout();
    void PlaceRemoveButton();
    void HideRemove();

    MStatic* m_pHeading = nullptr;          // 1581
    MStatic* m_pWelcome = nullptr;          // 1567
    std::array<FooButton*, 3> m_arrModes{}; // 1565 Recent, 1579 Adaptive, 1566 Often Used
    std::array<FooButton*, 10> m_arrRows{}; // 1568..1577
    std::array<MStatic*, 10> m_arrLefts{};  // the search's description, on the row's left
    std::array<MStatic*, 10> m_arrRights{}; // the mode's text, on its right
    std::array<int, 10> m_arrIds{};
    FooButton* m_pRemove = nullptr; // 1578
    std::string m_sTyped;
    int m_nMode = 0;
    int m_nHovered = -1;
    bool m_bDark = true;
};

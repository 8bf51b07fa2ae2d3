// An editable history combo: the texts the user entered, newest first, kept in the registry store under
// "SOFTWARE\VelbroSoft\<application>\<section>" as one value (the items joined by line breaks). It
// reports to the panel that holds it by posting, with its combo number as wParam: WMU_COMBO_EDITED
// for a keystroke, WMU_COMBO_SELECTED for a choice from the list, WMU_COMBO_CHANGED when its text
// changed, and WMU_RETURN_PRESSED for Enter. It remembers when the last key came (on the kit's tick
// clock) and whether it was Escape, for the keystroke poll.
//
// Threading: the UI thread.
#pragma once

#include "kit/MComboBox.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class MRegComboStack : public MComboBox
{
    Q_OBJECT

public:
    static constexpr int kMaxItems = 25;

    explicit MRegComboStack(QWidget* pParent = nullptr);

    // Combo number nCombo reports to pNotify (its panel).
    void DoSetup(int nCombo, QObject* pNotify);
    int ComboNumber() const { return m_nCombo; }
    void SetNumeric(bool bNumeric) { m_bNumeric = bNumeric; }
    bool IsNumeric() const { return m_bNumeric; }

    // Loads the history from the registry store (the current text stays empty). False when nothing
    // is stored.
    bool LoadFromReg(const std::string& sApp, const std::string& sSection, const std::string& sValue);
    // Writes the history back (every change does this itself).
    bool SaveToReg();
    // Puts sText at the top of the history (once; a case-insensitive duplicate moves up) and saves;
    // with bSetText the combo shows it. Returns the text.
    std::string AddNewItem(const std::string& sText, bool bSetText = true);
    void AddSimple(const std::string& sText) { AddNewItem(sText, true); }
    std::vector<std::string> History() const;

    std::string GetText() const;
    void SetText(const std::string& sText);

    // Milliseconds since the last key (a large number before any key).
    int64_t LastKeyDown_NumMs() const;
    bool LastKeyDown_NotEscape() const { return !m_bLastEscape; }
    // True when no key came since the last call of this function.
    bool LastKeyDown_NoMsChange();
    // Opens the drop-down history list (bFilter: only items that begin with the text).
    void ShowStockStack(bool bFilter);
    bool IsDroppedDown() const { return m_bDropped; }

    // The clock of the key times (milliseconds); tests set it.
    static std::function<int64_t()>& TickSource();

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void showPopup() override;
    void hidePopup() override;

private:
    void Post(unsigned nMsg);
    // A key reached the field: notes its time; true when the key is consumed (Enter, Escape).
    bool OnKey(QKeyEvent* pEvent);

    int m_nCombo = -1;
    QPointer<QObject> m_pNotify;
    bool m_bNumeric = false;
    std::string m_sKey, m_sValue; // registry key and value name; empty: not stored
    int64_t m_nLastKeyMs = INT64_MIN / 2;
    int64_t m_nLastSeenKeyMs = INT64_MIN / 2;
    bool m_bLastEscape = false;
    bool m_bDropped = false;
    bool m_bLoading = false;
};

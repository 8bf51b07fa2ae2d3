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

class QCompleter;
class QStringListModel;

class MRegComboStack : public MComboBox
{
    Q_OBJECT

public:
    static constexpr int kMaxItems = 25;
    // The entry behind the suggestions of a path combo that leads back to the history list.
    static constexpr const char* kHistoryEntry = "<History>";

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
    // What a folder picker starts from: the field's text first (when it is not the newest entry already),
    // then the history, newest first.
    std::vector<std::string> BrowseHistory() const;
    // The history entry the user last chose from the list (none chosen yet: the newest entry), and the
    // newest entry; the history entry "<History>" counts as none ("").
    std::string GetLastSel() const;
    std::string GetTopmostVisible() const;

    std::string GetText() const;
    void SetText(const std::string& sText);

    // Milliseconds since the last key (a large number before any key).
    int64_t LastKeyDown_NumMs() const;
    bool LastKeyDown_NotEscape() const { return !m_bLastEscape; }
    // True when no key came since the last call of this function.
    bool LastKeyDown_NoMsChange();
    // Opens the drop-down history list (bFilter: only items that begin with the text).
    void ShowStockStack(bool bFilter);
    // Read from the list itself: the window system may close a popup without telling the combo (the
    // window lost the focus), and a remembered flag would then swallow every later Enter.
    bool IsDroppedDown() const;

    // Suggestions while typing: arrList (looked up for sWord, "" when nothing was) replaces the list
    // below the field, which opens without taking the focus, so typing goes on in the field; an empty
    // list closes it. Choosing an entry puts it into sRest at nStart (clamped to sRest), with the caret
    // behind it: a word into the rest of the search text, or (sRest empty, nStart 0) a whole name or
    // path. nEditSel is the field's selection when the lookup was asked for (start in the low 16 bits,
    // end in the high 16 bits); kept for the caller.
    void ClearAndLoad2(const std::string& sWord, const std::vector<std::string>& arrList, const std::string& sRest,
                       int nStart, int64_t nEditSel);
    bool IsSuggestionShown() const;
    // With bOn, the suggestions end with the entry "<History>" while the combo has a history: choosing
    // it closes them, keeps the text, and opens the history list.
    void SetHistoryEntry(bool bOn) { m_bHistoryEntry = bOn; }
    bool HasHistoryEntry() const;
    // The suggestions looked up (without the "<History>" entry).
    std::vector<std::string> Suggestions() const;
    const std::string& SuggestedWord() const { return m_sSugWord; }
    // Takes entry nIndex of the suggestions as a click on it would (the "<History>" entry is the one behind
    // the last suggestion).
    void ChooseSuggestion(int nIndex);
    void HideSuggestions();
    // Empties and closes the suggestion list (auto-complete was switched off); the history and the text stay.
    void ClearOnly();
    // The suggestion list's window (the screenshots draw it).
    QWidget* SuggestionPopup() const;

signals:
    // The user took a suggestion; the field holds the new text.
    void suggestionChosen();

public:
    // The clock of the key times (milliseconds); tests set it.
    static std::function<int64_t()>& TickSource();

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void showPopup() override;

private:
    void Post(unsigned nMsg);
    // A key reached the field: notes its time; true when the key is consumed (Enter, Escape). Enter
    // always asks for the search (closing the suggestions); Escape closes the suggestions and leaves the
    // text as it is.
    bool OnKey(QKeyEvent* pEvent);

    int m_nCombo = -1;
    QPointer<QObject> m_pNotify;
    bool m_bNumeric = false;
    std::string m_sKey, m_sValue; // registry key and value name; empty: not stored
    int64_t m_nLastKeyMs = INT64_MIN / 2;
    int64_t m_nLastSeenKeyMs = INT64_MIN / 2;
    bool m_bLastEscape = false;
    bool m_bLoading = false;
    bool m_bHistoryEntry = false;
    std::string m_sLastSel; // the history entry last chosen from the list
    // Suggestions (made on the first ClearAndLoad2).
    QCompleter* m_pSuggest = nullptr;
    QStringListModel* m_pSugModel = nullptr;
    std::string m_sSugWord, m_sSugRest;
    int m_nSugStart = 0;
    int64_t m_nSugEditSel = 0;
};

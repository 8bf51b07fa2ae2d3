// An editable history combo over the registry store.
#include "kit/MRegComboStack.h"

#include "kit/MDialog.h"
#include "kit/ZuPrivateMessages.h"
#include "platform/CRegStore.h"
#include "platform/ZuTime.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>
#include <QTimer>

#include <algorithm>
#include <strings.h>

// Runs an editable combo whose items are a stored history, newest first, and a separate completer
// popup for suggestions under the same field. Edits and selections go as messages to the object
// given to DoSetup, while m_bLoading silences those that the class's own item and text changes
// would cause. LoadFromReg sets the key that SaveToReg needs, and AddNewItem saves after each new
// entry. ClearAndLoad2 fills the suggestions and keeps the text and offset from which
// ChooseSuggestion builds the new field text.
MRegComboStack::MRegComboStack(QWidget* pParent) : MComboBox(pParent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(20);
    lineEdit()->installEventFilter(this);
    // Suggestions while typing are the window's own (auto-complete); the combo completes nothing itself.
    setCompleter(nullptr);
    // textEdited fires for the user's typing but not for setEditText, so no m_bLoading check is
    // needed here.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        HideSuggestions(); // looked up for a text that is no longer there
        Post(WMU_COMBO_EDITED);
    });
    connect(this, &QComboBox::activated, this, [this](int nIndex) {
        if (!m_bLoading) {
            if (nIndex >= 0) {
                m_sLastSel = itemText(nIndex).toStdString();
            }
            Post(WMU_COMBO_SELECTED);
        }
    });
    connect(this, &QComboBox::editTextChanged, this, [this] {
        if (!m_bLoading) {
            Post(WMU_COMBO_CHANGED);
        }
    });
}

std::function<int64_t()>& MRegComboStack::TickSource()
{
    // Returned by reference, so assigning to it replaces the clock for all combos at once.
    static std::function<int64_t()> s_fn = zu::SteadyNowMs;
    return s_fn;
}

void MRegComboStack::DoSetup(int nCombo, QObject* pNotify)
{
    m_nCombo = nCombo;
    m_pNotify = pNotify;
}

void MRegComboStack::Post(unsigned nMsg)
{
    if (m_pNotify) {
        MDialog::PostMessage(m_pNotify.data(), nMsg, m_nCombo, 0);
    }
}

bool MRegComboStack::LoadFromReg(const std::string& sApp, const std::string& sSection, const std::string& sValue)
{
    // Key and value name are kept even if the read below fails, so a later save has its target. A
    // failed read leaves the items as they were.
    m_sKey = "SOFTWARE\\VelbroSoft\\" + sApp + "\\" + sSection;
    m_sValue = sValue;
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    std::string sData;
    if (!pStore || !pStore->GetString(m_sKey, m_sValue, sData)) {
        return false;
    }
    m_bLoading = true;
    // Clearing and refilling the items changes the edit field too, so what the user typed is put
    // aside and restored.
    const QString sKeep = currentText();
    clear();
    // The history is stored as one string with an entry per line; empty lines are skipped and
    // entries beyond kMaxItems dropped.
    for (const QString& s : QString::fromStdString(sData).split('\n', Qt::SkipEmptyParts)) {
        if (count() < kMaxItems) {
            addItem(s);
        }
    }
    // Deselecting can empty the edit field, so it must come before the text is put back.
    setCurrentIndex(-1);
    setEditText(sKeep);
    m_bLoading = false;
    return true;
}

bool MRegComboStack::SaveToReg()
{
    if (m_sKey.empty()) {
        return false;
    }
    std::string sData;
    for (const std::string& s : History()) {
        // The separator goes before each entry but the first: "a" and "b" are stored as "a\nb".
        sData += (sData.empty() ? "" : "\n") + s;
    }
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    return pStore && pStore->SetString(m_sKey, m_sValue, sData).Ok();
}

std::string MRegComboStack::AddNewItem(const std::string& sTextIn, bool bSetText)
{
    std::string sText = sTextIn;
    // Only trailing blanks go, so "  foo \t" becomes "  foo". Text of nothing but blanks returns
    // empty and leaves the history untouched.
    while (!sText.empty() && (sText.back() == ' ' || sText.back() == '\t')) {
        sText.pop_back();
    }
    if (sText.empty()) {
        return sText;
    }
    m_bLoading = true;
    const QString q = QString::fromStdString(sText);
    // Runs backwards because removeItem shifts the later items down. Case is ignored, so adding
    // "Foo" to "foo", "bar" gives "Foo", "bar" with the new spelling.
    for (int i = count() - 1; i >= 0; --i) {
        if (itemText(i).compare(q, Qt::CaseInsensitive) == 0) {
            removeItem(i);
        }
    }
    insertItem(0, q);
    while (count() > kMaxItems) {
        removeItem(count() - 1);
    }
    setCurrentIndex(-1);
    if (bSetText) {
        setEditText(q);
    }
    m_bLoading = false;
    SaveToReg();
    return sText;
}

std::vector<std::string> MRegComboStack::History() const
{
    std::vector<std::string> arr;
    for (int i = 0; i < count(); ++i) {
        arr.push_back(itemText(i).toStdString());
    }
    return arr;
}

std::vector<std::string> MRegComboStack::BrowseHistory() const
{
    std::vector<std::string> arr = History();
    const std::string sText = GetText();
    // Only the newest entry is compared, and exactly: history "a", "b" with "b" in the field gives
    // "b", "a", "b".
    if (!sText.empty() && (arr.empty() || arr.front() != sText)) {
        arr.insert(arr.begin(), sText);
    }
    return arr;
}

std::string MRegComboStack::GetTopmostVisible() const
{
    for (int i = 0; i < count(); ++i) {
        std::string s = itemText(i).toStdString();
        if (s != kHistoryEntry) {
            return s;
        }
    }
    return "";
}

std::string MRegComboStack::GetLastSel() const
{
    if (!m_sLastSel.empty() && m_sLastSel != kHistoryEntry) {
        return m_sLastSel;
    }
    return GetTopmostVisible();
}

std::string MRegComboStack::GetText() const
{
    return currentText().toStdString();
}

void MRegComboStack::SetText(const std::string& sText)
{
    // Text set by the program must not post WMU_COMBO_CHANGED as the user's edits do.
    m_bLoading = true;
    setCurrentIndex(-1);
    setEditText(QString::fromStdString(sText));
    m_bLoading = false;
}

int64_t MRegComboStack::LastKeyDown_NumMs() const
{
    return TickSource()() - m_nLastKeyMs;
}

bool MRegComboStack::LastKeyDown_NoMsChange()
{
    // True when no key came since the previous call. The call marks the key as seen, so a second
    // call right after it returns true.
    const bool bSame = m_nLastSeenKeyMs == m_nLastKeyMs;
    m_nLastSeenKeyMs = m_nLastKeyMs;
    return bSame;
}

void MRegComboStack::ShowStockStack(bool bFilter)
{
    Q_UNUSED(bFilter);
    if (count() > 0 && isVisible()) {
        showPopup();
    }
}

// Returns true when the key is used up here, which holds for Enter and Escape; other keys only
// update the key time and go on to Qt.
bool MRegComboStack::OnKey(QKeyEvent* pEvent)
{
    m_nLastKeyMs = TickSource()();
    m_bLastEscape = pEvent->key() == Qt::Key_Escape;
    if (pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter) {
        if (!IsDroppedDown()) { // an open history list takes its own Enter as a choice
            // With no highlighted row the popup's current index is invalid and its row is -1, so
            // Enter then sends the text as typed.
            const int nChosen = IsSuggestionShown() ? m_pSuggest->popup()->currentIndex().row() : -1;
            // The history line is left out, being a command and not a word; Enter on it acts on
            // the typed text.
            if (nChosen >= 0 && !(nChosen == m_pSugModel->rowCount() - 1 && HasHistoryEntry())) {
                ChooseSuggestion(nChosen); // the highlighted word goes into the text first
            }
            HideSuggestions();
            Post(WMU_RETURN_PRESSED);
        }
        return true;
    }
    if (m_bLastEscape) {
        HideSuggestions();
    }
    return m_bLastEscape;
}

void MRegComboStack::keyPressEvent(QKeyEvent* pEvent)
{
    if (OnKey(pEvent)) {
        pEvent->accept();
        return;
    }
    MComboBox::keyPressEvent(pEvent);
}

bool MRegComboStack::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // Keys may reach the line edit or the combo itself, so both paths call OnKey. Returning true
    // keeps the key from the line edit.
    if (pWatched == lineEdit() && pEvent->type() == QEvent::KeyPress) {
        if (OnKey(static_cast<QKeyEvent*>(pEvent))) {
            return true;
        }
    }
    return MComboBox::eventFilter(pWatched, pEvent);
}

bool MRegComboStack::IsDroppedDown() const
{
    return view() && view()->isVisible();
}

void MRegComboStack::showPopup()
{
    HideSuggestions(); // one list under the field at a time
    MComboBox::showPopup();
}

void MRegComboStack::ClearAndLoad2(const std::string& sWord, const std::vector<std::string>& arrList,
                                   const std::string& sRest, int nStart, int64_t nEditSel)
{
    m_sSugWord = sWord;
    m_sSugRest = sRest;
    m_nSugStart = nStart;
    m_nSugEditSel = nEditSel;
    // The model is emptied as well as hidden, or Suggestions would still return the previous
    // lookup's words.
    if (arrList.empty() || !isVisible()) {
        HideSuggestions();
        if (m_pSugModel) {
            m_pSugModel->setStringList({});
        }
        return;
    }
    // Built at the first list and reused after that; the combo is the parent of both objects and
    // so deletes them.
    if (!m_pSuggest) {
        m_pSugModel = new QStringListModel(this);
        m_pSuggest = new QCompleter(m_pSugModel, this);
        m_pSuggest->setObjectName("Suggestions");
        // Unfiltered: the list is the lookup's, not a filter of the field's text. The completer's popup
        // passes every key it does not use (letters, Backspace) on to this combo.
        m_pSuggest->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        m_pSuggest->setModelSorting(QCompleter::UnsortedModel);
        m_pSuggest->setMaxVisibleItems(12);
        // Attached by setWidget and not setCompleter, so the popup sits at the combo while the
        // combo's own completion stays off.
        m_pSuggest->setWidget(this);
        connect(m_pSuggest, qOverload<const QModelIndex&>(&QCompleter::activated), this,
                [this](const QModelIndex& index) { ChooseSuggestion(index.row()); });
    }
    QStringList arr;
    for (const std::string& s : arrList) {
        arr << QString::fromStdString(s);
    }
    // The history line is added only when there is history to open, and the early return above
    // keeps it from standing alone.
    if (m_bHistoryEntry && count() > 0) {
        arr << kHistoryEntry;
    }
    m_pSugModel->setStringList(arr);
    m_pSuggest->complete();
}

bool MRegComboStack::IsSuggestionShown() const
{
    return m_pSuggest && m_pSuggest->popup()->isVisible();
}

bool MRegComboStack::HasHistoryEntry() const
{
    // Looks at the last row and not just the flag, since the list may have been filled while the
    // history was empty.
    return m_bHistoryEntry && m_pSugModel && !m_pSugModel->stringList().isEmpty() &&
           m_pSugModel->stringList().back() == kHistoryEntry;
}

std::vector<std::string> MRegComboStack::Suggestions() const
{
    std::vector<std::string> arr;
    if (m_pSugModel) {
        for (const QString& s : m_pSugModel->stringList()) {
            arr.push_back(s.toStdString());
        }
    }
    if (HasHistoryEntry()) {
        arr.pop_back();
    }
    return arr;
}

void MRegComboStack::ChooseSuggestion(int nIndex)
{
    if (!m_pSugModel || nIndex < 0 || nIndex >= m_pSugModel->rowCount()) {
        return;
    }
    if (nIndex == m_pSugModel->rowCount() - 1 && HasHistoryEntry()) {
        HideSuggestions();
        // Once the suggestion list has finished closing, so that its click does not close the history.
        QTimer::singleShot(0, this, [this] { ShowStockStack(false); });
        return;
    }
    const std::string sChosen = m_pSugModel->stringList().at(nIndex).toStdString();
    // A byte offset into the UTF-8 text, clamped so that substr cannot throw. With rest "ab  cd",
    // start 3 and choice "xy", sBefore is "ab xy" and the field gets "ab xy cd".
    const std::size_t nAt = static_cast<std::size_t>(std::clamp(m_nSugStart, 0, static_cast<int>(m_sSugRest.size())));
    const std::string sBefore = m_sSugRest.substr(0, nAt) + sChosen;
    HideSuggestions();
    SetText(sBefore + m_sSugRest.substr(nAt));
    // The cursor goes right after the chosen word. Qt counts UTF-16 units, not bytes, so the
    // length is taken after conversion: "é" is two bytes but one unit.
    lineEdit()->setCursorPosition(static_cast<int>(QString::fromStdString(sBefore).size()));
    emit suggestionChosen();
}

void MRegComboStack::HideSuggestions()
{
    if (m_pSuggest && m_pSuggest->popup()->isVisible()) {
        m_pSuggest->popup()->hide();
    }
}

void MRegComboStack::ClearOnly()
{
    HideSuggestions();
    if (m_pSugModel) {
        m_pSugModel->setStringList({});
    }
    // The field and the history stay as they are. The old start offset may remain, because
    // ChooseSuggestion clamps it to the text's length.
    m_sSugWord.clear();
    m_sSugRest.clear();
}

QWidget* MRegComboStack::SuggestionPopup() const
{
    // Null until ClearAndLoad2 has first had words to show on a visible combo.
    return m_pSuggest ? m_pSuggest->popup() : nullptr;
}

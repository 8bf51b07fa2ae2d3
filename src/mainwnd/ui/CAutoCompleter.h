// Auto-complete in the main window's combos: the suggestion half of the keystroke poll. When the poll
// finds a combo idle long enough with a text that differs from the one last looked up, the lookup
// (mainwnd/CAutoComplete.h) goes to a worker thread with a connection of its own, and its answer comes
// back to the window thread, where it is shown under the combo only while the combo still holds the
// text that was looked up. Typing therefore never waits for the index.
//
// The search-text combo gets the words that complete the word where the text last changed (or the "#"
// tags), the file-name combo names and extensions, a path combo folder paths. One last path text is
// shared by the filter panel's path combo and the explore address combo, so a text typed into one is not
// looked up again in the other.
//
// Threading: the UI thread; only the worker's callback runs elsewhere, and it only posts the answer here.
#pragma once

#include "mainwnd/CSuggestWorker.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class CAppSettings;
class CDlgFilters;
class CLogMgr;
class MLiteDb;
class MRegComboStack;

class CAutoCompleter : public QObject
{
    Q_OBJECT

public:
    explicit CAutoCompleter(QObject* pParent = nullptr);
    ~CAutoCompleter() override;

    // Borrowed, set before the first poll.
    CAppSettings* m_pSettings = nullptr;
    CDlgFilters* m_pFilters = nullptr;
    MLiteDb* m_pDb = nullptr; // the window's connection: the worker opens its own on the same file
    CLogMgr* m_pLogMgr = nullptr;
    // Opens the worker's connection (default: the index in m_pDb's data folder).
    CSuggestWorker::OpenFn m_fnOpen;

    // The poll's suggestion step for the filter panel's combos (Advanced mode or the pinned window):
    // the path, search-text or file-name combo that has the focus, when its last key was not Escape and
    // its history list is closed. nIdleMs: the idle time of the typing speed. True when the poll wants
    // another tick.
    bool PollFilterCombos(unsigned nIdleMs);
    // The poll's suggestion step in explore mode: path suggestions for the explore address combo while
    // it is the address field (ExpUseCombo), has the focus, its last key was not Escape, its history list
    // is closed and it holds a text other than the listed folder sListed. True when the poll wants
    // another tick.
    bool PollAddressCombo(MRegComboStack* pCombo, const std::string& sListed);
    // Path suggestions for a path combo once it has been idle for its typing-speed threshold; true when
    // the poll wants another tick.
    bool AutoCompletePathCombo(MRegComboStack* pCombo);

    // The lookups (each hands its answer to the combo later, on this thread).
    void AutoWord_SearchText(const std::string& sText, int64_t nEditSel, const std::string& sLastText);
    void AutoCompleteFilename(const std::string& sText, int64_t nEditSel);
    void AutoCompletePath(MRegComboStack* pCombo, const std::string& sText, int64_t nEditSel);

    // Lookups sent to the worker and not yet answered (tests wait for 0).
    int Pending() const { return m_nPending; }

    std::string m_sLastWordText;     // search text last handed to AutoWord_SearchText
    std::string m_sLastFileNameText; // file-name text last looked up
    std::string m_sLastPathText;     // path text last looked up (both path combos)
    std::string m_sWordRest;         // the search text without the word of the last word lookup

private:
    void Submit(CSuggestWorker::CRequest request, MRegComboStack* pCombo);
    void Deliver(CSuggestWorker::CResult result);
    // Whether pCombo's suggestions are still switched on: AutoWords for the filter panel's combos,
    // ExpUseCombo for the explore address combo. An answer that comes after its switch went off is dropped.
    bool StillWanted(MRegComboStack* pCombo) const;
    static bool HasFocus(MRegComboStack* pCombo);
    static int64_t EditSel(MRegComboStack* pCombo);
    int Limit() const;

    std::unique_ptr<CSuggestWorker> m_pWorker;
    MRegComboStack* m_pAskingCombo = nullptr; // the combo of the newest request
    uint64_t m_nNewestSeq = 0;
    int m_nPending = 0;
    bool m_bInWordSuggest = false;
};

// Auto-complete in the main window's combos.
#include "mainwnd/ui/CAutoCompleter.h"

#include "app/CAppSettings.h"
#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "base/util/ZuStrings.h"
#include "kit/MRegComboStack.h"
#include "mainwnd/CMainTimers.h"
#include "mainwnd/ui/CDlgFilters.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>

#include <fmt/printf.h>

#include <algorithm>

using namespace zu::mainwnd;

// Turns polls of the focused combo into lookups on a worker and shows the answers that still fit.
// A poll waits until typing has paused, compares the text with the last one looked up and builds a
// request; Submit sends it and notes its sequence number and combo. The worker's callback posts
// the result back to this thread, where Deliver drops it if it was overtaken, switched off or no
// longer matches the field. The remembered last texts stop the same text from being looked up on
// each tick.
CAutoCompleter::CAutoCompleter(QObject* pParent) : QObject(pParent) {}

// The worker goes first: its callback posts to this object.
CAutoCompleter::~CAutoCompleter() = default;

// Keeps the row count within 4 to 40 whatever the setting holds: 100 becomes 40, 0 becomes 4.
// Without settings it is 20.
int CAutoCompleter::Limit() const
{
    return std::clamp(m_pSettings ? m_pSettings->m_nAutoWordsNum : 20, 4, 40);
}

bool CAutoCompleter::HasFocus(MRegComboStack* pCombo)
{
    if (!pCombo) {
        return false;
    }
    QWidget* pFocus = QApplication::focusWidget();
    // In an editable combo the focus may sit on a child such as the line edit, so descendants
    // count as well.
    return pCombo->hasFocus() || (pFocus && pCombo->isAncestorOf(pFocus));
}

int64_t CAutoCompleter::EditSel(MRegComboStack* pCombo)
{
    const QLineEdit* pEdit = pCombo->lineEdit();
    if (!pEdit) {
        return 0;
    }
    int nStart = pEdit->cursorPosition(), nEnd = nStart;
    if (pEdit->hasSelectedText()) {
        nStart = pEdit->selectionStart();
        nEnd = nStart + static_cast<int>(pEdit->selectedText().size());
    }
    // Packs the selection with its end in the upper 16 bits and its start in the lower: 3 to 7
    // gives 7 * 65536 + 3 = 458755. Without a selection both halves hold the cursor position. The
    // masks keep one half from spilling into the other, so positions wrap above 65535.
    return (static_cast<int64_t>(nEnd & 0xFFFF) << 16) | (nStart & 0xFFFF);
}

bool CAutoCompleter::PollFilterCombos(unsigned nIdleMs)
{
    if (!m_pSettings || !m_pSettings->m_bAutoWords || !m_pFilters) {
        return false;
    }
    const auto ready = [](MRegComboStack* p) {
        return HasFocus(p) && p->LastKeyDown_NotEscape() && !p->IsDroppedDown();
    };
    MRegComboStack* pPath = m_pFilters->PathCombo();
    MRegComboStack* pText = m_pFilters->TextCombo();
    MRegComboStack* pName = m_pFilters->FileNameCombo();
    if (ready(pPath)) {
        // nIdleMs is not passed on: the path step works out its own threshold from the settings.
        return AutoCompletePathCombo(pPath);
    }
    if (ready(pText)) {
        // The flag keeps a nested poll from starting a second word lookup while one is being
        // prepared; such a poll just asks for another tick.
        if (pText->LastKeyDown_NumMs() < static_cast<int64_t>(nIdleMs) || m_bInWordSuggest) {
            return true;
        }
        m_bInWordSuggest = true;
        bool bResult = true;
        const std::string sText = pText->GetText();
        if (sText.empty()) {
            pText->ShowStockStack(false);
            // Forgetting the last text lets the same word be looked up again after the field was
            // emptied.
            m_sLastWordText.clear();
        } else if (sText != m_sLastWordText) {
            pText->LastKeyDown_NoMsChange();
            AutoWord_SearchText(sText, EditSel(pText), m_sLastWordText);
            // This must follow the call above, which takes the member by reference as the previous
            // text. Set earlier, both texts would be equal and PlanWordLookup would plan nothing.
            m_sLastWordText = sText;
            bResult = !pText->LastKeyDown_NoMsChange();
        } else {
            bResult = false;
        }
        m_bInWordSuggest = false;
        return bResult;
    }
    if (ready(pName)) {
        if (pName->LastKeyDown_NumMs() < static_cast<int64_t>(nIdleMs)) {
            return true;
        }
        const std::string sText = zu::Trim(pName->GetText());
        if (sText.empty()) {
            pName->ShowStockStack(false);
            return true;
        }
        if (sText == m_sLastFileNameText) {
            return false;
        }
        m_sLastFileNameText = sText;
        pName->LastKeyDown_NoMsChange();
        AutoCompleteFilename(sText, EditSel(pName));
        return !pName->LastKeyDown_NoMsChange();
    }
    return false;
}

bool CAutoCompleter::StillWanted(MRegComboStack* pCombo) const
{
    if (!m_pSettings) {
        return false;
    }
    // A combo that is none of these three falls under the explore switch, and so does every combo
    // while m_pFilters is null.
    const bool bFilterCombo =
        m_pFilters && (pCombo == m_pFilters->TextCombo() || pCombo == m_pFilters->FileNameCombo() ||
                       pCombo == m_pFilters->PathCombo());
    return bFilterCombo ? m_pSettings->m_bAutoWords : m_pSettings->m_bExpUseCombo;
}

bool CAutoCompleter::PollAddressCombo(MRegComboStack* pCombo, const std::string& sListed)
{
    if (!pCombo || !m_pSettings || !m_pSettings->m_bExpUseCombo || !pCombo->isVisible() || !HasFocus(pCombo) ||
        !pCombo->LastKeyDown_NotEscape() || pCombo->IsDroppedDown()) {
        return false;
    }
    // The folder that the listing put into the field is not a text the user typed.
    if (zu::Trim(pCombo->GetText()) == sListed) {
        return false;
    }
    return AutoCompletePathCombo(pCombo);
}

bool CAutoCompleter::AutoCompletePathCombo(MRegComboStack* pCombo)
{
    if (!pCombo) {
        return false;
    }
    const unsigned nIdleMs = TypingSpeed(m_pSettings ? m_pSettings->m_nAutoSpeed : 2).nIdleMs;
    if (pCombo->LastKeyDown_NumMs() < static_cast<int64_t>(nIdleMs)) {
        return true;
    }
    const std::string sText = zu::Trim(pCombo->GetText());
    if (sText.empty()) {
        pCombo->ShowStockStack(false);
        return true;
    }
    if (sText == m_sLastPathText) {
        return false;
    }
    // Unlike the word lookup, a path lookup does not need the previous text, so it can be
    // overwritten before the call.
    m_sLastPathText = sText;
    pCombo->LastKeyDown_NoMsChange();
    AutoCompletePath(pCombo, sText, EditSel(pCombo));
    return !pCombo->LastKeyDown_NoMsChange();
}

void CAutoCompleter::AutoWord_SearchText(const std::string& sText, int64_t nEditSel, const std::string& sLastText)
{
    m_sWordRest.clear();
    CSuggestWorker::CRequest request;
    request.eKind = CSuggestWorker::EKind::Words;
    request.sText = sText;
    request.nEditSel = nEditSel;
    // The plan is made here, on the calling thread, and travels inside the request, so Deliver
    // later uses the same word, start and rest that were looked up.
    request.plan = PlanWordLookup(sText, sLastText, Limit());
    m_sWordRest = request.plan.sRest;
    MRegComboStack* pCombo = m_pFilters ? m_pFilters->TextCombo() : nullptr;
    if (!request.plan.Wanted()) {
        // Nothing to look up (no word at the change, or the cleaner rejected it): the list closes.
        ++m_nNewestSeq; // an answer still out is stale now
        // Deliver returns on a stale number before it resets the count, so the count has to be
        // cleared here.
        m_nPending = 0;
        if (pCombo) {
            pCombo->ClearAndLoad2("", {}, m_sWordRest, request.plan.nStart, nEditSel);
        }
        return;
    }
    Submit(std::move(request), pCombo);
}

void CAutoCompleter::AutoCompleteFilename(const std::string& sText, int64_t nEditSel)
{
    CSuggestWorker::CRequest request;
    request.eKind = CSuggestWorker::EKind::FileNames;
    request.sText = sText;
    request.nLimit = Limit();
    request.nEditSel = nEditSel;
    Submit(std::move(request), m_pFilters ? m_pFilters->FileNameCombo() : nullptr);
}

void CAutoCompleter::AutoCompletePath(MRegComboStack* pCombo, const std::string& sText, int64_t nEditSel)
{
    CSuggestWorker::CRequest request;
    request.eKind = CSuggestWorker::EKind::Paths;
    request.sText = sText;
    request.nLimit = Limit();
    request.nEditSel = nEditSel;
    Submit(std::move(request), pCombo);
}

void CAutoCompleter::Submit(CSuggestWorker::CRequest request, MRegComboStack* pCombo)
{
    if (!pCombo) {
        return;
    }
    if (!m_pWorker) {
        // The worker is created by the first request and then kept, so a change of m_fnOpen or
        // m_pDb after that does not reach it.
        CSuggestWorker::OpenFn fnOpen = m_fnOpen;
        if (!fnOpen && m_pDb && !m_pDb->GetDataFolder().empty()) {
            fnOpen = CSuggestWorker::OpenIndexIn(m_pDb->GetDataFolder());
        }
        QPointer<CAutoCompleter> pSelf(this);
        m_pWorker = std::make_unique<CSuggestWorker>(std::move(fnOpen), [pSelf](CSuggestWorker::CResult&& result) {
            // On the worker: post the answer to the window thread (dropped when this object is gone).
            QMetaObject::invokeMethod(
                pSelf.data(),
                [pSelf, r = std::move(result)]() mutable {
                    // The object can go away between the posting and this call, hence the second
                    // look at the pointer.
                    if (pSelf) {
                        pSelf->Deliver(std::move(r));
                    }
                },
                Qt::QueuedConnection);
        });
    }
    // One combo at a time waits for an answer; the previous one's suggestions are hidden because
    // results now go to the new one.
    if (pCombo != m_pAskingCombo) {
        if (m_pAskingCombo) {
            m_pAskingCombo->HideSuggestions();
        }
        m_pAskingCombo = pCombo;
    }
    // A chosen entry is the combo's new text: it is not looked up again.
    disconnect(pCombo, &MRegComboStack::suggestionChosen, this, nullptr);
    // Copied out because the request is moved into the worker below, while the handler needs the
    // kind later.
    const CSuggestWorker::EKind eKind = request.eKind;
    // The disconnect before this keeps one handler per combo; without it each lookup would add
    // another, and older ones would store the text under an earlier kind.
    connect(pCombo, &MRegComboStack::suggestionChosen, this, [this, pCombo, eKind] {
        const std::string sText = pCombo->GetText();
        if (eKind == CSuggestWorker::EKind::Words) {
            m_sLastWordText = sText;
        } else if (eKind == CSuggestWorker::EKind::FileNames) {
            m_sLastFileNameText = zu::Trim(sText);
        } else {
            m_sLastPathText = zu::Trim(sText);
        }
    });
    m_nNewestSeq = m_pWorker->Submit(std::move(request));
    // Set to 1 rather than counted up, since overtaken answers never lower it: two quick requests
    // wait for one answer, the newer.
    m_nPending = 1;
}

void CAutoCompleter::Deliver(CSuggestWorker::CResult result)
{
    const CSuggestWorker::CRequest& request = result.request;
    if (request.nSeq != m_nNewestSeq || !m_pAskingCombo) {
        return; // a newer lookup is out
    }
    // Cleared before the remaining checks, so an answer that is dropped below still counts as
    // answered.
    m_nPending = 0;
    MRegComboStack* pCombo = m_pAskingCombo;
    if (!StillWanted(pCombo)) {
        return; // auto-complete was switched off while the lookup ran
    }
    if (request.eKind == CSuggestWorker::EKind::Words) {
        if (m_pSettings && m_pSettings->m_nShowSearchDiag != 0 && m_pLogMgr) {
            const int nMs = static_cast<int>(result.dMs);
            // The cast cuts off fractions, so lookups under one millisecond are not logged.
            if (nMs != 0) {
                m_pLogMgr->AlwaysLog(fmt::sprintf("AutoWord_SearchText(%s), Duration=%d MS", result.sSql, nMs));
            }
        }
        // Compared untrimmed because the word request holds the field's exact text, and the plan's
        // start offset is valid only for that text.
        if (pCombo->GetText() != request.sText) {
            return; // typed on meanwhile: the next lookup answers
        }
        pCombo->ClearAndLoad2(request.plan.sLowered, result.arrList, request.plan.sRest, request.plan.nStart,
                              request.nEditSel);
        return;
    }
    // File-name and path requests hold trimmed text, so the field is trimmed for the comparison; a
    // blank typed at the end does not discard the answer.
    if (zu::Trim(pCombo->GetText()) != request.sText) {
        return;
    }
    // Here the whole field is the looked-up unit, hence the empty rest and start 0.
    pCombo->ClearAndLoad2(zu::mainwnd::LookupText(request.sText), result.arrList, "", 0, request.nEditSel);
}

// The main window's steps around the options dialog.
#include "mainwnd/ui/CAfterOptions.h"

#include "app/CAppSettings.h"
#include "app/ZuMessages.h"
#include "base/log/CLogMgr.h"
#include "config/CConfigOutcome.h"
#include "kit/MListCtrlFiles.h"
#include "kit/MRegComboStack.h"
#include "mainwnd/ui/CDlgFilters.h"
#include "mainwnd/ui/CExploreView.h"
#include "mainwnd/ui/IAfterOptionsHost.h"
#include "mainwnd/ui/IFileViewerPane.h"
#include "query/CQueryEngine.h"

void CAfterOptions::BeforeDialog()
{
    if (CDlgFilters* pFilters = m_host.Filters()) {
        pFilters->LoadDomainCombo(false);
        pFilters->LoadPathRules();
    }
}

void CAfterOptions::ApplyDiagLevel()
{
    CAppSettings* pSettings = m_host.Settings();
    if (!pSettings) {
        return;
    }
    const int nLevel = pSettings->m_nShowSearchDiag;
    if (m_host.LogMgr()) {
        m_host.LogMgr()->ShowDiag(nLevel);
    }
    if (CQueryEngine* pEngine = m_host.IdleEngine()) {
        pEngine->SetIndexerDiagLevel(nLevel);
    }
    for (MListCtrlFiles* pList : {m_host.ResultsList(), m_host.ExploreList()}) {
        if (pList) {
            pList->SetDiagnostics(nLevel > 0);
            pList->HideDiagColumns();
        }
    }
    if (m_host.Filters()) {
        m_host.Filters()->ShowFieldsForMode(); // the engine selector only in Advanced mode with diagnostics
    }
}

void CAfterOptions::AfterDialog(bool bOk, const CConfigOutcome& o)
{
    CAppSettings* pSettings = m_host.Settings();
    CDlgFilters* pFilters = m_host.Filters();
    if (!pSettings || !pFilters) {
        return;
    }
    if (bOk && m_host.Explore()) {
        m_host.Explore()->ApplyShowHidden();
    }
    if (o.bPathsChanged) {
        // The settings' rules are shared by the panel, the folder tree and the favourites.
        pSettings->m_PathMgr.Reload(m_host.Db());
        m_host.ClearPathCaches(); // the path checks and the results' folder names are read again
    }
    CQueryEngine* pEngine = m_host.IdleEngine();
    if (o.bExtensionsChanged && pEngine) { // (no search run is out: the engine is idle)
        pEngine->ReloadFileTypes();
        if (m_host.Viewer()) {
            m_host.Viewer()->ReloadFileTypes();
        }
    }

    // The suggestions that auto-complete put into the fields go with it; the histories stay.
    if (!pSettings->m_bAutoWords) {
        for (MRegComboStack* p : {pFilters->TextCombo(), pFilters->FileNameCombo(), pFilters->PathCombo()}) {
            p->ClearOnly();
        }
    }
    for (MRegComboStack* p : {pFilters->TextCombo(), pFilters->FileNameCombo(), pFilters->PathCombo(),
                              pFilters->DurationCombo(), pFilters->SizeCombo(), pFilters->CountCombo()}) {
        p->RecalcDropHeight(pSettings->m_nAutoWordsNum);
    }

    ApplyDiagLevel();
    if (m_host.Viewer()) {
        m_host.Viewer()->ApplySettings();
    }
    if (o.bDomainsChanged && pFilters->DomainLoaded()) {
        pFilters->LoadDomainCombo(true);
    }
    if (o.bPathsChanged && pFilters->PathRulesLoaded()) {
        pFilters->CheckPathField();
    }

    // A running AutoIndexer reloads its rules before any re-index request reaches it: the bus keeps one
    // sender's messages in order.
    for (int nWhat : o.PathsChangeBroadcasts()) {
        m_host.Broadcast(wm_PathsChange, nWhat, 0);
    }
    if (o.Reindex() == CConfigOutcome::EReindex::Folder) {
        m_host.Reindex(o.ReindexFolder());
    } else if (o.Reindex() == CConfigOutcome::EReindex::All) {
        m_host.Reindex("");
    }
    if (!m_host.IsDark()) {
        m_host.SetBusy(false, false, true);
    }
}

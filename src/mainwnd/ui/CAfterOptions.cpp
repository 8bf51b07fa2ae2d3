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
    if (CDlgFilters* pFilters = m_host.Panels().pFilters) {
        pFilters->LoadDomainCombo(false);
        pFilters->LoadPathRules();
    }
}

void CAfterOptions::ApplyDiagLevel()
{
    const CMainCore core = m_host.Core();
    if (!core.pSettings) {
        return;
    }
    const int nLevel = core.pSettings->m_nShowSearchDiag;
    if (core.pLog) {
        core.pLog->ShowDiag(nLevel);
    }
    if (core.pIdleEngine) {
        core.pIdleEngine->SetIndexerDiagLevel(nLevel);
    }
    const CMainPanels panels = m_host.Panels();
    for (MListCtrlFiles* pList : {panels.pResults, panels.pExploreList}) {
        if (pList) {
            pList->SetDiagnostics(nLevel > 0);
            pList->HideDiagColumns();
        }
    }
    if (panels.pFilters) {
        panels.pFilters->ShowFieldsForMode(); // the engine selector only in Advanced mode with diagnostics
    }
}

void CAfterOptions::AfterDialog(bool bOk, const CConfigOutcome& o)
{
    const CMainCore core = m_host.Core();
    const CMainPanels panels = m_host.Panels();
    CAppSettings* pSettings = core.pSettings;
    CDlgFilters* pFilters = panels.pFilters;
    if (!pSettings || !pFilters) {
        return;
    }
    if (bOk && panels.pExplore) {
        panels.pExplore->ApplyShowHidden();
    }
    if (o.bPathsChanged) {
        // The settings' rules are shared by the panel, the folder tree and the favourites.
        pSettings->m_PathMgr.Reload(core.pDb);
        m_host.ClearPathCaches(); // the path checks and the results' folder names are read again
    }
    if (o.bExtensionsChanged && core.pIdleEngine) { // (no search run is out: the engine is idle)
        core.pIdleEngine->ReloadFileTypes();
        if (panels.pViewer) {
            panels.pViewer->ReloadFileTypes();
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
    if (panels.pViewer) {
        panels.pViewer->ApplySettings();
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

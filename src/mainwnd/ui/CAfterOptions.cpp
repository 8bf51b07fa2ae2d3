// The main window's steps around the options dialog.
#include "mainwnd/ui/CAfterOptions.h"

#include "app/CAppSettings.h"
#include "app/ZuMessages.h"
#include "base/log/CLogMgr.h"
#include "config/CConfigOutcome.h"
#include "kit/MListCtrlFiles.h"
#include "kit/MRegComboStack.h"
#include "mainwnd/ui/CDlgFilters.h"
#include "mainwnd/ui/CDlgMain.h"
#include "mainwnd/ui/CExploreView.h"
#include "mainwnd/ui/CMainCommands.h"
#include "mainwnd/ui/IFileViewerPane.h"
#include "query/CQueryEngine.h"

void CAfterOptions::BeforeDialog()
{
    if (CDlgFilters* pFilters = m_dlg.m_pFilters) {
        pFilters->LoadDomainCombo(false);
        pFilters->LoadPathRules();
    }
}

void CAfterOptions::ApplyDiagLevel()
{
    CAppSettings* pSettings = m_dlg.m_pSettings;
    if (!pSettings) {
        return;
    }
    const int nLevel = pSettings->m_nShowSearchDiag;
    if (m_dlg.m_pLogMgr) {
        m_dlg.m_pLogMgr->ShowDiag(nLevel);
    }
    if (m_dlg.m_pQueryEngine && !m_dlg.m_bSearchRunning) {
        m_dlg.m_pQueryEngine->indexer.SetDiagLevel(nLevel);
    }
    for (MListCtrlFiles* pList : {m_dlg.m_pListSearch, m_dlg.m_pListExplore}) {
        if (pList) {
            pList->SetDiagnostics(nLevel > 0);
            pList->HideDiagColumns();
        }
    }
    if (m_dlg.m_pFilters) {
        m_dlg.m_pFilters->ShowFieldsForMode(); // the engine selector only in Advanced mode with diagnostics
    }
}

void CAfterOptions::AfterDialog(bool bOk, const CConfigOutcome& o)
{
    CAppSettings* pSettings = m_dlg.m_pSettings;
    CDlgFilters* pFilters = m_dlg.m_pFilters;
    if (!pSettings || !pFilters) {
        return;
    }
    if (bOk && m_dlg.m_pExplore) {
        m_dlg.m_pExplore->ApplyShowHidden();
    }
    if (o.bPathsChanged) {
        // The settings' rules are shared by the panel, the folder tree and the favourites.
        pSettings->m_PathMgr.Reload(m_dlg.m_pDb);
        m_dlg.OnPathsClearCache(0, 0); // the path checks and the results' folder names are read again
    }
    if (o.bExtensionsChanged && m_dlg.m_pQueryEngine && !m_dlg.m_bSearchRunning) {
        m_dlg.m_pQueryEngine->indexer.BufferFileTypes(true);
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
    if (m_dlg.m_pViewer) {
        m_dlg.m_pViewer->ApplySettings();
    }
    if (o.bDomainsChanged && pFilters->DomainLoaded()) {
        pFilters->LoadDomainCombo(true);
    }
    if (o.bPathsChanged && pFilters->PathRulesLoaded()) {
        pFilters->CheckPathField();
    }

    // A running AutoIndexer reloads its rules before any re-index request reaches it: the bus keeps one
    // sender's messages in order.
    CMainCommands& commands = *m_dlg.m_pCommands;
    for (int nWhat : o.PathsChangeBroadcasts()) {
        if (commands.m_fnBroadcast) {
            commands.m_fnBroadcast(wm_PathsChange, nWhat, 0);
        }
    }
    if (o.Reindex() == CConfigOutcome::EReindex::Folder) {
        commands.Reindex(o.ReindexFolder());
    } else if (o.Reindex() == CConfigOutcome::EReindex::All) {
        commands.Reindex("");
    }
    if (!m_dlg.m_bDark) {
        m_dlg.SetBusy(false, false, true);
    }
}

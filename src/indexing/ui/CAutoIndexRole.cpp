// The AutoIndexer as a role of the application, and its log-on start entry.
#include "indexing/ui/CAutoIndexRole.h"

#include "app/CZubrick2App.h"
#include "indexing/CAutoIndexAutostart.h"
#include "indexing/ui/CDlgIdxMonitor.h"
#include "platform/ZuPaths.h"

int RunAutoIndexerRole(CZubrick2App& app)
{
    // The application holds the indexing mutex for the AutoIndexer's life; every pass borrows it.
    CReindexEnv env = app.MakeReindexEnv();
    CDlgIdxMonitor dlg(env, app.m_Settings.m_Sys.nDefaultTextMaxKb, app.m_Settings.m_Sys.nNoSearch == 1,
                       app.m_Settings.m_bDarkTheme);
    dlg.m_pSettings = &app.m_Settings;
    dlg.m_sTitle = app.GetTitleWithVersion("Zu-Finder") + " AutoIndexer";
    dlg.m_bFirstTickReindex = app.m_bFirstTickReindex;
    dlg.Create();
    dlg.ShowWindow(SW_HIDE);
    dlg.RunModalLoop();
    return kExitOk;
}

void SetAutoIndexRunKey(CZubrick2App& app)
{
    std::string sError;
    if (!zu::SetAutoIndexAutostart(app.m_Settings.m_bAutoIndex, zu::ExecutablePath(), sError)) {
        app.m_Settings.AlwaysLog("SetAutoIndexRunKey, " + sError);
    }
}

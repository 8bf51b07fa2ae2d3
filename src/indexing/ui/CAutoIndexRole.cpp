// The AutoIndexer as a role of the application, and its log-on start entry.
#include "indexing/ui/CAutoIndexRole.h"

#include "app/CZubrick2App.h"
#include "indexing/CAutoIndexAutostart.h"
#include "indexing/ui/CDlgIdxMonitor.h"
#include "platform/ZuPaths.h"

int RunAutoIndexerRole(CZubrick2App& app)
{
    CReindexEnv env;
    env.pDb = &app.m_db;
    env.pLog = &app.m_Settings;
    env.sMutexName = app.GetIndexingMutexName();
    env.nShowSearchDiag = app.m_Settings.m_nShowSearchDiag;
    env.bReindexModFirst = app.m_Settings.m_bReindexModFirst;
    env.bLogFilenames = app.m_Settings.m_bLogFilenames;
    env.bIndexDownloadOneDrive = app.m_Settings.m_bIndexDownloadOneDrive;
    env.nRunMode = app.m_nRunMode;
    env.bSchemaComplete = app.m_db.IsOpen() && app.m_db.IsSchemaComplete();
    CDlgIdxMonitor dlg(env, app.m_Settings.m_nSysDefaultTextMaxKB, app.m_Settings.m_nSysSetting1 == 1,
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

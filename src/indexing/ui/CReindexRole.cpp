// Run mode 12: the command-line re-index as a role of the application.
#include "indexing/ui/CReindexRole.h"

#include "app/CZubrick2App.h"
#include "indexing/CReindexCommand.h"
#include "indexing/ui/CIndexProgressDlg.h"

int RunReindexRole(CZubrick2App& app)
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
    std::unique_ptr<CIndexProgress> pProgress = MakeReindexProgress(app.m_db.GetDarkMode());
    bool bExitNow = false;
    const int nExit = RunCommandLineReindex(app.m_sCmdFolder, env, pProgress.get(), bExitNow);
    if (bExitNow) {
        app.m_bReindexExitNow = true;
    }
    return nExit;
}

// Run mode 12: the command-line re-index as a role of the application.
#include "indexing/ui/CReindexRole.h"

#include "app/CZubrick2App.h"
#include "indexing/CReindexCommand.h"
#include "indexing/ui/CIndexProgressDlg.h"

int RunReindexRole(CZubrick2App& app)
{
    CReindexEnv env = app.MakeReindexEnv();
    std::unique_ptr<CIndexProgress> pProgress = MakeReindexProgress(app.m_db.GetDarkMode());
    bool bExitNow = false;
    const int nExit = RunCommandLineReindex(app.m_sCmdFolder, env, pProgress.get(), bExitNow);
    if (bExitNow) {
        app.m_bReindexExitNow = true;
    }
    return nExit;
}

// Run mode 12: the command-line re-index as a role of the application.
#include "indexing/ui/CReindexRole.h"

#include "app/CZubrick2App.h"
#include "app/ZuMessages.h"
#include "indexing/CExitNowListener.h"
#include "indexing/CReindexCommand.h"
#include "indexing/ui/CIndexProgressDlg.h"

int RunReindexRole(CZubrick2App& app)
{
    CReindexEnv env = app.MakeReindexEnv();
    std::unique_ptr<CIndexProgress> pProgress = MakeReindexProgress(app.m_db.GetDarkMode());
    // "zu-finder /ExitNow" reaches the pass through the bus: it stops at the next file and keeps what it
    // committed.
    CExitNowListener listener(pProgress.get(), zu::kMsgExitNow);
    bool bExitNow = false;
    const int nExit = RunCommandLineReindex(app.m_sCmdFolder, env, &listener, bExitNow);
    if (bExitNow) {
        app.m_bReindexExitNow = true;
    }
    if (listener.Heard()) {
        const std::string sText = "Reindex stopped by /ExitNow; the files indexed before it stay in the index";
        app.m_Settings.WriteLog(sText, false, true, true);
    }
    return nExit;
}

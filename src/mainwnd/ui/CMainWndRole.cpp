// The main window's role for start-up.
#include "mainwnd/ui/CMainWndRole.h"

#include "app/CAppRoles.h"
#include "app/CZubrick2App.h"
#include "mainwnd/ui/CDlgMain.h"

namespace zu::mainwnd {

// Registers one role per run mode; when a role runs, its closure builds a fresh CDlgMain, lends it
// the application's settings, log and database and the captured engine pointer, and blocks in
// DoModal until the window closes. The engine must therefore outlive the registered roles.
void RegisterMainWindowRole(CQueryEngine* pEngine)
{
    for (int nMode : {rmSearch, rmNormal, rmSearchFile, rmDefaultOneInstance, rmCompact, rmAbout}) {
        CAppRoles::Role role;
        role.sName = "the main window";
        role.bWindow = true;
        role.sBusRole = "MainWindow";
        role.fnRun = [pEngine, nMode](CZubrick2App& app) {
            CDlgMain dlg;
            dlg.m_pSettings = &app.m_Settings;
            dlg.m_pLogMgr = &app.m_Settings;
            dlg.m_pDb = &app.m_db;
            dlg.m_pQueryEngine = pEngine;
            if (nMode == rmSearch || nMode == rmSearchFile) {
                dlg.m_sStartFolder = app.m_sCmdFolder;
            }
            if (nMode == rmSearchFile) {
                dlg.m_sStartFileName = app.m_sCmdFile;
            }
            dlg.m_bShowAbout = nMode == rmAbout;
            const int nResult = dlg.DoModal();
            // IDABORT becomes 1 for the caller; any other dialog result becomes 0.
            return nResult == IDABORT ? 1 : 0;
        };
        CAppRoles::Register(nMode, role);
    }
}

} // namespace zu::mainwnd

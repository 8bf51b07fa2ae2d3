// Test support for the main window over an application object.
#include "ui/AppWndFixture.h"

#include "app/CDbPatch.h"
#include "base/index/MFileFind.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <QApplication>

#include <cstdlib>

namespace zu::test {

AppWndFixture::~AppWndFixture()
{
    // The window goes first because it holds raw pointers to the engine, settings and database;
    // the engine then drops its last statement before the database it was given closes.
    Close();
    m_engine.ReleaseLastStmt();
    m_app.m_db.Close();
}

// Stops at the first failing step and undoes nothing, so files already written or an opened index
// stay behind after false.
bool AppWndFixture::Install(const std::map<std::string, std::string>& mapFiles)
{
    const char* pszHome = std::getenv("ZUFINDER_HOME");
    if (!pszHome || !m_app.InitApp("26.0.0.0", "Zu-Finder", false, false)) {
        return false;
    }
    m_sDocs = std::string(pszHome) + "/docs/";
    for (const auto& [sName, sText] : mapFiles) {
        if (!WriteFile(m_sDocs + sName, sText)) {
            return false;
        }
    }
    CAppSettings& s = m_app.m_Settings;
    MLiteDb& db = m_app.m_db;
    s.m_pDb = &db;
    s.Load();
    m_app.m_bSettingsLoaded = true;
    db.SetLogMgr(&s);
    if (!OpenNewIndex(db)) {
        return false;
    }
    int nVer = 0;
    db.QueryOneInt("SELECT DbVersion FROM IndexInfo", nVer);
    CDbPatch patch(&s, &db);
    // The short-circuit fixes the order: patches, then system settings, then indexing, each run
    // only if the one before succeeded.
    if (patch.ApplyPatches(nVer) != CDbPatch::kCurrentVersion || !m_app.LoadSysSettings() ||
        IndexFolder(db, m_sDocs, 2) != MFileFind::kResultOk) {
        return false;
    }
    s.m_nIndexedCountNow = static_cast<int>(mapFiles.size());
    s.m_bDarkTheme = true;
    s.m_bAutoSearch = false;
    m_engine.Init(&db, &s);
    return true;
}

// The returned reference is valid only until the next Open, Close or the fixture's destruction.
CDlgMain& AppWndFixture::Open(int nMode)
{
    Close();
    m_app.m_Settings.m_nMode = nMode;
    m_pDlg = std::make_unique<CDlgMain>();
    // Settings and log manager are the same object, and all five pointers are set before Create
    // runs.
    m_pDlg->m_pSettings = &m_app.m_Settings;
    m_pDlg->m_pLogMgr = &m_app.m_Settings;
    m_pDlg->m_pDb = &m_app.m_db;
    m_pDlg->m_pQueryEngine = &m_engine;
    m_pDlg->m_pApp = &m_app;
    m_pDlg->Create();
    m_pDlg->show();
    QApplication::processEvents();
    return *m_pDlg;
}

void AppWndFixture::Close()
{
    // The null check lets Open and the destructor call this with no window open.
    if (m_pDlg) {
        m_pDlg->DestroyWindow();
        m_pDlg.reset();
    }
}

} // namespace zu::test

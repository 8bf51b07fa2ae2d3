// Test support for the main window.
#include "ui/MainWndFixture.h"

#include "base/db/CIndexSchema.h"
#include "base/index/MFileFind.h"
#include "kit/MListCtrlFiles.h"
#include "kit/MRegComboStack.h"
#include "kit/MStatic.h"
#include "mainwnd/ui/CDlgFilters.h"
#include "platform/ZuPaths.h"
#include "support/CorpusFixture.h"
#include "support/EventLoopWait.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>

namespace zu::test {

// The data folder is read here and again in BuildIndex, so both calls must give the same folder
// for the settings and the database to agree.
MainWndFixture::MainWndFixture()
{
    m_settings.m_sDBPath = zu::DataFolder();
    m_settings.m_nMode = 2;
    m_settings.m_bDarkTheme = true;
    m_settings.m_bAutoSearch = false;
}

MainWndFixture::~MainWndFixture()
{
    // The window goes first because it holds raw pointers to the settings, database and engine;
    // the engine's statement is then released while the database is still open.
    Close();
    m_engine.ReleaseLastStmt();
    m_db.Close();
}

bool MainWndFixture::BuildIndex(const std::map<std::string, std::string>& mapFiles)
{
    const char* pszHome = std::getenv("ZUFINDER_HOME");
    if (!pszHome) {
        return false;
    }
    m_sDocs = std::string(pszHome) + "/docs/";
    for (const auto& [sName, sText] : mapFiles) {
        // A name may hold a subfolder: "sub/alpha2.txt" is written to <home>/docs/sub/alpha2.txt.
        if (!WriteFile(m_sDocs + sName, sText)) {
            return false;
        }
    }
    CIndexSchema::Register();
    m_db.PreOpen(zu::DataFolder(), false, "zu-finder");
    // The folder is indexed only if the open succeeded.
    if (!m_db.Open(true) || IndexFolder(m_db, m_sDocs, 2) != MFileFind::kResultOk) {
        return false;
    }
    // Counts the map's entries, not what the crawler reports: two files give 2.
    m_settings.m_nIndexedCountNow = static_cast<int>(mapFiles.size());
    m_settings.m_pDb = &m_db; // as start-up sets it: the domain maps and path rules read it
    m_engine.Init(&m_db, &m_settings);
    return true;
}

// The reference is valid until the next Open or Close.
CDlgMain& MainWndFixture::Open(int nMode)
{
    Close();
    m_settings.m_nMode = nMode;
    m_pDlg = std::make_unique<CDlgMain>();
    // These pointers are set before Create; a window run without settings ends with IDABORT.
    m_pDlg->m_pSettings = &m_settings;
    m_pDlg->m_pLogMgr = &m_settings;
    m_pDlg->m_pDb = &m_db;
    m_pDlg->m_pQueryEngine = &m_engine;
    m_pDlg->Create();
    m_pDlg->show();
    QApplication::processEvents();
    return *m_pDlg;
}

bool MainWndFixture::WaitIdle(int nMaxMs)
{
    // The run starts from a timer and ends with a posted message; both go through the event loop.
    for (int i = 0; i < 5; ++i) {
        // Without these passes the test below could pass before the run has even started.
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (!WaitFor(
            [this] {
                // The timer check covers a search that is scheduled but not yet running.
                return !m_pDlg->IsSearchRunning() && !m_pDlg->IsTimerSet(zu::mainwnd::kTimerSearch) &&
                       Status() != "Please Wait...";
            },
            nMaxMs)) {
        return false;
    }
    QApplication::processEvents();
    return true;
}

bool MainWndFixture::Search(const std::string& sText)
{
    MRegComboStack* pText = m_pDlg->Filters()->TextCombo();
    pText->setFocus();
    // Key clicks insert into the existing text, so "alpha" typed after "beta" would search for
    // "betaalpha".
    pText->SetText("");
    QTest::keyClicks(pText->lineEdit(), QString::fromStdString(sText));
    QTest::keyClick(pText->lineEdit(), Qt::Key_Return);
    // True means the run ended, even with no rows found.
    return WaitIdle();
}

std::vector<std::string> MainWndFixture::RowNames() const
{
    std::vector<std::string> arr;
    const MListCtrlFiles* pList = m_pDlg->ResultsList();
    for (int i = 0; i < pList->GetItemCount(); ++i) {
        arr.push_back(pList->GetItemText(i, 0));
    }
    return arr;
}

std::set<std::string> MainWndFixture::RowNameSet() const
{
    const std::vector<std::string> arr = RowNames();
    // Equal names from different folders merge into one entry.
    return {arr.begin(), arr.end()};
}

std::string MainWndFixture::Status() const
{
    return m_pDlg->StatusLabel()->GetText();
}

void MainWndFixture::Close()
{
    // Does nothing without a window, so repeated calls are harmless; settings and index stay for
    // the next Open.
    if (m_pDlg) {
        m_pDlg->DestroyWindow();
        m_pDlg.reset();
    }
}

} // namespace zu::test

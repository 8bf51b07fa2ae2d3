// The options dialog: its pages, the deferred load and the save.
#include "config/ui/CDlgConfig.h"

#include "app/CAppRoles.h"
#include "app/CProcessLauncher.h"
#include "app/CReg.h"
#include "app/CZubrick2App.h"
#include "app/ZuMessages.h"
#include "base/db/CSysSettings.h"
#include "config/CConfigSave.h"
#include "config/ui/CDlgConfigAbout.h"
#include "config/ui/CDlgConfigDomains.h"
#include "config/ui/CDlgConfigFTI.h"
#include "config/ui/CDlgConfigOptions.h"
#include "config/ui/CDlgConfigPaths.h"
#include "config/ui/CDlgConfigStats.h"
#include "config/ui/CDlgConfigSys.h"
#include "kit/MMessageBox.h"
#include "platform/ZuContextServer.h"

#include <fmt/printf.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Builds the pages, loads them after the first paint and saves them together. OnInitDialog creates
// the pages and leaves everything disabled; the first showEvent posts _LoadData, which fills the
// pages and enables them. Pages report busy through m_fnBusy to EnablePages, which locks the
// pages, the buttons and the tab bar as one. OnOK runs _Save, which checks the entries, writes in
// one CConfigSave::Run and, after a commit, sets the result members and applies the settings. A
// failed check or write leaves the dialog open and the result members untouched.
constexpr const char* kPagesKey = "SOFTWARE\\VelbroSoft\\Zu-Finder\\DlgConfig\\Config Pages";

} // namespace

CDlgConfig::CDlgConfig(QWidget* pParent, CZubrick2App* pApp) : MDialog(pParent), m_pApp(pApp ? pApp : &theApp)
{
    setObjectName("DlgConfig");
}

CDlgConfig::~CDlgConfig() = default;

void CDlgConfig::BuildMessageMap(MMessageMap& map)
{
    MDialog::BuildMessageMap(map);
    map.Message(wm_ExitNow, &CDlgConfig::OnMessage_ExitNow);
}

CConfigOutcome CDlgConfig::Outcome() const
{
    CConfigOutcome o;
    o.bDomainsChanged = m_bDomainsChanged;
    o.bPathsChanged = m_bPathsChanged;
    o.sReindexPath = m_strReindexPath;
    o.bExtensionsChanged = m_bExtensionsChanged;
    o.bOneDriveChanged = m_bOneDriveChanged;
    o.bOneDriveEnabled = m_bOneDriveEnabled;
    o.bThemeChanged = m_bThemeChanged;
    return o;
}

bool CDlgConfig::OnInitDialog()
{
    CAppSettings& s = m_pApp->m_Settings;
    const bool bDark = s.m_bDarkTheme;
    auto* pLayout = new QVBoxLayout(this);
    auto* pTitle = new QLabel(m_bWizardMode ? "Zu-Finder 26.0.0" : "Configure", this);
    QFont f = pTitle->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    pTitle->setFont(f);
    SetCtrlId(pTitle, 1463, "Title");
    pLayout->addWidget(pTitle);

    m_pTabs = new QTabWidget(this);
    SetCtrlId(m_pTabs, 1140, "Tabs");
    m_pGeneral = new CDlgConfigOptions(m_pApp, m_pTabs);
    m_pSys = new CDlgConfigSys(m_pApp, m_pTabs);
    m_pDomains = new CDlgConfigDomains(m_pApp, m_pTabs);
    m_pPaths = new CDlgConfigPaths(m_pApp, m_pTabs);
    m_pFiles = new CDlgConfigFTI(m_pApp, m_pTabs);
    m_pStats = new CDlgConfigStats(m_pApp, m_pTabs);
    m_pAbout = new CDlgConfigAbout(m_pApp, m_pTabs);
    // Mode and start domain are handed over before the Create calls below, so that the pages
    // already have them when they build their controls.
    m_pPaths->m_bWizardMode = m_bWizardMode;
    if (m_nStartTab == kTabDomains) {
        m_pDomains->m_strSelectDomain = m_strStartDomain;
    }
    // All seven pages are created in both modes, so _Save can use their pointers without null
    // checks and asks IsLoaded where it matters.
    for (CConfigPage* pPage :
         std::initializer_list<CConfigPage*>{m_pGeneral, m_pSys, m_pDomains, m_pPaths, m_pFiles, m_pStats, m_pAbout}) {
        pPage->m_bDark = bDark;
        pPage->m_fnBusy = [this](bool bBusy) { EnablePages(bBusy); };
        pPage->Create();
    }
    if (m_bWizardMode) {
        m_pTabs->addTab(m_pPaths, "");
        m_pTabs->tabBar()->hide();
        // These pages are children of the tab widget but not among its tabs. Unless hidden
        // explicitly, they would appear on top of the Paths page when the tab widget is shown.
        for (CConfigPage* pPage :
             std::initializer_list<CConfigPage*>{m_pGeneral, m_pSys, m_pDomains, m_pFiles, m_pStats, m_pAbout}) {
            pPage->hide();
        }
    } else {
        m_pTabs->addTab(m_pGeneral, "General");
        m_pTabs->addTab(m_pSys, "System");
        m_pTabs->addTab(m_pDomains, "Domains");
        m_pTabs->addTab(m_pPaths, "Paths");
        m_pTabs->addTab(m_pFiles, "Files");
        m_pTabs->addTab(m_pStats, "Statistics");
        m_pTabs->addTab(m_pAbout, "About");
        int nTab = m_nStartTab;
        // A negative start tab means the stored one. A missing key or value gives 0, the General
        // page, and ActivatePage ignores a stored number outside the tabs.
        if (nTab < 0) {
            CReg reg;
            nTab = reg.OpenExisting(kPagesKey) ? static_cast<int>(reg.ReadDword("Tab", 0)) : 0;
        }
        ActivatePage(nTab);
    }
    pLayout->addWidget(m_pTabs, 1);

    auto* pButtons = new QDialogButtonBox(this);
    m_pOk = pButtons->addButton(m_bWizardMode ? "Next >" : "OK", QDialogButtonBox::AcceptRole);
    if (m_bWizardMode) {
        // The wizard has no Cancel. Outside the button box: the box shows every button of its own again at
        // each style change (the theme's).
        m_pCancel = new QPushButton("Cancel", this);
        m_pCancel->hide();
    } else {
        m_pCancel = pButtons->addButton("Cancel", QDialogButtonBox::RejectRole);
    }
    SetCtrlId(m_pOk, IDOK, "OK");
    SetCtrlId(m_pCancel, IDCANCEL, "Cancel");
    m_pOk->setDefault(true);
    pLayout->addWidget(pButtons);

    setWindowTitle(QString::fromStdString(m_pApp->GetTitleWithVersion("Zu-Finder") + " Options"));
    SetDarkMode(bDark);
    resize(m_bWizardMode ? 820 : 860, m_bWizardMode ? 560 : 600);
    // Nothing can be used until _LoadData ends with EnablePages(false).
    EnablePages(true);
    MakeFrontAndCenter(parentWidget());
    return true;
}

void CDlgConfig::ActivatePage(int nTab)
{
    if (!m_pTabs || m_bWizardMode) {
        return;
    }
    if (nTab >= 0 && nTab < m_pTabs->count()) {
        m_pTabs->setCurrentIndex(nTab);
    }
}

void CDlgConfig::showEvent(QShowEvent* pEvent)
{
    MDialog::showEvent(pEvent);
    // A dialog can be shown more than once; the flag lets the first show alone post the load.
    if (!m_bLoadPosted) {
        // The pages load after the first paint, so the dialog shows at once.
        m_bLoadPosted = true;
        QTimer::singleShot(0, this, [this]() { _LoadData(); });
    }
}

void CDlgConfig::_LoadData()
{
    if (m_bLoaded) {
        return;
    }
    // Set before the pages load. From here on OnOK no longer turns the user away, but the button
    // stays disabled until the last line.
    m_bLoaded = true;
    if (!m_bWizardMode) {
        m_pDomains->LoadData();
    }
    m_pPaths->LoadData();
    // In the wizard the Paths page is the one page loaded; the others keep IsLoaded() false, which
    // makes _Save pass over their data.
    if (!m_bWizardMode) {
        m_pGeneral->LoadData();
        m_pSys->LoadData();
    }
    EnablePages(false);
}

// Can be called while OnInitDialog is still building, as a page gets m_fnBusy before its Create;
// hence the null checks. m_pCancel needs none of its own, because it is set right after m_pOk with
// no call in between.
void CDlgConfig::EnablePages(bool bBusy)
{
    if (m_pOk) {
        m_pOk->setEnabled(!bBusy);
        m_pCancel->setEnabled(!bBusy);
    }
    // Statistics and About are not in this list; disabling the tab bar below keeps the user from
    // changing pages meanwhile.
    for (CConfigPage* pPage : std::initializer_list<CConfigPage*>{m_pGeneral, m_pSys, m_pDomains, m_pPaths, m_pFiles}) {
        if (pPage) {
            pPage->EnableControls(bBusy);
        }
    }
    if (m_pTabs) {
        m_pTabs->tabBar()->setEnabled(!bBusy);
    }
}

LRESULT CDlgConfig::OnMessage_ExitNow(WPARAM, LPARAM)
{
    // Ends the dialog directly and not through OnCancel, which in the wizard would save the paths.
    EndDialog(IDCANCEL);
    return 0;
}

void CDlgConfig::OnCancel()
{
    if (m_bWizardMode) {
        // The wizard has no Cancel: Escape and the close box go on with the paths as they are shown.
        OnOK();
        return;
    }
    EndDialog(IDCANCEL);
}

void CDlgConfig::OnDestroy()
{
    // The wizard's single tab has index 0 but is the Paths page; storing it would make the options
    // open on General.
    if (m_pTabs && !m_bWizardMode) {
        CReg reg;
        if (reg.Open(kPagesKey)) {
            reg.WriteDword("Tab", static_cast<uint32_t>(m_pTabs->currentIndex()));
        }
    }
}

void CDlgConfig::OnOK()
{
    if (!m_bLoaded) {
        return; // nothing to save before the pages have their data
    }
    if (_Save()) {
        OnDestroy();
        EndDialog(IDOK);
    }
}

// Works in a fixed order: check the entries, write in the transaction, then export files, set the
// results, reload and apply the settings, and start what is missing. Anything that cannot be
// rolled back comes after the commit.
bool CDlgConfig::_Save()
{
    CAppSettings& s = m_pApp->m_Settings;
    MLiteDb& db = m_pApp->m_db;
    const bool bDark = s.m_bDarkTheme;
    // Locks the dialog for the whole save; each return below has to unlock it again, or the user
    // could neither correct an entry nor leave.
    EnablePages(true);
    if (m_pPaths->IsLoaded() && m_pPaths->Model().IncludedCount() == 0) {
        MMessageBox("At least one path must be included.  Please press [Add] or [Defaults].", bDark, MB_OK, this)
            .DoSmall();
        EnablePages(false);
        return false;
    }
    // Starts with the current setting, so when the General page was not loaded, ApplyToSettings
    // below gets the value that is already in force.
    int nMaxRows = s.m_nOptMaxRows2;
    std::string sMessage;
    if (m_pGeneral->IsLoaded() && !m_pGeneral->CheckEntries(nMaxRows, sMessage)) {
        ActivatePage(kTabGeneral);
        MMessageBox(sMessage, bDark, MB_OK, this).DoSmall();
        EnablePages(false);
        return false;
    }

    bool bDomains = false;
    bool bPaths = false;
    bool bExtensions = false;
    // Without a loaded System page the current verbs are used, so the array is valid in either
    // case.
    std::array<int, 6> arrVerbs = s.m_Sys.nVerbs;
    if (m_pSys->IsLoaded()) {
        arrVerbs = m_pSys->Verbs();
    }
    // The steps report errors by adding to e. Their flags mean "something changed" and not "it
    // worked", and stay false for a page that was not loaded, such as Files when the user never
    // opened it.
    const CConfigSave::Result res = CConfigSave::Run(
        db, {
                [&](std::string& e) { bDomains = m_pDomains->IsLoaded() && m_pDomains->Model().Save(e); },
                [&](std::string& e) { bPaths = m_pPaths->IsLoaded() && m_pPaths->_SaveData(e); },
                [&](std::string& e) { bExtensions = m_pFiles->IsLoaded() && m_pFiles->Model().Save(e); },
                [&](std::string& e) {
                    for (std::size_t i = 0; i < arrVerbs.size(); ++i) {
                        // Writes just the verbs that differ from the values last stored: if only
                        // entry 2 went from 0 to 1, a single update runs, for kVerbIds[2].
                        if (arrVerbs[i] != s.m_Sys.nVerbsOrig[i] &&
                            !db.SysSetting_Update(zu::sys::kVerbIds[i], arrVerbs[i])) {
                            e += fmt::sprintf("Setting Error: SQL failed: [SysSetting %d] %s\r\n", zu::sys::kVerbIds[i],
                                              db.GetLastErrorText());
                        }
                    }
                },
            });
    // The local flags may already be true here, but they have not been copied to the members, so a
    // Cancel after this failure still reports no changes.
    if (!res.status.Ok()) {
        m_pDomains->Model().OnRolledBack();
        s.AlwaysLog("CDlgConfig::OnOK, the options were not saved (rolled back): " + res.status.sMessage);
        MMessageBox("The options could not be saved, so nothing was changed:\r\n\r\n" + res.status.sMessage, bDark,
                    MB_OK | MB_ICONERROR, this)
            .DoBig();
        EnablePages(false);
        return false;
    }

    // Committed: the export files, the settings and the follow-up.
    std::string sFileErrors;
    if (m_pPaths->IsLoaded()) {
        m_pPaths->Model().ExportFiles(sFileErrors);
    }
    m_pFiles->Model().ExportFile(sFileErrors);
    // The database is already committed, so a failed export is a warning and the save goes on.
    if (!sFileErrors.empty()) {
        s.AlwaysLog("CDlgConfig::OnOK, " + sFileErrors);
        MMessageBox("The options were saved, but:\r\n\r\n" + sFileErrors, bDark, MB_OK | MB_ICONWARNING, this)
            .DoSmall();
    }
    m_bDomainsChanged = bDomains;
    m_bPathsChanged = bPaths;
    m_strReindexPath = m_pPaths->IsLoaded() ? m_pPaths->Model().ReindexPath() : "";
    m_bExtensionsChanged = bExtensions;
    m_bOneDriveChanged = m_pFiles->IsLoaded() && m_pFiles->Model().m_bOneDriveChanged;
    m_bOneDriveEnabled = m_pFiles->IsLoaded() && m_pFiles->Model().m_bOneDriveEnabled;
    // The path manager and the domain maps are refreshed after the commit, so that they pick up
    // the new rows.
    if (bPaths) {
        s.m_PathMgr.Reload(&db);
    }
    if (bDomains) {
        s.LoadDomainMaps();
    }
    m_pGeneral->ApplyToSettings(nMaxRows);
    m_pSys->ApplyToSettings();
    m_pFiles->Model().ApplySettings();
    // The values just written become the base of the next comparison; otherwise a later save would
    // write them again or miss a change back.
    s.m_Sys.nVerbsOrig = arrVerbs;
    s.Save();

    // The AutoIndexer: switched on and none running (the indexing lock is free) means it must be started.
    bool bStartAutoIndexer = false;
    // The lock is taken just to see whether it is free, and given back at once so that the
    // AutoIndexer started below can have it.
    if (s.m_bAutoIndex && !m_bWizardMode && m_pApp->AcquireIndexingMutex(false)) {
        m_pApp->ReleaseIndexingMutex();
        bStartAutoIndexer = true;
    }
    // The companion: switched on and not running from its folder means it must be started.
    const bool bStartCompanion = s.m_bZuContext && !m_bWizardMode &&
                                 !zu::IsProcessRunningAtPath(zu::kContextServerExeName, m_pApp->GetContextServerDir());
    // One ShellIntFunc call serves all three reasons. The wizard does not get here: both start
    // flags require the normal mode, and its System page is not loaded.
    if (bStartAutoIndexer || bStartCompanion || (m_pSys->IsLoaded() && m_pSys->m_bChanged)) {
        m_pApp->ShellIntFunc(true, m_bWizardMode);
        // A start needs the AutoIndex role to be registered; without it the call above is all that
        // happens.
        if (bStartAutoIndexer && CAppRoles::Find(rmAutoIndex)) {
            CProcessLauncher launcher("Zu-Finder.exe", {CProcessLauncher::OptionArg("AutoIndex")});
        }
    }
    if (bDomains || bPaths) {
        m_pApp->LoadSysSettings();
    }
    db.ExportDatFiles();
    EnablePages(false);
    return true;
}

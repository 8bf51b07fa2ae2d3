// The options dialog: the one place where the user changes what is indexed and how the program behaves.
// Seven pages (General, System, Domains, Paths, Files, Statistics, About) edit working copies; OK saves
// every page inside one database transaction and, only when all of it was written, applies the settings
// and closes. A failed save rolls everything back, shows and logs the errors and keeps the dialog open.
//
// Two modes: the options (the main window's Configure command; the caller picks the first page and reads
// the result members after DoModal) and the wizard of the first run (only the Paths page, no Cancel, OK
// reads "Next >").
//
//     CDlgConfig dlg(this);
//     dlg.m_nStartTab = CDlgConfig::kTabDomains;
//     dlg.m_strStartDomain = "Documents";
//     if (dlg.DoModal() == IDOK) {
//         const CConfigOutcome o = dlg.Outcome(); // what to reload, broadcast and re-index
//     }
//
// Threading: UI thread; the dialog borrows the application's database and settings.
#pragma once

#include "config/CConfigOutcome.h"
#include "kit/MDialog.h"

#include <string>

class CConfigPage;
class CDlgConfigAbout;
class CDlgConfigDomains;
class CDlgConfigFTI;
class CDlgConfigOptions;
class CDlgConfigPaths;
class CDlgConfigStats;
class CDlgConfigSys;
class CZubrick2App;
class QPushButton;
class QTabWidget;

class CDlgConfig : public MDialog
{
    Q_OBJECT
public:
    // The page numbers of m_nStartTab.
    enum
    {
        kTabGeneral = 0,
        kTabSystem = 1,
        kTabDomains = 2,
        kTabPaths = 3,
        kTabFiles = 4,
        kTabStatistics = 5,
        kTabAbout = 6,
    };

    // pParent: the owner window (none from the install). pApp: the application whose database and settings
    // the dialog edits (the process's theApp unless a test gives its own).
    explicit CDlgConfig(QWidget* pParent = nullptr, CZubrick2App* pApp = nullptr);
    ~CDlgConfig() override;

    // Set before DoModal.
    bool m_bWizardMode = false;
    int m_nStartTab = -1;         // -1: the page shown last time
    std::string m_strStartDomain; // the Domains page selects it (with m_nStartTab 2)

    // Results, read after DoModal; false or empty unless the dialog saved.
    bool m_bDomainsChanged = false;
    bool m_bPathsChanged = false;
    std::string m_strReindexPath; // the one folder added as Include, "!" when a one-folder re-index won't do
    bool m_bExtensionsChanged = false;
    bool m_bOneDriveChanged = false;
    bool m_bOneDriveEnabled = false;
    bool m_bThemeChanged = false;
    // The results as the caller's actions: re-index (none, one folder, all) and PATHS-CHANGE broadcasts.
    CConfigOutcome Outcome() const;

    // EXIT-NOW: closes as Cancel does. Returns 0.
    LRESULT OnMessage_ExitNow(WPARAM wParam, LPARAM lParam);
    // Disables (bBusy) or enables the pages, OK and Cancel.
    void EnablePages(bool bBusy);

    // The pages (tests and screenshots).
    CDlgConfigPaths* PagePaths() const { return m_pPaths; }
    CDlgConfigDomains* PageDomains() const { return m_pDomains; }
    CDlgConfigFTI* PageFiles() const { return m_pFiles; }
    CDlgConfigOptions* PageGeneral() const { return m_pGeneral; }
    CDlgConfigSys* PageSystem() const { return m_pSys; }
    CDlgConfigStats* PageStatistics() const { return m_pStats; }
    QTabWidget* Tabs() const { return m_pTabs; }
    // Shows page nTab (a kTab number).
    void ActivatePage(int nTab);
    // The deferred load has run.
    bool IsLoaded() const { return m_bLoaded; }

protected:
    void BuildMessageMap(MMessageMap& map) override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;
    void showEvent(QShowEvent* pEvent) override;

private:
    void _LoadData();
    // The save of OnOK; false keeps the dialog open.
    bool _Save();

    CZubrick2App* m_pApp;
    QTabWidget* m_pTabs = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    CDlgConfigOptions* m_pGeneral = nullptr;
    CDlgConfigSys* m_pSys = nullptr;
    CDlgConfigDomains* m_pDomains = nullptr;
    CDlgConfigPaths* m_pPaths = nullptr;
    CDlgConfigFTI* m_pFiles = nullptr;
    CDlgConfigStats* m_pStats = nullptr;
    CDlgConfigAbout* m_pAbout = nullptr;
    bool m_bLoaded = false;
    bool m_bLoadPosted = false;
};

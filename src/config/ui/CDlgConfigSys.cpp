// The System page of the options dialog.
#include "config/ui/CDlgConfigSys.h"

#include "app/CProcessLauncher.h"
#include "app/CZubrick2App.h"
#include "config/CConfigTools.h"
#include "config/ui/ZuConfigLayout.h"
#include "kit/MMessageBox.h"
#include "platform/CSpawn.h"
#include "platform/ZuContextServer.h"

#include <fmt/printf.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Edits the program's switches and diagnostics level, and starts helper programs. OnInitDialog
// builds the controls and looks up the helper commands, _LoadData copies the settings into the
// controls, and ApplyToSettings copies them back once the dialog has committed. The base page's
// m_bLoaded guards that round trip: until it is set the switches stay disabled and nothing is
// written back. The looked-up commands are kept as members, and an empty one both disables its
// button and makes its handler return at once.
CDlgConfigSys::CDlgConfigSys(CZubrick2App* pApp, QWidget* pParent) : CConfigPage(pApp, pParent)
{
    setObjectName("DlgConfigSys");
}

bool CDlgConfigSys::OnInitDialog()
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(MakeHeader("Windows integration and Application screens"));
    auto* pGrid = new QGridLayout();
    int nRow = 0;
    auto fnSection = [&](const char* pszText, int nId) {
        pGrid->addWidget(zu::MakeBoldLabel(this, pszText, nId), nRow++, 0, 1, 2);
    };
    // Adds one check box with its note beside it. The clicked signal is used because it reports
    // user clicks only: the setChecked calls in _LoadData do not emit it, so filling the page
    // leaves m_bChanged alone.
    auto fnBox = [&](const char* pszCaption, int nId, const char* pszNote, bool bMarksChanged) {
        auto* pBox = new QCheckBox(pszCaption, this);
        SetCtrlId(pBox, nId);
        auto* pNote = new QLabel(pszNote, this);
        pNote->setWordWrap(true);
        pGrid->addWidget(pBox, nRow, 0);
        pGrid->addWidget(pNote, nRow++, 1);
        if (bMarksChanged) {
            connect(pBox, &QCheckBox::clicked, this, [this]() { m_bChanged = true; });
        }
        return pBox;
    };
    fnSection("Windows: Integration", 1066);
    m_pAutoIndex =
        fnBox("Auto &Index", 1154, "Run AutoIndexer in your taskbar to automatically maintain your index", true);
    m_pAutoUpdate = fnBox("Auto &Update", 1448, "Automatic weekly check for program updates", false);
    m_pZuContext =
        fnBox("ZuContext", 1449,
              "Local AI context server for grounded file search, evidence packs, and activity history", true);
    // Without a companion the box cannot be switched on; one that is on from before can still go off.
    m_bCompanion = zu::IsContextServerInstalled(m_pSettings ? m_pSettings->m_sAppPath : "");
    if (!m_bCompanion) {
        m_pZuContext->setToolTip(QString::fromStdString(
            "Not installed: " + zu::ContextServerExe(m_pSettings ? m_pSettings->m_sAppPath : "")));
    }
    fnSection("Windows: Folder Context Menu", 1498);
    // The settings' verb order: Reindex, Search, File Duplicates, File Types, Folder Size, File Analyzer.
    QCheckBox* pAnalyzer =
        fnBox("File &Analyzer", 1351, "Utility to perform line frequency analysis on one or more files", true);
    QCheckBox* pDups = fnBox("File Du&plicates", 1214, "Utility to find duplicate files", true);
    QCheckBox* pTypes = fnBox("File &Types", 1015, "Utility to find largest and most common files types", true);
    QCheckBox* pSize =
        fnBox("Folder Size", 1404, "Utility to find analyze Folder/Disk space usage (whats using up Disk space)", true);
    QCheckBox* pReindex =
        fnBox("&Reindex", 1146, "Reindex hot file system area (Unavailable when AutoIndex is running)", true);
    QCheckBox* pSearch = fnBox("&Search", 1049, "Search within selected Folder", true);
    // The boxes are created in display order but stored in the order of the settings' nVerbs,
    // because _LoadData and Verbs pair the two by index. File Analyzer, for example, is the first
    // box on the page but has index 5 here.
    m_arrVerbs = {pReindex, pSearch, pDups, pTypes, pSize, pAnalyzer};
    fnSection("Application: Settings", 1054);
    m_pDiag = new QComboBox(this);
    m_pDiag->addItems({"Diagnostics: None", "Diagnostics: Minimum", "Diagnostics: Full (Add slowness)"});
    SetCtrlId(m_pDiag, 1432, "Diagnostics");
    auto* pDiagNote = new QLabel("Adds various diagnostics and logging in this program", this);
    SetCtrlId(pDiagNote, 1316);
    pGrid->addWidget(m_pDiag, nRow, 0);
    pGrid->addWidget(pDiagNote, nRow++, 1);
    pGrid->setColumnStretch(1, 1);
    pLayout->addLayout(pGrid);

    auto* pButtons = new QHBoxLayout();
    m_pLogs = AddButton("&Analyze Logfiles", 1310, [this]() { OnAnalyzeLogfiles(); });
    m_pSqlite = AddButton("&Query Sqlite", 1465, [this]() { OnQuerySqlite(); });
    m_pSysInfo = AddButton("&System Info", 1312, [this]() { OnSystemInfo(); });
    pButtons->addWidget(m_pLogs);
    pButtons->addWidget(m_pSqlite);
    pButtons->addWidget(m_pSysInfo);
    pButtons->addStretch(1);
    pLayout->addLayout(pButtons);
    pLayout->addStretch(1);

    std::string sMissing;
    // The command is looked up once, here, and reused by OnQuerySqlite. When it comes back empty,
    // sMissing supplies the program name for the button's caption.
    m_arrSqliteCmd = zu::config::SqliteShellCommand(m_pDb ? m_pDb->GetDbPathFile() : "", &sMissing);
    if (m_arrSqliteCmd.empty()) {
        m_pSqlite->setText(QString::fromStdString("Query Sqlite (" + sMissing + " not installed)"));
    }
    m_arrSysInfoCmd = zu::config::SystemInfoCommand();
    if (m_arrSysInfoCmd.empty()) {
        m_pSysInfo->setText("System Info (not installed)");
    }
    // Connected after addItems, which already moves a new combo box from no selection to index 0,
    // so filling the list does not run the handler. The call below sets the buttons' first state
    // from the settings.
    connect(m_pDiag, &QComboBox::currentIndexChanged, this, [this](int n) { _ShowDiagButtons(n > 0); });
    _ShowDiagButtons(m_pSettings && m_pSettings->GetDiagLevel() >= 1);
    if (m_pSettings) {
        const int nDays = m_pSettings->m_nUpdateCheckDays;
        // Zero or a negative count reads "Today", 1 reads "Yesterday", and 5 reads "5 days ago".
        AddToolTip(m_pAutoUpdate, "Last Checked for Update: " + (nDays <= 0   ? std::string("Today")
                                                                 : nDays == 1 ? std::string("Yesterday")
                                                                              : fmt::sprintf("%d days ago", nDays)));
    }
    SetDarkMode(m_bDark);
    // Passing busy keeps the switches disabled until a later call finds the page loaded. It has to
    // follow the command lookups, since EnableControls reads both command lists.
    EnableControls(true);
    return true;
}

void CDlgConfigSys::_ShowDiagButtons(bool bShow)
{
    for (QPushButton* p : {m_pLogs, m_pSqlite, m_pSysInfo}) {
        p->setVisible(bShow);
    }
}

void CDlgConfigSys::_LoadData()
{
    if (!m_pSettings) {
        return;
    }
    const CAppSettings& s = *m_pSettings;
    for (std::size_t i = 0; i < m_arrVerbs.size(); ++i) {
        m_arrVerbs[i]->setChecked(s.m_Sys.nVerbs[i] != 0);
    }
    m_pAutoIndex->setChecked(s.m_bAutoIndex);
    m_pAutoUpdate->setChecked(s.m_bAutoUpdate);
    m_pZuContext->setChecked(s.m_bZuContext);
    // A stored level outside the three entries is pulled to the nearest one: 7 selects index 2 and
    // -1 selects index 0.
    m_pDiag->setCurrentIndex(std::clamp(s.m_nShowSearchDiag, 0, 2));
    // Needed even with the signal connected, because setCurrentIndex emits nothing when the index
    // stays the same. A stored level of 0 would otherwise leave the buttons as OnInitDialog set
    // them.
    _ShowDiagButtons(m_pDiag->currentIndex() > 0);
}

// The null checks let this run before OnInitDialog has created the controls. The base class goes
// first, so the page's own rules below have the last word.
void CDlgConfigSys::EnableControls(bool bBusy)
{
    CConfigPage::EnableControls(bBusy);
    const bool bEnable = m_bLoaded && !bBusy;
    for (QCheckBox* p : m_arrVerbs) {
        if (p) {
            p->setEnabled(bEnable);
        }
    }
    for (QWidget* p : std::initializer_list<QWidget*>{m_pAutoIndex, m_pAutoUpdate, m_pZuContext, m_pDiag}) {
        if (p) {
            p->setEnabled(bEnable);
        }
    }
    // Runs after the loop above, which would otherwise enable the box again. A checked box is left
    // as the loop set it, so a switch that is on from before can still be turned off.
    if (m_pZuContext && !m_bCompanion && !m_pZuContext->isChecked()) {
        m_pZuContext->setEnabled(false);
    }
    // These two depend only on whether a command was found, not on bBusy or m_bLoaded. One null
    // check covers both, as OnInitDialog creates the buttons together.
    if (m_pSqlite) {
        m_pSqlite->setEnabled(!m_arrSqliteCmd.empty());
        m_pSysInfo->setEnabled(!m_arrSysInfoCmd.empty());
    }
}

std::array<int, 6> CDlgConfigSys::Verbs() const
{
    std::array<int, 6> arr{};
    for (std::size_t i = 0; i < m_arrVerbs.size(); ++i) {
        arr[i] = m_arrVerbs[i]->isChecked() ? 1 : 0;
    }
    return arr;
}

// Before a load the boxes do not reflect the settings, so writing them back would overwrite stored
// choices with blank defaults. Auto Update is written here too, although clicking it does not set
// m_bChanged.
void CDlgConfigSys::ApplyToSettings()
{
    if (!m_pSettings || !m_bLoaded) {
        return;
    }
    CAppSettings& s = *m_pSettings;
    s.m_Sys.nVerbs = Verbs();
    s.m_bAutoIndex = m_pAutoIndex->isChecked();
    s.m_bAutoUpdate = m_pAutoUpdate->isChecked();
    s.m_bZuContext = m_pZuContext->isChecked();
    // A combo box with no selection reports -1, which is stored as 0.
    s.m_nShowSearchDiag = std::max(0, m_pDiag->currentIndex());
}

void CDlgConfigSys::OnAnalyzeLogfiles()
{
    if (!m_pSettings) {
        return;
    }
    // Nothing more is called on the launcher, so constructing it is the whole request.
    CProcessLauncher launcher("Zu-Finder.exe", {CProcessLauncher::OptionArg("FileAnalyzer", m_pSettings->m_sLogsPath)});
}

void CDlgConfigSys::OnQuerySqlite()
{
    if (m_arrSqliteCmd.empty()) {
        return;
    }
    std::string sError;
    // The list holds the program first and its arguments after it, while StartDetached takes the
    // arguments first and the program second. For {a, b, c} it gets {b, c} and a. The empty check
    // above is what makes begin() + 1 and front() valid.
    if (!CSpawn::StartDetached(std::vector<std::string>(m_arrSqliteCmd.begin() + 1, m_arrSqliteCmd.end()),
                               m_arrSqliteCmd.front(), &sError)) {
        MMessageBox("Cannot start the SQLite shell: " + sError, m_bDark, MB_OK, this).DoSmall();
    }
}

void CDlgConfigSys::OnSystemInfo()
{
    if (m_arrSysInfoCmd.empty()) {
        return;
    }
    std::string sError;
    // Only the first element is used; the program is started without arguments.
    if (!CSpawn::StartDetached({}, m_arrSysInfoCmd.front(), &sError)) {
        MMessageBox("Cannot start the system information: " + sError, m_bDark, MB_OK, this).DoSmall();
    }
}

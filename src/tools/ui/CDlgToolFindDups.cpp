// The File Duplicates tool's window and its clean-up.
#include "tools/ui/CDlgToolFindDups.h"

#include "app/CAppSettings.h"
#include "app/CProcessLauncher.h"
#include "app/CZubrick2App.h"
#include "app/ZuMessages.h"
#include "base/util/ZuStrings.h"
#include "kit/CDlgProgress.h"
#include "kit/CPinMenu.h"
#include "kit/CTheme.h"
#include "kit/KitTheme.h"
#include "kit/MMessageBox.h"
#include "kit/MRegComboStack.h"
#include "kit/MStatic.h"
#include "platform/CRecycleFile.h"
#include "platform/CRegStore.h"
#include "platform/ZuAtomicFile.h"
#include "platform/ZuPaths.h"
#include "tools/ui/CKitDupProgress.h"
#include "viewer/ui/CFileViewer.h"

#include <fmt/format.h>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

// Registry section for the window geometry and both splitter states; the folder history of the
// path field is loaded from another key, in BuildPathRow.
constexpr const char* kRegSection = "SOFTWARE\\VelbroSoft\\Zu-Finder\\FileDuplicates";
// Set on file rows only. A group or message row gives an empty string here, which is how
// ShowSelectedFile sees that there is nothing to show.
constexpr int kRolePath = Qt::UserRole;     // a file row's full path
// Kept in bytes next to the formatted size text, so UpdateGroupTexts can work out the wasted space
// again after a deletion; message rows don't carry it.
constexpr int kRoleSize = Qt::UserRole + 1; // a group row's file size in bytes

// Shown on its own before and during a run; OnRunDone puts it in front of the run's report, so the
// instructions stay readable above the results.
const char* const kHelpText =
    "How this works:\n1. Specify a path and press [Find Duplicates].\n2. Files of the same size are binary "
    "compared to find exact duplicates.\n3. Exact duplicates are grouped together, and sorted by total wasted "
    "space.\n4. To Cleanup duplicates, you have three methods:\n   a) Within a group: select a file and press "
    "[Delete Selected] to delete that file.\n   b) Within a group: select a file and press [Keep Selected] to "
    "keep that file, and delete others in the group.\n   c) Press [Auto Cleanup], to walk through each group, "
    "applying [Keep Selected] on the first in each group. Use with care! Consider if to-be-deleted duplicates are "
    "referenced from other places. For example: website/database/source files can relate-to/require duplicate "
    "files.\nRegardless of Cleanup method: Deleted files are usually sent to your Trash, but that may not always "
    "work (For example: a file on a read-only or network file system)";

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Looks at the path itself and does not follow a link, so a link whose target is gone still counts
// as existing. The deletion code uses this to learn whether a file really left its place.
bool Exists(const std::string& sPath)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(sPath, ec));
}

// Gives 1.5 for a file of 1536 bytes, and 0 when the size can't be read. Callers must ask before
// they recycle the file, since afterwards there is nothing left to measure.
double FileSizeKB(const std::string& sPath)
{
    std::error_code ec;
    const auto n = std::filesystem::file_size(sPath, ec);
    return ec ? 0.0 : static_cast<double>(n) / 1024.0;
}

// Keeps the trailing slash: "/a/b.txt" gives "/a/", and a name without a slash gives an empty
// string. Joined with NameOf of the same path it gives the whole path again.
std::string FolderOf(const std::string& sPath)
{
    const size_t n = sPath.rfind('/');
    return n == std::string::npos ? std::string() : sPath.substr(0, n + 1);
}

std::string NameOf(const std::string& sPath)
{
    const size_t n = sPath.rfind('/');
    return n == std::string::npos ? sPath : sPath.substr(n + 1);
}

// Sorts a copy, so the caller's list keeps its order, and puts each folder on its own indented
// line for a tooltip.
std::string Listing(const std::vector<std::string>& arrFolders)
{
    std::vector<std::string> arr = arrFolders;
    std::sort(arr.begin(), arr.end());
    std::string s;
    for (const std::string& f : arr) {
        s += "   " + f + "\n";
    }
    return s;
}

} // namespace

// The string starts empty and stays so unless a folder is filled in; OnBrowse takes an empty
// result as a cancelled choice and leaves the path field alone.
std::function<std::string(QWidget*, const std::vector<std::string>&)> CDlgToolFindDups::s_fnPickFolder =
    [](QWidget*, const std::vector<std::string>& arrHistory) {
        std::string sFolder;
        theApp.m_Settings.BrowseFolderFromHistory(true, sFolder, "Select Folder", arrHistory);
        return sFolder;
    };

// Opening a file, exploring a folder and opening the saved report all go through this function, so
// replacing it redirects all three.
std::function<void(const std::string&, const std::vector<std::string>&)> CDlgToolFindDups::s_fnLaunch =
    [](const std::string& sProgram, const std::vector<std::string>& arrArgs) {
        CProcessLauncher launcher(sProgram, arrArgs);
    };

// When empty, the export writes to Reports/ under the data folder; otherwise to this folder.
std::string CDlgToolFindDups::s_sReportFolder;
// Called on the worker thread just before the finder runs, so whatever is put here must not touch
// widgets.
std::function<void()> CDlgToolFindDups::s_fnBeforeRun;

// Creates the worker but no controls; these come in OnInitDialog. The settings, database and
// engine are kept as plain pointers and must outlive the dialog.
CDlgToolFindDups::CDlgToolFindDups(bool bDark, const std::string& sStartFolder, CAppSettings* pSettings, MLiteDb* pDb,
                                   CQueryEngine* pEngine, QWidget* pParent)
    : MDialog(pParent), m_pSettings(pSettings), m_pDb(pDb), m_pEngine(pEngine), m_StartFolder(sStartFolder),
      m_pWorker(std::make_unique<CToolJobThread>())
{
    SetDarkMode(bDark);
    setObjectName("CDlgToolFindDups");
}

// Asks a running job to stop, waits for it, and only then lets the members go, because the job
// holds a raw pointer to the progress window. SaveState does nothing here if OnDestroy has already
// saved.
CDlgToolFindDups::~CDlgToolFindDups()
{
    if (m_pStop) {
        m_pStop->request_stop();
    }
    m_pWorker.reset(); // the job ends before the progress window it reports to goes
    SaveState();
}

// The Keep and Auto buttons are missing here because both lead to StartCleanup with a different
// flag; BuildCommandRow connects them directly.
void CDlgToolFindDups::BuildMessageMap(MMessageMap& map)
{
    MDialog::BuildMessageMap(map);
    map.Clicked(IDC_FIND, &CDlgToolFindDups::OnFindDuplicates)
        .Clicked(IDC_BROWSE, &CDlgToolFindDups::OnBrowse)
        .Clicked(IDC_OPEN, &CDlgToolFindDups::OnOpenFile)
        .Clicked(IDC_EXPLORE, &CDlgToolFindDups::OnExploreFolder)
        .Clicked(IDC_DELETE, &CDlgToolFindDups::OnDeleteSelected)
        .Clicked(IDC_REPORT, &CDlgToolFindDups::ExportResultsReport)
        .Message(WMU_VIEWER_NEXTFILE, &CDlgToolFindDups::OnViewerNextFile)
        .Registered(zu::kMsgExitNow, &CDlgToolFindDups::OnExitNow);
}

// Leaves through OnOK, so an exit request from outside ends the dialog in the regular way.
LRESULT CDlgToolFindDups::OnExitNow(WPARAM, LPARAM)
{
    OnOK();
    return 0;
}

// The order matters: the tab order, the folder tooltips and the restored layout need the controls
// to exist, and SetBusy touches nearly all of them, so it comes after the build steps.
bool CDlgToolFindDups::OnInitDialog()
{
    MDialog::OnInitDialog();
    const bool bDark = GetDarkMode();
    setWindowTitle("File Duplicates");
    setMinimumSize(760, 520);
    setSizeGripEnabled(true);

    auto* pMain = new QVBoxLayout(this);
    auto* pTitle = MakeTitleLabel(this, "Find and cleanup duplicate files");
    SetCtrlId(pTitle, IDC_TITLE, "title");
    pMain->addLayout(CPinMenu::MakeTitleRow(this, pTitle));
    BuildPathRow(pMain);
    BuildOptions(pMain);
    BuildStatistics(pMain);
    BuildTreeAndReport(pMain);
    BuildCommandRow(pMain);
    SetTabOrder();
    ShowFolderLists();
    setStyleSheet(CTheme::WindowStyleSheet(bDark));
    zu::kit::ApplyTheme(this, bDark);
    ReadStartFolder();
    RestoreLayout();
    // Sets the first enabled states. The tree is still empty, so Delete, Keep and Auto start out
    // disabled.
    SetBusy(false);
    m_pPath->setFocus();
    return true;
}

void CDlgToolFindDups::BuildPathRow(QVBoxLayout* pMain)
{
    auto* pTop = new QHBoxLayout;
    auto* pPathLabel = new QLabel("Select &Path", this);
    m_pPath = new MRegComboStack(this);
    m_pPath->setEditable(true);
    m_pPath->setMinimumWidth(320);
    m_pPath->LoadFromReg("Zu-Finder", "DlgMain", "SeaPath");
    SetCtrlId(m_pPath, IDC_PATH, "path");
    AddToolTip(m_pPath, "Select Path");
    pPathLabel->setBuddy(m_pPath);
    pTop->addWidget(pPathLabel);
    pTop->addWidget(m_pPath, 1);
    m_pBrowse = AddButton("&...", IDC_BROWSE, "browse", nullptr, pTop);
    m_pBrowse->setMaximumWidth(44);
    m_pFind = AddButton("&Find Duplicates", IDC_FIND, "find", nullptr, pTop, EButton::kDefault);
    pMain->addLayout(pTop);
}

// Both folder filters start checked, so a run skips system and program folders unless the user
// asks for them. The smallest size stays plain text here and is handed to the finder as typed.
void CDlgToolFindDups::BuildOptions(QVBoxLayout* pMain)
{
    auto* pOpts = new QGridLayout;
    m_pIgnoreSystem = new QCheckBox("Ignore &System Folders", this);
    m_pIgnoreProgram = new QCheckBox("Ignore &Program Folders", this);
    m_pWhitespace = new QCheckBox("Ignore File Content Whitespace", this);
    m_pVerify = new QCheckBox("Verify", this);
    SetCtrlId(m_pIgnoreSystem, IDC_IGNORE_SYSTEM, "ignoreSystem");
    SetCtrlId(m_pIgnoreProgram, IDC_IGNORE_PROGRAM, "ignoreProgram");
    SetCtrlId(m_pWhitespace, IDC_WHITESPACE, "whitespace");
    SetCtrlId(m_pVerify, IDC_VERIFY, "verify");
    m_pIgnoreSystem->setChecked(true);
    m_pIgnoreProgram->setChecked(true);
    AddToolTip(m_pWhitespace, "Ignore whitespace in the file, during binary comparison");
    AddToolTip(m_pVerify, "Optional Verification step, double-checks listed duplicates are truly duplicates "
                          "(Should not be necessary, and doubles processing time)");
    m_pInclude = new QLineEdit(this);
    m_pInclude->setPlaceholderText("(Separate with commas)");
    m_pToken = new QLineEdit(this);
    m_pMinSize = new QLineEdit(this);
    m_pMinSize->setMaximumWidth(80);
    SetCtrlId(m_pInclude, IDC_INCLUDE, "include");
    SetCtrlId(m_pToken, IDC_TOKEN, "token");
    SetCtrlId(m_pMinSize, IDC_MIN_SIZE, "minSize");
    auto* pIncLabel = new QLabel("Include File(s)", this);
    pIncLabel->setBuddy(m_pInclude);
    auto* pTokLabel = new QLabel("Ignore Content until token", this);
    pTokLabel->setBuddy(m_pToken);
    auto* pMinLabel = new QLabel("Ignore Files Smaller than (MB)", this);
    pMinLabel->setBuddy(m_pMinSize);
    pOpts->addWidget(m_pIgnoreSystem, 0, 0);
    pOpts->addWidget(m_pIgnoreProgram, 1, 0);
    pOpts->addWidget(m_pWhitespace, 0, 1);
    pOpts->addWidget(m_pVerify, 1, 1);
    pOpts->addWidget(pIncLabel, 0, 2);
    pOpts->addWidget(m_pInclude, 0, 3);
    pOpts->addWidget(pTokLabel, 1, 2);
    pOpts->addWidget(m_pToken, 1, 3);
    pOpts->addWidget(pMinLabel, 0, 4);
    pOpts->addWidget(m_pMinSize, 0, 5);
    pOpts->setColumnStretch(3, 1);
    pMain->addLayout(pOpts);
}

void CDlgToolFindDups::BuildStatistics(QVBoxLayout* pMain)
{
    auto* pStats = new QHBoxLayout;
    // Adds a caption and a bold value label and returns the value label. A dash stands for a
    // figure that is not known yet; OnFindDuplicates puts it back before each run.
    auto addStat = [&](const char* pszLabel, int nId, const char* pszName) {
        pStats->addWidget(new QLabel(pszLabel, this));
        auto* p = new QLabel("-", this);
        QFont fb = p->font();
        fb.setBold(true);
        p->setFont(fb);
        SetCtrlId(p, nId, pszName);
        pStats->addWidget(p);
        pStats->addSpacing(14);
        return p;
    };
    m_pTotalFiles = addStat("Total Files", IDC_TOTAL_FILES, "totalFiles");
    m_pUnique = addStat("> Unique", IDC_UNIQUE, "unique");
    m_pDuplicate = addStat("> Duplicate", IDC_DUPLICATE, "duplicate");
    m_pWasted = addStat("Wasted Space", IDC_WASTED, "wasted");
    m_pIgnoredLabel = addStat("Ignored Files & Folders", IDC_IGNORED, "ignored");
    pStats->addStretch();
    pMain->addLayout(pStats);

    m_pResults = new QLabel("Results", this);
    SetCtrlId(m_pResults, IDC_RESULTS, "results");
    pMain->addWidget(m_pResults);
}

void CDlgToolFindDups::BuildTreeAndReport(QVBoxLayout* pMain)
{
    // The tree beside the viewer, the report below both.
    m_pSplitMain = new QSplitter(Qt::Vertical, this);
    m_pSplitTree = new QSplitter(Qt::Horizontal, m_pSplitMain);
    m_pTree = new QTreeWidget(m_pSplitTree);
    m_pTree->setColumnCount(5);
    m_pTree->setHeaderLabels({"File", "Size", "Count", "Wasted Space", "MD4 Checksum"});
    m_pTree->header()->resizeSection(kColFile, 380);
    m_pTree->header()->resizeSection(kColSize, 70);
    m_pTree->header()->resizeSection(kColCount, 50);
    m_pTree->header()->resizeSection(kColWasted, 90);
    // Hidden from view but still part of columnCount, so ResultsReportText writes a field for it
    // on each group line.
    m_pTree->setColumnHidden(kColChecksum, true);
    m_pTree->setUniformRowHeights(true);
    SetCtrlId(m_pTree, IDC_TREE, "tree");
    // Fires for selections made by code as well as by the user, so the viewer and the row buttons
    // follow each deletion and each step of a clean-up. The handlers use the viewer and buttons
    // created further down, so no row may be added before those exist.
    connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this] {
        EnableRowButtons();
        ShowSelectedFile();
    });
    connect(m_pTree, &QTreeWidget::itemActivated, this, [this] { OnOpenFile(); });
    auto* pDeleteKey = new QAction(m_pTree);
    pDeleteKey->setShortcut(QKeySequence::Delete);
    // Limits the Delete key to the tree having the focus; with a wider context, pressing Delete
    // while editing the path or a filter could delete a file.
    pDeleteKey->setShortcutContext(Qt::WidgetShortcut);
    m_pTree->addAction(pDeleteKey);
    connect(pDeleteKey, &QAction::triggered, this, [this] { OnDeleteSelected(); });

    m_pViewer = new CFileViewer(m_pSplitTree);
    // Makes the viewer an embedded child of the splitter instead of a window of its own.
    m_pViewer->setWindowFlags(Qt::Widget);
    m_pViewer->setObjectName("FileViewer");
    m_pViewer->m_pSettings = m_pSettings;
    m_pViewer->m_pDb = m_pDb;
    m_pViewer->m_pNotify = this;
    m_pViewer->Create();
    if (m_pEngine != nullptr) {
        m_pViewer->Bind(); // beside an index: its file types, the font and the load limits
    }
    m_pViewer->ApplyTheme();
    m_pViewer->show();
    // Both widgets already are children of the splitter; adding them again fixes their positions,
    // tree at 0 and viewer at 1, which the stretch factors and the sizes in RestoreLayout count
    // on.
    m_pSplitTree->addWidget(m_pTree);
    m_pSplitTree->addWidget(m_pViewer);
    // Extra width is shared 3 to 2 between the tree and the viewer; below, extra height goes 4 to
    // 1 to the upper part and the report.
    m_pSplitTree->setStretchFactor(0, 3);
    m_pSplitTree->setStretchFactor(1, 2);

    m_pReport = new QPlainTextEdit(m_pSplitMain);
    m_pReport->setReadOnly(true);
    m_pReport->setPlainText(kHelpText);
    SetCtrlId(m_pReport, IDC_REPORT_EDIT, "report");
    m_pSplitMain->addWidget(m_pSplitTree);
    m_pSplitMain->addWidget(m_pReport);
    m_pSplitMain->setStretchFactor(0, 4);
    m_pSplitMain->setStretchFactor(1, 1);
    pMain->addWidget(m_pSplitMain, 1);
}

void CDlgToolFindDups::BuildCommandRow(QVBoxLayout* pMain)
{
    m_pExtra = new QLabel(this);
    SetCtrlId(m_pExtra, IDC_EXTRA, "extra");
    pMain->addWidget(m_pExtra);

    // The row commands.
    auto* pButtons = new QHBoxLayout;
    const auto makeButton = [&](const char* pszText, int nId, const char* pszName, const char* pszTip) {
        return AddButton(pszText, nId, pszName, pszTip, pButtons);
    };
    m_pOpen = makeButton("&Open File", IDC_OPEN, "open", "Open this file using your associated editor");
    m_pExplore = makeButton("&Explore Folder", IDC_EXPLORE, "explore", "Explore Folder");
    m_pDelete = makeButton("&Delete Selected", IDC_DELETE, "delete", "Delete File to the Trash");
    m_pKeep = makeButton("&Keep Selected (Delete others in Group)", IDC_KEEP, "keep", nullptr);
    m_pAuto = makeButton("&Auto Cleanup", IDC_AUTO, "auto", nullptr);
    m_pExport = makeButton("Results Report", IDC_REPORT, "export", nullptr);
    pButtons->addStretch();
    m_pClose = makeButton("&Close", IDOK, "close", nullptr);
    pMain->addLayout(pButtons);
    // Both buttons share one path; the flag decides between the selected group alone and a walk
    // through all groups.
    connect(m_pKeep, &QPushButton::clicked, this, [this] { StartCleanup(false); });
    connect(m_pAuto, &QPushButton::clicked, this, [this] { StartCleanup(true); });
}

// Needs every listed control to exist already, so it runs after all the build steps.
void CDlgToolFindDups::SetTabOrder()
{
    QWidget* arrOrder[] = {m_pPath,    m_pBrowse,  m_pFind,  m_pIgnoreSystem, m_pIgnoreProgram, m_pWhitespace,
                           m_pVerify,  m_pInclude, m_pToken, m_pMinSize,      m_pTree,          m_pOpen,
                           m_pExplore, m_pDelete,  m_pKeep,  m_pAuto,         m_pExport,        m_pClose};
    // Links each control to the one before it, hence the start at 1: the 18 entries give 17 links.
    for (size_t i = 1; i < std::size(arrOrder); ++i) {
        setTabOrder(arrOrder[i - 1], arrOrder[i]);
    }
}

// Fetches the lists once and keeps them. The same lists go into the options of each run, so the
// tooltips name exactly the folders handed to the finder.
void CDlgToolFindDups::ShowFolderLists()
{
    m_SysFolders = CDupFinder::SystemFolders();
    m_ProgFolders = CDupFinder::ProgramFolders();
    AddToolTip(m_pIgnoreSystem, "System Folders to ignore: \n" + Listing(m_SysFolders));
    AddToolTip(m_pIgnoreProgram, "Program Folders to ignore: \n" + Listing(m_ProgFolders));
}

// Sorts the start argument into three cases that OnFirstPaint acts on: a lone quote asks for the
// folder picker, other text goes into the path field and starts a run, and an empty or blank
// argument does nothing.
void CDlgToolFindDups::ReadStartFolder()
{
    const std::string s = zu::Trim(m_StartFolder, " \t");
    m_StartFolder = s;
    if (s == "\"") {
        m_bAskFolder = true;
        m_StartFolder.clear();
    } else if (!s.empty()) {
        m_pPath->AddNewItem(s);
    }
}

// Geometry and splitter states are stored as base64 text because they are binary. Each value is
// read by itself, so a missing one falls back without affecting the others.
void CDlgToolFindDups::RestoreLayout()
{
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    std::string sGeom, sSplit, sSplitTree;
    if (pStore && pStore->GetString(kRegSection, "WindowPos", sGeom) && !sGeom.empty()) {
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(sGeom)));
    } else {
        resize(1100, 720);
    }
    if (pStore && pStore->GetString(kRegSection, "Splitter", sSplit) && !sSplit.empty()) {
        m_pSplitMain->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(sSplit)));
    }
    if (pStore && pStore->GetString(kRegSection, "SplitterTree", sSplitTree) && !sSplitTree.empty()) {
        m_pSplitTree->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(sSplitTree)));
    } else {
        m_pSplitTree->setSizes({620, 460}); // the tree's four columns in view
    }
}

// The picker only fills the path field; the user still has to press Find. A folder given at the
// start is searched at once.
void CDlgToolFindDups::OnFirstPaint()
{
    // After the window is on screen: the folder picker or the start folder's run.
    if (m_bAskFolder) {
        OnBrowse();
    } else if (!m_StartFolder.empty()) {
        OnFindDuplicates();
    }
}

// Saves once at most. The flag keeps the destructor from repeating what OnDestroy did, and the
// test on the tree covers a dialog that was destroyed before its controls were built.
void CDlgToolFindDups::SaveState()
{
    if (m_bSaved || m_pTree == nullptr) {
        return;
    }
    m_bSaved = true;
    m_pPath->SaveToReg();
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    if (pStore) {
        pStore->SetString(kRegSection, "WindowPos", saveGeometry().toBase64().toStdString());
        pStore->SetString(kRegSection, "Splitter", m_pSplitMain->saveState().toBase64().toStdString());
        pStore->SetString(kRegSection, "SplitterTree", m_pSplitTree->saveState().toBase64().toStdString());
    }
}

// Only asks the job to stop; the destructor does the waiting. The timer is stopped before the
// clean-up window goes, and the state is saved before the base class takes over.
void CDlgToolFindDups::OnDestroy()
{
    if (m_pStop) {
        m_pStop->request_stop();
    }
    KillTimer(kCleanupTimer);
    m_pCleanupProgress.reset();
    SaveState();
    MDialog::OnDestroy();
}

void CDlgToolFindDups::SetPathText(const std::string& sPath)
{
    m_pPath->SetText(sPath);
}

// Locks the inputs and commands while a run, a picker, a deletion or a clean-up is going on. The
// tree stays enabled, so its Delete key still works then; OnDeleteSelected therefore tests m_bBusy
// itself.
void CDlgToolFindDups::SetBusy(bool bBusy)
{
    m_bBusy = bBusy;
    for (QWidget* p : std::initializer_list<QWidget*>{m_pPath, m_pBrowse, m_pFind, m_pIgnoreSystem, m_pIgnoreProgram,
                                                      m_pWhitespace, m_pVerify, m_pInclude, m_pToken, m_pMinSize,
                                                      m_pOpen, m_pExplore, m_pExport, m_pClose}) {
        p->setEnabled(!bBusy);
    }
    EnableRowButtons();
}

// A group row is enough to enable the three buttons. What it means is decided later: Delete
// ignores a group row, while Keep takes the group's first file.
void CDlgToolFindDups::EnableRowButtons()
{
    const bool bRow = !m_bBusy && m_pTree->currentItem() != nullptr;
    m_pDelete->setEnabled(bRow);
    m_pKeep->setEnabled(bRow);
    m_pAuto->setEnabled(bRow);
}

// The new row belongs to the tree. It has no children and no path, so StartCleanup refuses to run
// when it comes first, and the viewer shows nothing for it.
void CDlgToolFindDups::AddMessageRow(const std::string& sText)
{
    new QTreeWidgetItem(m_pTree, QStringList{Q(sText)});
}

void CDlgToolFindDups::OnBrowse()
{
    SetBusy(true);
    const std::string s = s_fnPickFolder(this, m_pPath->BrowseHistory());
    if (!s.empty()) {
        m_pPath->AddNewItem(s);
    }
    SetBusy(false);
}

// Clears the last results, copies the settings out of the controls and posts the search to the
// worker. The dialog stays busy until OnRunDone receives the result, which also happens for a
// cancelled run.
void CDlgToolFindDups::OnFindDuplicates()
{
    if (m_bBusy) {
        return;
    }
    SetBusy(true);
    m_pReport->setPlainText(kHelpText);
    // An empty searched path together with zero duplicates tells ShowStatistics to leave the
    // dashes in place, so a run that doesn't finish shows no false figures.
    m_SearchedPath.clear();
    m_nIgnored = m_nUnique = m_nDuplicate = 0;
    m_dWastedKB = 0;
    m_pViewer->Clear(false);
    m_pTree->clear();
    for (QLabel* p : {m_pTotalFiles, m_pUnique, m_pDuplicate, m_pWasted, m_pIgnoredLabel}) {
        p->setText("-");
    }
    m_pExtra->clear();

    // Everything the search needs is copied on the UI thread, since the worker must not read
    // widgets. The lambda holds its own copy, so later edits in the window don't reach a running
    // search.
    CDupFinder::Options opt;
    opt.sPath = m_pPath->GetText();
    opt.sInclude = m_pInclude->text().toStdString();
    opt.sToken = m_pToken->text().toStdString();
    opt.sMinMB = m_pMinSize->text().toStdString();
    opt.bIgnoreSystem = m_pIgnoreSystem->isChecked();
    opt.bIgnoreProgram = m_pIgnoreProgram->isChecked();
    opt.bSkipWhitespace = m_pWhitespace->isChecked();
    opt.bVerify = m_pVerify->isChecked();
    opt.arrSysFolders = m_SysFolders;
    opt.arrProgFolders = m_ProgFolders;
    // Trimmed for the history only, so blank input adds no entry; the finder gets the text as
    // typed.
    const std::string sTrimmed = zu::Trim(opt.sPath, zu::kSpaces);
    if (!sTrimmed.empty()) {
        m_pPath->AddNewItem(sTrimmed);
    }

    m_pRunProgress = std::make_unique<CDlgProgress>();
    m_pRunProgress->Init6(GetDarkMode(), 750, true, CDlgProgress::kStyleElapsed | CDlgProgress::kStylePercent, false,
                          false, true, false, this);
    m_pRunProgress->Display(2, "Zu-Finder 26.0 - File Duplicates (1/4) Building List...");
    // Each run gets a new stop source, because a stop request can't be taken back: reusing a
    // stopped one would end the next run at once.
    m_pStop = std::make_shared<std::stop_source>();
    std::shared_ptr<std::stop_source> pStop = m_pStop;
    // A plain pointer for the worker. The window is owned here and is released in OnRunDone, or
    // after the destructor has waited for the job.
    CDlgProgress* pProgress = m_pRunProgress.get();
    QPointer<CDlgToolFindDups> pThis(this);
    m_pWorker->Post([pThis, pStop, pProgress, opt](std::stop_token stopWorker) {
        // Passes a stop of the worker thread on to this run's own source, so the finder has to
        // watch just one token for both.
        std::stop_callback onWorkerStop(stopWorker, [pStop] { pStop->request_stop(); });
        if (s_fnBeforeRun) {
            s_fnBeforeRun();
        }
        CKitDupProgress progress(pProgress);
        auto pResult = std::make_shared<CDupFinder::Result>(CDupFinder::Run(opt, &progress, pStop->get_token()));
        // Queues the result to the dialog's thread, where widgets may be touched. The shared
        // pointer keeps the result alive until then, and a dialog that has gone in the meantime
        // leaves pThis null, so the result is dropped.
        QMetaObject::invokeMethod(
            pThis.data(),
            [pThis, pResult] {
                if (pThis) {
                    pThis->OnRunDone(pResult);
                }
            },
            Qt::QueuedConnection);
    });
}

// Runs on the UI thread. It closes the progress window, fills the tree, sets the figures, and only
// then ends the busy state and selects the first file, so the row buttons are worked out for a
// dialog that is ready again.
void CDlgToolFindDups::OnRunDone(const std::shared_ptr<CDupFinder::Result>& pResult)
{
    const CDupFinder::Result& r = *pResult;
    if (m_pRunProgress) {
        m_pRunProgress->Stop(r.status.Ok() ? 1 : 0, r.status.Ok() ? std::string() : "CanceledByUser", true);
        m_pRunProgress.reset();
    }
    const QLocale loc;
    for (const CDupEngine::Row& row : r.arrRows) {
        auto* pGroup = new QTreeWidgetItem(m_pTree, QStringList{Q(row.sLabel)});
        // A message row is text only; without children and a size it can't be taken for a group of
        // duplicates.
        if (row.bMessage) {
            continue;
        }
        pGroup->setText(kColSize, Q(CDupEngine::SizeText(row.dSizeKB)));
        pGroup->setText(kColCount, loc.toString(static_cast<qlonglong>(row.arrPaths.size())));
        pGroup->setText(kColWasted, Q(CDupEngine::SizeText(row.dWastedKB)));
        pGroup->setData(kColFile, kRoleSize, static_cast<qulonglong>(row.nSize));
        for (int c : {kColSize, kColCount, kColWasted}) {
            pGroup->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        }
        for (const std::string& sPath : row.arrPaths) {
            auto* pFile = new QTreeWidgetItem(pGroup, QStringList{Q(sPath)});
            pFile->setData(kColFile, kRolePath, Q(sPath));
        }
        pGroup->setExpanded(true);
    }
    // A negative total means the files were not counted, and the dash stays.
    if (r.nTotalFiles >= 0) {
        m_pTotalFiles->setText(loc.toString(static_cast<qlonglong>(r.nTotalFiles)));
    }
    m_nIgnored = r.nIgnored;
    // Only a completed run sets these. The searched path also unlocks the figures in
    // ShowStatistics, while the ignored count above is shown for a cancelled run too.
    if (r.status.Ok()) {
        m_nDuplicate = r.nDuplicate;
        m_nUnique = r.nUnique;
        m_dWastedKB = r.dWastedKB;
        m_SearchedPath = r.sSearchedPath;
        m_pExtra->setText(Q(r.sSummary));
    }
    if (!r.sReport.empty()) {
        m_pReport->setPlainText(Q(kHelpText + r.sReport));
    }
    ShowStatistics();
    // Counts finished searches, cancelled ones included.
    ++m_nRuns;
    SetBusy(false);
    QTreeWidgetItem* pFirst = m_pTree->topLevelItem(0);
    if (r.status.Ok() && pFirst != nullptr) {
        m_pTree->setFocus();
        SelectFirstFileOf(pFirst);
    }
}

// Shows unique, duplicate and wasted figures only after a completed run or while duplicates are
// counted; otherwise their dashes stay. The ignored count is always written.
void CDlgToolFindDups::ShowStatistics()
{
    const QLocale loc;
    if (!m_SearchedPath.empty() || m_nDuplicate > 0) {
        m_pUnique->setText(loc.toString(static_cast<qlonglong>(m_nUnique)));
        m_pDuplicate->setText(loc.toString(static_cast<qlonglong>(m_nDuplicate)));
        m_pWasted->setText(Q(CDupEngine::SizeText(m_dWastedKB)));
    }
    m_pIgnoredLabel->setText(loc.toString(static_cast<qlonglong>(m_nIgnored)));
}

// Returns null for a group or message row as well as for no selection, since only file rows have a
// parent.
QTreeWidgetItem* CDlgToolFindDups::SelectedFile() const
{
    QTreeWidgetItem* p = m_pTree->currentItem();
    return p != nullptr && p->parent() != nullptr ? p : nullptr;
}

// Falls back to the row itself when it has no children, as with a message row. The clean-up
// depends on this choice: the current file row is the one KeepSelected keeps.
void CDlgToolFindDups::SelectFirstFileOf(QTreeWidgetItem* pGroup)
{
    pGroup->setExpanded(true);
    QTreeWidgetItem* pSel = pGroup->childCount() > 0 ? pGroup->child(0) : pGroup;
    m_pTree->setCurrentItem(pSel);
    m_pTree->scrollToItem(pSel);
}

void CDlgToolFindDups::ShowSelectedFile()
{
    QTreeWidgetItem* p = m_pTree->currentItem();
    if (p != nullptr && p->parent() == nullptr && p->childCount() > 0) {
        p = p->child(0); // a group row shows its first file
    }
    const std::string sPath = p == nullptr ? std::string() : p->data(kColFile, kRolePath).toString().toStdString();
    if (sPath.empty()) {
        m_pViewer->Clear(false);
        return;
    }
    m_pViewer->ShowFile(-1, FolderOf(sPath), NameOf(sPath), 0, 0, false);
}

// A wParam of 1 steps forward, any other value back. In a group of three files, forward from index
// 2 gives 3, which is past the end, so the first file of the next group is selected. Stepping back
// from index 0 also lands on the first file of the previous group, not its last.
LRESULT CDlgToolFindDups::OnViewerNextFile(WPARAM wParam, LPARAM)
{
    QTreeWidgetItem* p = m_pTree->currentItem();
    if (p != nullptr && p->parent() == nullptr && p->childCount() > 0) {
        p = p->child(0);
    }
    if (p == nullptr || p->parent() == nullptr) {
        QApplication::beep();
        return 0;
    }
    QTreeWidgetItem* pGroup = p->parent();
    const int nIdx = pGroup->indexOfChild(p) + (wParam == 1 ? 1 : -1);
    if (nIdx >= 0 && nIdx < pGroup->childCount()) {
        m_pTree->setCurrentItem(pGroup->child(nIdx));
        m_pTree->scrollToItem(pGroup->child(nIdx));
        return 0;
    }
    const int nGroup = m_pTree->indexOfTopLevelItem(pGroup) + (wParam == 1 ? 1 : -1);
    // An index before the first or after the last group gives null, which ends in a beep and
    // leaves the selection as it is.
    QTreeWidgetItem* pOther = m_pTree->topLevelItem(nGroup);
    if (pOther == nullptr || pOther->childCount() == 0) {
        QApplication::beep();
        return 0;
    }
    SelectFirstFileOf(pOther);
    return 0;
}

// Beeps without a current row and does nothing on a group row, which has no single file to open.
void CDlgToolFindDups::OnOpenFile()
{
    QTreeWidgetItem* p = m_pTree->currentItem();
    if (p == nullptr) {
        QApplication::beep();
        return;
    }
    if (p->parent() != nullptr) {
        s_fnLaunch("xdg-open", {p->data(kColFile, kRolePath).toString().toStdString()});
    }
}

void CDlgToolFindDups::OnExploreFolder()
{
    QTreeWidgetItem* p = m_pTree->currentItem();
    if (p == nullptr) {
        QApplication::beep();
        return;
    }
    if (p->parent() != nullptr) {
        s_fnLaunch("xdg-open", {FolderOf(p->data(kColFile, kRolePath).toString().toStdString())});
    }
}

// Prefers the row above: deleting index 2 selects index 1, and deleting index 0 selects the row
// that was at 1. The neighbour is fetched before the deletion, because the indices shift
// afterwards; without a neighbour no selection is made.
void CDlgToolFindDups::DeleteRowSelectNeighbour(QTreeWidgetItem* pItem)
{
    QTreeWidgetItem* pParent = pItem->parent();
    const int nIdx = pParent != nullptr ? pParent->indexOfChild(pItem) : m_pTree->indexOfTopLevelItem(pItem);
    auto at = [&](int i) { return pParent != nullptr ? pParent->child(i) : m_pTree->topLevelItem(i); };
    QTreeWidgetItem* pNext = nIdx > 0 ? at(nIdx - 1) : at(nIdx + 1);
    delete pItem;
    if (pNext != nullptr) {
        m_pTree->setCurrentItem(pNext);
    }
}

// One copy is needed, so the waste counts the others: three files of 2048 bytes give (3 - 1) * 2 =
// 4 KB. Call it after rows have been removed, as it counts the remaining children.
void CDlgToolFindDups::UpdateGroupTexts(QTreeWidgetItem* pGroup)
{
    const int n = pGroup->childCount();
    const double dSizeKB = static_cast<double>(pGroup->data(kColFile, kRoleSize).toULongLong()) / 1024.0;
    pGroup->setText(kColCount, QLocale().toString(n));
    pGroup->setText(kColWasted, Q(CDupEngine::SizeText(static_cast<double>(n - 1) * dSizeKB)));
}

// Recycles one file and changes rows and figures only once the file has really gone. The size and
// the next group are taken beforehand, because neither can be found from the file or the group
// after they are removed.
void CDlgToolFindDups::OnDeleteSelected()
{
    QTreeWidgetItem* pSel = m_pTree->currentItem();
    if (pSel == nullptr) {
        QApplication::beep();
        return;
    }
    if (m_bBusy || pSel->parent() == nullptr) {
        return;
    }
    SetBusy(true);
    QTreeWidgetItem* pGroup = pSel->parent();
    QTreeWidgetItem* pNextGroup = m_pTree->topLevelItem(m_pTree->indexOfTopLevelItem(pGroup) + 1);
    const std::string sPath = pSel->data(kColFile, kRolePath).toString().toStdString();
    const double dSizeKB = FileSizeKB(sPath);
    CRecycleFile rf;
    rf.Recycle(sPath);
    // The disk decides, not the outcome of the recycle call, so a failed move keeps the row and
    // the totals unchanged.
    if (Exists(sPath)) {
        SetBusy(false); // still there: nothing changes
        return;
    }
    m_dWastedKB -= dSizeKB;
    m_nDuplicate -= 1;
    // The count still includes the deleted file, so fewer than 3 means at most one is left. A
    // group of three goes to the other branch and stays with two.
    if (pGroup->childCount() < 3) {
        // One file left: it is no duplicate any more, and its group goes.
        delete pSel;
        // Deleting the group also deletes its remaining file row. This may select the group above,
        // so the next group, if there is one, is selected afterwards to move the user down the
        // list.
        DeleteRowSelectNeighbour(pGroup);
        if (pNextGroup != nullptr) {
            m_pTree->setFocus();
            SelectFirstFileOf(pNextGroup);
        }
    } else {
        DeleteRowSelectNeighbour(pSel);
        UpdateGroupTexts(pGroup);
    }
    ShowStatistics();
    SetBusy(false);
}

// Prepares a clean-up, asks the user and starts the timer; no file is touched here. The work
// itself is done group by group in OnTimer.
void CDlgToolFindDups::StartCleanup(bool bAuto)
{
    QTreeWidgetItem* pFirst = m_pTree->topLevelItem(0);
    // A first row without children is a message such as the one for no duplicates, so there is
    // nothing to clean.
    if (m_bBusy || pFirst == nullptr || pFirst->childCount() == 0) {
        return;
    }
    m_bAutoCleanup = bAuto;
    m_nProcessed = 0;
    m_nToProcess = 0;
    if (bAuto) {
        m_nGroupsTotal = m_pTree->topLevelItemCount();
        SelectFirstFileOf(pFirst);
        int nRows = m_nGroupsTotal;
        for (int i = 0; i < m_nGroupsTotal; ++i) {
            nRows += m_pTree->topLevelItem(i)->childCount();
        }
        m_nToProcess = nRows;
    } else {
        QTreeWidgetItem* pSel = m_pTree->currentItem();
        if (pSel == nullptr) {
            return;
        }
        m_nGroupsTotal = 1;
        // With a group row selected, its first file becomes the one to keep, and it is shown as
        // selected before the question appears.
        if (pSel->parent() == nullptr) {
            SelectFirstFileOf(pSel);
        } else {
            pSel->parent()->setExpanded(true);
        }
        // The current row is read again because the selection may just have moved from the group
        // to its first file. The total is that group's files, the kept one included, as
        // KeepSelected counts it too.
        QTreeWidgetItem* pGroup = m_pTree->currentItem()->parent();
        m_nToProcess = pGroup != nullptr ? pGroup->childCount() : 0;
    }
    // Paints the tree at once, so the user sees which file is selected while answering the
    // question.
    m_pTree->repaint();
    SetBusy(true);
    const std::string sCount = m_nGroupsTotal != 1 ? fmt::format("({} Groups total)", m_nGroupsTotal) : std::string();
    const std::string sQuestion = std::string("Keep the ") +
                                  (bAuto ? "*first* file in *each*" : "*selected* file in *this*") +
                                  " group, and Delete the rest? " + sCount;
    MMessageBox box(sQuestion, GetDarkMode(), MB_YESNO, this);
    // Any answer but Yes gives the dialog back without a change to files or rows.
    if (box.DoSmall() != IDYES) {
        SetBusy(false);
        return;
    }
    m_pCleanupProgress = std::make_unique<CDlgProgress>();
    m_pCleanupProgress->Init6(GetDarkMode(), 750, true, CDlgProgress::kStylePercent, true, false, true, false, this);
    m_pCleanupProgress->Display(2, "Zu-Finder 26.0 - Auto Cleanup (" + m_SearchedPath + ")");
    m_pCleanupProgress->Display(1, "Group Recycle...");
    m_nGroupNo = 0;
    // The first group starts from a timer tick rather than from here, which lets the event loop
    // run before it and between groups.
    SetTimer(kCleanupTimer, 200);
}

// Handles one group for each tick. The timer is stopped first and set again only when there is
// more to do, so no second tick can start a group while files are still being recycled.
void CDlgToolFindDups::OnTimer(int nIdEvent)
{
    if (nIdEvent != kCleanupTimer || !m_pCleanupProgress) {
        MDialog::OnTimer(nIdEvent);
        return;
    }
    KillTimer(kCleanupTimer);
    if (m_pCleanupProgress->CanceledByUser()) {
        FinishCleanup();
        return;
    }
    // Whole percent, rounded down: 3 of 8 gives 37. The test avoids a division by zero.
    const int p = m_nToProcess > 0 ? m_nProcessed * 100 / m_nToProcess : 0;
    const bool bGoOn = m_pCleanupProgress->PercentComplete(p, p, true);
    ++m_nGroupNo;
    m_pCleanupProgress->Display(1, fmt::format("Group {} of {}", m_nGroupNo, m_nGroupsTotal));
    m_pCleanupProgress->DisplayNoLatency(0, fmt::format("Cleaning Group {}", m_nGroupNo));
    const bool bStopped = m_pCleanupProgress->CanceledByUser();
    const bool bMore = KeepSelected();
    if (!bStopped && bGoOn && bMore && m_pCleanupProgress) {
        SetTimer(kCleanupTimer, 200);
        return;
    }
    FinishCleanup();
}

// The common end of a clean-up, whether done or cancelled. The window may already be gone; the
// busy state is lifted in either case.
void CDlgToolFindDups::FinishCleanup()
{
    KillTimer(kCleanupTimer);
    if (m_pCleanupProgress) {
        m_pCleanupProgress->Stop(1, "", true);
        m_pCleanupProgress.reset();
    }
    SetBusy(false);
}

// Recycles every file of the current group except the selected one, then moves the selection to
// the next group. The result tells OnTimer whether to go on, and it is true only in an automatic
// clean-up.
bool CDlgToolFindDups::KeepSelected()
{
    QTreeWidgetItem* pSel = m_pTree->currentItem();
    if (pSel == nullptr) {
        QApplication::beep();
        return false;
    }
    QTreeWidgetItem* pGroup = pSel->parent();
    // This also ends an automatic run: after the last group is removed, the selection can fall on
    // the row of an earlier group that had failures, and a group row has no parent.
    if (pGroup == nullptr) {
        return false;
    }
    // Fetched before anything is removed. Only this group and its rows are deleted below, so the
    // pointer stays valid.
    QTreeWidgetItem* pNextGroup = m_pTree->topLevelItem(m_pTree->indexOfTopLevelItem(pGroup) + 1);
    // Collected before the loop, since deleting a row shifts the indices of the children after it.
    std::vector<std::pair<std::string, QTreeWidgetItem*>> arrOthers;
    for (int i = 0; i < pGroup->childCount(); ++i) {
        if (pGroup->child(i) != pSel) {
            arrOthers.emplace_back(pGroup->child(i)->data(kColFile, kRolePath).toString().toStdString(),
                                   pGroup->child(i));
        }
    }
    bool bStopped = false;
    int nFailures = 0;
    int nRecycled = 0;
    for (size_t i = 0; i < arrOthers.size() && !bStopped; ++i) {
        const auto& [sPath, pItem] = arrOthers[i];
        ++m_nProcessed;
        const int p = m_nToProcess > 0 ? m_nProcessed * 100 / m_nToProcess : 0;
        const bool bGoOn = m_pCleanupProgress->PercentComplete(p, p, true);
        // This percentage is for the group alone: the first of three files shows 33, the last 100.
        // The bar above counts over the whole clean-up.
        m_pCleanupProgress->DisplayNoLatency(0, fmt::format("Cleaning Group {} ({}%, {})", m_nGroupNo,
                                                            static_cast<int>((i + 1) * 100 / arrOthers.size()),
                                                            NameOf(sPath)));
        bStopped = m_pCleanupProgress->CanceledByUser_FAST() || !bGoOn;
        const double dSizeKB = FileSizeKB(sPath);
        CRecycleFile rf;
        rf.Recycle(sPath);
        // A file that is still there counts as a failure and keeps its row; the figures change
        // only for files that have gone.
        if (Exists(sPath)) {
            ++nFailures;
        } else {
            ++nRecycled;
            delete pItem;
            m_nDuplicate -= 1;
            m_dWastedKB -= dSizeKB;
            ShowStatistics();
        }
        bStopped = bStopped || m_pCleanupProgress->CanceledByUser();
    }
    ++m_nProcessed; // the kept file
    if (!bStopped) {
        // With failures the group stays, showing its new count and waste. Without them only the
        // kept file is left, which is no duplicate any more, so its row and then the group are
        // removed.
        if (nFailures > 0) {
            UpdateGroupTexts(pGroup);
            if (pNextGroup != nullptr) {
                SelectFirstFileOf(pNextGroup);
            }
        } else {
            DeleteRowSelectNeighbour(pSel);
            DeleteRowSelectNeighbour(pGroup);
        }
    } else if (nRecycled > 0) {
        // A stopped group keeps its rows, but those already recycled have left it, so count and
        // waste are worked out again.
        UpdateGroupTexts(pGroup);
    }
    bool bResult = false;
    if (m_bAutoCleanup) {
        // After a failure the group remains in the tree, so going on requires a next group to move
        // to. Without failures it is enough that something was recycled. A single-group clean-up
        // leaves the result false and ends after one tick.
        bResult = !bStopped && nFailures > 0 ? pNextGroup != nullptr : nRecycled > 0;
        bResult = bResult && !bStopped;
    }
    if (m_pTree->topLevelItemCount() == 0) {
        // With no group left the waste is set to zero outright, as subtracting sizes one by one
        // could leave a small remainder.
        m_dWastedKB = 0;
        AddMessageRow("Path Contains No Duplicates.");
        ShowStatistics();
        // Nothing with a path is left to select, so this empties the viewer.
        ShowSelectedFile();
        return false;
    }
    if (nRecycled > 0) {
        ShowStatistics();
        if (pNextGroup != nullptr && !bStopped) {
            // Overrides the neighbour picked while rows were deleted, which may be the group
            // above. The file selected here is the one kept at the next tick.
            SelectFirstFileOf(pNextGroup);
        }
    }
    return bResult;
}

// Writes the tree as it stands now, after any deletions: one comma-separated line for each group,
// then its files indented by three spaces. Group lines keep empty columns, so a message row ends
// in four commas; file lines leave empty columns out.
std::string CDlgToolFindDups::ResultsReportText() const
{
    std::string s;
    const int nCols = m_pTree->columnCount();
    for (int g = 0; g < m_pTree->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* pGroup = m_pTree->topLevelItem(g);
        for (int c = 0; c < nCols; ++c) {
            s += (c > 0 ? "," : "") + pGroup->text(c).toStdString();
        }
        s += "\n";
        for (int i = 0; i < pGroup->childCount(); ++i) {
            s += "   ";
            for (int c = 0; c < nCols; ++c) {
                const std::string t = pGroup->child(i)->text(c).toStdString();
                if (!t.empty()) {
                    s += (c > 0 ? "," : "") + t;
                }
            }
            s += "\n";
        }
    }
    return s;
}

// Writes the current tree to a new file and opens it. Without rows it only beeps.
void CDlgToolFindDups::ExportResultsReport()
{
    if (m_pTree->topLevelItemCount() == 0) {
        QApplication::beep();
        return;
    }
    // The user's own folder (the data folder's Reports/, the user's alone), and a name to the second: a
    // shared temporary folder with one fixed name a day would let another user plant or read it.
    std::string sFolder = s_sReportFolder.empty() ? zu::DataFolder() + "Reports/" : zu::WithSlash(s_sReportFolder);
    // Folder mode 0700 and file mode 0600 below keep the report, which lists the user's paths, to
    // the user alone.
    zu::EnsureFolder(sFolder, 0700);
    char szDate[32];
    const std::time_t t = std::time(nullptr);
    std::tm tmNow{};
    localtime_r(&t, &tmNow);
    std::strftime(szDate, sizeof szDate, "%Y.%m.%d_%H%M%S", &tmNow);
    const std::string sFile = sFolder + "DupResultsReport_" + szDate + ".txt";
    std::string sError;
    // On failure the user sees the error text, nothing is opened, and the name of the last report
    // stays what it was.
    if (!zu::WriteFileAtomic(sFile, ResultsReportText(), 0600, sError)) {
        MMessageBox box("The report could not be written: " + sError, GetDarkMode(), MB_OK, this);
        box.DoSmall();
        return;
    }
    m_sLastReportFile = sFile;
    s_fnLaunch("xdg-open", {sFile});
}

std::string CDlgToolFindDups::ReportText() const
{
    return m_pReport->toPlainText().toStdString();
}

// Finds the label by control ID among the five figures and the summary line; an ID that is none of
// these gives an empty string.
std::string CDlgToolFindDups::StatText(int nId) const
{
    for (QLabel* p : {m_pTotalFiles, m_pUnique, m_pDuplicate, m_pWasted, m_pIgnoredLabel, m_pExtra}) {
        if (GetDlgCtrlID(p) == nId) {
            return p->text().toStdString();
        }
    }
    return {};
}

// Runs the dialog modally and returns 0 however it was closed. The dialog lives on the stack, so
// its destructor has waited for the worker before this returns. The engine pointer may be null, in
// which case the viewer is not bound.
int RunFindDupsRole(CZubrick2App& app)
{
    CDlgToolFindDups dlg(app.m_Settings.m_bDarkTheme, app.m_sCmdFolder, &app.m_Settings, &app.m_db,
                         app.m_pQueryEngine.get());
    dlg.DoModal();
    return 0;
}

// The Folder Size tool's window.
#include "tools/ui/CDlgToolFolderSize.h"

#include "app/CZubrick2App.h"
#include "app/ZuMessages.h"
#include "base/util/CFormatNumeric.h"
#include "base/util/ZuStrings.h"
#include "kit/CPinMenu.h"
#include "kit/CTheme.h"
#include "kit/KitTheme.h"
#include "kit/MStatic.h"
#include "platform/CRegStore.h"
#include "platform/ZuMounts.h"
#include "platform/ZuPaths.h"
#include "tools/CFolderChart.h"
#include "tools/ui/CPieChartWnd.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace {

// Measures the folders under a chosen root on worker threads and shows them as a tree beside a pie
// chart. A picked or typed root goes through ApplyRootPath, OnCalculate starts the threads, and a
// timer polls them through ProgressStep until FinishRun fills the tree. Tree events and finished
// runs only post WMU_RESULTS_READY, whose handler draws the chart for the current row. Folder
// paths carry a trailing '/' throughout, because child paths are built by plain concatenation.
constexpr const char* kRegSection = "SOFTWARE\\VelbroSoft\\Zu-Finder\\FolderSize";
constexpr const char* kHint = "Press [Calculate] to view folder sizes";
constexpr int kRolePath = Qt::UserRole;
// The exact byte count, kept on column 1; the visible text there is a formatted size and cannot be
// compared as a number.
constexpr int kRoleBytes = Qt::UserRole + 1;
// Set on column 0 once a row's children are made or it is known to have none; AddChildren then
// leaves the row alone.
constexpr int kRoleFilled = Qt::UserRole + 2;

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The folder that a field's text names, ending with '/'; an empty field is the root.
std::string FolderOfField(const std::string& sText)
{
    return sText.empty() ? std::string("/") : zu::WithSlash(sText);
}

// Sizes sort as sizes, names as names.
class CFolderItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // The column comes from the tree, so an item outside a tree compares by name. Sizes are
    // compared as the stored bytes, names without regard to case.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int nCol = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
        if (nCol == 1) {
            return data(1, kRoleBytes).toULongLong() < other.data(1, kRoleBytes).toULongLong();
        }
        return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
    }
};

// The mount points that hold users' files, from the mount table: the root, the home folder and every
// mount of a block device.
std::vector<std::string> MountRoots()
{
    std::vector<std::string> arr{"/"};
    const char* pszHome = std::getenv("HOME");
    if (pszHome != nullptr && *pszHome != '\0') {
        arr.push_back(zu::WithSlash(pszHome));
    }
    for (const zu::MountEntry& m : zu::ReadMounts()) {
        // Only sources under /dev/ pass, which leaves out virtual file systems such as proc and
        // tmpfs.
        if (m.sSource.rfind("/dev/", 0) != 0 || m.sMountPoint.empty()) {
            continue; // no device
        }
        const std::string s = zu::WithSlash(m.sMountPoint);
        // Boot partitions and snap packages are also mounted from devices, but hold no files of
        // the user.
        if (s.rfind("/boot", 0) == 0 || s.rfind("/snap/", 0) == 0) {
            continue;
        }
        // The root and the home folder are already in the list and usually appear in the mount
        // table too; a device mounted in several places still gives one entry per mount point.
        if (std::find(arr.begin(), arr.end(), s) == arr.end()) {
            arr.push_back(s);
        }
    }
    return arr;
}

} // namespace

// A replaceable function, so that the picker can be exchanged without touching OnBrowse. The
// string goes in as the starting folder and comes back as the choice; OnBrowse ignores an empty
// one.
std::function<std::string(QWidget*, const std::string&)> CDlgToolFolderSize::s_fnPickFolder =
    [](QWidget*, const std::string& sStart) {
        std::string sFolder = sStart;
        theApp.m_Settings.BrowseFolder(true, sFolder, "Select Folder");
        return sFolder;
    };

CDlgToolFolderSize::CDlgToolFolderSize(bool bDark, const std::string& sStartFolder, QWidget* pParent)
    : MDialog(pParent), m_StartFolder(sStartFolder)
{
    SetDarkMode(bDark);
    setObjectName("CDlgToolFolderSize");
}

CDlgToolFolderSize::~CDlgToolFolderSize()
{
    // The workers are told to stop before the members go. SaveState does nothing here if OnDestroy
    // has already stored the layout.
    m_enum.CancelAll_Thread();
    SaveState();
}

void CDlgToolFolderSize::BuildMessageMap(MMessageMap& map)
{
    MDialog::BuildMessageMap(map);
    map.Clicked(IDC_CALCULATE, &CDlgToolFolderSize::OnCalculate)
        .Clicked(IDC_BROWSE, &CDlgToolFolderSize::OnBrowse)
        .Clicked(IDC_ALPHA, &CDlgToolFolderSize::OnSortAlpha)
        .Clicked(IDC_SIZE, &CDlgToolFolderSize::OnSortSize)
        .Command(IDC_ROOT, CBN_SELCHANGE, &CDlgToolFolderSize::ApplyRootPath)
        .Message(WMU_RESULTS_READY, &CDlgToolFolderSize::OnResultsReady)
        .Registered(zu::kMsgExitNow, &CDlgToolFolderSize::OnExitNow);
}

LRESULT CDlgToolFolderSize::OnExitNow(WPARAM, LPARAM)
{
    OnOK();
    return 0;
}

bool CDlgToolFolderSize::OnInitDialog()
{
    MDialog::OnInitDialog();
    const bool bDark = GetDarkMode();
    setWindowTitle("Folder Size");
    setMinimumSize(560, 360);
    setSizeGripEnabled(true);

    auto* pMain = new QVBoxLayout(this);
    auto* pTitle = MakeTitleLabel(this, "Folder Size");
    SetCtrlId(pTitle, IDC_TITLE, "title");
    pMain->addLayout(CPinMenu::MakeTitleRow(this, pTitle));

    auto* pTop = new QHBoxLayout;
    m_pCombo = new QComboBox(this);
    m_pCombo->setEditable(true);
    // Without this Qt would add the typed text to the list on Enter; SelectFolder adds the entry
    // itself, with its trailing slash.
    m_pCombo->setInsertPolicy(QComboBox::NoInsert);
    m_pCombo->setMinimumWidth(280);
    SetCtrlId(m_pCombo, IDC_ROOT, "root");
    AddToolTip(m_pCombo, "The file system or folder to measure");
    m_pBrowse = new QPushButton("...", this);
    // Push buttons in a dialog are auto-default and would take over Enter when focused; Calculate
    // is meant to keep it.
    m_pBrowse->setAutoDefault(false);
    m_pBrowse->setMaximumWidth(40);
    SetCtrlId(m_pBrowse, IDC_BROWSE, "browse");
    AddToolTip(m_pBrowse, "Choose a folder");
    m_pCalc = new QPushButton("Calculate", this);
    m_pCalc->setDefault(true);
    SetCtrlId(m_pCalc, IDC_CALCULATE, "calculate");
    auto* pSortLabel = new QLabel("Sort:", this);
    m_pAlpha = new QRadioButton("Alpha", this);
    SetCtrlId(m_pAlpha, IDC_ALPHA, "alpha");
    m_pSize = new QRadioButton("Size", this);
    SetCtrlId(m_pSize, IDC_SIZE, "size");
    m_pSize->setChecked(true);
    pTop->addWidget(m_pCombo, 1);
    pTop->addWidget(m_pBrowse);
    pTop->addWidget(m_pCalc);
    pTop->addSpacing(16);
    pTop->addWidget(pSortLabel);
    pTop->addWidget(m_pAlpha);
    pTop->addWidget(m_pSize);
    pMain->addLayout(pTop);

    m_pSplit = new QSplitter(Qt::Horizontal, this);
    m_pSplit->setObjectName("split");
    m_pTree = new QTreeWidget(m_pSplit);
    m_pTree->setColumnCount(2);
    m_pTree->setHeaderLabels({"Folder", "Size"});
    m_pTree->setUniformRowHeights(true);
    // The last section would otherwise stretch as well, and the Size column could not keep its 96
    // pixels while Folder takes the rest.
    m_pTree->header()->setStretchLastSection(false);
    m_pTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_pTree->header()->resizeSection(1, 96);
    m_pTree->setMinimumWidth(200);
    SetCtrlId(m_pTree, IDC_TREE, "tree");
    m_pChart = new CPieChartWnd(m_pSplit);
    m_pChart->setObjectName("chart");
    m_pChart->SetDarkMode(bDark);
    m_pSplit->addWidget(m_pTree);
    m_pSplit->addWidget(m_pChart);
    m_pSplit->setStretchFactor(1, 1);
    pMain->addWidget(m_pSplit, 1);

    auto* pBottom = new QHBoxLayout;
    m_pInfo = new QLabel(this);
    SetCtrlId(m_pInfo, IDC_INFO, "info");
    m_pTotal = new QLabel(this);
    SetCtrlId(m_pTotal, IDC_TOTAL, "total");
    auto* pClose = new QPushButton("Close", this);
    pClose->setAutoDefault(false);
    SetCtrlId(pClose, IDOK, "close");
    pBottom->addWidget(m_pInfo, 1);
    pBottom->addWidget(m_pTotal);
    pBottom->addSpacing(16);
    pBottom->addWidget(pClose);
    pMain->addLayout(pBottom);

    // Rows get their children only when first opened. The chart update is posted, not called, so
    // it runs after the tree has finished handling the expansion.
    connect(m_pTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* pItem) {
        AddChildren(pItem);
        PostMessage(WMU_RESULTS_READY);
    });
    connect(m_pTree, &QTreeWidget::itemSelectionChanged, this, [this] { PostMessage(WMU_RESULTS_READY); });
    connect(m_pTree, &QTreeWidget::itemCollapsed, this, [this] { PostMessage(WMU_RESULTS_READY); });
    // kOthers is a marker and not a folder path, so a click on that slice selects nothing.
    connect(m_pChart, &CPieChartWnd::SliceClicked, this, [this](const QString& sPath) {
        if (sPath != CFolderChart::kOthers) {
            SelectTreeFolder(sPath.toStdString());
        }
    });
    // Enter in the combo's field measures the typed folder.
    connect(m_pCombo->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        SelectFolder(m_pCombo->currentText().toStdString());
        if (!m_bRunning) {
            OnCalculate();
        }
    });

    setTabOrder(m_pCombo, m_pBrowse);
    setTabOrder(m_pBrowse, m_pCalc);
    setTabOrder(m_pCalc, m_pAlpha);
    setTabOrder(m_pAlpha, m_pSize);
    setTabOrder(m_pSize, m_pTree);
    setTabOrder(m_pTree, pClose);

    setStyleSheet(CTheme::WindowStyleSheet(bDark));
    zu::kit::ApplyTheme(this, bDark);

    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    std::string sGeom, sSplit;
    if (pStore && pStore->GetString(kRegSection, "WindowPos", sGeom) && !sGeom.empty()) {
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(sGeom)));
    } else {
        resize(1050, 750);
    }
    if (pStore && pStore->GetString(kRegSection, "Splitter", sSplit) && !sSplit.empty()) {
        m_pSplit->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(sSplit)));
    } else {
        // The tree gets 360 pixels and the chart the rest, but no less than 400: at the default
        // width of 1050 that is 360 and 690.
        m_pSplit->setSizes({360, std::max(400, width() - 360)});
    }

    // The first entry added to an empty combo becomes the current one, so without a start folder
    // the field shows "/" and ApplyRootPath below takes that as the root.
    for (const std::string& s : MountRoots()) {
        m_pCombo->addItem(Q(s));
    }
    const std::string sStart = zu::Trim(m_StartFolder, " ");
    if (!sStart.empty()) {
        SelectFolder(sStart);
        // Queued, so that the run starts from the event loop after this method has returned, not
        // in the middle of the dialog's set-up.
        QMetaObject::invokeMethod(
            this, [this] { OnCalculate(); }, Qt::QueuedConnection);
    } else {
        ApplyRootPath();
    }
    m_pCombo->setFocus();
    return true;
}

void CDlgToolFolderSize::SaveState()
{
    // Reached from both OnDestroy and the destructor; the first call wins. A null splitter means
    // that OnInitDialog never ran and there is no layout to store.
    if (m_bSaved || m_pSplit == nullptr) {
        return;
    }
    m_bSaved = true;
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    if (pStore) {
        pStore->SetString(kRegSection, "WindowPos", saveGeometry().toBase64().toStdString());
        pStore->SetString(kRegSection, "Splitter", m_pSplit->saveState().toBase64().toStdString());
    }
}

void CDlgToolFolderSize::OnDestroy()
{
    // Workers first, then the timer, so that no further ProgressStep touches the controls while
    // the window is being torn down.
    m_enum.CancelAll_Thread();
    KillTimer(kTimerStep);
    SaveState();
    MDialog::OnDestroy();
}

void CDlgToolFolderSize::SelectFolder(const std::string& sFolder)
{
    // The normalized form is looked up, so "/home/ann" and "/home/ann/" share one entry.
    const QString q = Q(FolderOfField(sFolder));
    int n = m_pCombo->findText(q, Qt::MatchExactly);
    if (n < 0) {
        m_pCombo->addItem(q);
        n = m_pCombo->count() - 1;
    }
    m_pCombo->setCurrentIndex(n);
    // Called directly as well, because setting the index that is already current reports no
    // change, and the root would then not be applied.
    ApplyRootPath();
}

// Makes the field's folder the root and drops everything shown for the previous one. It is ignored
// during a run, since the workers and the progress display belong to the current root.
void CDlgToolFolderSize::ApplyRootPath()
{
    if (m_bRunning) {
        return;
    }
    m_pChart->RemoveItemAll();
    m_pChart->Progress_Init(false);
    m_pChart->SetPieChartTitle(kHint);
    // Forgetting the charted folder forces OnResultsReady to rebuild the slices, even if the next
    // result is for the same path.
    m_ChartPath.clear();
    m_RootPath = FolderOfField(m_pCombo->currentText().trimmed().toStdString());
    std::shared_ptr<CFolderSizeMap> pMap = m_enum.SetWorkingPath(m_RootPath);
    m_pTree->clear();
    m_pTotal->clear();
    m_pInfo->clear();
    // While this is false, OnResultsReady ignores messages, such as those posted by clearing the
    // tree, so no chart is drawn for a root that has not been measured.
    m_bDone = pMap->IsComplete();
    if (m_bDone) {
        // Measured before in this window: its result at once.
        m_pInfo->setText(Q(fmt::sprintf("Duration= %0.2f seconds", static_cast<double>(pMap->m_nDurationMs) / 1000.0)));
        FinishRun();
    }
}

void CDlgToolFolderSize::OnBrowse()
{
    const std::string s = s_fnPickFolder(this, m_RootPath);
    if (!s.empty()) {
        SelectFolder(s);
    }
}

// One button for both directions: it starts a run, or cancels the one in progress.
void CDlgToolFolderSize::OnCalculate()
{
    if (m_bRunning) {
        // Cancel: the workers stop; the run ends through the progress step like a finished one.
        m_enum.RequestCancel();
        // Stays disabled until ProgressStep sees that all threads have ended, so a cancel cannot
        // be asked for twice.
        m_pCalc->setEnabled(false);
        return;
    }
    // The typed folder, when the user edited the field.
    if (FolderOfField(m_pCombo->currentText().trimmed().toStdString()) != m_RootPath) {
        SelectFolder(m_pCombo->currentText().trimmed().toStdString());
    }
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_pTree->clear();
    m_pTotal->clear();
    m_pInfo->clear();
    m_bDone = false;
    m_ChartPath.clear();
    m_pChart->RemoveItemAll();
    m_pChart->SetPieChartTitle("Working on it...");
    m_pChart->Progress_Init(true);
    // Value and goal are equal, so the ring keeps its thickness during the run; FinishRun lowers
    // the goal and so starts the animation.
    m_nThickness = m_nThicknessGoal = 75;
    m_pChart->SetDoughnutThicknessDiv(m_nThickness);
    m_tStart = std::chrono::steady_clock::now();
    m_bThreadsStarted = false;
    // hardware_concurrency may return 0 when the number is unknown; one thread is then used.
    const int nThreads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (!m_enum.Startup_Threads(nThreads)) {
        QApplication::restoreOverrideCursor();
        return;
    }
    m_bThreadsStarted = true;
    // Set only after the threads have started: from here on the button means Cancel and
    // ApplyRootPath refuses to change the root.
    m_bRunning = true;
    m_pCalc->setText("Cancel");
    m_pBrowse->setEnabled(false);
    m_pCombo->setEnabled(false);
    SetTimer(kTimerStep, kStepMs);
}

void CDlgToolFolderSize::OnTimer(int nIdEvent)
{
    if (nIdEvent != kTimerStep) {
        MDialog::OnTimer(nIdEvent);
        return;
    }
    // Stopped first and armed again at the end, so the steps never overlap and a slow one merely
    // delays the next.
    KillTimer(kTimerStep);
    // Growth goes by 1, shrinking by 3 with a stop at the goal: from 75 to 13 takes 20 steps down
    // to 15 and a last one that would give 12 but is held at 13.
    if (m_nThickness < m_nThicknessGoal) {
        ++m_nThickness;
    } else if (m_nThickness > m_nThicknessGoal) {
        // Faster on the way to the doughnut.
        m_nThickness = std::max(m_nThicknessGoal, m_nThickness - 3);
    }
    m_pChart->SetDoughnutThicknessDiv(m_nThickness);
    if (m_bRunning) {
        ProgressStep();
    }
    // The timer outlives the run until the ring has reached its goal thickness.
    if (m_bRunning || m_nThickness != m_nThicknessGoal) {
        SetTimer(kTimerStep, kStepMs);
    }
}

void CDlgToolFolderSize::ProgressStep()
{
    std::shared_ptr<CFolderSizeMap> pMap = m_enum.GetFolderMap();
    if (!pMap) {
        return;
    }
    const double dTotalKB = pMap->SafeGet_TotalKB();
    int nDone = 0;
    // The flag is tested first, so the threads are not asked before they were started. The call
    // also fills nDone, which the progress text below shows.
    if (m_bThreadsStarted && m_enum.IsComplete_All(nDone)) {
        m_bRunning = false;
        // Also set after a cancel, so that the sizes counted so far can be browsed.
        m_bDone = true;
        m_pCalc->setText("Calculate");
        m_pCalc->setEnabled(true);
        m_pBrowse->setEnabled(true);
        m_pCombo->setEnabled(true);
        // Zero stands for not yet recorded. The duration is kept in the map, where ApplyRootPath
        // finds it when this root is chosen again.
        if (pMap->m_nDurationMs == 0) {
            pMap->m_nDurationMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_tStart)
                    .count();
        }
        std::string sInfo = fmt::sprintf("Duration= %0.2f seconds", static_cast<double>(pMap->m_nDurationMs) / 1000.0);
        // The threads have ended but the map is not complete, which is the cancelled case; it
        // takes precedence over the note on unreadable folders.
        if (!pMap->IsComplete()) {
            sInfo += " (cancelled: the sizes are those counted so far)";
        } else if (pMap->Unreadable() > 0) {
            sInfo += fmt::sprintf(" (%d folders could not be read)", static_cast<int>(pMap->Unreadable()));
        }
        m_pInfo->setText(Q(sInfo));
        QApplication::restoreOverrideCursor();
        FinishRun();
        return;
    }
    m_dUsedMB = static_cast<double>(m_enum.UsedBytes()) / (1024.0 * 1024.0);
    // Kilobytes are brought to megabytes before dividing: 512000 KB are 500 MB, and with 2000 MB
    // in use that gives 25 percent. The cap holds back a count above the used space, and zero used
    // space gives 0.
    const double dPercent = m_dUsedMB > 0 ? std::min(100.0, dTotalKB / 1024.0 / m_dUsedMB * 100.0) : 0.0;
    // Progress is passed in hundredths of a percent, 25 percent as 2500; the labels are renewed
    // only when the chart reports true.
    if (m_pChart->Progress_Set(static_cast<int>(dPercent * 100))) {
        m_pInfo->setText(
            Q(fmt::sprintf("Threads=%d of %d (%0.2f%% Completed)", nDone, m_enum.GetThreadCount(), dPercent)));
        m_pTotal->setText(Q(CFormatNumeric::SmartSize(dTotalKB, 2)));
    }
}

// Shared end of a fresh run and of a root whose complete result is already there. The caller sets
// m_bDone before, or the message posted at the end would be ignored.
void CDlgToolFolderSize::FinishRun()
{
    std::shared_ptr<CFolderSizeMap> pMap = m_enum.GetFolderMap();
    m_pTotal->setText(Q(CFormatNumeric::SmartSize(pMap ? pMap->SafeGet_TotalKB() : 0, 2)));
    m_pChart->Progress_Init(false);
    m_pChart->SetPieChartTitle("Relative Sizes");
    m_nThicknessGoal = 13;
    // Needed for a stored result, where no run has left the timer going.
    if (m_nThickness != m_nThicknessGoal) {
        SetTimer(kTimerStep, kStepMs);
    }
    FillTree();
    // Each result starts in size order, whichever order was chosen before.
    SetSortMode(0);
    PostMessage(WMU_RESULTS_READY);
}

// Creates the root row and its first level only; deeper levels are made by AddChildren as rows are
// opened.
void CDlgToolFolderSize::FillTree()
{
    m_pTree->clear();
    std::shared_ptr<CFolderSizeMap> pMap = m_enum.GetFolderMap();
    if (!pMap) {
        return;
    }
    uint64_t nBytes = 0;
    pMap->SafeGetEx(m_RootPath, nBytes);
    auto* pRoot = new CFolderItem(QStringList{Q(m_RootPath), Q(CFormatNumeric::SmartSize(nBytes / 1024.0))});
    pRoot->setData(0, kRolePath, Q(m_RootPath));
    pRoot->setData(1, kRoleBytes, static_cast<qulonglong>(nBytes));
    pRoot->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    m_pTree->addTopLevelItem(pRoot);
    // Filled before it is expanded; the AddChildren call from the itemExpanded handler then
    // returns at once.
    AddChildren(pRoot);
    pRoot->setExpanded(true);
}

void CDlgToolFolderSize::AddChildren(QTreeWidgetItem* pItem)
{
    if (pItem == nullptr || pItem->data(0, kRoleFilled).toBool()) {
        return;
    }
    pItem->setData(0, kRoleFilled, true);
    // Removes the placeholder that gave the row its expand arrow.
    qDeleteAll(pItem->takeChildren());
    std::shared_ptr<CFolderSizeMap> pMap = m_enum.GetFolderMap();
    if (!pMap) {
        return;
    }
    const std::string sPath = pItem->data(0, kRolePath).toString().toStdString();
    QList<QTreeWidgetItem*> arrItems;
    for (const std::string& sName : pMap->SafeGetChildren(sPath)) {
        // The parent path already ends with '/': "/home/" and "ann" give "/home/ann/", the key
        // under which the size is looked up.
        const std::string sChild = sPath + sName + "/";
        uint64_t nBytes = 0;
        pMap->SafeGetEx(sChild, nBytes);
        auto* p = new CFolderItem(QStringList{Q(sName), Q(CFormatNumeric::SmartSize(nBytes / 1024.0))});
        p->setData(0, kRolePath, Q(sChild));
        p->setData(1, kRoleBytes, static_cast<qulonglong>(nBytes));
        p->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        if (pMap->HasChildren(sChild)) {
            // A placeholder: the row can be expanded, its children are made then.
            p->addChild(new QTreeWidgetItem(QStringList{QString()}));
        } else {
            // Nothing to load later, so the row counts as filled and gets no expand arrow.
            p->setData(0, kRoleFilled, true);
        }
        arrItems.append(p);
    }
    pItem->addChildren(arrItems);
    pItem->sortChildren(m_nSortMode == 0 ? 1 : 0, m_nSortMode == 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Mode 0 sorts by size, largest first, and mode 1 by name from A on. The mode is remembered
// because AddChildren sorts rows made later in the same order.
void CDlgToolFolderSize::SetSortMode(int nMode)
{
    m_nSortMode = nMode;
    m_pAlpha->setChecked(nMode == 1);
    m_pSize->setChecked(nMode != 1);
    m_pTree->sortItems(nMode == 0 ? 1 : 0, nMode == 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Selects the row of a folder path, creating and opening the levels above it. With the root
// "/home/", the path "/home/ann/docs/" leaves "ann/docs/", so the loop looks for "ann" and then
// "docs"; the root's own path leaves nothing and selects the top row. It returns false without
// changing the selection when a component has no row.
bool CDlgToolFolderSize::SelectTreeFolder(const std::string& sPath)
{
    QTreeWidgetItem* pItem = m_pTree->topLevelItem(0);
    // Since the root ends with '/', a plain prefix test is enough: "/homestead/" does not pass for
    // "/home/".
    if (pItem == nullptr || sPath.rfind(m_RootPath, 0) != 0) {
        return false;
    }
    // Down from the root, one component at a time.
    std::string sRest = sPath.substr(m_RootPath.size());
    while (!sRest.empty()) {
        // The rows of this level may not exist yet, and the name search below needs them.
        AddChildren(pItem);
        const size_t nSlash = sRest.find('/');
        const std::string sName = sRest.substr(0, nSlash);
        sRest = nSlash == std::string::npos ? std::string() : sRest.substr(nSlash + 1);
        QTreeWidgetItem* pNext = nullptr;
        for (int i = 0; i < pItem->childCount(); ++i) {
            if (pItem->child(i)->text(0).toStdString() == sName) {
                pNext = pItem->child(i);
                break;
            }
        }
        if (pNext == nullptr) {
            return false;
        }
        pItem->setExpanded(true);
        pItem = pNext;
    }
    m_pTree->setCurrentItem(pItem);
    m_pTree->scrollToItem(pItem);
    return true;
}

// Brings the chart in line with the tree's current row. Several messages may be waiting at once;
// repeated ones are cheap, because the slices are rebuilt only when the charted folder changes.
LRESULT CDlgToolFolderSize::OnResultsReady(WPARAM, LPARAM)
{
    std::shared_ptr<CFolderSizeMap> pMap = m_enum.GetFolderMap();
    if (!pMap || !m_bDone) {
        return 0;
    }
    QTreeWidgetItem* pSel = m_pTree->currentItem();
    if (pSel == nullptr) {
        pSel = m_pTree->topLevelItem(0);
        if (pSel == nullptr) {
            m_pChart->RemoveItemAll();
            return 0;
        }
        // This selection change posts the message again; by then m_ChartPath matches and only the
        // highlight is set.
        m_pTree->setCurrentItem(pSel);
    }
    // A folder without subfolders, or a collapsed one, is shown within its parent's chart.
    QTreeWidgetItem* pFolder = pSel;
    // Selecting the closed row "ann" under "/home/" charts "/home/" with the slice "ann" marked;
    // opening that row charts "/home/ann/" itself. The top row has no parent and is charted in
    // either state.
    if ((pSel->childCount() == 0 || !pSel->isExpanded()) && pSel->parent() != nullptr) {
        pFolder = pSel->parent();
    }
    const std::string sFolder = pFolder->data(0, kRolePath).toString().toStdString();
    if (sFolder != m_ChartPath) {
        m_pChart->RemoveItemAll();
        if (pMap->FolderCount() == 0) {
            m_pChart->SetPieChartTitle(kHint);
            m_ChartPath.clear();
            return 0;
        }
        m_pChart->SetPieChartTitle("Within " + sFolder);
        m_ChartPath = sFolder;
        // The biggest children first, so that the limit on slices keeps them.
        std::vector<std::pair<uint64_t, std::string>> arrKids;
        for (const std::string& sName : pMap->SafeGetChildren(sFolder)) {
            uint64_t n = 0;
            pMap->SafeGetEx(sFolder + sName + "/", n);
            arrKids.emplace_back(n, sName);
        }
        // Equal sizes fall back to the name, so the order of the slices is the same each time.
        std::sort(arrKids.begin(), arrKids.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        std::vector<std::string> arrNames;
        for (auto& k : arrKids) {
            arrNames.push_back(std::move(k.second));
        }
        m_pChart->SetSlices(CFolderChart::BuildSlices(*pMap, sFolder, arrNames));
    }
    // An empty name marks no slice: the selected row is then the whole chart and not a part of it.
    m_pChart->SetSelectedPieElement(pSel == pFolder ? std::string() : pSel->text(0).toStdString());
    return 0;
}

std::string CDlgToolFolderSize::InfoText() const
{
    return m_pInfo->text().toStdString();
}

std::string CDlgToolFolderSize::TotalText() const
{
    return m_pTotal->text().toStdString();
}

int RunFolderSizeRole(CZubrick2App& app)
{
    // A folder from the command line is measured as soon as the dialog is up; an empty one leaves
    // the choice to the user.
    CDlgToolFolderSize dlg(app.m_Settings.m_bDarkTheme, app.m_sCmdFolder);
    dlg.DoModal();
    return 0;
}

// The AutoIndexer's window: tray, list, counters, toggles, the tick and the message handlers.
#include "indexing/ui/CDlgIdxMonitor.h"

#include "app/CAppSettings.h"
#include "app/CProcessLauncher.h"
#include "app/CReg.h"
#include "app/ZuMessages.h"
#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "base/util/ZuStrings.h"
#include "indexing/ui/CIndexProgressDlg.h"
#include "kit/CListMenu.h"
#include "kit/KitTheme.h"
#include "kit/MMessageBox.h"
#include "platform/ZuTime.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include <cerrno>
#include <sys/stat.h>

// Shows and drives the AutoIndexer: a window, usually hidden, that turns watched disk changes and
// re-index requests into work for m_engine and lists the results. OnInitDialog prepares the
// engine, builds the controls and tray, installs the post callback and then starts the watches.
// The watcher's messages and user commands mostly just queue work and arm a one-shot tick; OnTimer
// runs _IdxTimer, which catches up with the disk, runs a queued reindex or applies ready changes,
// and then arms the next tick. m_bTimerArmed must follow the tick timer exactly, and m_bExiting
// stops further work once ExitIndexer has begun.
std::function<void(QWidget*, int64_t, int64_t, const std::string&, const std::string&)> CDlgIdxMonitor::s_fnExamineFile;
std::function<void(const std::vector<std::string>&)> CDlgIdxMonitor::s_fnLaunch;

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Search, About and the restart start the program anew with a command-line switch instead of
// opening anything in this process. When s_fnLaunch is set it receives the arguments and no
// process is started here.
void Launch(const std::vector<std::string>& arrArgs)
{
    if (CDlgIdxMonitor::s_fnLaunch) {
        CDlgIdxMonitor::s_fnLaunch(arrArgs);
    } else {
        CProcessLauncher launcher("Zu-Finder.exe", arrArgs);
    }
}

// The tray and window icon: a magnifier drawn once.
QIcon MakeIcon()
{
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 120, 230), 4));
    p.drawEllipse(4, 4, 17, 17);
    p.setPen(QPen(QColor(30, 120, 230), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(20, 20, 28, 28);
    return QIcon(pix);
}

} // namespace

CDlgIdxMonitor::CDlgIdxMonitor(CReindexEnv env, int nDefaultMaxKb, bool bNoSearch, bool bDark)
    : m_engine(std::move(env)), m_nDefaultMaxKb(nDefaultMaxKb), m_bNoSearch(bNoSearch)
{
    SetDarkMode(bDark);
    setObjectName("CDlgIdxMonitor");
}

// The post callback captures this object, so it is cleared before the watches are stopped; an
// event arriving during the teardown then has no window to post to. m_pTray is null where the
// desktop offered no tray.
CDlgIdxMonitor::~CDlgIdxMonitor()
{
    m_engine.SetPost({});
    m_engine.MonitorAllPaths(false);
    if (m_pTray != nullptr) {
        m_pTray->hide();
    }
}

// Maps the priority slider to the tick interval in milliseconds; a shorter interval means more
// frequent work. Position 2 gives 30, and position 3 falls into the default with 12, as would a
// value out of range.
int CDlgIdxMonitor::IntervalOf(int nPosition)
{
    switch (nPosition) {
    case 0:
        return 80;
    case 1:
        return 40;
    case 2:
        return 30;
    default:
        return 12;
    }
}

// The positions must stay in step with IntervalOf, since the tooltip built from this word
// describes the interval chosen there: position 1 is "Low" here and 40 ms there.
const char* CDlgIdxMonitor::PriorityWord(int nPosition)
{
    switch (nPosition) {
    case 0:
        return "Min";
    case 1:
        return "Low";
    case 2:
        return "Medium";
    default:
        return "Max";
    }
}

// The base class adds its entries first. The three CIdxChangeHandler messages arrive through the
// callback that OnInitDialog installs; for the watch error and the overflow, lParam is the id of a
// stored folder text, which the handler must fetch with TakeText.
void CDlgIdxMonitor::BuildMessageMap(MMessageMap& map)
{
    MDialog::BuildMessageMap(map);
    map.Registered(zu::kMsgExitNow, &CDlgIdxMonitor::OnMessage_ExitNow)
        .Registered(zu::kMsgReindex, &CDlgIdxMonitor::OnMessage_Reindex)
        .Registered(zu::kMsgPathsChange, &CDlgIdxMonitor::OnMessage_PathsChange)
        .Registered(zu::kMsgThemeChange, &CDlgIdxMonitor::OnMessage_ThemeChange)
        .Registered(zu::kMsgShowAutoIndexer, &CDlgIdxMonitor::OnMessage_ShowAutoIndexer)
        .Message(CIdxChangeHandler::kMsgChangeQueued, &CDlgIdxMonitor::OnChangeQueued)
        .Message(CIdxChangeHandler::kMsgWatchError, &CDlgIdxMonitor::OnWatchError)
        .Message(CIdxChangeHandler::kMsgWatchOverflow, &CDlgIdxMonitor::OnWatchOverflow)
        .Clicked(IDC_REINDEX, &CDlgIdxMonitor::OnReindex)
        .Clicked(IDC_SEARCH, &CDlgIdxMonitor::OnSearch)
        .Clicked(IDC_EXIT, &CDlgIdxMonitor::OnExit)
        .Clicked(IDC_EXPLORE, &CDlgIdxMonitor::OnExplore)
        .Clicked(IDC_PROPERTIES, &CDlgIdxMonitor::OnProperties)
        .Clicked(IDC_WORDSLIST, &CDlgIdxMonitor::OnWordsList)
        .Clicked(IDC_CLEAR, &CDlgIdxMonitor::OnClear)
        .Clicked(IDC_HIDE, &CDlgIdxMonitor::OnHide)
        .Clicked(IDC_AUTOINDEX, &CDlgIdxMonitor::OnAutoIndexToggle)
        .Clicked(IDC_AUTOSCROLL, &CDlgIdxMonitor::OnAutoScrollToggle)
        .Clicked(IDC_ADVANCED, &CDlgIdxMonitor::OnAdvancedToggle);
}

// Runs once from OnInitDialog and sets the control pointers that the other methods use. Several of
// those methods test a pointer for null because they can be called before this has run.
void CDlgIdxMonitor::BuildControls()
{
    setWindowTitle(Q(m_sTitle));
    setWindowIcon(MakeIcon());
    auto* pMain = new QVBoxLayout(this);

    auto* pTop = new QHBoxLayout;
    m_pTitle = new QLabel(Q(m_sTitle), this);
    QFont fTitle = m_pTitle->font();
    fTitle.setBold(true);
    fTitle.setPointSizeF(fTitle.pointSizeF() * 1.2);
    m_pTitle->setFont(fTitle);
    SetCtrlId(m_pTitle, IDC_TITLE, "title");
    pTop->addWidget(m_pTitle, 1);
    auto* pHide = new QPushButton("_", this);
    pHide->setFixedWidth(28);
    SetCtrlId(pHide, IDC_HIDE, "hide");
    AddToolTip(pHide, "Hide to the notification area");
    pTop->addWidget(pHide);
    pMain->addLayout(pTop);

    m_pList = new QTreeWidget(this);
    SetCtrlId(m_pList, IDC_LIST, "changeList");
    m_pList->setColumnCount(4);
    m_pList->setHeaderLabels({"Applied Time", "Action", "Path", "File"});
    m_pList->setRootIsDecorated(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setSortingEnabled(false);
    m_pList->header()->resizeSection(0, 143);
    m_pList->header()->resizeSection(1, 278);
    m_pList->header()->resizeSection(2, 363);
    m_pList->header()->resizeSection(3, 228);
    CListMenu::Attach(
        m_pList,
        [this] {
            std::vector<CListMenu::Item> arr = CListMenu::DefaultItems();
            // Inserting at index 3 needs at least three default items. The flag is worked out when
            // the list of items is built, and it follows the same rule as OnWordsList, which
            // refuses while a pass is running.
            arr.insert(arr.begin() + 3, {kMenuWordsList, "Examine File Index", !m_engine.IsReindexInProgress(), true});
            arr.push_back({0, "", true, false});
            arr.push_back({kMenuAbout, "&About ZuFinder...", true, false});
            return arr;
        },
        [this](int nCode) { OnListMenu(nCode); },
        [this] {
            std::string sFolder;
            std::string sFile;
            _GetSelectedFile(sFolder, sFile);
            return sFolder + sFile;
        });
    connect(m_pList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* pItem) {
        // Selecting the newest row turns AutoScroll on, any other row turns it off.
        if (pItem != nullptr && m_pAutoScroll != nullptr) {
            const int nRow = m_pList->indexOfTopLevelItem(pItem);
            // With five rows, selecting row 4 checks the button and selecting row 2 unchecks it.
            // AddListRow relies on this: it appends the row before making it current, so the
            // newest row is the last one and AutoScroll stays on.
            m_pAutoScroll->setChecked(nRow == m_pList->topLevelItemCount() - 1);
        }
    });
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this] { OnExplore(); });
    pMain->addWidget(m_pList, 1);

    m_pAdvancedPanel = new QWidget(this);
    auto* pPanel = new QHBoxLayout(m_pAdvancedPanel);
    pPanel->setContentsMargins(0, 0, 0, 0);
    auto* pCounts = new QVBoxLayout;
    // The order of these four entries is fixed by two other places: _UpdateStats fills the labels
    // by the same index, and OnInitDialog hides entries 2 and 3 (total and distinct) unless search
    // diagnostics are on.
    const int arrIds[4] = {IDC_INDEXED, IDC_QUEUED, IDC_TOTAL, IDC_DISTINCT};
    const char* arrNames[4] = {"indexed", "queued", "total", "distinct"};
    for (int i = 0; i < 4; ++i) {
        m_arrCounters[i] = new QLabel(this);
        SetCtrlId(m_arrCounters[i], arrIds[i], arrNames[i]);
        pCounts->addWidget(m_arrCounters[i]);
    }
    pPanel->addLayout(pCounts);
    auto* pPaths = new QVBoxLayout;
    m_pIndexPaths = new QLabel(this);
    SetCtrlId(m_pIndexPaths, IDC_INDEX_PATHS, "indexPaths");
    m_pNoiseFolders = new QLabel(this);
    SetCtrlId(m_pNoiseFolders, IDC_NOISE_FOLDERS, "noiseFolders");
    pPaths->addWidget(m_pIndexPaths);
    pPaths->addWidget(m_pNoiseFolders);
    pPaths->addStretch();
    pPanel->addLayout(pPaths);
    auto* pSettings = new QVBoxLayout;
    auto* pHead = new QLabel("Index Settings", this);
    QFont fHead = pHead->font();
    fHead.setBold(true);
    pHead->setFont(fHead);
    SetCtrlId(pHead, IDC_SETTINGS_HEAD, "settingsHead");
    pSettings->addWidget(pHead);
    auto* pPrio = new QHBoxLayout;
    auto* pPrioLabel = new QLabel("Priority", this);
    SetCtrlId(pPrioLabel, IDC_PRIORITY_LABEL, "priorityLabel");
    m_pSlider = new QSlider(Qt::Horizontal, this);
    m_pSlider->setRange(0, 3);
    m_pSlider->setValue(2);
    m_pSlider->setPageStep(1);
    m_pSlider->setTickPosition(QSlider::TicksBelow);
    SetCtrlId(m_pSlider, IDC_PRIORITY, "priority");
    // Connected after setValue on purpose: _UpdatePriorityTip also uses m_pAutoIndex, which is
    // created further down, so a change signal at this point would reach a button that does not
    // exist yet.
    connect(m_pSlider, &QSlider::valueChanged, this, [this] { _UpdatePriorityTip(); });
    auto* pMax = new QLabel("Max", this);
    SetCtrlId(pMax, IDC_MAX_LABEL, "maxLabel");
    pPrio->addWidget(pPrioLabel);
    pPrio->addWidget(m_pSlider, 1);
    pPrio->addWidget(pMax);
    pSettings->addLayout(pPrio);
    auto* pToggles = new QHBoxLayout;
    m_pAutoIndex = new QPushButton("Auto Index", this);
    m_pAutoIndex->setCheckable(true);
    m_pAutoIndex->setChecked(true);
    SetCtrlId(m_pAutoIndex, IDC_AUTOINDEX, "autoIndex");
    AddToolTip(m_pAutoIndex, "AutoIndex files as they change");
    m_pAutoScroll = new QPushButton("AS", this);
    m_pAutoScroll->setCheckable(true);
    m_pAutoScroll->setChecked(true);
    SetCtrlId(m_pAutoScroll, IDC_AUTOSCROLL, "autoScroll");
    AddToolTip(m_pAutoScroll, "AutoScroll: keep the newest row in view");
    pToggles->addWidget(m_pAutoIndex);
    pToggles->addWidget(m_pAutoScroll);
    pSettings->addLayout(pToggles);
    pPanel->addLayout(pSettings);
    pMain->addWidget(m_pAdvancedPanel);

    auto* pButtons = new QHBoxLayout;
    struct Btn
    {
        int nId;
        const char* pszText;
        const char* pszName;
        const char* pszTip;
    };
    // The buttons appear from left to right in table order. The loop treats two ids specially:
    // IDC_ADVANCED becomes a narrow toggle kept in m_pAdvanced, and a stretch is put before
    // IDC_CLEAR, which pushes Clear and the buttons after it to the right.
    const Btn arrBtns[] = {
        {IDC_ADVANCED, "\u2195", "advanced", "Advanced Controls"},
        {IDC_EXPLORE, "Explore", "explore", "Explore this file/folder in the file manager"},
        {IDC_PROPERTIES, "Properties", "properties", "Properties for this file"},
        {IDC_WORDSLIST, "WordsList", "wordsList", "View the indexed words list for this file (diagnostic)"},
        {IDC_CLEAR, "Clear", "clear", "Clear this list"},
        {IDC_REINDEX, "Reindex", "reindex", "Re-index all index paths"},
        {IDC_SEARCH, "Search", "search", "Open the search window"},
        {IDC_EXIT, "Exit", "exit", "Exit AutoIndexer"},
    };
    for (const Btn& b : arrBtns) {
        auto* p = new QPushButton(QString::fromUtf8(b.pszText), this);
        // Qt makes push buttons inside a dialog auto-default, so that Enter could press one of
        // them; this switches that off for the whole row.
        p->setAutoDefault(false);
        SetCtrlId(p, b.nId, b.pszName);
        AddToolTip(p, b.pszTip);
        if (b.nId == IDC_ADVANCED) {
            p->setCheckable(true);
            p->setChecked(true);
            p->setFixedWidth(28);
            m_pAdvanced = p;
        }
        if (b.nId == IDC_CLEAR) {
            pButtons->addStretch();
        }
        pButtons->addWidget(p);
    }
    pMain->addLayout(pButtons);
    // The Tab order follows the reading order: list, toggles, buttons.
    setTabOrder(m_pList, m_pSlider);
    resize(1040, 460);
}

// The icon and its menu are children of this window, so Qt deletes them with it. A group's heading
// does the same as the "Show" entry below it; the leading spaces merely make the entries look
// nested. A single click on the icon starts the search, a double click shows this window.
void CDlgIdxMonitor::BuildTray()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return; // the window stays hidden until shown by a command
    }
    m_pTray = new QSystemTrayIcon(MakeIcon(), this);
    m_pTray->setToolTip(Q(m_sTitle));
    m_pTrayMenu = new QMenu(this);
    QMenu* pFile = m_pTrayMenu;
    pFile->addAction("Search", this, [this] { OnSearch(); });
    pFile->addAction("   Show", this, [this] { OnSearch(); });
    pFile->addSeparator();
    pFile->addAction("AutoIndexer", this, [this] { OnShow(); });
    pFile->addAction("   Show", this, [this] { OnShow(); });
    pFile->addAction("   Hide", this, [this] { OnHide(); });
    pFile->addAction("   Reindex", this, [this] { OnReindex(); });
    pFile->addAction("   Exit", this, [this] { OnExit(); });
    pFile->addSeparator();
    pFile->addAction("&About ZuFinder...", this, [this] { OnAbout(); });
    m_pTray->setContextMenu(m_pTrayMenu);
    connect(m_pTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason nReason) {
        if (nReason == QSystemTrayIcon::Trigger) {
            OnSearch();
        } else if (nReason == QSystemTrayIcon::DoubleClick) {
            OnShow();
        }
    });
    m_pTray->show();
}

// The order matters. The engine gets the download option before Init, the controls exist before
// the layout, counters and tips are filled in, and the timers and watches come last, when a
// message can already be handled in full.
bool CDlgIdxMonitor::OnInitDialog()
{
    MDialog::OnInitDialog();
    if (m_pSettings != nullptr) {
        m_engine.Env().bIndexDownloadOneDrive = m_pSettings->m_bIndexDownloadOneDrive;
    }
    m_engine.Init(m_nDefaultMaxKb, m_bNoSearch);
    BuildControls();
    BuildTray();
    LoadLayout();
    const bool bDiag = m_engine.Env().nShowSearchDiag != 0;
    m_arrCounters[2]->setVisible(bDiag);
    m_arrCounters[3]->setVisible(bDiag);
    // Below diagnostic level 1 the priority slider is hidden but still read. It then keeps its
    // starting value 2, so the tick runs at the Medium interval of 30 ms.
    const bool bDiagLevel = m_engine.Env().pLog != nullptr && m_engine.Env().pLog->GetDiagLevel() > 0;
    for (int nId : {IDC_WORDSLIST, IDC_PRIORITY_LABEL, IDC_MAX_LABEL, IDC_PRIORITY}) {
        if (QWidget* p = GetDlgItem(nId)) {
            p->setVisible(bDiagLevel);
        }
    }
    _ShowPathCounts();
    _UpdatePriorityTip();
    _ApplyAutoIndexState();
    ApplyTheme();

    // The watcher's thread posts; the folder texts travel beside the messages.
    m_engine.SetPost([this](unsigned nMsg, int64_t wParam, const std::string& sFolder) {
        // A message carries numbers only, so the folder is stored and its id is sent in its place.
        // An empty folder is sent as 0 and takes no entry in the map.
        const int64_t nText = sFolder.empty() ? 0 : StoreText(sFolder);
        MDialog::PostMessage(this, nMsg, wParam, nText);
    });
    SetTimer(kTimerTick, 12);
    m_bTimerArmed = true;
    SetTimer(kTimerPeriodic, kPeriodicMs);
    const bool bLog = m_engine.Env().pLog != nullptr && m_engine.Env().pLog->GetDiagLevel() > 1;
    // Watching starts after SetPost, so that an event reported at once already has a way to this
    // window. The detailed watch log needs diagnostic level 2, one more than the extra controls
    // above.
    m_engine.MonitorAllPaths(false);
    m_engine.MonitorAllPaths(true, bLog);
    if (m_engine.Env().pLog != nullptr) {
        m_engine.Env().pLog->AlwaysLog(fmt::sprintf("AutoIndexer, watching %d folders of %d index paths",
                                                    static_cast<int>(m_engine.Watcher().GetWatchedDirectories().size()),
                                                    m_engine.Finder().GetPathMgr().GetCount_IndexPaths()));
    }
    return true;
}

// Called from the watcher's thread while the window's thread may be in TakeText, hence the lock
// over both the counter and the map. The counter grows by one under the lock, so two texts do not
// share an id.
int64_t CDlgIdxMonitor::StoreText(const std::string& s)
{
    std::lock_guard<std::mutex> lock(m_mxTexts);
    const int64_t nId = m_nNextText++;
    m_mapTexts[nId] = s;
    return nId;
}

// Taking a text also removes it, so an id is good for one call; a second call, or an id without an
// entry, gives an empty string. Handlers that get an id must call this on every path, or the text
// stays in the map.
std::string CDlgIdxMonitor::TakeText(int64_t nId)
{
    std::lock_guard<std::mutex> lock(m_mxTexts);
    auto it = m_mapTexts.find(nId);
    if (it == m_mapTexts.end()) {
        return "";
    }
    std::string s = std::move(it->second);
    m_mapTexts.erase(it);
    return s;
}

// ---- The tick ---------------------------------------------------------------------------------------

void CDlgIdxMonitor::StartTimer(int64_t nDelayMs)
{
    // A negative delay stands for the slider's interval: with the slider at 1, a delay of -1 arms
    // the tick in 40 ms, while 0 is passed on as it is. Position 2 is assumed while the slider
    // does not exist yet.
    const int nInterval = IntervalOf(m_pSlider != nullptr ? m_pSlider->value() : 2);
    SetTimer(kTimerTick, static_cast<unsigned>(nDelayMs < 0 ? nInterval : nDelayMs));
    m_bTimerArmed = true;
}

// The tick is one-shot: it is killed before the work and armed again from the engine's
// NextDelayMs. A negative delay means nothing is waiting, and the tick then stays off until a
// queued change, a request or the periodic timer arms it.
void CDlgIdxMonitor::OnTimer(int nIdEvent)
{
    if (m_engine.IsReindexInProgress()) {
        // A tick inside the pass's own message loop: the crawler is busy. The tick that runs the pass
        // arms the next one when it ends.
        if (nIdEvent == kTimerTick) {
            KillTimer(kTimerTick);
            m_bTimerArmed = false;
        }
        return;
    }
    // The periodic timer keeps running when the tick is off. It lets the engine do its regular
    // checks, and arms the tick if those checks or an earlier event left work behind.
    if (nIdEvent == kTimerPeriodic) {
        std::vector<CAutoIndexEngine::Row> arrRows;
        m_engine.Periodic(arrRows);
        AddRows(arrRows);
        if (!m_bTimerArmed && m_engine.NextDelayMs(IntervalOf(m_pSlider->value())) >= 0) {
            StartTimer();
        }
        return;
    }
    if (nIdEvent != kTimerTick || m_bExiting) {
        return;
    }
    // The tick is stopped before the work because the work can run a message loop of its own (a
    // message box, the catch-up), in which a live timer would fire again. Clearing the flag at the
    // same time lets a change queued meanwhile arm a new tick.
    KillTimer(kTimerTick);
    m_bTimerArmed = false;
    if (m_bMinimiseOnFirstTick) {
        m_bMinimiseOnFirstTick = false;
        hide();
    }
    _IdxTimer();
    _UpdateStats();
    // The work above can end in ExitIndexer, which has already killed both timers; arming the tick
    // again would bring it back for a window that is closing.
    if (m_bExiting) {
        return;
    }
    const int64_t nDelay = m_engine.NextDelayMs(IntervalOf(m_pSlider->value()));
    // A handler that ran during the work may have armed the tick already. That timer is then left
    // as it is instead of being replaced by the engine's delay.
    if (nDelay >= 0 && !m_bTimerArmed) {
        StartTimer(nDelay);
    }
}

// One tick's work, in order of precedence: the single catch-up after start, then a queued reindex,
// and otherwise the changes that are ready. It needs an open database and the controls, and does
// nothing without them.
void CDlgIdxMonitor::_IdxTimer()
{
    MLiteDb* pDb = m_engine.Env().pDb;
    if (pDb == nullptr || !pDb->IsOpen() || m_pSlider == nullptr) {
        return;
    }
    pDb->DoCheckpoint(true, 600000);
    if (m_bCatchUpAtStart) {
        // The flag is cleared first, so the catch-up is tried once per run. When a reindex on the
        // first tick was asked for, the catch-up is dropped, because the request below brings a
        // reindex instead.
        m_bCatchUpAtStart = false;
        if (!m_bFirstTickReindex) {
            _RunCatchUp();
            if (m_bExiting) {
                return;
            }
        }
    }
    if (m_bFirstTickReindex) {
        if (m_engine.Env().pLog != nullptr) {
            m_engine.Env().pLog->AlwaysLog("_IdxTimer, PostMessage(wm_Reindex)..");
        }
        m_bFirstTickReindex = false;
        // The 1 matters: OnMessage_Reindex takes 0 as a request to exit. Going through the message
        // also reloads the download option and brings the window forward, as for a request from
        // outside.
        PostMessage(wm_Reindex, 1, 0);
    }
    std::vector<CAutoIndexEngine::Row> arrRows;
    // A queued reindex comes before single changes and runs even when Auto Index is switched off;
    // that button governs just the branch below. While requests are waiting, ready changes stay in
    // the queue for a later tick.
    if (m_engine.HasQueuedReindex()) {
        if (!m_engine.IsReindexInProgress()) {
            _RunQueuedReindex();
        }
    } else if (m_pAutoIndex->isChecked()) {
        // The limit given to ApplyReady is twice the tick's interval: 60 at the Medium position,
        // 24 at Max, 160 at Min.
        const int nBox = 2 * IntervalOf(m_pSlider->value());
        m_engine.ApplyReady(nBox, arrRows);
    }
    m_engine.Periodic(arrRows);
    AddRows(arrRows);
}

// Runs one pass for each requested folder and then restarts the AutoIndexer, provided at least one
// pass ran, none of them failed and no new request is waiting. An empty folder skips the question
// about omitted paths.
void CDlgIdxMonitor::_RunQueuedReindex()
{
    CLogMgr* pLog = m_engine.Env().pLog;
    auto fnLog = [pLog](const std::string& s) {
        if (pLog != nullptr) {
            pLog->AlwaysLog(s);
        }
    };
    fnLog("_IdxTimer, if (m_Reindex_Queued)");
    bool bRan = false;
    bool bAllOk = true;
    for (const std::string& sFolderIn : m_engine.TakeReindexFolders()) {
        std::string sFolder = sFolderIn;
        AddListRow("N/A", "", "Reindex.Start " + sFolder);
        if (!sFolder.empty() && m_engine.Finder().GetPathMgr().DetermineOp(sFolder) == CPathMgr::kOpNotIndexed) {
            fnLog("_IdxTimer, 1.bContinue==false");
            MMessageBox box("The requested path (and all children paths) are currently Omitted from your index.  "
                            "Include this path in your index?\r\n\r\n[" +
                                sFolder + "]",
                            GetDarkMode(), MB_YESNO, this);
            // The order of the tests counts: the path is added to the settings after the user has
            // pressed Yes (answer 1). No and a failed insert end alike, with a "No Change" row and
            // no pass for this folder.
            if (box.DoSmall() != 1 || !m_engine.Env().pDb->Add_SettingPath(zu::SqlQuote(sFolder), true)) {
                AddListRow("N/A", "", "Reindex.Stop : No Change");
                continue;
            }
            // The engine must learn of the added path before the pass starts, since it was judged
            // as not indexed a moment ago.
            m_engine.OnPathsChange(0);
            fnLog("_IdxTimer, 2.bContinue==true");
        }
        fnLog("_IdxTimer, 3.bContinue==true");
        std::unique_ptr<CIndexProgress> pProgress = MakeReindexProgress(GetDarkMode());
        pProgress->Display(1, "Configuring...");
        // Lends the display to ExitIndexer, which can then stop the running pass. The pointer does
        // not own it, and must be cleared below before pProgress destroys the object.
        m_pProgress = pProgress.get();
        // The progress display takes the window's place during the pass. The earlier state is
        // remembered, so a window that was hidden in the tray does not appear when the pass ends.
        const bool bWasVisible = isVisible();
        if (bWasVisible) {
            hide();
        }
        const bool bOk = m_engine.RunReindex(sFolder, pProgress.get());
        std::string sCounts;
        m_engine._FormatCounts(sCounts);
        AddListRow("N/A", "", "Reindex.Stop " + sCounts);
        if (!bOk && !m_engine.Pass().m_sLastError.empty()) {
            AddListRow("N/A", "", "Reindex.Failed " + m_engine.Pass().m_sLastError);
        }
        for (const auto& r : m_engine.RunPendingPathsChanges()) {
            AddListRow("", "", r.sAction); // options saved while the pass ran
        }
        _ShowPathCounts();
        if (bWasVisible) {
            show();
        }
        // Read before the display is destroyed. The list and the path counts are already up to
        // date by now, so an exit asked for during the pass can leave at once, without running the
        // remaining folders.
        const bool bExitNow = pProgress->ExitNow();
        m_pProgress = nullptr;
        pProgress.reset();
        bRan = true;
        // One incomplete pass is enough to prevent the restart: if the first of two folders
        // succeeds and the second is canceled, bRan is true but bAllOk is false.
        bAllOk = bAllOk && bOk;
        if (bExitNow) {
            ExitIndexer();
            return;
        }
    }
    // Reached with bRan false when the user declined each folder; nothing was indexed, so there is
    // no reason to restart.
    if (!bRan) {
        return;
    }
    if (bAllOk && !m_engine.HasQueuedReindex()) {
        // A request that came during the pass runs first; the restart follows the last pass.
        m_bRequestIndexerRestart = true;
        fnLog("7.3.0a: m_bRequestIndexerRestart = true");
        // Posted, so that this tick can finish first. ExitIndexer then finds
        // m_bRequestIndexerRestart set and launches the new AutoIndexer once the dialog has ended.
        PostMessage(wm_ExitNow, 0, 0);
    } else {
        fnLog("AutoIndexer restart skipped after incomplete/canceled reindex");
    }
}

namespace {

// The catch-up's display: no window (it runs at every start, mostly for well under a second); it keeps
// the window's messages flowing, so that an exit request ends the pass.
class CCatchUpProgress : public CIndexProgress
{
public:
    // Keeps a reference to the window's m_bExiting, not a copy, because the flag changes while the
    // pass is running. The window must therefore outlive this object, which it does as _RunCatchUp
    // holds it as a local.
    explicit CCatchUpProgress(const bool& rbExiting) : m_rbExiting(rbExiting) {}
    // The pass's question whether to stop doubles as the window's message pump. Messages are
    // handled at most once in 50 ms: after a pump at 1000 ms, a call at 1049 just returns the flag
    // and one at 1050 pumps again. An exit handled in the pump is seen in the same call.
    bool IsCancelled() override
    {
        const int64_t nNow = zu::SteadyNowMs();
        if (nNow - m_nPumpedMs >= 50) {
            m_nPumpedMs = nNow;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        return m_rbExiting;
    }
    bool ExitNow() override { return m_rbExiting; }

private:
    const bool& m_rbExiting;
    int64_t m_nPumpedMs = 0;
};

} // namespace

// Brings the index up to date with changes made while no AutoIndexer was watching. It runs inside
// the tick, and an exit during it sets m_bExiting, which the caller tests afterwards. A failure
// goes to the log, while the list shows the counts either way.
void CDlgIdxMonitor::_RunCatchUp()
{
    CLogMgr* pLog = m_engine.Env().pLog;
    AddListRow("N/A", "", "CatchUp.Start");
    CCatchUpProgress progress(m_bExiting);
    const int64_t nStart = zu::SteadyNowMs();
    const bool bOk = m_engine.CatchUp(&progress);
    std::string sCounts;
    m_engine._FormatCounts(sCounts);
    AddListRow("N/A", "", "CatchUp.Stop " + sCounts);
    for (const auto& r : m_engine.RunPendingPathsChanges()) {
        AddListRow("", "", r.sAction); // options saved while the pass ran
    }
    _ShowPathCounts();
    if (pLog != nullptr) {
        // The time is measured in milliseconds and printed in seconds, so 1500 appears as "1.500
        // s".
        pLog->AlwaysLog(bOk ? fmt::sprintf("AutoIndexer, caught up with the disk in %.3f s%s",
                                           (zu::SteadyNowMs() - nStart) / 1000.0, sCounts)
                            : "AutoIndexer, the catch-up with the disk did not complete: " +
                                  m_engine.Pass().m_sLastError);
    }
}

// The Action column is fitted once per batch, after the last row, as fitting it for each row would
// measure the contents again and again. An empty batch leaves a width set by the user alone.
void CDlgIdxMonitor::AddRows(const std::vector<CAutoIndexEngine::Row>& arrRows)
{
    for (const auto& r : arrRows) {
        AddListRow(r.sFolder, r.sFile, r.sAction);
    }
    if (!arrRows.empty() && m_pList != nullptr) {
        m_pList->resizeColumnToContents(1);
    }
}

// The text goes into the columns as time, action, folder, file, which differs from the order of
// the parameters; _GetSelectedFile reads the folder and file back from columns 2 and 3. The time
// is that of adding the row. Status rows such as "Reindex.Start" have no folder.
void CDlgIdxMonitor::AddListRow(const std::string& sFolder, const std::string& sFile, const std::string& sAction)
{
    if (m_pList == nullptr) {
        return;
    }
    auto* pItem = new QTreeWidgetItem(
        {QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss"), Q(sAction), Q(sFolder), Q(sFile)});
    m_pList->addTopLevelItem(pItem);
    if (IsAutoScroll()) {
        m_pList->setCurrentItem(pItem);
        m_pList->scrollToItem(pItem);
    }
}

bool CDlgIdxMonitor::IsAutoScroll() const
{
    return m_pAutoScroll != nullptr && m_pAutoScroll->isChecked();
}

void CDlgIdxMonitor::_UpdateStats()
{
    CFileChangeQueue& q = m_engine.Queue();
    const int64_t nQueued = q.GetCount();
    // The indexed count is derived: with 120 distinct changes and 20 still queued, 100 have been
    // dealt with. A label is rewritten only when its value differs from the one last shown, which
    // keeps frequent ticks cheap.
    const int64_t arrValues[4] = {q.GetDistinct() - nQueued, nQueued, q.GetTotal(), q.GetDistinct()};
    const char* arrFormats[4] = {"Indexed  %s", "Queued   %s", "Changes, Total      %s", "Changes, Distinct   %s"};
    for (int i = 0; i < 4; ++i) {
        if (arrValues[i] != m_arrShown[i] && m_arrCounters[i] != nullptr) {
            m_arrShown[i] = arrValues[i];
            m_arrCounters[i]->setText(Q(fmt::sprintf(arrFormats[i], zu::GroupThousands(arrValues[i]))));
        }
    }
}

void CDlgIdxMonitor::_ShowPathCounts()
{
    if (m_pIndexPaths == nullptr) {
        return;
    }
    CPathMgr& rules = m_engine.Finder().GetPathMgr();
    m_pIndexPaths->setText(Q("Index Paths    " + std::to_string(rules.GetCount_IndexPaths())));
    m_pNoiseFolders->setText(Q("Noise Folders  " + std::to_string(rules.GetCount_OmitFolders())));
    std::string sPaths = rules.GetIndexPathList();
    std::string sNoise = rules.GetOmitFolderList();
    // The path lists come as one string with '|' between entries; the tooltip shows one per line,
    // so "/a|/b" becomes two lines.
    for (std::string* p : {&sPaths, &sNoise}) {
        for (char& c : *p) {
            c = c == '|' ? '\n' : c;
        }
    }
    m_pIndexPaths->setToolTip(Q(sPaths));
    m_pNoiseFolders->setToolTip(Q(sNoise));
}

void CDlgIdxMonitor::_UpdatePriorityTip()
{
    if (m_pSlider == nullptr) {
        return;
    }
    const int nPos = m_pSlider->value();
    // The last position is remembered to skip needless updates. The tip also depends on the Auto
    // Index button, so _ApplyAutoIndexState resets the remembered position to -1, which the
    // slider's range of 0 to 3 cannot match.
    if (nPos == m_nPriorityTipPos) {
        return;
    }
    m_nPriorityTipPos = nPos;
    const std::string sTip = std::string("Indexer Priority: ") + PriorityWord(nPos);
    m_pSlider->setToolTip(Q(sTip));
    m_pAutoIndex->setToolTip(m_pAutoIndex->isChecked() ? Q(sTip) : "Indexer is disabled (Press to re-enable)");
}

void CDlgIdxMonitor::_ApplyAutoIndexState()
{
    if (m_pSlider == nullptr) {
        return;
    }
    const bool bOn = m_pAutoIndex->isChecked();
    m_pSlider->setEnabled(bOn);
    m_nPriorityTipPos = -1;
    _UpdatePriorityTip();
}

void CDlgIdxMonitor::ApplyTheme()
{
    zu::kit::ApplyTheme(this, GetDarkMode());
    if (m_pTitle != nullptr) {
        m_pTitle->setStyleSheet(GetDarkMode() ? "color: rgb(120, 180, 255);" : "color: rgb(0, 70, 160);");
    }
    update();
}

// ---- Messages ---------------------------------------------------------------------------------------

LRESULT CDlgIdxMonitor::OnMessage_ExitNow(WPARAM, LPARAM)
{
    if (m_engine.Env().pLog != nullptr) {
        m_engine.Env().pLog->AlwaysLog("OnMessage_ExitNow");
    }
    ExitIndexer();
    return 0;
}

// wParam 0 ends the AutoIndexer; any other value queues a reindex, with lParam handed to the
// engine to say what is to be indexed.
LRESULT CDlgIdxMonitor::OnMessage_Reindex(WPARAM wParam, LPARAM lParam)
{
    CLogMgr* pLog = m_engine.Env().pLog;
    if (wParam == 0) {
        if (pLog != nullptr) {
            pLog->AlwaysLog("OnMessage_Reindex(0...");
        }
        ExitIndexer();
        return 0;
    }
    if (pLog != nullptr) {
        pLog->AlwaysLog("OnMessage_Reindex(1...");
    }
    if (m_pSettings != nullptr) {
        // The option is read again so that the coming pass uses what is saved now, not what was
        // saved when this process started.
        m_pSettings->ReloadIndexDownloadOneDrive();
        m_engine.Env().bIndexDownloadOneDrive = m_pSettings->m_bIndexDownloadOneDrive;
    }
    // A request that comes while a pass runs is kept and runs after it.
    m_engine.QueueReindex(lParam);
    if (!m_engine.IsReindexInProgress()) {
        MakeFrontAndCenter();
    }
    if (pLog != nullptr) {
        pLog->AlwaysLog("OnMessage_Reindex, m_Reindex_Queued=true...");
    }
    // During a pass no tick is armed here: the tick that is running the pass asks NextDelayMs when
    // it ends, and the waiting request is picked up then.
    if (!m_bTimerArmed && !m_engine.IsReindexInProgress()) {
        if (pLog != nullptr) {
            pLog->AlwaysLog("OnMessage_Reindex, StartTimer()...");
        }
        StartTimer();
    }
    return 0;
}

// Tells the engine that the index paths or options have changed and shows what it did about it.
// Changes put off because a pass was running appear later, through RunPendingPathsChanges after
// that pass.
LRESULT CDlgIdxMonitor::OnMessage_PathsChange(WPARAM wParam, LPARAM)
{
    if (m_pSettings != nullptr) {
        m_pSettings->ReloadIndexDownloadOneDrive();
        m_engine.Env().bIndexDownloadOneDrive = m_pSettings->m_bIndexDownloadOneDrive;
    }
    std::vector<CAutoIndexEngine::Row> arrRows = m_engine.OnPathsChange(static_cast<int>(wParam));
    for (const auto& r : arrRows) {
        AddListRow("", "", r.sAction);
    }
    _ShowPathCounts();
    return 0;
}

LRESULT CDlgIdxMonitor::OnMessage_ShowAutoIndexer(WPARAM, LPARAM)
{
    // The main window's menu asks for the window where the desktop has no tray to show it from.
    if (!m_bExiting) {
        m_bMinimiseOnFirstTick = false; // asked for: the first tick must not hide it again
        OnShow();
    }
    return 0;
}

LRESULT CDlgIdxMonitor::OnMessage_ThemeChange(WPARAM, LPARAM)
{
    if (m_pSettings == nullptr) {
        return 0;
    }
    const bool bOld = m_pSettings->m_bDarkTheme;
    m_pSettings->ReloadDarkTheme();
    // The second test covers a window whose own mode has drifted from the settings: if the stored
    // value was dark before and after the reload but the window is light, the theme is still
    // applied.
    if (m_pSettings->m_bDarkTheme != bOld || m_pSettings->m_bDarkTheme != GetDarkMode()) {
        if (m_engine.Env().pDb != nullptr) {
            m_engine.Env().pDb->SetDarkMode(m_pSettings->m_bDarkTheme);
        }
        SetDarkMode(m_pSettings->m_bDarkTheme);
        ApplyTheme();
    }
    return 0;
}

LRESULT CDlgIdxMonitor::OnChangeQueued(WPARAM, LPARAM)
{
    // This just makes sure that a tick is coming; changes that follow while it is armed are left
    // to the same tick, so a burst of events does not keep pushing it back.
    if (!m_bTimerArmed && !m_bExiting) {
        StartTimer();
    }
    return 0;
}

// wParam is the system's error number. The folder text is taken first, before the cases part, so
// that its entry leaves the map whichever way this returns.
LRESULT CDlgIdxMonitor::OnWatchError(WPARAM wParam, LPARAM lParam)
{
    const std::string sFolder = TakeText(lParam);
    const std::string sText = fmt::sprintf("9.50: Watch error(%lu) on '%s' -- scheduling re-watch",
                                           static_cast<unsigned long>(wParam), sFolder);
    if (m_engine.Env().pLog != nullptr) {
        m_engine.Env().pLog->AlwaysLog(sText);
    }
    if (wParam == ENOSPC) {
        // Out of watches: watching again would fail again. The subtree is compared with the index every
        // minute instead, and the user learns once how to raise the limit.
        const bool bNew = m_engine.AddReverify(sFolder);
        // The row appears once per folder, when AddReverify reports it as new, while the message
        // box below appears once in the life of the window.
        if (bNew) {
            AddListRow(sFolder, "", "Watch limit reached: this folder is re-verified every minute");
        }
        if (!m_bEnospcShown) {
            // Set before the box opens: the box handles messages while it waits, and a second
            // ENOSPC arriving then would open another one.
            m_bEnospcShown = true;
            MMessageBox box("Zu-Finder cannot watch every indexed folder for changes: the system's limit of folder "
                            "watches (inotify) is used up.\r\n\r\nFolder: " +
                                sFolder +
                                "\r\n\r\nTo raise the limit, run:\r\n    sudo sysctl "
                                "fs.inotify.max_user_watches=524288\r\nand add the line "
                                "\"fs.inotify.max_user_watches=524288\" to a file in /etc/sysctl.d/ to keep it."
                                "\r\n\r\nUntil then, folders without a watch are checked for changes every minute.",
                            GetDarkMode(), MB_OK | MB_ICONWARNING, this);
            box.DoSmall();
        }
        return 0;
    }
    AddListRow(sFolder, "", sText);
    // The folder is watched anew if the watcher still lists it and no pass is running. For an
    // overflow the test is the other way round, because there the watch normally continues and a
    // new one is needed just when it is gone.
    if (!m_engine.IsReindexInProgress() && m_engine.Watcher().IsWatchingDirectory(sFolder)) {
        m_engine.MonitorPath(true, sFolder);
    }
    return 0;
}

LRESULT CDlgIdxMonitor::OnWatchOverflow(WPARAM, LPARAM lParam)
{
    const std::string sFolder = TakeText(lParam);
    const std::string sText = fmt::sprintf("AutoIndexer warning: Watch overflow on '%s' -- file changes may have "
                                           "been missed; watch continued; the folder is compared anew",
                                           sFolder);
    if (m_engine.Env().pLog != nullptr) {
        m_engine.Env().pLog->AlwaysLog(sText);
    }
    AddListRow(sFolder, "", sText);
    if (!m_engine.IsReindexInProgress() && !m_engine.Watcher().IsWatchingDirectory(sFolder)) {
        m_engine.MonitorPath(true, sFolder);
    }
    return 0;
}

// ---- Commands ---------------------------------------------------------------------------------------

void CDlgIdxMonitor::OnReindex()
{
    m_engine.QueueReindex(0);
    // A click during a pass is harmless: the early tick switches itself off in OnTimer, and the
    // request waits until the pass has ended.
    if (!m_bTimerArmed) {
        StartTimer();
    }
}

void CDlgIdxMonitor::OnSearch()
{
    Launch({"/DefaultOneInstance"});
}

void CDlgIdxMonitor::OnAbout()
{
    Launch({"/About"});
}

void CDlgIdxMonitor::OnListMenu(int nCode)
{
    std::string sFolder;
    std::string sFile;
    switch (nCode) {
    case CListMenu::kOpen:
        // Status rows such as "CatchUp.Start" have no folder, so an absolute path is required
        // before anything is handed to the desktop.
        if (_GetSelectedFile(sFolder, sFile) && !sFolder.empty() && sFolder[0] == '/') {
            CProcessLauncher launcher("xdg-open", {sFolder + sFile});
        }
        break;
    case CListMenu::kExplore:
        OnExplore();
        break;
    case CListMenu::kProperties:
        OnProperties();
        break;
    case CListMenu::kRemove:
        // Deleting a QTreeWidgetItem also takes it out of its tree. With no current row the
        // pointer is null and the delete does nothing.
        delete m_pList->currentItem();
        break;
    case kMenuWordsList:
        OnWordsList();
        break;
    case kMenuAbout:
        OnAbout();
        break;
    default:
        break;
    }
}

void CDlgIdxMonitor::OnExit()
{
    // The tray menu can ask for the exit again while the question is open, since the box keeps
    // handling messages; the flag stops a second question from appearing.
    if (m_bExitConfirmOpen) {
        return;
    }
    m_bExitConfirmOpen = true;
    MMessageBox box("Confirm stopping of " + m_sTitle, GetDarkMode(), MB_YESNO | MB_ICONQUESTION, this);
    const int nAnswer = box.DoSmall();
    m_bExitConfirmOpen = false;
    if (nAnswer == 1) {
        ExitIndexer();
    }
}

// The folder is returned with a closing slash, so callers can simply join the two: "/home/a" and
// "b.txt" give "/home/a/b.txt". True means that a row is selected, not that it names a file;
// status rows yield empty strings, so callers must test the folder.
bool CDlgIdxMonitor::_GetSelectedFile(std::string& sFolder, std::string& sFile) const
{
    sFolder.clear();
    sFile.clear();
    QTreeWidgetItem* pItem = m_pList != nullptr ? m_pList->currentItem() : nullptr;
    if (pItem == nullptr) {
        return false;
    }
    sFolder = pItem->text(2).toStdString();
    if (!sFolder.empty() && sFolder.back() != '/') {
        sFolder += '/';
    }
    sFile = pItem->text(3).toStdString();
    return true;
}

void CDlgIdxMonitor::OnExplore()
{
    std::string sFolder;
    std::string sFile;
    if (!_GetSelectedFile(sFolder, sFile) || sFolder.empty() || sFolder[0] != '/') {
        return;
    }
    // The file manager opens the folder (a file's own program is not what Explore means).
    CProcessLauncher launcher("xdg-open", {sFolder});
}

void CDlgIdxMonitor::OnProperties()
{
    std::string sFolder;
    std::string sFile;
    if (!_GetSelectedFile(sFolder, sFile) || sFolder.empty() || sFolder[0] != '/') {
        return;
    }
    // The details come from the disk at this moment, not from the index, so they may differ from
    // what was indexed. A row without a file name describes the folder itself.
    const QFileInfo info(Q(sFolder + sFile));
    std::string sText = "Path: " + sFolder + sFile + "\r\n";
    if (!info.exists()) {
        sText += "The file no longer exists.";
    } else {
        sText +=
            info.isDir() ? "Kind: folder\r\n" : fmt::sprintf("Size: %s bytes\r\n", zu::GroupThousands(info.size()));
        sText += "Modified: " + info.lastModified().toString("yyyy-MM-dd HH:mm:ss").toStdString() + "\r\n";
        sText += "Owner: " + info.owner().toStdString();
    }
    MMessageBox box(sText, GetDarkMode(), MB_OK | MB_ICONINFORMATION, this);
    box.SetTitle("Properties");
    box.DoSmall();
}

// Locks the main commands while OnWordsList runs the examination; a call with false must be
// followed by one with true, or they stay disabled.
void CDlgIdxMonitor::EnableButtons(bool bEnable)
{
    for (int nId : {IDC_EXPLORE, IDC_PROPERTIES, IDC_SEARCH, IDC_REINDEX, IDC_EXIT, IDC_AUTOINDEX, IDC_ADVANCED}) {
        if (QWidget* p = GetDlgItem(nId)) {
            p->setEnabled(bEnable);
        }
    }
}

void CDlgIdxMonitor::OnWordsList()
{
    // The examination reads the index through the pass's connection, which the pass's writer uses from its
    // own thread while the pass runs (this runs then only from the pass's message loop).
    if (m_engine.IsReindexInProgress()) {
        QApplication::beep();
        return;
    }
    std::string sFolder;
    std::string sFile;
    if (!_GetSelectedFile(sFolder, sFile)) {
        return;
    }
    if (sFile.empty() || !s_fnExamineFile || m_engine.Env().pDb == nullptr) {
        QApplication::beep();
        return;
    }
    EnableButtons(false);
    // The file of that name in the selected folder only.
    int64_t nFileID = -1;
    int64_t nPathID = -1;
    MLiteDb* pDb = m_engine.Env().pDb;
    if (const MLiteStmtPtr p(pDb->StmtGet("SELECT F.FileID,F.PathID FROM Uri F,Path P WHERE P.PathID=F.PathID AND "
                                          "P.Path=?1 AND F.UriExtText=?2"));
        p) {
        // The folder is compared with its closing slash, as _GetSelectedFile returns it. The texts
        // are bound as static, so sFolder and sFile must stay alive and unchanged while the
        // statement is in use; both are declared before it.
        p->Bind_TextStatic(1, sFolder);
        p->Bind_TextStatic(2, sFile);
        if (p->Step_Row()) {
            nFileID = p->GetColumn_Int64(0);
            nPathID = p->GetColumn_Int64(1);
        }
    }
    s_fnExamineFile(this, nFileID, nPathID, sFile, sFolder);
    EnableButtons(true);
}

void CDlgIdxMonitor::OnClear()
{
    // Clears the display alone: changes still queued are applied as before, and the counters keep
    // their values.
    m_pList->clear();
}

void CDlgIdxMonitor::OnHide()
{
    // The layout is saved while the window still stands where the user put it; OnShow reads it
    // back.
    SaveLayout();
    hide();
}

void CDlgIdxMonitor::OnShow()
{
    LoadLayout();
    showNormal();
    raise();
    activateWindow();
}

void CDlgIdxMonitor::OnCancel()
{
    OnHide(); // Escape and the close box hide the window; only Exit ends the AutoIndexer
}

void CDlgIdxMonitor::OnAutoIndexToggle()
{
    // Switching off does not stop the watches: changes go on being queued, and _IdxTimer merely
    // leaves them there. Switching on again must therefore arm the tick if something has gathered
    // meanwhile.
    _ApplyAutoIndexState();
    if (m_pAutoIndex->isChecked() && !m_bTimerArmed && m_engine.NextDelayMs(30) >= 0) {
        StartTimer();
    }
}

void CDlgIdxMonitor::OnAutoScrollToggle()
{
    // Switching on jumps to the last row at once instead of waiting for the next one. Making that
    // row current runs the selection handler, which finds the last row and leaves the button
    // checked.
    if (IsAutoScroll() && m_pList->topLevelItemCount() > 0) {
        m_pList->setCurrentItem(m_pList->topLevelItem(m_pList->topLevelItemCount() - 1));
    }
}

void CDlgIdxMonitor::OnAdvancedToggle()
{
    m_pAdvancedPanel->setVisible(m_pAdvanced->isChecked());
}

// Stores the position and size as "x,y,width,height", and the column widths in a key of their own,
// for example "143,278,363,228" for the widths set in BuildControls. LoadLayout must read the same
// formats.
void CDlgIdxMonitor::SaveLayout()
{
    CReg reg;
    if (!reg.Create("DlgAutoIndexer")) {
        return;
    }
    const QRect rc = geometry();
    reg.WriteString("WindowRect", fmt::sprintf("%d,%d,%d,%d", rc.x(), rc.y(), rc.width(), rc.height()));
    std::string sWidths;
    for (int i = 0; i < 4; ++i) {
        sWidths += (i ? "," : "") + std::to_string(m_pList->header()->sectionSize(i));
    }
    CReg regList;
    if (regList.Create("DlgAutoIndexer\\Queue2")) {
        regList.WriteString("ColumnWidths", sWidths);
    }
}

void CDlgIdxMonitor::LoadLayout()
{
    CReg reg;
    std::string s;
    if (reg.OpenExisting("DlgAutoIndexer") && reg.ReadString("WindowRect", s)) {
        int x = 0, y = 0, w = 0, h = 0;
        // All four numbers must be present and the size usable: "100,100,200,460" is ignored
        // because the width has to exceed 200. The window then keeps the size it has.
        if (std::sscanf(s.c_str(), "%d,%d,%d,%d", &x, &y, &w, &h) == 4 && w > 200 && h > 150) {
            setGeometry(x, y, w, h);
        }
    }
    CReg regList;
    if (regList.OpenExisting("DlgAutoIndexer\\Queue2") && regList.ReadString("ColumnWidths", s)) {
        int arr[4] = {};
        if (std::sscanf(s.c_str(), "%d,%d,%d,%d", &arr[0], &arr[1], &arr[2], &arr[3]) == 4) {
            for (int i = 0; i < 4; ++i) {
                // A column stored at 10 pixels or less keeps its present width, so that it cannot
                // come back too narrow to grasp.
                if (arr[i] > 10) {
                    m_pList->header()->resizeSection(i, arr[i]);
                }
            }
        }
    }
}

// ---- Exit -------------------------------------------------------------------------------------------

void CDlgIdxMonitor::ExitIndexer()
{
    // Exit can be asked for from several places, and again while the first call is still closing
    // things; a repeated call returns here. The flag is set before the steps below, because the
    // tick and the catch-up read it to stop.
    if (m_bExiting) {
        return;
    }
    m_bExiting = true;
    CLogMgr* pLog = m_engine.Env().pLog;
    // A reindex pass may be running further up the call stack. It is told to stop and unwinds by
    // itself after this method has returned.
    if (m_pProgress != nullptr) {
        m_pProgress->Stop(0, "Canceled by User", true);
    }
    if (pLog != nullptr && pLog->IsVerbose()) {
        const CIdxChangeHandler& h = m_engine.Handler();
        const long nSeeded = h.GetSeeded();
        const std::string sRates =
            nSeeded < 1 ? std::string("FalseRate=N/A, ConfirmRate=N/A")
                        : fmt::sprintf("FalseRate=%.1f%%, ConfirmRate=%.1f%%", h.GetReindexQueued() * 100.0 / nSeeded,
                                       h.GetFiredDelete() * 100.0 / nSeeded);
        pLog->AlwaysLog(
            fmt::sprintf("AutoIndex PendingDelete stats: Seeded=%ld, FiredDelete=%ld, ReindexQueued=%ld, %s", nSeeded,
                         h.GetFiredDelete(), h.GetReindexQueued(), sRates));
    }
    // A window hidden through OnHide saved its layout at that time, so just a visible one needs
    // saving here.
    if (isVisible()) {
        SaveLayout();
    }
    // Watches and timers stop before the dialog ends, so that no new work begins while it closes.
    m_engine.MonitorAllPaths(false);
    KillTimer(kTimerTick);
    KillTimer(kTimerPeriodic);
    m_bTimerArmed = false;
    // EndDialog fails when the window does not run in a modal loop; it is then destroyed directly.
    if (!EndDialog(IDCANCEL)) {
        if (pLog != nullptr) {
            pLog->AlwaysLog("Note: EndDialog() returned 0 (modeless), using DestroyWindow. GLE=0");
        }
        DestroyWindow();
    }
    // The restart is launched last, after the dialog has ended. Either this window's own flag, set
    // after a complete reindex, or the finder's pending restart is enough to cause it.
    if (m_bRequestIndexerRestart || m_engine.Finder().m_bPendingRestart) {
        if (pLog != nullptr) {
            pLog->AlwaysLog("7.3.0c: restarting...");
        }
        Launch({"/AutoIndexRestart"});
    }
}

// Repeats the timer cleanup of ExitIndexer, so that a window destroyed in another way leaves no
// timer armed either.
void CDlgIdxMonitor::OnDestroy()
{
    KillTimer(kTimerTick);
    KillTimer(kTimerPeriodic);
    m_bTimerArmed = false;
    MDialog::OnDestroy();
}

// The main window: frame and modes, the message map, the search run, timers and the keystroke poll,
// title bar, theme, mini mode and the saved layout.
#include "mainwnd/ui/CDlgMain.h"
#include "mainwnd/CSearchRun.h"
#include "mainwnd/CVanishedFiles.h"

#include "app/CAppSettings.h"
#include "app/CZubrick2App.h"
#include "app/ZuMessages.h"
#include "base/db/MLiteDb.h"
#include "base/index/CFullTextIndexer.h"
#include "base/index/CPathMgr.h"
#include "base/util/CFileHelper.h"
#include "base/util/ZuStrings.h"
#include "config/CConfigOutcome.h"
#include "kit/CFileTreeCtrl.h"
#include "kit/CPaintHold.h"
#include "kit/CTheme.h"
#include "kit/CTitleImage.h"
#include "kit/CTitleMenu.h"
#include "kit/FooButton.h"
#include "kit/KitTheme.h"
#include "kit/KitWindow.h"
#include "kit/MComboBox.h"
#include "kit/MListCtrlFiles.h"
#include "kit/MMessageBox.h"
#include "kit/MRegComboStack.h"
#include "kit/MStatic.h"
#include "kit/ZuPrivateMessages.h"
#include "mainwnd/CTitleMenuItems.h"
#include "mainwnd/ZuStatusText.h"
#include "mainwnd/ui/CAfterOptions.h"
#include "mainwnd/ui/CAfterPaint.h"
#include "mainwnd/ui/CAutoCompleter.h"
#include "mainwnd/ui/CDlgFilters.h"
#include "mainwnd/ui/CDlgHeaderExp.h"
#include "mainwnd/ui/CDlgHeaderFavs.h"
#include "mainwnd/ui/CDlgHeaderList.h"
#include "mainwnd/ui/CExploreRows.h"
#include "mainwnd/ui/CExploreView.h"
#include "mainwnd/ui/CMainCommands.h"
#include "mainwnd/ui/CResultSound.h"
#include "mainwnd/ui/CRowActions.h"
#include "mainwnd/ui/CSearchWithinRun.h"
#include "mainwnd/ui/CUpdateNotice.h"
#include "mainwnd/ui/IFileViewerPane.h"
#include "platform/CNamedMutex.h"
#include "platform/CRegStore.h"
#include "query/CQueryEngine.h"
#include "query/CQueryResult.h"

#ifdef ZU_MAINWND_HAS_CONFIG
#include "app/CProcessLauncher.h"
#include "config/ui/CDlgConfig.h"
#endif

#include <fmt/format.h>
#include <fmt/printf.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <strings.h>
#include <system_error>

using namespace zu::mainwnd;

namespace {

// Runs the main window: it builds the panes, switches between the modes 0 Explore, 1 Simple, 2
// Advanced and 3 Home, and drives searches. A search passes through DoSearch, StartSearch, the
// search timer, ExecuteSearch, CSearchRun (on m_worker when m_bSearchOnWorker is set),
// OnSearchDone and FinishRun. m_pRun carries request and outcome between the threads, and
// m_bSearchRunning tells the UI thread to leave the query engine and m_Query alone meanwhile.
// SetMode records a mode and _Button_SearchExplore lays the window out for it, so SetMode comes
// first. OnTimer passes startup, keystroke, update and search ticks to their handlers.
constexpr const char* kRegSection = "SOFTWARE\\VelbroSoft\\Zu-Finder\\DlgMain";

// The run's result code as the status line reads it: 1 ran, 2 nothing to run, 3 cancelled, 4 failed.
constexpr int kRunRan = 1;
constexpr int kRunNothing = 2;
constexpr int kRunCancelled = 3;
constexpr int kRunFailed = 4;

// Turns the run's result into the number that the status line is built from. The return after the
// switch catches a value outside the enum and counts it as failed; leaving out a default label
// lets the compiler warn when a new enumerator is not handled.
int RunCode(ESearchResult eResult)
{
    switch (eResult) {
    case ESearchResult::Ran:
        return kRunRan;
    case ESearchResult::Nothing:
        return kRunNothing;
    case ESearchResult::Cancelled:
        return kRunCancelled;
    case ESearchResult::Failed:
        return kRunFailed;
    }
    return kRunFailed;
}

} // namespace

// One search run handed to the worker and back: its request in, its outcome out.
struct CDlgMain::Run
{
    // ExecuteSearch makes the object and m_pRun owns it until FinishRun lets it go. The worker
    // reads request and writes outcome through a plain pointer, so the object must stay in place
    // until the thread has been joined.
    CSearchRequest request;
    // request.pDomainExtIds points at this vector. Keeping both in one heap object makes the ids
    // live as long as the request that refers to them.
    CUIntArray arrDomain; // the request's domain ids
    // The request builder's summary, which FinishRun appends to the compiled query's explanation
    // when diagnostics are on.
    std::string sSummaryTail;
    CSearchOutcome outcome;
};

CDlgMain::CDlgMain(QWidget* pParent) : MDialog(pParent)
{
    setObjectName("DlgMain");
    zu::kit::SetWindowFlag(this, Qt::WindowMinMaxButtonsHint, true);
    setMinimumSize(900, 560);
    m_pExploreRows = std::make_unique<CExploreRows>();
    m_pCommands = std::make_unique<CMainCommands>(*this);
    m_pRowActions = std::make_unique<CRowActions>(*this);
    m_pUpdateNotice = std::make_unique<CUpdateNotice>(*this);
    // Both row sources point to the one Versions() object of m_pRowActions, so that object has to
    // be made before this line and must not go away while either list still reads it.
    m_ListDb.m_pVersions = &m_pRowActions->Versions();
    m_pExploreRows->m_pVersions = &m_pRowActions->Versions();
    m_fnAcquireIndexLock = [this] {
        // Notes whether the mutex was already held before asking for it, so that the release
        // callback gives back only a lock taken here. If an earlier step holds it,
        // m_bTookIndexLock is false and the release leaves it held. There is one flag, so acquire
        // and release must be used in pairs and not nested.
        m_bTookIndexLock = !theApp.IndexingMutex().IsHeld();
        return theApp.AcquireIndexingMutex(false);
    };
    m_fnReleaseIndexLock = [this] {
        if (m_bTookIndexLock) {
            theApp.ReleaseIndexingMutex();
        }
    };
}

CDlgMain::~CDlgMain()
{
    // Destroying a std::thread that is still joinable ends the program. OnDestroy joins as well;
    // this covers a window that goes away without it, and it keeps m_pRun and m_Query alive until
    // the worker has stopped using them.
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void CDlgMain::BuildMessageMap(MMessageMap& map)
{
    MDialog::BuildMessageMap(map);
    // The ids of the Clicked entries must match those that SetCtrlId gives out while the window is
    // built. Two ids may share a handler: 1001 and 1521 both toggle the mini window, 1550 and
    // 57602 both close the main window.
    map.Message(WMU_LIST_NOTIFY, &CDlgMain::OnListNotify)
        .Message(WMU_TREE_SELCHANGE, &CDlgMain::OnTreeSelChange)
        .Message(WMU_FOLDER_CHANGED, &CDlgMain::OnFolderChanged)
        .Message(WMU_EXPLORE_NAV_EDIT, &CDlgMain::OnExploreNavEdit)
        .Message(WMU_LOAD_PRODUCT_VERSIONS, &CDlgMain::OnLoadProductVersions)
        .Message(WMU_EXPLORE_FILTER_CHANGED, &CDlgMain::OnExploreFilterChanged)
        .Message(WMU_SHOW_SELECTION, &CDlgMain::OnShowSelection)
        .Message(WMU_VIEWER_NEXTFILE, &CDlgMain::OnViewerNextFile)
        .Message(WMU_REMOVE_MISSING, &CDlgMain::OnRemoveMissing)
        .Message(WMU_COMBO_COMMIT, &CDlgMain::OnComboCommit)
        .Message(WMU_FOCUS_REQUEST, &CDlgMain::OnFocusRequest)
        .Message(WMU_PATH_COMBO_SELECT, &CDlgMain::OnPathComboSelect)
        .Message(WMU_COMBO_CHANGED, &CDlgMain::OnComboChanged)
        .Message(WMU_COMBO_SELECTED, &CDlgMain::OnComboSelected)
        .Message(WMU_COMBO_EDITED, &CDlgMain::OnComboEdited)
        .Message(WMU_SEARCH_NOW, &CDlgMain::OnSearchNow)
        .Message(WMU_SELECT_ROW, &CDlgMain::OnSelectRow)
        .Message(WMU_GO_EXPLORE, &CDlgMain::OnGoExplore)
        .Message(WMU_OPEN_IN_EXPLORER, &CDlgMain::OnOpenInExplorer)
        .Message(WMU_DRILL_DOWN, &CDlgMain::OnDrillDown)
        .Message(WMU_SEARCH_WITHIN, &CDlgMain::OnSearchWithin)
        .Message(WMU_AUTO_WIDTHS, &CDlgMain::OnAutoWidths)
        .Message(WMU_VIEWER_FONTSIZE, &CDlgMain::OnFontChanged)
        .Message(WMU_HEADER_MENU, &CDlgMain::OnHeaderMenu)
        .Message(WMU_FAVORITE_NAV, &CDlgMain::OnFavoriteNav)
        .Message(WMU_TREE_REFRESH, &CDlgMain::OnTreeRefresh)
        .Message(WMU_TOGGLE_VIEWER, &CDlgMain::OnToggleViewer)
        .Message(WMU_RUN_HISTORY_ITEM, &CDlgMain::OnRunHistoryItem)
        .Message(WMU_FILTERS_CLEARED, &CDlgMain::OnFiltersCleared)
        .Message(WMU_SEARCH_DONE, &CDlgMain::OnSearchDone)
        .Registered(zu::kMsgExitNow, &CDlgMain::OnExitNow)
        .Registered(zu::kMsgShowSearchDlg, &CDlgMain::OnShowSearchDlg)
        .Registered(zu::kMsgPathsClearCache, &CDlgMain::OnPathsClearCache)
        .Clicked(1001, &CDlgMain::OnBnClickedPin)
        .Clicked(1521, &CDlgMain::OnBnClickedPin)
        .Clicked(1443, &CDlgMain::OnDarkMode)
        .Clicked(1551, &CDlgMain::OnBnClickedOpacity)
        .Clicked(1455, &CDlgMain::OnBnClickedMaximize)
        .Clicked(1552, &CDlgMain::OnMinimizeButton)
        .Clicked(1550, &CDlgMain::OnBnClickedX)
        .Clicked(57602, &CDlgMain::OnBnClickedX)
        .Clicked(1445, &CDlgMain::OnMenuFile)
        .Clicked(1447, &CDlgMain::OnMenuOptions)
        .Clicked(1449, &CDlgMain::OnMenuTools)
        .Clicked(1451, &CDlgMain::OnMenuHelp)
        .Clicked(1482, &CDlgMain::OnLogLabelClicked)
        .Clicked(1481, &CDlgMain::OnVersionLabelClicked)
        .Clicked(1564, &CDlgMain::OnBnClickedHome)
        .Clicked(1528, &CDlgMain::OnBnClickedSearch)
        .Clicked(1003, &CDlgMain::OnBnClickedAdvanced)
        .Clicked(1183, &CDlgMain::OnBnClickedExplore)
        .Clicked(1184, &CDlgMain::OnConfigureButton)
        .Clicked(1580, &CDlgMain::OnUpdateButton)
        .Clicked(1185, &CDlgMain::OnHelpButton)
        .CommandRange(kResourceCmdFirst, kResourceCmdLast, BN_CLICKED, &CDlgMain::OnMenuResourceCommand)
        .Command(1026, CBN_SELCHANGE, &CDlgMain::OnExtFilterChange);
}

// With bAlways the text goes to WriteLog, otherwise to IfVerbose2. Without a log manager the call
// does nothing, so callers need no check of their own.
void CDlgMain::Log(const std::string& sText, bool bAlways)
{
    if (!m_pLogMgr) {
        return;
    }
    if (bAlways) {
        m_pLogMgr->WriteLog(sText, false, true, false);
    } else {
        m_pLogMgr->IfVerbose2(sText);
    }
}

// ---- Set-up ------------------------------------------------------------------------------------------

bool CDlgMain::OnInitDialog()
{
    // The order below matters. The pointers are checked first, BuildWindow makes the controls,
    // then filters and completion are wired to them, and after that come the prefill, the layout,
    // the timers, the theme and the mode. m_bInitDone is set last, which keeps showEvent, SetMode
    // and RevealViewer from acting on a window that is still being set up.
    Log("OnInitDialog...");
    if (!m_pSettings || !m_pDb || !m_pQueryEngine) {
        // Without them nothing can be shown: say so and end with an error, so that the process ends and
        // lets go of its single-instance lock.
        MMessageBox box("Fatal Error: Settings unavailable. Please reinstall", m_pSettings && m_pSettings->m_bDarkTheme,
                        MB_OK, nullptr);
        box.DoSmall();
        EndDialog(IDABORT);
        return false;
    }
    m_bDark = m_pSettings->m_bDarkTheme;
    m_nWindowMode = m_pSettings->m_nMode;
    // A stored mode outside 0 to 3 opens as Home: -1 and 7 both become 3.
    if (m_nWindowMode < 0 || m_nWindowMode > 3) {
        m_nWindowMode = 3;
    }
    std::string sTitle = theApp.GetTitleWithVersion("Zu-Finder");
    if (m_pSettings->m_nShowSearchDiag != 0 && m_pDb) {
        sTitle += " / " + m_pDb->GetDbPathFile();
    }
    setWindowTitle(QString::fromStdString(sTitle));

    BuildWindow();
    m_pTree->SetShowHidden(m_pSettings->m_bExpShowHid);
    m_pQueryEngine->SetIndexerAppMode(2);
    m_SearchHistory.SetFolder(m_pSettings->m_sDBPath);
    m_SearchHistory.Load();
    m_SearchHistory.SetBackgroundSave(true); // the window never waits on the history file
    // OnDestroy leaves -1 here. It becomes 0 at the next start, and ExecuteSearch passes domain
    // ids on only for values above 0, so a new session begins without a domain limit.
    if (m_pSettings->m_nSrchPgDomSel < 0) {
        m_pSettings->m_nSrchPgDomSel = 0;
    }
    m_pFilters->m_pSettings = m_pSettings;
    m_pFilters->m_pHistory = &m_SearchHistory;
    m_pFilters->Setup(this);
    m_pAutoComplete = new CAutoCompleter(this);
    m_pAutoComplete->m_pSettings = m_pSettings;
    m_pAutoComplete->m_pFilters = m_pFilters;
    m_pAutoComplete->m_pDb = m_pDb;
    m_pAutoComplete->m_pLogMgr = m_pLogMgr;

    // The command-line prefill of run modes 13 and 15: the fields get the folder and pattern, the window
    // opens in Advanced mode, and nothing is searched until the user asks.
    if (!m_sStartFolder.empty() || !m_sStartFileName.empty()) {
        if (!m_sStartFolder.empty()) {
            std::string sFolder = zu::Trim(m_sStartFolder);
            if (sFolder.find_first_of("*?") == std::string::npos && !sFolder.empty() && sFolder.back() != '/') {
                sFolder += '/';
            }
            m_pFilters->PathCombo()->AddNewItem(sFolder);
            m_pTree->SelectLocalFolderFile(sFolder);
        }
        if (!m_sStartFileName.empty()) {
            m_pFilters->FileNameCombo()->AddNewItem(m_sStartFileName);
        }
        // Both copies of the mode are set. m_nWindowMode is what SetModeByNumber gets below, and
        // SetMode copies the one in the settings into m_nLastMode, so a stale value there would be
        // remembered as the previous mode.
        m_nWindowMode = 2;
        m_pSettings->m_nMode = 2;
    }
    LoadLayout();
    // OnFontChanged returns at once when the size equals the remembered one. Setting that to 0
    // makes a non-zero stored size take effect here.
    m_nListFontSize = 0;
    OnFontChanged(0, 0);
    SetTimer(kTimerStartup, kStartupMs);
    // OnTimer kills this timer before each tick, so the poll goes on only as long as KeyPollTick
    // arms it again. Armed() records that it is running, which keeps RestartKeyPoll from starting
    // it a second time.
    SetTimer(kTimerKeyPoll, TypingSpeed(m_pSettings->m_nAutoSpeed).nPollMs);
    m_KeyPoll.Armed();
    // ApplyTheme takes the theme from this button and writes it back to the settings. If the
    // button were not set first, its initial state would replace the stored choice.
    m_pBtnDark->SetPressed(m_bDark);
    ApplyTheme();
    SetOpacity(m_pSettings->m_nOpacity);
    const int nMode = m_nWindowMode;
    SetModeByNumber(nMode);
    if (nMode == 0) {
        m_pTree->SelectDefault();
    }
    m_bInitDone = true;
    Log("OnInitDialog...Done");
    return true;
}

// The stored window mode: 0 Explore, 1 Simple, 2 Advanced, anything else Home.
void CDlgMain::SetModeByNumber(int nMode)
{
    // Each case passes true to force the change. After the mini window the stored mode and the
    // pressed button already match, and the unforced check would return before the panes are laid
    // out again.
    switch (nMode) {
    case 0:
        SetModeExplore(true);
        break;
    case 1:
        SetModeSimple(true);
        break;
    case 2:
        SetModeAdvanced(true);
        break;
    default:
        SetModeHome(true);
        break;
    }
}

// Fills the title row from left to right: name, menus, mode buttons, help, a stretch, the two
// labels, then the tool buttons. FitTitleRow depends on one detail of this order: each label is
// followed directly by one spacing item, which it skips together with the label.
void CDlgMain::BuildTitleBar(QVBoxLayout* pRoot)
{
    m_pTitleBar = new QWidget(this);
    m_pTitleBar->setObjectName("zuTitleBar");
    m_pTitleBar->setAttribute(Qt::WA_StyledBackground, true);
    auto* pTitle = new QHBoxLayout(m_pTitleBar);
    pTitle->setContentsMargins(8, 4, 8, 4);
    pTitle->setSpacing(2);
    auto button = [this](QWidget* pParent, int nId, const char* pszName, const char* pszText, const char* pszTip) {
        auto* p = new FooButton(pParent, pszText);
        SetCtrlId(p, nId, pszName);
        p->SetType(FooButton::kFlat);
        if (pszTip) {
            AddToolTip(p, pszTip);
        }
        return p;
    };
    auto* pAppName = new MStatic(m_pTitleBar, "Zu-Finder");
    pAppName->setObjectName("AppName");
    QFont fApp = pAppName->font();
    fApp.setBold(true);
    fApp.setPointSizeF(fApp.pointSizeF() * 1.15);
    pAppName->setFont(fApp);
    pTitle->addWidget(pAppName);
    pTitle->addSpacing(10);
    struct
    {
        int nId;
        const char* pszName;
        const char* pszText;
    } arrMenus[] = {{1445, "MenuFile", "&File"},
                    {1447, "MenuOptions", "&Options"},
                    {1449, "MenuTools", "&Tools"},
                    {1451, "MenuHelp", "&Help"}};
    // MenuButton uses the kinds from kMenuFile to kMenuHelp as indexes into m_arrMenuButtons, so
    // the table above must keep the order of those constants.
    for (const auto& m : arrMenus) {
        FooButton* p = button(m_pTitleBar, m.nId, m.pszName, m.pszText, nullptr);
        m_arrMenuButtons.push_back(p);
        pTitle->addWidget(p);
    }
    pTitle->addSpacing(16);
    m_pBtnHome = button(m_pTitleBar, 1564, "BtnHome", "&Home", "Home mode");
    m_pBtnSearch = button(m_pTitleBar, 1528, "BtnSearch", "&Search", "Simple search mode");
    m_pBtnAdvanced = button(m_pTitleBar, 1003, "BtnAdvanced", "&Advanced", "Advanced search mode");
    m_pBtnExplore = button(m_pTitleBar, 1183, "BtnExplore", "&Explore", "Explore mode");
    m_pBtnHelp = button(m_pTitleBar, 1185, "BtnHelp", "?", "How it works");
    for (FooButton* p : {m_pBtnHome, m_pBtnSearch, m_pBtnAdvanced, m_pBtnExplore}) {
        p->SetToggle(true);
        pTitle->addWidget(p);
    }
    pTitle->addWidget(m_pBtnHelp);
    pTitle->addStretch(1);
    m_pLogLabel = new MStatic(m_pTitleBar, " ");
    SetCtrlId(m_pLogLabel, 1482, "LogLabel");
    // A label click is sent on as a command with the label's id, so it reaches OnLogLabelClicked
    // through the message map in the same way as a button.
    connect(m_pLogLabel, &MStatic::clicked, this, [this] { NotifyCommand(1482, STN_CLICKED); });
    m_pVersion = new MStatic(m_pTitleBar, " ");
    SetCtrlId(m_pVersion, 1481, "VersionLabel");
    connect(m_pVersion, &MStatic::clicked, this, [this] { NotifyCommand(1481, STN_CLICKED); });
    pTitle->addWidget(m_pLogLabel);
    pTitle->addSpacing(12);
    pTitle->addWidget(m_pVersion);
    pTitle->addSpacing(12);
    m_pBtnUpdate = button(m_pTitleBar, 1580, "BtnUpdate", "Update", "Apply update");
    m_pBtnUpdate->hide(); // shown by the update notice while an update is offered
    m_pBtnConfigure = button(m_pTitleBar, 1184, "BtnConfigure", "Configure", "Configure application settings");
    m_pBtnDark = button(m_pTitleBar, 1443, "BtnDarkMode", "Dark Mode", "Display in a dark mode theme");
    m_pBtnDark->SetToggle(true);
    m_pBtnOpacity = button(m_pTitleBar, 1551, "BtnOpacity", "Opacity", "Change window transparency");
    m_pBtnOpacity->SetToggle(true);
    m_pBtnPin = button(m_pTitleBar, 1001, "BtnPin", "Pin", "Mini search bar, always on top");
    for (FooButton* p : {m_pBtnUpdate, m_pBtnConfigure, m_pBtnDark, m_pBtnOpacity, m_pBtnPin}) {
        pTitle->addWidget(p);
    }
    m_pBtnMiniSearch = button(m_pTitleBar, 1521, "BtnSrch", "Full window", "Back to the full window");
    m_pBtnMiniSearch->hide();
    pTitle->addWidget(m_pBtnMiniSearch);
    // Names and buttons keep their whole text; the two labels at the right make room instead (FitTitleRow).
    for (int i = 0; i < pTitle->count(); ++i) {
        QWidget* p = pTitle->itemAt(i)->widget();
        if (p && p != m_pVersion && p != m_pLogLabel) {
            p->setSizePolicy(QSizePolicy::Fixed, p->sizePolicy().verticalPolicy());
        }
    }
    for (QWidget* p : {static_cast<QWidget*>(m_pVersion), static_cast<QWidget*>(m_pLogLabel)}) {
        // An explicit minimum of 1 lets the layout squeeze a label below its text width. Without
        // it the two texts would count towards the least width of the whole title row.
        p->setMinimumWidth(1);
    }
    // The filter is what makes eventFilter refit the labels when the bar is resized or its layout
    // asks for a new pass.
    m_pTitleBar->installEventFilter(this);
    pRoot->addWidget(m_pTitleBar);
}

// Decides which of the two labels have room. The width of everything else is taken from the bar's
// width, and the rest goes to the version label first and then to the log label. With a bar of
// 1000, others of 800 and a spacing of 2, 200 is free: a version text of 120 needs 120 + 12 + 4 =
// 136 and is shown, which leaves 64, so a log text of 80, needing 96, is hidden.
void CDlgMain::FitTitleRow()
{
    auto* pTitle = static_cast<QHBoxLayout*>(m_pTitleBar->layout());
    const QMargins m = pTitle->contentsMargins();
    // The width of everything but the two labels and the spacing behind each of them.
    int nOthers = m.left() + m.right();
    int nItems = 0;
    for (int i = 0; i < pTitle->count(); ++i) {
        QLayoutItem* pItem = pTitle->itemAt(i);
        QWidget* p = pItem->widget();
        if (p == m_pVersion || p == m_pLogLabel) {
            ++i; // and the spacing behind it
            continue;
        }
        // A hidden widget takes no room, and it gets no spacing either because it is not counted
        // in nItems. An item without a widget counts if it is a spacer, with the width it asks
        // for.
        if (p ? !p->isHidden() : pItem->spacerItem() != nullptr) {
            nOthers += p ? p->sizeHint().width() : pItem->sizeHint().width();
            ++nItems;
        }
    }
    nOthers += std::max(0, nItems - 1) * pTitle->spacing();
    int nFree = m_pTitleBar->width() - nOthers;
    for (MStatic* p : {m_pVersion, m_pLogLabel}) {
        const int nNeed = p->sizeHint().width() + 12 + 2 * pTitle->spacing();
        const bool bFits = !m_bMini && nFree >= nNeed;
        if (bFits) {
            nFree -= nNeed;
        }
        // True when a hidden label now fits or a visible one no longer does. Acting on a real
        // change alone matters because showing or hiding a widget makes the layout ask for another
        // pass, which comes back here through eventFilter.
        if (p->isHidden() == bFits) {
            p->setVisible(bFits);
        }
    }
}

// Refits the labels on the two events that can change the room in the title bar. The event then
// goes on to the base class in any case, so the bar still handles its own resize.
bool CDlgMain::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_pTitleBar && (pEvent->type() == QEvent::Resize || pEvent->type() == QEvent::LayoutRequest)) {
        FitTitleRow();
    }
    return MDialog::eventFilter(pWatched, pEvent);
}

void CDlgMain::BuildWindow()
{
    auto* pRoot = new QVBoxLayout(this);
    pRoot->setContentsMargins(0, 0, 0, 0);
    pRoot->setSpacing(0);

    BuildTitleBar(pRoot);

    // Simple and Home: the filter panel sits above the results.
    m_pTopHost = new QWidget(this);
    m_pTopLayout = new QVBoxLayout(m_pTopHost);
    m_pTopLayout->setContentsMargins(0, 0, 0, 0);
    pRoot->addWidget(m_pTopHost);

    m_pFilters = new CDlgFilters(this);
    m_pFilters->setObjectName("zuLeftPanel");
    // Column 3 is renamed at once only while the list is empty. With rows shown, its title stays
    // with the ranking that produced them, and FinishRun sets the new one after the next search.
    // m_pListSearch is made further down, so the callback must not run before then.
    m_pFilters->SetRankColumnTarget([this](const std::string& sTitle) {
        if (m_ListDb.GetItemCount() == 0) {
            m_pListSearch->SetColName(3, sTitle);
        }
    });

    // The body: left pane | (headers, results | viewer).
    m_pLeftSplit = new QSplitter(Qt::Horizontal, this);
    m_pLeftSplit->setObjectName("LeftSplitter");
    m_pLeftSplit->setChildrenCollapsible(false);
    m_pLeftSplit->setHandleWidth(3);
    m_pLeftStack = new QStackedWidget(m_pLeftSplit);
    m_pLeftFilterHost = new QWidget(m_pLeftStack);
    m_pLeftFilterLayout = new QVBoxLayout(m_pLeftFilterHost);
    m_pLeftFilterLayout->setContentsMargins(0, 0, 0, 0);
    m_pLeftStack->addWidget(m_pLeftFilterHost);
    m_pTree = new CFileTreeCtrl(m_pLeftStack);
    SetCtrlId(m_pTree, 1277, "FolderTree");
    // The change is posted, so the tree finishes its own work before the folder is listed. With
    // lParam 0, OnTreeSelChange passes false as the first argument of TreeHandleExplore, where
    // ListExploreFolder passes true.
    connect(m_pTree, &CFileTreeCtrl::selectedPathChanged, this, [this] { PostMessage(WMU_TREE_SELCHANGE, 0, 0); });

    m_pRightPane = new QWidget(m_pLeftSplit);
    auto* pRight = new QVBoxLayout(m_pRightPane);
    pRight->setContentsMargins(0, 0, 0, 0);
    pRight->setSpacing(0);
    m_pHeaderFavs = new CDlgHeaderFavs(m_pRightPane);
    m_pHeaderFavs->CreateChildDlg(m_pRightPane, this);
    pRight->addWidget(m_pHeaderFavs);
    m_pHeaderList = new CDlgHeaderList(m_pRightPane);
    m_pHeaderList->m_pSettings = m_pSettings;
    m_pHeaderList->CreateChildDlg(m_pRightPane, this);
    pRight->addWidget(m_pHeaderList);
    m_pExtCombo = new MComboBox(this);
    SetCtrlId(m_pExtCombo, 1026, "ExtFilter");
    m_pExtCombo->addItem("Extension filter");
    // "Extension filter" whole where the row has room; a narrow window may cut it before any button.
    m_pExtCombo->setMinimumContentsLength(16);
    m_pExtCombo->setMinimumWidth(80);
    AddToolTip(m_pExtCombo, "Filter results by file extension");
    m_pHeaderList->AddLeft(m_pExtCombo);

    m_pResultsSplit = new QSplitter(Qt::Horizontal, m_pRightPane);
    m_pResultsSplit->setObjectName("ResultsSplitter");
    m_pResultsSplit->setHandleWidth(3);
    m_pListStack = new QStackedWidget(m_pResultsSplit);
    // The viewer beside it never squeezes the list away, and the two fit the right-hand side of the
    // smallest window (the list scrolls sideways below its columns' width).
    m_pListStack->setMinimumWidth(240);
    m_pListSearch = new MListCtrlFiles(m_pListStack);
    SetCtrlId(m_pListSearch, 1322, "ListSearch");
    m_pListSearch->SetSource(&m_ListDb);
    m_pListSearch->SetNotifyWindow(this);
    m_pListSearch->SetDefaultEmptyMessage();
    // The notify parent is set and the list exists before the favourites are built, because
    // BuildFavoritesMap installs the star lookup in that list.
    m_pHeaderFavs->SetupNotifyParent(this);
    m_pHeaderFavs->BuildFavoritesMap(m_pListSearch);
    m_pListExplore = new MListCtrlFiles(m_pListStack);
    SetCtrlId(m_pListExplore, 1323, "ListExplore");
    m_pListExplore->SetSearchList(false);
    m_pListExplore->SetSource(m_pExploreRows.get());
    m_pListExplore->SetNotifyWindow(this);
    m_pListExplore->HideCol(3);
    m_pListStack->addWidget(m_pListSearch);
    m_pExplore = std::make_unique<CExploreView>(this, m_pSettings, m_pTree, m_pListExplore, m_pExploreRows.get());
    m_pExplore->Build(this);
    // The callbacks below look up m_pViewer, m_pHeaderList and m_pCommands when they are called,
    // not now. That is why they can be set before the viewer is made, but the explore view must
    // not use the viewer ones until BuildWindow is through.
    m_pExplore->fnTick = [this] { return m_fnTick(); };
    m_pExplore->fnStatus = [this](const std::string& sText) { ShowStatus(sText); };
    m_pExplore->fnIsDrill = [this] { return m_pHeaderList->m_pDrillDown->IsPressed(); };
    m_pExplore->fnSetDrill = [this](bool bOn) { m_pHeaderList->m_pDrillDown->SetPressed(bOn); };
    m_pExplore->fnClearViewer = [this] { m_pViewer->Clear(false); };
    m_pExplore->fnShowFile = [this](const std::string& sFolder, const std::string& sName) {
        m_pViewer->ShowFile(-1, sFolder, sName, -2, false);
    };
    m_pExplore->fnFolderStats = [this](int nMode) { return m_pCommands->StatsForColoring(nMode); };
    m_pLeftStack->addWidget(m_pExplore->LeftPane());
    m_pListStack->addWidget(m_pExplore->ListPane());
    IFileViewerPane::Context ctx;
    ctx.pParent = m_pResultsSplit;
    ctx.pSettings = m_pSettings;
    ctx.pDb = m_pDb;
    ctx.pNotify = this;
    m_pViewer = IFileViewerPane::Make(ctx);
    m_pResultsSplit->addWidget(m_pListStack);
    m_pResultsSplit->addWidget(m_pViewer->Widget());
    m_pResultsSplit->setStretchFactor(0, 3);
    m_pResultsSplit->setStretchFactor(1, 2);
    pRight->addWidget(m_pResultsSplit, 1);
    m_pLeftSplit->addWidget(m_pLeftStack);
    m_pLeftSplit->addWidget(m_pRightPane);
    m_pLeftSplit->setStretchFactor(1, 1);
    pRoot->addWidget(m_pLeftSplit, 1);

    m_pStatus = new MStatic(this, "0 Files");
    SetCtrlId(m_pStatus, 1056, "StatusLabel");
    m_pStatus->setContentsMargins(8, 3, 8, 3);
    pRoot->addWidget(m_pStatus);
    // The panel starts in the top host. PlaceFilterPanel moves it to the left pane for Advanced
    // mode and back again for the others.
    m_pFilters->CreateChildDlg(m_pTopHost, this);
    setTabOrder(m_pFilters, m_pListSearch);
}

void CDlgMain::showEvent(QShowEvent* pEvent)
{
    MDialog::showEvent(pEvent);
    if (m_bShowAbout) {
        // "/About": the About page once the window is on screen.
        m_bShowAbout = false;
        // The zero timer opens the dialog from the event loop, after this show event has returned.
        // Because the flag is already cleared, a later show, such as the one when the mini window
        // is toggled, does not open the page again.
        QTimer::singleShot(0, this, [this] { OnConfigure(6); });
    }
    // Explore mode is left out because PlaceFilterPanel hides the panel there, and the text field
    // could not take the focus.
    if (m_bInitDone && m_pFilters && m_pFilters->TextCombo() && m_nWindowMode != 0) {
        m_pFilters->TextCombo()->setFocus();
    }
}

// Restores the window's geometry, then both splitters, then the lists' columns; the splitter
// widths are worked out from the window's width, so the geometry has to come first. For a window
// of 1200 with a slider position of 300 the right side gets 900, and without a saved split the
// list gets 900 * 55 / 100 = 495 and the viewer 405. The lower limits keep a pane usable when a
// stored number is too small.
void CDlgMain::LoadLayout()
{
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    std::string sGeom;
    // The geometry is Qt's own binary block, kept as base64 text. A missing or empty value leads
    // to the default size.
    if (pStore && pStore->GetString(kRegSection, "WindowPos", sGeom) && !sGeom.empty()) {
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(sGeom)));
    } else {
        resize(1200, 760);
    }
    const int nSlider = std::max(240, m_pSettings->m_nSliderPos);
    m_pLeftSplit->setSizes({nSlider, std::max(400, width() - nSlider)});
    // The list and the viewer share the right-hand side; without a saved split the list takes 55 %.
    const int nTotal = std::max(600, width() - nSlider);
    const int nList = m_pSettings->m_nResultsViewerSplit > 0 ? m_pSettings->m_nResultsViewerSplit : nTotal * 55 / 100;
    m_pResultsSplit->setSizes({nList, std::max(150, nTotal - nList)});
    m_pListSearch->LoadLayout("DlgMain", "ListSearch");
    m_pListExplore->LoadLayout("DlgMain", "ListExplore");
}

void CDlgMain::SaveLayout()
{
    // In mini mode the window has the size of the small bar and its panes are hidden. Saving now
    // would replace the full window's layout, so OnCancel leaves mini mode before it closes.
    if (!m_pSettings || m_bMini) {
        return;
    }
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    if (pStore) {
        pStore->SetString(kRegSection, "WindowPos", saveGeometry().toBase64().toStdString());
    }
    const QList<int> arrLeft = m_pLeftSplit->sizes();
    if (m_nWindowMode == 2 || m_nWindowMode == 0) {
        if (!arrLeft.isEmpty() && arrLeft[0] > 0) {
            // The left pane's width is read only in the two modes that use that pane, and it is
            // stored as at least 302: a pane of 280 is saved as 302.
            m_pSettings->m_nSliderPos = std::max(302, arrLeft[0]);
        }
    }
    const QList<int> arrRes = m_pResultsSplit->sizes();
    // A splitter reports 0 for a hidden part. Saving while the viewer is off would therefore lose
    // the split, so both widths must be above zero.
    if (arrRes.size() == 2 && arrRes[1] > 0 && arrRes[0] > 0) {
        m_pSettings->m_nResultsViewerSplit = arrRes[0];
    }
    m_pListSearch->SaveLayout();
    m_pListExplore->SaveLayout();
}

void CDlgMain::OnDestroy()
{
    // The explore view is switched off before anything else. Then the worker is joined, since it
    // still writes to m_pRun and uses m_Query; closing during a search waits here until that
    // search has ended.
    m_pExplore->Activate(false);
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_SearchHistory.WaitForSaves(CHistoryFileWriter::kCloseWait); // the last search reaches the file
    if (!m_pSettings) {
        return;
    }
    SaveLayout();
    // The mode to reopen in is read from the pressed mode button: Home gives 3, Explore 0, Search
    // 1, and anything else Advanced, 2.
    const int nKeep = m_pBtnHome->IsPressed() ? 3 : m_pBtnExplore->IsPressed() ? 0 : m_pBtnSearch->IsPressed() ? 1 : 2;
    m_pSettings->m_nLastMode = m_pSettings->m_nMode;
    m_pSettings->m_nMode = nKeep;
    // A combo without a selection has index -1, which is stored as 0.
    m_pSettings->m_nRankMode = std::max(0, m_pFilters->RankCombo()->currentIndex());
    m_pSettings->m_nSrchPgDomSel = -1;
    KillTimer(kTimerStartup);
}

void CDlgMain::OnCancel()
{
    // Going back to the full window first restores its geometry and panes. SaveLayout writes
    // nothing while m_bMini is set, so without this step a close from the small bar would not save
    // the layout.
    if (m_bMini) {
        ToggleMiniMode();
    }
    DestroyWindow();
    EndDialog(IDCANCEL);
}

void CDlgMain::closeEvent(QCloseEvent* pEvent)
{
    // The event is ignored so that Qt does not close the window by itself. OnCancel does it
    // instead, with mini mode left first and IDCANCEL as the result.
    pEvent->ignore();
    OnCancel();
}

void CDlgMain::keyPressEvent(QKeyEvent* pEvent)
{
    // Plain Escape is used up here and does not reach MDialog. From the search list it moves the
    // focus to the search text if that is visible; from anywhere else it does nothing. Other keys,
    // and Escape with a modifier, go to the base class.
    if (pEvent->key() != Qt::Key_Escape || pEvent->modifiers() != Qt::NoModifier) {
        MDialog::keyPressEvent(pEvent);
        return;
    }
    pEvent->accept();
    QWidget* pFocus = QApplication::focusWidget();
    const bool bInList = pFocus && (m_pListSearch->isAncestorOf(pFocus) || pFocus == m_pListSearch);
    if (bInList && m_nWindowMode != 0 && m_pFilters->TextCombo()->isVisible()) {
        m_pFilters->TextCombo()->setFocus(Qt::ShortcutFocusReason);
    }
}

void CDlgMain::changeEvent(QEvent* pEvent)
{
    MDialog::changeEvent(pEvent);
    if (pEvent->type() == QEvent::WindowStateChange) {
        m_bMinimized = isMinimized();
    }
}

// ---- Modes -------------------------------------------------------------------------------------------

void CDlgMain::SetMode(int nMode)
{
    // The left pane's width is kept while it shows (Advanced and Explore).
    if (m_bInitDone && m_pSettings && (m_nWindowMode == 2 || m_nWindowMode == 0) && m_pLeftStack->isVisible()) {
        const QList<int> arr = m_pLeftSplit->sizes();
        if (!arr.isEmpty() && arr[0] > 0) {
            m_pSettings->m_nSliderPos = std::max(302, arr[0]);
        }
    }
    // The pane width above had to be read while the old mode was still set. From here on
    // m_nWindowMode is the new mode, but the panes are not rearranged yet; that is done by
    // _Button_SearchExplore, which the SetMode... functions call next.
    m_nWindowMode = nMode;
    m_pListSearch->SetSearchList(true);
    m_pListExplore->SetSearchList(false);
    m_pBtnHome->SetPressed(nMode == 3);
    m_pBtnAdvanced->SetPressed(nMode == 2);
    m_pBtnSearch->SetPressed(nMode == 1);
    m_pBtnExplore->SetPressed(nMode == 0);
    if (m_pSettings) {
        // The outgoing mode is remembered so that DoSearch can go back to it from Explore:
        // Advanced, then Explore, leaves 2 here. Setting the same mode twice makes both values
        // equal, which DoSearch has to allow for.
        m_pSettings->m_nLastMode = m_pSettings->m_nMode;
        m_pSettings->m_nMode = nMode;
    }
    AddToolTip(m_pHeaderList->m_pGoExplore, nMode == 0 ? "Go Search, using the selected path if one exists."
                                                       : "Go Explore, using the selected path if one exists.");
    m_pListStack->setCurrentWidget(nMode == 0 ? m_pExplore->ListPane() : static_cast<QWidget*>(m_pListSearch));
    // The header's buttons work on this pointer, so it must change together with the list that the
    // stack shows.
    m_pHeaderList->m_pActiveList = nMode == 0 ? m_pListExplore : m_pListSearch;
    if (nMode != 0) {
        HighlightSearchWords();
    }
}

void CDlgMain::SetModeHome(bool bForce)
{
    // Without bForce the call ends here if the settings and the button both say Home already. A
    // click on the active mode's toggle has just released it, so that click passes this test and
    // the mode is set up again.
    if (!bForce && m_pSettings && m_pSettings->m_nMode == 3 && m_pBtnHome->IsPressed()) {
        return;
    }
    {
        const CPaintHold::Scope hold(this);
        SetMode(3);
        // Home starts with an empty search text. The paint hold covers this and the layout change,
        // and its scope ends before the focus moves.
        m_pFilters->TextCombo()->SetText("");
        m_pViewer->Clear(true);
        _Button_SearchExplore(true);
    }
    m_pFilters->TextCombo()->setFocus();
}

void CDlgMain::SetModeSimple(bool bForce)
{
    if (!bForce && m_pSettings && m_pSettings->m_nMode == 1 && m_pBtnSearch->IsPressed()) {
        return;
    }
    const CPaintHold::Scope hold(this);
    SetMode(1);
    _Button_SearchExplore(true);
    m_pFilters->TextCombo()->setFocus();
}

void CDlgMain::SetModeAdvanced(bool bForce)
{
    if (!bForce && m_pSettings && m_pSettings->m_nMode == 2 && m_pBtnAdvanced->IsPressed()) {
        return;
    }
    const CPaintHold::Scope hold(this);
    SetMode(2);
    _Button_SearchExplore(true);
    m_pFilters->TextCombo()->setFocus();
    m_pFilters->UpdateLaunchButton(m_ListDb.GetItemCount());
}

void CDlgMain::SetModeExplore(bool bForce)
{
    if (!bForce && m_pSettings && m_pSettings->m_nMode == 0 && m_pBtnExplore->IsPressed()) {
        return;
    }
    SetMode(0);
    // With no folder selected in the tree there would be nothing for ListExploreFolder to list, so
    // the default is selected first.
    if (m_pTree->GetSelectedPath().empty()) {
        m_pTree->SelectDefault();
        m_pViewer->Clear(false);
    }
    _Button_SearchExplore(true);
    ListExploreFolder();
}

void CDlgMain::CheckModeButton(int nMode, bool bPressed)
{
    // The array is indexed by mode number: 0 Explore, 1 Simple, 2 Advanced, 3 Home. Numbers
    // outside that range are ignored.
    FooButton* arr[] = {m_pBtnExplore, m_pBtnSearch, m_pBtnAdvanced, m_pBtnHome};
    if (nMode >= 0 && nMode <= 3) {
        arr[nMode]->SetPressed(bPressed);
    }
}

void CDlgMain::PlaceFilterPanel()
{
    // Advanced: the panel fills the left pane; Simple and Home: it spans the window above the results.
    QWidget* pWant = m_nWindowMode == 2 ? m_pLeftFilterHost : m_pTopHost;
    QVBoxLayout* pLayout = m_nWindowMode == 2 ? m_pLeftFilterLayout : m_pTopLayout;
    // The panel is moved only if it has the wrong parent or is not in the wanted layout yet. The
    // second test is needed at the start, when the panel was created inside the top host but no
    // code here has added it to the host's layout.
    if (m_pFilters->parentWidget() != pWant || pLayout->indexOf(m_pFilters) < 0) {
        m_pFilters->setParent(pWant);
        pLayout->addWidget(m_pFilters);
    }
    // Qt hides a widget when its parent changes, so the visibility has to be set after the move.
    m_pFilters->setVisible(m_nWindowMode != 0);
}

void CDlgMain::_Button_SearchExplore(bool bUpdatePanels)
{
    // Lays out the window for m_nWindowMode: which panes, headers and buttons show, and where the
    // filter panel sits. It reads the mode and never sets it, so SetMode has to run before it.
    Log("_Button_SearchExplore");
    PlaceFilterPanel();
    m_pFilters->RefreshForMode(m_nWindowMode);
    const bool bHome = m_nWindowMode == 3 && !m_bMini;
    const bool bExplore = m_nWindowMode == 0;
    m_pLeftStack->setCurrentWidget(bExplore ? m_pExplore->LeftPane() : m_pLeftFilterHost);
    if (!bExplore) {
        // Outside Explore the explore view is switched off; ListExploreFolder or a tree selection
        // in Explore mode switches it on again.
        m_pExplore->Activate(false);
    }
    m_pLeftStack->setVisible(bExplore || m_nWindowMode == 2);
    m_pTopHost->setVisible(m_nWindowMode == 1 || m_nWindowMode == 3);
    m_pLeftSplit->setVisible(!bHome);
    m_pRightPane->setVisible(!bHome);
    // In Home the area below is hidden, so the top host may grow to fill the window. In the other
    // modes Maximum holds it to the height it asks for and leaves the rest to the results.
    m_pTopLayout->parentWidget()->setSizePolicy(QSizePolicy::Preferred,
                                                bHome ? QSizePolicy::Expanding : QSizePolicy::Maximum);
    m_pHeaderFavs->setVisible(!bExplore && !bHome);
    m_pExtCombo->setVisible(m_nWindowMode == 2 || m_nWindowMode == 1);
    m_pFilters->ShowHistoryHome(bHome);
    const bool bAdvOrExp = m_nWindowMode == 2 || bExplore;
    for (FooButton* p :
         {m_pHeaderList->m_pExplore, m_pHeaderList->m_pFindwell, m_pHeaderList->m_pGoExplore, m_pHeaderList->m_pSort}) {
        p->setVisible(bAdvOrExp);
    }
    m_pHeaderList->m_pDrillDown->setVisible(bExplore);
    m_pStatus->setVisible(!bHome && !m_bMini);
    if (bUpdatePanels) {
        UpdatePanelsForMode();
    }
    ShowViewerForMode();
    if (!bExplore && m_nWindowMode != 3) {
        // Both lists share one viewer. Coming from Explore it may still show a file from there, so
        // the search list's selected row is shown again. Home hides the viewer, and Explore lists
        // its folder by itself.
        OnListNotify(kListActionSelChange, 0);
    }
}

void CDlgMain::UpdatePanelsForMode()
{
    m_pFilters->ShowFieldsForMode();
    m_pFilters->UpdateLaunchButton(m_ListDb.GetItemCount());
}

void CDlgMain::ShowViewerForMode()
{
    if (!m_pSettings) {
        return;
    }
    // Explore and the search modes each have their own on/off setting, and Home shows no viewer at
    // all. The header's toggle is set to the same value, so the next click starts from what is on
    // screen.
    bool bShow = false;
    if (m_nWindowMode == 0) {
        bShow = m_pSettings->m_bFVShowExplore;
    } else if (m_nWindowMode != 3) {
        bShow = m_pSettings->m_bFVShowSearch;
    }
    m_pViewer->Widget()->setVisible(bShow);
    m_pHeaderList->m_pFileViewer->SetPressed(bShow);
}

void CDlgMain::OnBnClickedHome()
{
    SetModeHome(false);
    // A toggle button flips on each click, whatever the mode change did. Setting it from the real
    // mode afterwards keeps the active mode's button pressed.
    m_pBtnHome->SetPressed(m_nWindowMode == 3);
}

void CDlgMain::OnBnClickedSearch()
{
    SetModeSimple(false);
    m_pBtnSearch->SetPressed(m_nWindowMode == 1);
    m_pListSearch->AutoWidths_ZuFinderResults2(false);
}

void CDlgMain::OnBnClickedAdvanced()
{
    SetModeAdvanced(false);
    m_pBtnAdvanced->SetPressed(m_nWindowMode == 2);
    m_pListSearch->AutoWidths_ZuFinderResults2(false);
}

void CDlgMain::OnBnClickedExplore()
{
    SetModeExplore(false);
    m_pBtnExplore->SetPressed(m_nWindowMode == 0);
    m_pListExplore->AutoWidths_ZuFinderResults2(false);
}

// ---- Registered messages -----------------------------------------------------------------------------

LRESULT CDlgMain::OnExitNow(WPARAM, LPARAM)
{
    // A request to exit is dropped while a re-index runs; nothing here repeats it later.
    if (!m_bReindexRunning) {
        OnCancel();
    }
    return 0;
}

LRESULT CDlgMain::OnShowSearchDlg(WPARAM, LPARAM)
{
    if (m_bMini) {
        ToggleMiniMode();
    }
    showNormal();
    raise();
    activateWindow();
    // Switching topmost on and off again lifts the window above the others without leaving it
    // pinned there.
    SetTopMost(true);
    SetTopMost(false);
    return 0;
}

LRESULT CDlgMain::OnPathsClearCache(WPARAM, LPARAM)
{
    // During a search the worker is using the engine, so its folder cache is left alone. The
    // filter panel's own path cache belongs to the UI thread and is cleared in either case.
    if (m_pQueryEngine && !m_bSearchRunning) {
        m_pQueryEngine->ClearFolderCache();
    }
    m_pFilters->ClearPathCache();
    return 0;
}

// ---- Starting a search -------------------------------------------------------------------------------

LRESULT CDlgMain::OnSearchNow(WPARAM, LPARAM)
{
    DoSearch();
    return 0;
}

void CDlgMain::DoSearch()
{
    // A search needs a mode with a results list, so Home changes to Simple and Explore to the
    // search mode used before it. Simple and Advanced stay as they are.
    if (m_nWindowMode == 3) {
        SetModeSimple(true);
    } else if (m_nWindowMode == 0) {
        int nTarget = m_pSettings ? m_pSettings->m_nLastMode : 2;
        // A last mode of 3 (Home) becomes Simple, and 0 (Explore set twice in a row) becomes
        // Advanced; 1 and 2 are kept.
        nTarget = nTarget == 3 ? 1 : nTarget == 0 ? 2 : nTarget;
        const CPaintHold::Scope hold(this);
        SetMode(nTarget);
        // With a row selected, _Button_SearchExplore shows that file in the viewer. Without one,
        // nothing would replace the file left from Explore, so the viewer is cleared.
        if (m_pListSearch->GetFirstSelected() < 0) {
            m_pViewer->Clear(false);
        }
        _Button_SearchExplore(true);
        m_pFilters->TextCombo()->setFocus();
    }
    m_pFilters->RefreshFieldColors();
    StartSearch(true);
}

void CDlgMain::StartSearch(bool bCompile)
{
    CPaintHold::Hold(this, 150); // a quick search paints only its result
    m_pViewer->ResetTermButtons();
    // The list is emptied only if no run is out. During a run ExecuteSearch merely notes the new
    // request, and FinishRun then replaces the rows.
    if (!m_bSearchRunning) {
        m_ListDb.m_rows.DeleteAllItems();
        m_pListSearch->Reload();
    }
    m_pFilters->SetRequestText("Searching, Please Wait...");
    m_pFilters->ShowRequestBox(true);
    m_pListSearch->SetEmptyMessage("Working on it...");
    ShowStatus("Please Wait...");
    m_bCompileOnSearch = bCompile;
    m_bAppendMenu_ReindexAction = false;
    // The run goes to a worker, so the window paints while it runs: no pause before it is needed.
    SetTimer(kTimerSearch, m_bSearchOnWorker ? 0 : kSearchDelayMs);
}

void CDlgMain::ExecuteSearch(bool bCompile)
{
    // One run at a time may use the engine and m_Query. Requests made meanwhile set a single flag,
    // so three of them lead to one more run, and that run reads the fields as they are when it
    // starts.
    if (m_bSearchRunning) {
        m_bSearchPending = true; // the run that is out ends first; this one starts then
        m_bCompileOnSearch = m_bCompileOnSearch || bCompile;
        return;
    }
    // FinishRun takes the cursor off again. Qt stacks override cursors, so each path from here on
    // has to reach FinishRun exactly once.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_pListSearch->HideCol(CResultRows::kColVersion);
    m_pSettings->m_nRankMode = std::max(0, m_pFilters->RankCombo()->currentIndex());
    // Index 0 selects engine 0; any other index, and also -1 for no selection, selects 1.
    m_pSettings->m_nSearchEngine = m_pFilters->EngineCombo()->currentIndex() == 0 ? 0 : 1;

    auto pRun = std::make_unique<Run>();
    pRun->request.bCompile = bCompile;
    const int nMode = m_nWindowMode;
    const bool bSimple = nMode == 1;
    // The controls are read here, on the UI thread, and copied into the request. The worker gets
    // the copy and never touches a widget.
    CFilterValues values = m_pFilters->ReadValues();
    values.nMode = nMode;
    values.sFavFolder = m_pHeaderFavs->GetSelectedFolder();
    std::string sText = values.sText;
    if (!bSimple) {
        // Outside Simple mode the text enters the combo's history before the search runs. In
        // Simple mode, where searches start while the user is still typing, FinishRun adds it, and
        // only if rows were found.
        sText = m_pFilters->TextCombo()->AddNewItem(sText, true);
    }
    // Kept as it was before the quotes are reduced below. KeyPollTick compares it with the field's
    // text, and a changed copy would look like new typing and start the same search again.
    m_sLastSearchText = sText;
    // Two double quotes in a row stand for one.
    for (std::size_t nPos = 0; (nPos = sText.find("\"\"", nPos)) != std::string::npos;) {
        // One quote of the pair is dropped and the other stepped over, so a longer run is halved
        // and not collapsed: four quotes become two, and three become two.
        sText.erase(nPos, 1);
        ++nPos;
    }
    pRun->request.sText = sText;
    m_pExtCombo->clear();
    m_pExtCombo->addItem("Extension filter");
    m_arrSearchWords.clear();
    m_mapSearchAlias.clear();
    m_pListSearch->SetEmptyMessage("No Items To Display");
    m_pViewer->Clear(true);

    CSearchSettings settings;
    settings.nAutoSearchNum = m_pSettings->m_nAutoSearchNum;
    settings.nOptMaxRows2 = m_pSettings->m_nOptMaxRows2;
    settings.nIndexedCount = m_pSettings->m_nIndexedCountNow;
    settings.nSrchPgDomSel = m_pSettings->m_nSrchPgDomSel;
    settings.nSearchEngine = m_pSettings->m_nSearchEngine;
    CSearchRequestBuilder::Result built;
    values.nRankMode = m_pSettings->m_nRankMode;
    CSearchRequestBuilder::Build(values, settings, std::time(nullptr), pRun->request, built);
    // The fields are given the path and file name as the builder returned them, so they show its
    // reading and not just the typed text. Simple and Home leave these fields alone.
    if (!bSimple && nMode != 3) {
        if (!built.sPathField.empty() && built.sPathField != zu::Trim(values.sPath)) {
            m_pFilters->PathCombo()->AddNewItem(built.sPathField);
        } else if (!built.sPathField.empty()) {
            m_pFilters->PathCombo()->AddNewItem(built.sPathField);
        }
        if (!built.sFileNameField.empty()) {
            m_pFilters->FileNameCombo()->AddNewItem(built.sFileNameField, true);
        }
        if (built.bCountGiven) {
            m_pFilters->CountCombo()->AddNewItem(zu::Trim(values.sCountText));
        }
    }
    m_arrDomainExtIds = m_pFilters->DomainExtIds();
    if (m_pSettings->m_nSrchPgDomSel > 0 && !m_arrDomainExtIds.empty()) {
        // The ids are copied into the run and the request points at that copy. The worker can then
        // read them while the window's own list changes.
        pRun->arrDomain.assign(m_arrDomainExtIds.begin(), m_arrDomainExtIds.end());
        pRun->request.pDomainExtIds = &pRun->arrDomain;
    }
    pRun->sSummaryTail = built.sSummary;
    pRun->request.sDiagHead =
        "********* Search Diagnostics ************************\r\nInclude Words      =" + built.sDiag;
    pRun->request.nDiagLevel = m_pSettings->m_nShowSearchDiag;

    // A one-character text in Simple mode without a folder, or a closed database: nothing runs, and
    // nothing of the previous search is shown or recorded.
    const bool bTooShort = bSimple && sText.size() < 2 && values.sFavFolder.empty();
    const bool bDbOpen = m_pDb && m_pDb->IsOpen();
    if (bTooShort || !bDbOpen) {
        // NotRun supplies an outcome without a search, so FinishRun can reset the list, the status
        // line and the cursor in the usual way. The length test counts bytes: a single "a" is too
        // short, while one accented letter, two bytes in UTF-8, passes.
        pRun->outcome = CSearchRun::NotRun(*m_pQueryEngine, m_Query, pRun->request);
        m_pRun = std::move(pRun);
        FinishRun();
        return;
    }
    if (!bSimple) {
        SetBusy(true);
    }
    // Set before the thread starts. From here on the engine and m_Query belong to the run: the key
    // poll waits, OnPathsClearCache skips the engine, and Core() hands out a null engine.
    m_bSearchRunning = true;
    m_pRun = std::move(pRun);
    // The plain pointer stays good because ExecuteSearch returns early while m_bSearchRunning is
    // set, so m_pRun is not replaced before OnSearchDone.
    Run* pWork = m_pRun.get();
    CQueryEngine* pEngine = m_pQueryEngine;
    CQuery* pQuery = &m_Query;
    auto fnWork = [pWork, pEngine, pQuery]() { pWork->outcome = CSearchRun::Run(*pEngine, *pQuery, pWork->request); };
    if (m_bSearchOnWorker) {
        // The thread does the search and then just posts a message, so the results are shown on
        // the UI thread. Assigning to a std::thread that is still joinable would end the program;
        // OnSearchDone joins the previous one before another run can start.
        m_worker = std::thread([this, fnWork]() {
            fnWork();
            MDialog::PostMessage(this, WMU_SEARCH_DONE, 0, 0);
        });
    } else {
        fnWork();
        // Without the worker the search blocks here and then finishes through the same code.
        OnSearchDone(0, 0);
    }
}

LRESULT CDlgMain::OnSearchDone(WPARAM, LPARAM)
{
    if (m_worker.joinable()) {
        // The message is the thread's last step, so this join is short. It has to come before
        // m_pRun is read, because the join is what makes the worker's writes to outcome visible
        // here.
        m_worker.join();
    }
    m_bSearchRunning = false;
    if (!m_pRun) {
        return 0;
    }
    FinishRun();
    if (m_bSearchPending) {
        m_bSearchPending = false;
        // The waiting search starts from the timer, after FinishRun has put the last result on
        // screen and the engine is free again.
        SetTimer(kTimerSearch, 0);
    }
    return 0;
}

void CDlgMain::FinishRun()
{
    // Puts the outcome on screen, on the UI thread, whether or not a query ran. Rows and status
    // come first, then the list, the viewer, the marks, the history and the suggestions, and at
    // the end the run and the wait cursor are let go. This releases the paint hold that
    // StartSearch began.
    CPaintHold::Release(this);
    Run& run = *m_pRun;
    CSearchOutcome& outcome = run.outcome;
    const bool bQueryRan = outcome.bQueryRan;
    const int nResult = bQueryRan ? RunCode(outcome.eResult) : kRunNothing;
    const bool bSimple = m_nWindowMode == 1;
    if (bQueryRan) {
        // The rows are copied first and moved second. m_ListDb holds what the list shows and is
        // cut down by the extension filter; m_searchRows keeps the full result, from which
        // OnExtFilterChange can rebuild the list.
        m_ListDb.m_rows = outcome.rows;
        m_searchRows = std::move(outcome.rows);
        m_mapExtRows = std::move(outcome.mapExtRows);
    } else {
        // Nothing ran: no rows and a fresh status, whatever the last search left behind.
        m_ListDb.m_rows.DeleteAllItems();
        m_searchRows.DeleteAllItems();
        m_mapExtRows.clear();
        if (outcome.bNothing && !outcome.sUnknownWord.empty()) {
            m_pListSearch->SetEmptyMessage("Word does not exist: " + outcome.sUnknownWord);
        }
    }
    const double dSeconds = bQueryRan ? outcome.timing.dSeconds : 0.0;
    const int nRows = m_ListDb.GetItemCount();
    // The unfiltered count. OnExtFilterChange compares it with the current one to see whether the
    // list is still complete.
    m_nSearchRowCount = nRows;
    const int nMaxRows = bSimple ? m_pSettings->m_nAutoSearchNum : m_pSettings->m_nOptMaxRows2;
    if (!bSimple) {
        SetBusy(false);
    }
    const std::string sSound = zu::ResultSoundName(bSimple, m_pSettings->m_bSrchBeepOnRes, bQueryRan ? nRows : 0);
    if (!sSound.empty()) {
        CResultSound::Play(m_pSettings->m_sAppPath, sSound);
    }
    CStatusInputs in;
    in.nResult = nResult;
    in.bQueryRan = bQueryRan;
    in.nListRows = nRows;
    in.nMaxRows = nMaxRows;
    in.nFound = bQueryRan ? outcome.timing.nRowsListed : 0;
    in.nIndexed = bQueryRan ? outcome.timing.nIndexedFiles : m_pSettings->m_nIndexedCountNow;
    in.bSimple = bSimple;
    in.dSeconds = dSeconds;
    in.sFilesPerSec = bQueryRan ? outcome.timing.sFilesPerSec : std::string();
    in.nLogLevel = m_pSettings->m_nShowSearchDiag;
    // If the run reports no listed rows although the list has some, the list's own count is used:
    // 0 reported with 25 rows shown counts as 25 found.
    if (bQueryRan && in.nFound == 0) {
        in.nFound = nRows;
    }
    m_sStatusText = zu::BuildStatusLine(in);
    ShowStatus(m_sStatusText);

    if (nRows > 0) {
        // The first row stands for the whole result. If it has no score, or the loader flag is
        // set, the rows are sorted by rank position with true as the second argument; otherwise by
        // score with false.
        const bool bNoScore = m_ListDb.GetItemText(0, CResultRows::kColScore).empty() || outcome.bLoaderFlag;
        const int nSortCol = bNoScore ? CResultRows::kColRankPos : CResultRows::kColScore;
        m_ListDb.SortColumn(nSortCol, nSortCol == CResultRows::kColRankPos);
    }
    m_pListSearch->Reload();
    m_pListSearch->SetColName(3, m_pSettings->m_nRankMode == 1 ? "Count" : "Relevance");
    if (nRows > 0) {
        // With notices on, selecting the row would load the file before the rows have been
        // painted. They are off for this one call, and the after-paint callback shows the file
        // instead.
        m_pListSearch->EnableSelNotify(false);
        m_pListSearch->SelectRow(0);
        m_pListSearch->EnableSelNotify(true);
        // The rows are painted first; the selected file is shown after.
        CAfterPaint::Call(m_pListSearch->viewport(), [this] { OnListNotify(kListActionSelChange, 0); });
        CDlgHeaderFavs::LoadExtCombo(nRows, m_mapExtRows, m_pExtCombo);
    } else {
        m_pViewer->StopMedia();
        std::string sPath = bSimple ? m_pHeaderFavs->GetSelectedFolder() : zu::Trim(m_pFilters->PathCombo()->GetText());
        int nOp = 0;
        if (!sPath.empty() && m_pSettings) {
            CPathMgr paths;
            // The path manager is loaded only for an empty result with a path given, where the
            // message can explain what is wrong with that path. Searches that find rows do not pay
            // for it.
            if (paths.Reload(m_pDb)) {
                nOp = paths.DetermineOp(sPath, true);
            }
        }
        // When the search stopped at an unknown word, the message naming that word was set further
        // up and must not be replaced by the general one.
        if (!outcome.bNothing || outcome.sUnknownWord.empty()) {
            m_pListSearch->SetEmptyMessage(zu::EmptyListMessage(sPath, CFileHelper::IsUnrootedPathFilter(sPath), nOp));
        }
    }
    m_pFilters->UpdateLaunchButton(nRows);
    // Simple mode searches while the user types, so the focus stays in the text field. In the
    // other modes it goes to the rows, or back to the text if there are none.
    if (!bSimple) {
        (nRows > 0 ? static_cast<QWidget*>(m_pListSearch) : m_pFilters->TextCombo())->setFocus();
    }
    m_sQueryDiag = outcome.sDiag;
    if (m_pSettings->m_nShowSearchDiag > 0) {
        std::string sReq = m_Query.sExplanation + run.sSummaryTail;
        m_pFilters->SetRequestText(sReq);
    } else {
        m_pFilters->SetRequestText("");
    }
    // After a failure, or an empty result with diagnostics on, there is no file to show and the
    // diagnostics are displayed now. Otherwise m_sQueryDiag is kept, and ShowFileInViewer shows it
    // together with the first selected file.
    if (nResult == kRunFailed || (bQueryRan && nRows == 0 && m_pSettings->m_nShowSearchDiag > 0)) {
        m_pViewer->ShowTextTab(m_sQueryDiag, "Query Diagnostics", true, true);
        m_sQueryDiag.clear();
    }
    if (bSimple && nRows > 0 && !zu::Trim(run.request.sText).empty()) {
        m_pFilters->TextCombo()->AddSimple(m_sLastSearchText);
    }
    m_arrSearchWords = outcome.saMarkTerms;
    m_mapSearchAlias = std::move(outcome.mapAlias);
    HighlightSearchWords();
    if (m_pLogMgr) {
        m_pLogMgr->WriteLog("Search Complete (" + m_sLastSearchText + ")", true, true, false);
    }
    // Searches that did not run are recorded too, with a count of 0.
    RecordHistory(bQueryRan, dSeconds);
    m_pFilters->m_arrSuggestions = outcome.saSuggestions;
    m_pFilters->m_sReplacedWord = outcome.sUnknownWord;
    if (!bQueryRan && !outcome.bNothing) {
        m_pFilters->m_arrSuggestions.clear();
    }
    m_pFilters->ShowSuggestions();
    m_pListSearch->AutoWidths_ZuFinderResults2(false);
    ColorExtCombo();
    // run and outcome are references into this object, so it is freed only after their last use.
    m_pRun.reset();
    QApplication::restoreOverrideCursor();
}

void CDlgMain::RecordHistory(bool bRan, double dSeconds)
{
    CSearchHistoryItem item;
    item.sText = m_sLastSearchText;
    m_pFilters->FillHistoryItem(item);
    // The count is the number of rows listed, which the row limit of the mode may have cut. The
    // limit is stored next to it, so a full list can be told from a complete one.
    item.nResultCount = bRan ? m_ListDb.GetItemCount() : 0;
    item.dDuration = dSeconds;
    item.nResultLimit = m_nWindowMode == 1 ? m_pSettings->m_nAutoSearchNum : m_pSettings->m_nOptMaxRows2;
    m_SearchHistory.AddOrUpdate(item);
}

void CDlgMain::HighlightSearchWords()
{
    if (m_pViewer) {
        m_pViewer->SetSearchTerms(m_arrSearchWords, m_mapSearchAlias);
    }
    m_pListSearch->SetSearchWords(m_arrSearchWords);
    m_pListSearch->viewport()->update();
}

void CDlgMain::ShowNothingListed()
{
    // KeyPollTick calls this when the typed text compiles but gives nothing to search for. It
    // reads the unknown word straight from the engine, so no run may be out; the poll checks that
    // first.
    const std::string& sUnknown = m_pQueryEngine->UnknownWord();
    m_pListSearch->SetEmptyMessage(sUnknown.empty() ? zu::EmptyListMessage("", false, 0)
                                                    : "Word does not exist: " + sUnknown);
    m_nSearchRowCount = 0;
    CStatusInputs in;
    in.nResult = 2; // nothing ran
    in.bQueryRan = false;
    in.nMaxRows = m_pSettings->m_nAutoSearchNum;
    in.nIndexed = m_pSettings->m_nIndexedCountNow;
    in.bSimple = m_nWindowMode == 1;
    in.nLogLevel = m_pSettings->m_nShowSearchDiag;
    m_sStatusText = zu::BuildStatusLine(in);
    ShowStatus(m_sStatusText);
}

void CDlgMain::ShowStatus(const std::string& sText)
{
    m_pStatus->SetText(sText);
}

void CDlgMain::ClearResults(bool bFull)
{
    // During a run the rows and the status text are left alone, because FinishRun sets both. The
    // viewer is cleared either way.
    if (bFull && !m_bSearchRunning) {
        m_pListSearch->SetDefaultEmptyMessage();
        m_ListDb.m_rows.DeleteAllItems();
        m_pListSearch->Reload();
        m_sStatusText.clear();
        ShowStatus("");
        m_pHeaderList->m_pFindwell->setVisible(m_nWindowMode == 2 || m_nWindowMode == 0);
    }
    m_pViewer->Clear(true);
}

LRESULT CDlgMain::OnFiltersCleared(WPARAM, LPARAM)
{
    ClearResults(true);
    return 0;
}

// ---- Showing the selection ---------------------------------------------------------------------------

LRESULT CDlgMain::OnListNotify(WPARAM wParam, LPARAM)
{
    // The list is chosen by the window mode, not by the sender, since one list shows at a time.
    MListCtrlFiles* pList = m_nWindowMode == 0 ? m_pListExplore : m_pListSearch;
    const int nCode = static_cast<int>(wParam);
    if (nCode == kListActionSelChange) {
        OnShowSelection(0, 0);
    } else if (m_pRowActions->OnListAction(pList, nCode)) {
        // open, folder, properties, Trash, totals, context menu
    } else if (nCode == kListActionRefresh) {
        // A pending folder-change tick would list the same folder a second time, so it is dropped
        // before the refresh.
        KillTimer(kTimerFolderChange);
        ListExploreFolder();
    }
    return 0;
}

LRESULT CDlgMain::OnShowSelection(WPARAM, LPARAM)
{
    // With the viewer switched off for this mode no file is loaded. OnToggleViewer calls here when
    // it is switched on, so the selection made meanwhile is still shown.
    const bool bOn = m_nWindowMode == 0 ? m_pSettings->m_bFVShowExplore : m_pSettings->m_bFVShowSearch;
    if (bOn) {
        ShowFileInViewer();
    }
    return 0;
}

void CDlgMain::ShowFileInViewer()
{
    MListCtrlFiles* pList = m_nWindowMode == 0 ? m_pListExplore : m_pListSearch;
    const int nRow = pList->GetFirstSelected();
    if (nRow < 0) {
        return;
    }
    // Column 4 is the folder and column 0 the file name. The viewer gets the folder with a closing
    // slash, so "/data/docs" is passed as "/data/docs/".
    std::string sFolder = pList->GetItemText(nRow, 4);
    if (!sFolder.empty() && sFolder.back() != '/') {
        sFolder += '/';
    }
    m_pViewer->SetStatusLabel("Loading...");
    bool bNewTab = false;
    // Diagnostics kept by FinishRun are shown once: they take a text tab and the file opens in a
    // new tab beside it. The text is then cleared, so the next selection opens its file without
    // them.
    if (m_pSettings->m_nShowSearchDiag > 0 && !m_sQueryDiag.empty()) {
        m_pViewer->CloseTabsFrom(1);
        m_pViewer->ShowTextTab(m_sQueryDiag, "Query Diagnostics", false, false);
        m_sQueryDiag.clear();
        bNewTab = true;
    }
    m_pViewer->ShowFile(pList->GetItemData(nRow), sFolder, pList->GetItemText(nRow, 0), -2, bNewTab);
}

void CDlgMain::SelectNextResult(bool bForward, bool bMediaOnly)
{
    MListCtrlFiles* pList = m_nWindowMode == 0 ? m_pListExplore : m_pListSearch;
    const int nCount = pList->GetItemCount();
    if (nCount == 0) {
        QApplication::beep();
        return;
    }
    int nRow = pList->GetFirstSelected();
    // At most nCount steps are taken, so a media-only move through a list without media ends after
    // one round with the selection unchanged. Passing either end beeps and wraps: with 5 rows,
    // forward from row 4 goes to row 0. With nothing selected the start is -1, so forward gives
    // row 0, and backward gives -2, which wraps to row 4.
    for (int nStep = 0; nStep < nCount; ++nStep) {
        nRow += bForward ? 1 : -1;
        if (nRow >= nCount || nRow < 0) {
            QApplication::beep();
            nRow = bForward ? 0 : nCount - 1;
        }
        if (!bMediaOnly || IFileViewerPane::IsAVFileExt(CResultRows::FileExt(pList->GetItemText(nRow, 0)))) {
            pList->SelectRow(nRow);
            return;
        }
    }
}

LRESULT CDlgMain::OnViewerNextFile(WPARAM wParam, LPARAM lParam)
{
    SelectNextResult(wParam != 0, lParam > 0);
    return 0;
}

void CDlgMain::ShowFilteredStatus(const std::string& sExt)
{
    ShowStatus(zu::FilteredStatus(m_pListSearch->GetItemCount(), sExt));
}

bool CDlgMain::GetExtFilter(std::string& sExt) const
{
    // Two entries are the placeholder and a single extension. Each row has that extension already,
    // so there is nothing to filter; the same goes for an empty combo.
    if (m_pExtCombo->count() == 0 || m_pExtCombo->count() == 2) {
        return false;
    }
    std::string s = m_pExtCombo->currentText().toStdString();
    const std::size_t nLt = s.find('<');
    if (nLt != std::string::npos) {
        // In "pdf <9>" the '<' is at position 4 and the blank before it goes too, which leaves
        // "pdf". The placeholder has no '<' and comes back as it is, so the caller has to
        // recognise it by its index 0. "(none)" becomes an empty extension further down.
        s = s.substr(0, nLt > 0 ? nLt - 1 : 0);
    }
    while (!s.empty() && s.back() == ' ') {
        s.pop_back();
    }
    sExt = s == "(none)" ? "" : s;
    return true;
}

void CDlgMain::ColorExtCombo()
{
    const bool bActive = m_pExtCombo->currentIndex() > 0;
    m_pExtCombo->SetTextColor(CTheme::Color(bActive ? CTheme::kFore : CTheme::kForeInactive, m_bDark));
}

void CDlgMain::OnExtFilterChange()
{
    std::string sExt;
    if (m_bSearchRunning || !GetExtFilter(sExt)) {
        ColorExtCombo();
        return;
    }
    const bool bAll = m_pExtCombo->currentIndex() <= 0;
    // The first choice after a search finds the list complete and deletes the other rows in place,
    // which keeps their order. A later choice has to start from the full result again: with 40
    // rows cut to 12 for pdf, choosing txt sees 12 < 40 and rebuilds from m_searchRows. The
    // placeholder rebuilds the whole list in the same way.
    if (!bAll && m_ListDb.GetItemCount() >= m_nSearchRowCount) {
        for (int i = m_ListDb.GetItemCount() - 1; i >= 0; --i) {
            // Extensions are compared without regard to case, so PDF and pdf stay together. The
            // loop runs backwards so that a deletion does not shift the rows still to be checked.
            if (strcasecmp(m_ListDb.m_rows.Row(i).sExt.c_str(), sExt.c_str()) != 0) {
                m_ListDb.DeleteItem(i);
            }
        }
        m_pListSearch->Reload();
        ShowFilteredStatus(sExt);
    } else {
        m_ListDb.m_rows =
            CSearchRun::RowsOfExt(m_searchRows, bAll ? nullptr : &sExt, m_pSettings->m_nRankMode, m_nWindowMode == 1);
        m_pListSearch->Reload();
        if (bAll) {
            ShowStatus(m_sStatusText);
        } else {
            ShowFilteredStatus(sExt);
        }
    }
    if (m_ListDb.GetItemCount() > 0) {
        m_pListSearch->SelectRow(0);
        OnShowSelection(0, 0);
    }
    ColorExtCombo();
}

// ---- Removing vanished files -------------------------------------------------------------------------

LRESULT CDlgMain::OnRemoveMissing(WPARAM, LPARAM)
{
    return 0; // the paths come with RemoveMissingFiles; the list action handler calls it
}

void CDlgMain::RemoveMissingFiles(const std::vector<std::string>& arrPaths)
{
    if (arrPaths.empty()) {
        return;
    }
    // Takes the files out of the index through CVanishedFiles, which gets the index lock
    // callbacks, and then drops the same ids from the kept rows and from the visible list. The
    // window is busy for the whole time, so each path from here must reach SetBusy(false).
    SetBusy(true);
    MListCtrlFiles* pList = m_nWindowMode == 0 ? m_pListExplore : m_pListSearch;
    CVanishedFiles vanished(m_pDb, m_pLogMgr);
    vanished.m_fnAcquireIndexLock = m_fnAcquireIndexLock;
    vanished.m_fnReleaseIndexLock = m_fnReleaseIndexLock;
    // Finds a path's file id by joining folder and name of the listed rows: "/data/docs" and
    // "a.txt" are compared as "/data/docs/a.txt". A path that is not in the list gives -1.
    CVanishedFiles::Outcome out = vanished.Remove(arrPaths, [pList](const std::string& sPath) -> int64_t {
        for (int i = 0; i < pList->GetItemCount(); ++i) {
            std::string sFolder = pList->GetItemText(i, 4);
            if (!sFolder.empty() && sFolder.back() != '/') {
                sFolder += '/';
            }
            if (sFolder + pList->GetItemText(i, 0) == sPath) {
                return pList->GetItemData(i);
            }
        }
        return -1;
    });
    std::set<int64_t>& setIds = out.setIds;
    // The kept rows are cleaned as well, or choosing the placeholder in the extension filter would
    // bring the removed files back. This loop must come before the next one, which takes ids out
    // of setIds as it finds them.
    for (int i = m_searchRows.GetItemCount() - 1; i >= 0; --i) {
        if (setIds.count(m_searchRows.Row(i).nFileID)) {
            m_searchRows.DeleteItem(i);
        }
    }
    for (int i = pList->GetItemCount() - 1; i >= 0; --i) {
        auto it = setIds.find(pList->GetItemData(i));
        if (it != setIds.end()) {
            // Each id is used up by the first row that matches it, so at most one visible row goes
            // per id.
            setIds.erase(it);
            pList->Source()->DeleteItem(i);
        }
    }
    pList->Reload();
    if (pList->GetItemCount() == 0) {
        m_pViewer->Clear(true);
    }
    m_bAppendMenu_ReindexAction = false;
    SetBusy(false);
}

// ---- Combos ------------------------------------------------------------------------------------------

LRESULT CDlgMain::OnComboSelected(WPARAM wParam, LPARAM)
{
    // A choice from the text combo refreshes the history list in Home and searches at once in
    // Simple. In the other modes it waits for the user to start the search.
    if (wParam == 1 && m_nWindowMode == 3) {
        m_pFilters->RefreshHistoryHome(m_pFilters->TextCombo()->GetText());
    } else if (wParam == 1 && m_nWindowMode == 1) {
        DoSearch();
    }
    return 0;
}

LRESULT CDlgMain::OnComboEdited(WPARAM, LPARAM)
{
    RestartKeyPoll();
    return 0;
}

void CDlgMain::RestartKeyPoll()
{
    // The poll stops by itself when it has nothing left to wait for, and an edit brings it back.
    // If it is still running it is left as it is. The interval is read anew, so a changed typing
    // speed takes effect here.
    if (m_KeyPoll.IsRunning() || !m_pSettings) {
        return;
    }
    SetTimer(kTimerKeyPoll, TypingSpeed(m_pSettings->m_nAutoSpeed).nPollMs);
    m_KeyPoll.Armed();
}

LRESULT CDlgMain::OnComboChanged(WPARAM, LPARAM)
{
    return 0; // only the explore address combo acts on a change
}

LRESULT CDlgMain::OnComboCommit(WPARAM wParam, LPARAM)
{
    // The mini window keeps the mode it was opened from, so the mode can be 0 while only the small
    // search bar shows. A commit there means a search, hence the second test.
    if (m_nWindowMode == 0 && !m_bMini) {
        m_pExplore->OnAddressCommit();
        return 0;
    }
    (void)wParam;
    DoSearch();
    return 0;
}

LRESULT CDlgMain::OnFocusRequest(WPARAM, LPARAM)
{
    m_pFilters->TextCombo()->setFocus();
    return 0;
}

LRESULT CDlgMain::OnPathComboSelect(WPARAM wParam, LPARAM)
{
    if (m_nWindowMode == 0 && wParam != 0) {
        m_pTree->SelectLocalFolderFile(zu::Trim(m_pFilters->PathCombo()->GetText()));
    }
    return 0;
}

LRESULT CDlgMain::OnRunHistoryItem(WPARAM wParam, LPARAM lParam)
{
    const int nID = static_cast<int>(wParam);
    CSearchHistoryItem* pItem = nID > 0 ? m_SearchHistory.Find(nID) : nullptr;
    if (!pItem || !m_pSettings) {
        return 0;
    }
    // True for an item that Simple mode can show in full: nothing but a text, the default ranking,
    // engine 1 and no date, size, duration, count, path, name or domain. Anything more needs the
    // fields of Advanced mode.
    const bool bSimpleItem = pItem->sFileName.empty() && pItem->sPath.empty() && pItem->sCountText.empty() &&
                             pItem->sSizeText.empty() && pItem->sDurText.empty() && pItem->nDomainID <= 0 &&
                             pItem->nDateMode == 0 && !pItem->bAfterOn && !pItem->bBeforeOn && pItem->nRankMode == 0 &&
                             pItem->nEngine == 1;
    if (bSimpleItem) {
        // A simple item run from Advanced stays there, since that mode can show it too.
        if (m_nWindowMode == 3 || m_nWindowMode == 0) {
            SetModeSimple(true);
        }
    } else if (m_nWindowMode != 2) {
        SetModeAdvanced(true);
    }
    // A copy is handed on because applying the item can lead to a search, and recording that
    // search may change the history that pItem points into.
    const CSearchHistoryItem copy = *pItem;
    return m_pFilters->ApplyHistoryItem(copy, lParam != 0) ? 1 : 0;
}

// ---- Explore -----------------------------------------------------------------------------------------

void CDlgMain::ListExploreFolder()
{
    // The view is switched on before it lists, since _Button_SearchExplore switches it off in the
    // other modes.
    m_pExplore->Activate(true);
    m_pExplore->TreeHandleExplore(true, m_pHeaderList->m_pDrillDown->IsPressed());
}

LRESULT CDlgMain::OnTreeSelChange(WPARAM, LPARAM lParam)
{
    // The message was posted, so the mode may have changed before it arrives; outside Explore it
    // is ignored.
    if (m_nWindowMode == 0) {
        m_pExplore->Activate(true);
        m_pExplore->TreeHandleExplore(lParam > 0, m_pHeaderList->m_pDrillDown->IsPressed());
    }
    return 0;
}

LRESULT CDlgMain::OnFolderChanged(WPARAM, LPARAM)
{
    m_pExplore->OnFolderChanged();
    return 0;
}

LRESULT CDlgMain::OnExploreNavEdit(WPARAM, LPARAM)
{
    m_pExplore->NavFromEdit();
    return 0;
}

LRESULT CDlgMain::OnLoadProductVersions(WPARAM, LPARAM)
{
    // The rows read the Version column through the cache when it is drawn; a repaint reads new files.
    Log("Explore.OnTreeLoadProdVersion");
    (m_nWindowMode == 0 ? m_pListExplore : m_pListSearch)->viewport()->update();
    return 0;
}

LRESULT CDlgMain::OnExploreFilterChanged(WPARAM, LPARAM)
{
    m_pExplore->OnFilterChanged();
    return 0;
}

LRESULT CDlgMain::OnSelectRow(WPARAM wParam, LPARAM)
{
    MListCtrlFiles* pList = m_nWindowMode == 0 ? m_pListExplore : m_pListSearch;
    pList->SelectRow(static_cast<int>(wParam));
    return 0;
}

LRESULT CDlgMain::OnGoExplore(WPARAM, LPARAM)
{
    // The button works both ways: in Explore it goes to the search. From a search list it switches
    // to Explore and, if a row was selected, goes on to that row's file, with "/data/docs" and
    // "a.txt" joined to "/data/docs/a.txt".
    if (m_nWindowMode == 0) {
        DoSearch();
        return 0;
    }
    const int nRow = m_pListSearch->GetFirstSelected();
    SetModeExplore(true);
    if (nRow >= 0) {
        std::string sFolder = m_ListDb.GetItemText(nRow, 4);
        if (!sFolder.empty() && sFolder.back() != '/') {
            sFolder += '/';
        }
        m_pExplore->NavigateTo(sFolder + m_ListDb.GetItemText(nRow, 0));
    }
    return 0;
}

LRESULT CDlgMain::OnOpenInExplorer(WPARAM, LPARAM)
{
    MListCtrlFiles* pList = m_nWindowMode == 0 ? m_pListExplore : m_pListSearch;
    const int nRow = pList->GetFirstSelected();
    // Without a selected row the folder selected in the tree is opened; if that is empty as well,
    // nothing happens.
    const std::string sFolder = nRow >= 0 ? pList->GetItemText(nRow, 4) : m_pTree->GetSelectedPath();
    if (!sFolder.empty()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(sFolder)));
    }
    return 0;
}

LRESULT CDlgMain::OnDrillDown(WPARAM, LPARAM)
{
    m_pExplore->OnDrillDown(m_pHeaderList->m_pDrillDown->IsPressed());
    return 0;
}

LRESULT CDlgMain::OnSearchWithin(WPARAM, LPARAM)
{
    if (!m_pSearchWithin) {
        m_pSearchWithin = std::make_unique<CSearchWithinRun>(*this);
    }
    m_pSearchWithin->Run();
    return 0;
}

LRESULT CDlgMain::OnAutoWidths(WPARAM, LPARAM)
{
    (m_nWindowMode == 0 ? m_pListExplore : m_pListSearch)->AutoWidths_ZuFinderResults2(false);
    return 0;
}

LRESULT CDlgMain::OnFontChanged(WPARAM, LPARAM)
{
    if (!m_pSettings || m_pSettings->m_nFontSize == m_nListFontSize) {
        return 0;
    }
    m_nListFontSize = m_pSettings->m_nFontSize;
    QFont font = m_pListSearch->font();
    // The stored size is scaled to points by 8/10: 12 gives 9.6. Dividing by 10.0 and not by 10
    // keeps the fraction.
    font.setPointSizeF(m_nListFontSize * 8 / 10.0);
    m_pListSearch->setFont(font);
    m_pListExplore->setFont(font);
    return 0;
}

LRESULT CDlgMain::OnHeaderMenu(WPARAM wParam, LPARAM)
{
    if (wParam == kMenuFavorites || wParam == kMenuExploreOptions) {
        m_pCommands->OnMenuButton(static_cast<int>(wParam));
    }
    return 0;
}

LRESULT CDlgMain::OnFavoriteNav(WPARAM wParam, LPARAM lParam)
{
    m_pCommands->OnFavoriteNav(static_cast<int>(wParam), lParam != 0);
    return 0;
}

LRESULT CDlgMain::OnTreeRefresh(WPARAM, LPARAM)
{
    Log("FileTree.ManualRefresh...", true);
    m_pExplore->OnTreeRefresh();
    return 0;
}

LRESULT CDlgMain::OnToggleViewer(WPARAM wParam, LPARAM)
{
    const bool bOn = wParam != 0;
    // The switch is stored for the kind of mode that is showing, so Explore and search keep
    // separate choices. A file selected while the viewer was off has not been loaded, which is why
    // the selection is shown again after switching on.
    if (m_nWindowMode == 0) {
        m_pSettings->m_bFVShowExplore = bOn;
    } else {
        m_pSettings->m_bFVShowSearch = bOn;
    }
    ShowViewerForMode();
    if (bOn) {
        OnShowSelection(0, 0);
    }
    return 0;
}

// ---- Timers ------------------------------------------------------------------------------------------

void CDlgMain::OnTimer(int nIdEvent)
{
    // This tick goes straight to the explore view without killing the timer here, so that view
    // decides when it stops.
    if (nIdEvent == kTimerFolderChange) {
        m_pExplore->OnTimer(nIdEvent);
        return;
    }
    // Killing the timer before its handler runs makes it a one-shot, and a handler that wants
    // another tick sets it again. The explore filter timer is left running for the explore view to
    // manage.
    if (nIdEvent != kTimerExploreFilter) {
        KillTimer(nIdEvent);
    }
    try {
        // An exception must not leave this function for the event loop. It is logged with at most
        // 512 characters of its text, and the window goes on.
        HandleTimer(nIdEvent);
    } catch (const std::exception& e) {
        Log(std::string("OnTimer, ") + std::string(e.what()).substr(0, 512), true);
        if (nIdEvent == kTimerKeyPoll) {
            // A failed poll tick must not leave the poll marked running (no keystroke would restart it)
            // nor the window busy.
            m_KeyPoll.Reset();
            m_bInCompile = m_bInWordSuggest = false;
            // While a search is out, the busy state belongs to it and FinishRun will end it.
            if (m_bBusy && !m_bSearchRunning) {
                SetBusy(false);
            }
        }
    }
}

void CDlgMain::HandleTimer(int nIdEvent)
{
    switch (nIdEvent) {
    case kTimerStartup:
        if (!m_bStartupTickDone) {
            m_bStartupTickDone = true;
            const std::string sVersion = theApp.GetTitleWithVersion("Zu-Finder");
            m_pVersion->SetText(sVersion);
            m_pUpdateNotice->OnStartup();
        }
        break;
    case kTimerExploreFilter:
        m_pExplore->OnTimer(nIdEvent);
        break;
    case kTimerKeyPoll:
        KeyPollTick();
        break;
    case kTimerUpdatePoll:
        m_pUpdateNotice->OnPollTick();
        break;
    case kTimerUpdateBlink:
        m_pUpdateNotice->OnBlinkTick();
        break;
    case kTimerSearch:
        if (m_bMini) {
            // A search started from the mini bar needs the full window for its results. The window
            // is restored first, and the search then runs on a second tick of the same timer.
            ToggleMiniMode();
            SetTimer(kTimerSearch, kSearchDelayMs);
        } else {
            ExecuteSearch(m_bCompileOnSearch);
        }
        break;
    default:
        break;
    }
}

void CDlgMain::KeyPollTick()
{
    // One look at what was typed. bResult says whether to look again: true arms the timer for
    // another tick, false lets the poll stop until RestartKeyPoll. The mini bar and Advanced
    // complete the filter fields, Explore completes the address, Home refreshes its history list,
    // and Simple starts a search by itself.
    m_KeyPoll.BeginTick();
    if (m_fnKeyPollProbe) {
        m_fnKeyPollProbe();
    }
    const CTypingSpeed speed = TypingSpeed(m_pSettings->m_nAutoSpeed);
    bool bResult = false;
    MRegComboStack* pText = m_pFilters->TextCombo();
    const int64_t nIdle = pText->LastKeyDown_NumMs();
    if (m_bMini || m_nWindowMode == 2) {
        bResult = m_pAutoComplete->PollFilterCombos(speed.nIdleMs);
    } else if (m_nWindowMode == 0) {
        bResult = m_pAutoComplete->PollAddressCombo(m_pExplore->Header()->m_pAddress, m_pExplore->ExploreFolder());
    } else if (m_nWindowMode == 3) {
        bResult = true;
        // Waits until typing has paused for longer than nIdleMs, refreshes the history list once
        // and then stops the poll. Before that, each tick just asks for the next.
        if (nIdle > static_cast<int64_t>(speed.nIdleMs)) {
            m_pFilters->RefreshHistoryHome(pText->GetText());
            bResult = false;
        }
    } else {
        pText->SetKeepSel(m_pSettings->m_bAutoSearch);
        if (!m_pSettings->m_bAutoSearch) {
            bResult = false;
        } else {
            bResult = true;
            if (nIdle > static_cast<int64_t>(speed.nAutoSearchMs)) {
                const std::string sText = pText->GetText();
                // This text has been searched already, so the poll can stop. The comparison needs
                // m_sLastSearchText to hold the text as typed.
                if (sText == m_sLastSearchText) {
                    m_pFilters->SetRequestText("");
                    bResult = false;
                } else if (m_bSearchRunning || m_bInCompile) {
                    bResult = true; // the engine is out on a run: look again on the next tick
                } else {
                    // Marks the engine as in use while the query compiles, so that a tick arriving
                    // meanwhile waits for the next one. OnTimer clears the mark if the compile
                    // throws.
                    m_bInCompile = true;
                    bool bMissing = false;
                    m_pQueryEngine->CompileQuery(sText, m_Query, m_pSettings->m_nShowSearchDiag, bMissing);
                    if (m_Query.bCompiled) {
                        // A query with at least one term and nothing missing is searched, and
                        // false tells StartSearch that m_Query has just been compiled. Otherwise
                        // the list is emptied and the engine's suggestions are shown. If the text
                        // did not compile at all, bResult stays true and the next tick tries
                        // again.
                        if (!bMissing && m_Query.TermCount() > 0) {
                            StartSearch(false);
                        } else {
                            m_ListDb.m_rows.DeleteAllItems();
                            m_pListSearch->Reload();
                            ShowNothingListed();
                            m_pViewer->Clear(true);
                            m_pFilters->m_arrSuggestions = m_pQueryEngine->Suggestions();
                            m_pFilters->m_sReplacedWord = m_pQueryEngine->UnknownWord();
                            m_arrSearchWords = CSearchRun::MarkTerms(m_Query);
                            m_mapSearchAlias.clear(); // no statement ran
                            m_pFilters->ShowSuggestions();
                        }
                        bResult = false;
                    }
                    m_bInCompile = false;
                }
            }
        }
    }
    if (m_nClearStatusCount > 0) {
        m_nClearStatusCount = 0;
        m_pFilters->SetRequestText("");
    }
    // The timer was killed before this tick, so it must be set again for the poll to go on.
    // EndTick gets the same answer, which keeps IsRunning in step with the timer.
    if (bResult) {
        SetTimer(kTimerKeyPoll, speed.nPollMs);
    }
    m_KeyPoll.EndTick(bResult);
}

// ---- Busy, theme, opacity, mini mode -----------------------------------------------------------------

void CDlgMain::SetBusy(bool bBusy, bool bRedraw, bool bViewer)
{
    m_bBusy = bBusy;
    // The optional creates the hold only if bRedraw asks for one, yet keeps it until the function
    // ends, so the controls change in one repaint.
    std::optional<CPaintHold::Scope> hold;
    if (bRedraw) {
        hold.emplace(this);
    }
    if (bViewer && !m_bDark) {
        m_pViewer->EnableToolbar(bBusy);
    }
    m_pFilters->EnableFilters(!bBusy);
    // In dark mode a busy window keeps its title buttons and folder tree usable.
    if (m_nWindowMode == 0 && !(m_bDark && bBusy)) {
        // Only disabling is skipped in dark mode. Enabling goes through in both themes, so a tree
        // disabled in the light theme is not left that way if the theme changes meanwhile.
        m_pTree->setEnabled(!bBusy);
    }
    if (m_nWindowMode != 1 && m_nWindowMode != 3 && !m_bDark) {
        for (FooButton* p : {m_pBtnConfigure, m_pBtnPin, m_pBtnDark, m_pBtnExplore, m_pBtnHelp, m_pBtnAdvanced,
                             m_pBtnSearch, m_pBtnHome}) {
            p->setEnabled(!bBusy);
        }
    }
    if (bRedraw) {
        update();
    }
}

void CDlgMain::ApplyStatusBar()
{
    // The window's own status line follows the mode (the run's counts are shown in every search mode);
    // the setting switches the viewer's status bar.
    m_pViewer->ShowStatusBar(m_pSettings && m_pSettings->m_bFVShowStatusBar, false);
}

void CDlgMain::OnUpdateButton()
{
    m_pUpdateNotice->OnUpdateButton();
}

void CDlgMain::ApplyTheme()
{
    // The button is the source of the theme; the settings, the database object and the window
    // follow it. Code that wants another theme has to set the button before calling.
    m_bDark = m_pBtnDark->IsPressed();
    if (m_pSettings) {
        m_pSettings->m_bDarkTheme = m_bDark;
    }
    if (m_pDb) {
        m_pDb->SetDarkMode(m_bDark);
    }
    SetDarkMode(m_bDark);
    setStyleSheet(CTheme::WindowStyleSheet(m_bDark) +
                  QString("QWidget#zuTitleBar { background: %1; border-bottom: 1px solid %2; }"
                          "FooButton#BtnHome:checked, FooButton#BtnSearch:checked, FooButton#BtnAdvanced:checked,"
                          " FooButton#BtnExplore:checked { background: %3; color: #ffffff; border-color: %3; }"
                          "MStatic#StatusLabel { background: %4; color: %5; }"
                          "QWidget#zuHeader { background: %6; }")
                      .arg(CTheme::Css(CTheme::kTitleBar, m_bDark), CTheme::Css(CTheme::kFrame, m_bDark),
                           CTheme::Css(CTheme::kAccent, m_bDark), CTheme::Css(CTheme::kStatusBar, m_bDark),
                           CTheme::Css(CTheme::kForeInactive, m_bDark), CTheme::Css(CTheme::kBkMinus1, m_bDark)));
    const QColor crLabel = m_bDark ? QColor(88, 92, 93) : QColor(165, 170, 171);
    m_pVersion->SetTextColor(crLabel);
    m_pLogLabel->SetTextColor(crLabel);
    m_pFilters->ApplyTheme(m_bDark);
    // The two headers set their text colours in code, so the style sheet above does not take care
    // of them and they must be told separately.
    m_pHeaderFavs->SetDark(m_bDark);
    m_pHeaderList->ApplyTheme(m_bDark);
    m_pExplore->ApplyTheme(m_bDark);
    m_pViewer->ApplyTheme(m_bDark);
    m_pUpdateNotice->ApplyTheme();
    zu::kit::ApplyScrollBarTheme(this, m_bDark); // the lists', the folder tree's and the viewer's
    ColorExtCombo();
    // The title buttons' drawn images; their tooltips name them.
    for (const auto& [pBtn, nImage] : {std::pair<FooButton*, int>{m_pBtnConfigure, CTitleImage::kConfigure},
                                       {m_pBtnDark, CTitleImage::kDarkMode},
                                       {m_pBtnPin, CTitleImage::kPin}}) {
        // The text is removed because the image takes its place. The opacity button is handled
        // apart, as SetOpacity writes its percentage there.
        pBtn->setText("");
        CTitleImage::Apply(pBtn, nImage, m_bDark);
    }
    CTitleImage::Apply(m_pBtnOpacity, CTitleImage::kOpacity, m_bDark);
    CTitleImage::Apply(m_pBtnMiniSearch, m_bDark ? CTitleImage::kSearchDark : CTitleImage::kSearchLight, m_bDark);
    update();
}

void CDlgMain::OnDarkMode()
{
    // The toggle has already flipped when this runs, so ApplyTheme picks up the new theme. The
    // opacity is set again after it, and the choice is saved before other windows are told to
    // change.
    ApplyTheme();
    SetOpacity(m_pSettings->m_nOpacity);
    m_pSettings->SaveDarkTheme();
    zu::PostBroadcast(wm_ThemeChange, 0, 0);
}

void CDlgMain::SetOpacity(int nPercent)
{
    // Values are held between 20 and 100, so 5 is stored as 20 and 150 as 100; the lower limit
    // keeps the window from vanishing. At 100 the button shows no number and is not pressed. The
    // mini bar is drawn fully opaque, but the setting keeps its value for the full window.
    nPercent = std::clamp(nPercent, 20, 100);
    if (m_pSettings) {
        m_pSettings->m_nOpacity = nPercent;
    }
    m_pBtnOpacity->setText(nPercent == 100 ? QString() : QString("%1%").arg(nPercent));
    CTitleImage::Apply(m_pBtnOpacity, CTitleImage::kOpacity, m_bDark);
    m_pBtnOpacity->SetPressed(nPercent != 100);
    setWindowOpacity(m_bMini ? 1.0 : nPercent / 100.0);
}

void CDlgMain::OnBnClickedOpacity()
{
    m_pCommands->OnMenuButton(kMenuOpacity);
    SetOpacity(m_pSettings->m_nOpacity); // the button's pressed look follows the value, chosen or not
}

void CDlgMain::ToggleMiniMode()
{
    if (!m_bMini) {
        // A maximised window is restored first, so that the geometry saved below is the normal
        // one. m_nWindowMode is left unchanged in mini mode; code that must know the difference
        // tests m_bMini.
        if (isMaximized()) {
            showNormal();
        }
        m_bMini = true;
        m_rcNormal = geometry();
        // The first time, the bar goes to the top of the screen at the window's left edge. After
        // that it returns to where it was last left.
        const QPoint pt = m_bMiniPosKnown ? m_rcMini.topLeft() : QPoint(m_rcNormal.left(), 0);
        m_bMiniPosKnown = true;
        for (QWidget* p : std::initializer_list<QWidget*>{m_pLeftSplit, m_pStatus}) {
            p->hide();
        }
        for (QWidget* p : m_pTitleBar->findChildren<FooButton*>()) {
            p->setVisible(p == m_pBtnMiniSearch || p == m_pBtnPin);
        }
        m_pVersion->hide();
        m_pLogLabel->hide();
        PlaceFilterPanel();
        m_pFilters->RefreshForMode(1);
        // PlaceFilterPanel has just put the panel into the left pane if the mode is Advanced, and
        // that pane is hidden now. Here the panel goes to the top host whatever the mode.
        m_pFilters->setParent(m_pTopHost);
        m_pTopLayout->addWidget(m_pFilters);
        m_pFilters->show();
        m_pTopHost->show();
        m_pFilters->ShowHistoryHome(false);
        // The full window's minimum of 900 by 560 has to be lowered first, or the setGeometry
        // below could not make the window small.
        setMinimumSize(500, 31);
        zu::kit::SetWindowFlags(this, windowFlags() | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
        // Changing the flags of a Qt window can hide it, so it is shown again.
        show();
        // As tall as the title bar and the search panel need: the field whole, with its suggestions' row.
        m_pFilters->adjustSize();
        // The panel counts with at least 64: a title bar of 36 and a panel that asks for 50 give a
        // height of 100.
        const int nHeight = m_pTitleBar->sizeHint().height() + std::max(64, m_pFilters->sizeHint().height());
        setGeometry(QRect(pt, QSize(500, nHeight)));
        setWindowOpacity(1.0);
        m_pFilters->TextCombo()->setFocus();
    } else {
        m_rcMini = geometry();
        m_bMini = false;
        zu::kit::SetWindowFlags(this, windowFlags() & ~(Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint));
        for (QWidget* p : m_pTitleBar->findChildren<FooButton*>()) {
            // The update button is not shown here even if an update is offered; UpdateUpdateButton
            // at the end decides about it.
            p->setVisible(p != m_pBtnMiniSearch && p != m_pBtnUpdate);
        }
        m_pVersion->show();
        m_pLogLabel->show();
        setMinimumSize(900, 560);
        show();
        setGeometry(m_rcNormal);
        const int nMode = m_nWindowMode;
        // With -1 as the current mode, SetMode does not take the left pane's width as the user's
        // choice while the panes are still being restored. SetModeByNumber then forces the old
        // mode, which lays them out again.
        m_nWindowMode = -1;
        SetModeByNumber(nMode);
        SetOpacity(m_pSettings->m_nOpacity);
    }
    m_pUpdateNotice->UpdateUpdateButton();
}

void CDlgMain::OnBnClickedPin()
{
    ToggleMiniMode();
}

void CDlgMain::OnBnClickedMaximize()
{
    if (m_bMini) {
        showMinimized();
    }
    if (isMaximized()) {
        showNormal();
    } else {
        showMaximized();
    }
}

void CDlgMain::OnMinimizeButton()
{
    showMinimized();
}

void CDlgMain::OnBnClickedX()
{
    OnCancel();
}

// ---- Title menus: the commands of this build ---------------------------------------------------------

void CDlgMain::OnMenuFile()
{
    m_pCommands->OnMenuButton(kMenuFile);
}

void CDlgMain::OnMenuOptions()
{
    m_pCommands->OnMenuButton(kMenuOptions);
}

void CDlgMain::OnMenuTools()
{
    m_pCommands->OnMenuButton(kMenuTools);
}

void CDlgMain::OnMenuHelp()
{
    m_pCommands->OnMenuButton(kMenuHelp);
}

void CDlgMain::OnConfigure(int nPage)
{
    CAfterOptions after(*this);
    // BeforeDialog and AfterDialog enclose the dialog and both run whether or not it was
    // confirmed; bOk tells AfterDialog which it was.
    after.BeforeDialog();
    CConfigOutcome o;
    bool bOk = false;
#ifdef ZU_MAINWND_HAS_CONFIG
    {
        CDlgConfig dlg(this, m_pApp);
        dlg.m_nStartTab = nPage;
        // A page of -1 asks for no particular page, and then no start domain is passed either.
        if (nPage != -1 && m_pFilters->DomainCombo()) {
            dlg.m_strStartDomain = m_pFilters->DomainCombo()->currentText().toStdString();
        }
        bOk = dlg.DoModal() == IDOK;
        // The outcome is copied while the dialog still exists. The block then destroys the dialog
        // before AfterDialog acts on the result.
        o = dlg.Outcome();
    }
#else
    (void)nPage;
    Log("OnConfigure: the options dialog is not in this build", true);
#endif
    // The re-index of the results runs as a process of its own with its progress window, or in a running
    // AutoIndexer; this window stays usable.
    after.AfterDialog(bOk, o);
}

void CDlgMain::OnHelpButton()
{
    // The help page of the window's mode: 0 Explore, 1 Simple, 2 Advanced, 3 Home.
    static const char* const s_topics[] = {"zufinder-explore", "zufinder-simple", "zufinder-advanced", "zufinder-home"};
    const int nMode = m_nWindowMode >= 0 && m_nWindowMode <= 3 ? m_nWindowMode : 3;
    Core().pApp->ShowContextTips(s_topics[nMode]);
}

void CDlgMain::OpenUrl(const std::string& sUrl)
{
    m_pCommands->OpenUrl(sUrl);
}

void CDlgMain::Broadcast(unsigned nMsg, int64_t wParam, int64_t lParam)
{
    if (m_pCommands->m_fnBroadcast) {
        m_pCommands->m_fnBroadcast(nMsg, wParam, lParam);
    }
}

void CDlgMain::Reindex(const std::string& sFolder)
{
    m_pCommands->Reindex(sFolder);
}

FooButton* CDlgMain::MenuButton(int nKind) const
{
    // The size test covers a call made before the title bar has filled the array. Kinds other than
    // the four menus and opacity have no button and give nullptr.
    if (nKind >= kMenuFile && nKind <= kMenuHelp && static_cast<std::size_t>(nKind) < m_arrMenuButtons.size()) {
        return m_arrMenuButtons[static_cast<std::size_t>(nKind)];
    }
    return nKind == kMenuOpacity ? m_pBtnOpacity : nullptr;
}

CMainCommandsWindow CDlgMain::CommandsWindow()
{
    return {this, m_bDark, m_nWindowMode, m_bReindexRunning};
}

CMainCore CDlgMain::Core()
{
    // Made anew on each call, so it shows the state of the moment: the engine is null while a
    // search is out, because the worker is using it. Callers have to test it and should not keep
    // the result across a search. Without an application object of its own, the window passes the
    // global one.
    return {m_pSettings,
            m_pDb,
            m_pLogMgr,
            m_bSearchRunning ? nullptr : m_pQueryEngine,
            m_pApp != nullptr ? m_pApp : &theApp,
            &m_SearchHistory};
}

CMainPanels CDlgMain::Panels() const
{
    // These are borrowed pointers. The window keeps ownership, so a caller must not delete them or
    // hold on to them longer than the window lives.
    return {m_pFilters, m_pExplore.get(), m_pTree, m_pHeaderFavs, m_pListSearch, m_pListExplore, m_pViewer.get()};
}

void CDlgMain::CheckForUpdates()
{
    m_pUpdateNotice->OnCheckForUpdate();
}

void CDlgMain::RevealViewer()
{
    const bool bViewerOn =
        m_nWindowMode == 0 ? m_pSettings && m_pSettings->m_bFVShowExplore : m_pSettings && m_pSettings->m_bFVShowSearch;
    if (m_bInitDone && !bViewerOn) {
        // Posting the toggle message lets OnToggleViewer do the whole job: it stores the setting,
        // shows the pane, presses the header button and loads the selected file. During set-up
        // nothing is posted.
        PostMessage(WMU_TOGGLE_VIEWER, 1, 0);
    }
}

void CDlgMain::RefreshExploreListing()
{
    // Outside Explore nothing needs refreshing, because SetModeExplore lists the folder again when
    // the mode is entered.
    if (m_nWindowMode == 0 && m_pExplore) {
        m_pExplore->OnTreeRefresh();
    }
}

bool CDlgMain::Launch(const std::string& sProgram, const std::vector<std::string>& arrArgs)
{
    return m_pCommands->Launch(sProgram, arrArgs);
}

int CDlgMain::TrackMenu(CTitleMenu& menu, int nKind)
{
    return m_pCommands->m_fnTrack(menu, nKind);
}

void CDlgMain::RunCommand(int nId)
{
    m_pCommands->Dispatch(nId);
}

void CDlgMain::OnVersionLabelClicked()
{
    m_pCommands->Dispatch(kCmdWebsite);
}

void CDlgMain::OnLogLabelClicked()
{
    if (m_pLogMgr) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(m_pLogMgr->GetLogFile())));
    }
}

void CDlgMain::OnMenuResourceCommand(int nId)
{
    // Commands from the resource id range are translated to this window's own command numbers. An
    // id without a twin gives 0 and is ignored.
    if (const int nTwin = TwinCommandOf(nId)) {
        m_pCommands->Dispatch(nTwin);
    }
}

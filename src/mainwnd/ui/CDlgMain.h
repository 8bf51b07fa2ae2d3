// The main window: the user's one window in every interactive run mode. Four modes (0 Explore, 1 Simple,
// 2 Advanced, 3 Home) over one frame: a title row with the menu, mode and theme buttons, the filter panel
// (left in Advanced, a centred search pill in Simple and Home), the favourites and results headers, the
// results list with the viewer beside it in a splitter, the folder tree and explore list in Explore,
// and the status line. Its message map holds every private message of the panels and the three
// registered messages it answers (EXIT-NOW closes it, SHOW-SEARCHDLG brings it forward,
// PATHS-CLEARCACHE drops cached paths).
//
// The search run: Search Now (or Enter) clears the list, shows "Working on it..." and starts the
// compile and the query on a worker thread, so that the window stays responsive; the worker fills rows
// of its own, and when it posts back the rows replace the list's, the status line and the diagnostics
// are written and the search goes into the history ("SearchHistory.dat"). The query engine and the
// window's parsed query are used by one thread at a time: while a run is out, the keystroke poll does
// not compile and a new search waits for the run to end.
//
// Timers keep their ids (mainwnd/CMainTimers.h); every tick runs inside a guard that logs an exception,
// and a failed keystroke-poll tick leaves the poll stopped (the next keystroke restarts it) and the
// window not busy.
//
// Its helpers (the title menus' commands, the lists' row actions, the Update button, the steps around the
// options dialog, the search within the listed rows) reach it only through their host interfaces
// (IMainCommandsHost.h and the like), which it implements; none of them includes this header.
//
// Threading: the UI thread, except the search worker, which touches only the engine, the parsed query,
// the database and its run's request and outcome (mainwnd/CSearchRun.h): the window reads what a run
// found from the outcome, never from the engine.
#pragma once

#include "kit/MDialog.h"
#include "mainwnd/CMainTimers.h"
#include "mainwnd/CSearchHistory.h"
#include "mainwnd/CSearchRequestBuilder.h"
#include "mainwnd/ui/IAfterOptionsHost.h"
#include "mainwnd/ui/IMainCommandsHost.h"
#include "mainwnd/ui/IRowActionsHost.h"
#include "mainwnd/ui/ISearchWithinHost.h"
#include "mainwnd/ui/IUpdateNoticeHost.h"
#include "mainwnd/ui/MListCtrlDb2.h"
#include "query/CQuery.h"
#include "query/CResultRows.h"
#include "query/CSearchRequest.h"

#include <QByteArray>
#include <QRect>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CAppSettings;
class CAutoCompleter;
class CDlgFilters;
class CDlgHeaderFavs;
class CDlgHeaderList;
class CFileTreeCtrl;
class CLogMgr;
class CQueryEngine;
class FooButton;
class IFileViewerPane;
class CSearchWithinRun;
class MComboBox;
class MListCtrlFiles;
class MLiteDb;
class MStatic;
class QSplitter;
class QStackedWidget;
class QVBoxLayout;
class QWidget;
class CExploreRows;
class CExploreView;
class CMainCommands;
class CRowActions;
class CUpdateNotice;
class CZubrick2App;

class CDlgMain : public MDialog,
                 public IAfterOptionsHost,
                 public IMainCommandsHost,
                 public IMainWindowSteps,
                 public IRowActionsHost,
                 public ISearchWithinHost,
                 public IUpdateNoticeHost
{
    Q_OBJECT

public:
    // Posted by the search worker when its run has ended.
    static constexpr unsigned WMU_SEARCH_DONE = WM_APP + 14;

    explicit CDlgMain(QWidget* pParent = nullptr);
    ~CDlgMain() override;

    // ---- Set by start-up before DoModal (borrowed) ----------------------------------------------------
    CAppSettings* m_pSettings = nullptr;
    CLogMgr* m_pLogMgr = nullptr;
    MLiteDb* m_pDb = nullptr;
    CQueryEngine* m_pQueryEngine = nullptr;
    CZubrick2App* m_pApp = nullptr; // whose settings and database the options dialog edits (none: theApp)
    std::string m_sStartFolder;     // run modes 13 and 15: the path field's start value
    std::string m_sStartFileName;   // run mode 15: the file-name field's start value
    bool m_bShowAbout = false;      // run mode 22
    bool m_bReindexRunning = false;
    // The results' context menu offers to remove vanished files and to re-index: a file shown or chosen
    // had gone. Cleared by every run and by RemoveMissingFiles.
    bool m_bAppendMenu_ReindexAction = false;

    // ---- Owned ---------------------------------------------------------------------------------------
    CSearchHistory m_SearchHistory;
    CQuery m_Query;
    std::string m_sLastSearchText;
    std::string m_sStatusText;
    std::string m_sQueryDiag;
    int m_nSearchRowCount = 0;
    int m_nWindowMode = 3;
    bool m_bMini = false;
    bool m_bInitDone = false;
    std::unique_ptr<CSearchWithinRun> m_pSearchWithin; // the search within the listed rows, from its first use

    // ---- Modes ---------------------------------------------------------------------------------------
    void SetMode(int nMode);
    void SetModeHome(bool bForce);
    void SetModeSimple(bool bForce);
    void SetModeAdvanced(bool bForce);
    void SetModeExplore(bool bForce) override;
    void SetModeByNumber(int nMode);
    void CheckModeButton(int nMode, bool bPressed);
    void UpdatePanelsForMode();
    void ShowViewerForMode();

    // ---- The search run ------------------------------------------------------------------------------
    void DoSearch() override;
    void StartSearch(bool bCompile);
    void ExecuteSearch(bool bCompile);
    // Marks the last run's terms (m_arrSearchWords) in the viewer and the results list, and its alias map
    // (m_mapSearchAlias) in the viewer's diagnostics tab.
    void HighlightSearchWords();
    void ClearResults(bool bFull);
    void SelectNextResult(bool bForward, bool bMediaOnly);
    void ShowFilteredStatus(const std::string& sExt) override;
    bool GetExtFilter(std::string& sExt) const;
    bool IsSearchRunning() const { return m_bSearchRunning; }
    // Removes the rows (and index rows) of files that no longer exist among these paths.
    void RemoveMissingFiles(const std::vector<std::string>& arrPaths) override;

    // ---- Title bar, theme, mini mode -----------------------------------------------------------------
    void ApplyTheme();
    void OnDarkMode();
    void SetOpacity(int nPercent) override;
    void ToggleMiniMode();
    // Disables the window's controls around long work (bRedraw: repaint once at the end; bViewer: the
    // viewer's toolbar too). In dark mode the title buttons and the folder tree stay enabled.
    void SetBusy(bool bBusy, bool bRedraw = false, bool bViewer = true) override;
    // Shows or hides the viewer's status bar after the "Status Bar" setting.
    void ApplyStatusBar() override;
    // The options dialog at page nPage (-1: the page shown last; 6: About).
    void OnConfigure(int nPage = -1) override;

    // ---- Widgets the tests and the screenshots reach -------------------------------------------------
    CDlgFilters* Filters() const { return m_pFilters; }
    CAutoCompleter* AutoCompleter() const { return m_pAutoComplete; }
    MListCtrlFiles* ResultsList() const { return m_pListSearch; }
    MListCtrlFiles* ExploreList() const { return m_pListExplore; }
    CExploreView* Explore() const { return m_pExplore.get(); }
    MStatic* StatusLabel() const { return m_pStatus; }
    IFileViewerPane* Viewer() const override { return m_pViewer.get(); }
    MListCtrlDb2& ResultRows() { return m_ListDb; }
    MComboBox* ExtCombo() const { return m_pExtCombo; }
    int KeyPollState() const { return m_KeyPoll.Value(); }
    bool IsBusy() const { return m_bBusy; }
    CMainCommands& Commands() const { return *m_pCommands; }
    CRowActions& RowActions() const { return *m_pRowActions; }
    CUpdateNotice& UpdateNotice() const { return *m_pUpdateNotice; }
    // The clock of the timers' deadlines and the keystroke poll (milliseconds).
    zu::mainwnd::TickFn m_fnTick = zu::mainwnd::SteadyTickMs;
    // Runs the search on the window's thread instead of a worker (the tester's and the benchmark's
    // choice when they measure the engine alone).
    bool m_bSearchOnWorker = true;

    // ---- What the helpers ask of the window (their host interfaces) ------------------------------------
    CAppSettings* Settings() const override { return m_pSettings; }
    FooButton* UpdateButton() const override { return m_pBtnUpdate; }
    bool IsDark() const override { return m_bDark; }
    bool IsMini() const override { return m_bMini; }
    bool SetTimer(int nIdEvent, unsigned nElapseMs) override { return MDialog::SetTimer(nIdEvent, nElapseMs); }
    bool KillTimer(int nIdEvent) override { return MDialog::KillTimer(nIdEvent); }
    QWidget* HostWidget() override { return this; }
    void OpenUrl(const std::string& sUrl) override;
    CMainCore Core() override;
    CMainPanels Panels() const override;
    void ClearPathCaches() override { OnPathsClearCache(0, 0); }
    void Broadcast(unsigned nMsg, int64_t wParam, int64_t lParam) override;
    void Reindex(const std::string& sFolder) override;
    CMainCommandsWindow CommandsWindow() override;
    FooButton* MenuButton(int nKind) const override;
    IMainWindowSteps& WindowSteps() override { return *this; }
    void Log(const std::string& sText, bool bAlways = false) override;
    void CloseWindow() override { OnCancel(); }
    void CheckForUpdates() override;
    MListCtrlFiles* CurrentList() const override { return m_nWindowMode == 0 ? m_pListExplore : m_pListSearch; }
    void RevealViewer() override;
    void ShowStatus(const std::string& sText) override;
    void RefreshExploreListing() override;
    bool IndexMayBeStale() const override { return m_bAppendMenu_ReindexAction; }
    void SetIndexMayBeStale() override { m_bAppendMenu_ReindexAction = true; }
    bool Launch(const std::string& sProgram, const std::vector<std::string>& arrArgs) override;
    int TrackMenu(CTitleMenu& menu, int nKind) override;
    void RunCommand(int nId) override;

protected:
    void BuildMessageMap(MMessageMap& map) override;
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    void OnTimer(int nIdEvent) override;
    void OnDestroy() override;
    void closeEvent(QCloseEvent* pEvent) override;
    // Escape never closes this window (the close box, File > Exit and /ExitNow do): in a list it
    // leaves the list for the search field, in a field it only closes the field's lists.
    void keyPressEvent(QKeyEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

public:
    // The timer dispatcher; OnTimer calls it inside the guard. Public for the tests of the guard.
    void HandleTimer(int nIdEvent);
    // A hook that runs at the start of a keystroke-poll tick (tests make it throw).
    std::function<void()> m_fnKeyPollProbe;
    // The indexing lock around the removal of vanished files' index rows: acquire answers whether this
    // process holds it now (without waiting); release lets go of a lock that acquire took.
    std::function<bool()> m_fnAcquireIndexLock;
    std::function<void()> m_fnReleaseIndexLock;

private:
    // Message handlers (every private message of the window).
    LRESULT OnListNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnTreeSelChange(WPARAM wParam, LPARAM lParam);
    LRESULT OnFolderChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnExploreNavEdit(WPARAM wParam, LPARAM lParam);
    LRESULT OnLoadProductVersions(WPARAM wParam, LPARAM lParam);
    LRESULT OnExploreFilterChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnShowSelection(WPARAM wParam, LPARAM lParam);
    LRESULT OnViewerNextFile(WPARAM wParam, LPARAM lParam);
    LRESULT OnRemoveMissing(WPARAM wParam, LPARAM lParam);
    LRESULT OnComboCommit(WPARAM wParam, LPARAM lParam);
    LRESULT OnFocusRequest(WPARAM wParam, LPARAM lParam);
    LRESULT OnPathComboSelect(WPARAM wParam, LPARAM lParam);
    LRESULT OnComboChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnComboSelected(WPARAM wParam, LPARAM lParam);
    LRESULT OnComboEdited(WPARAM wParam, LPARAM lParam);
    LRESULT OnSearchNow(WPARAM wParam, LPARAM lParam);
    LRESULT OnSelectRow(WPARAM wParam, LPARAM lParam);
    LRESULT OnGoExplore(WPARAM wParam, LPARAM lParam);
    LRESULT OnOpenInExplorer(WPARAM wParam, LPARAM lParam);
    LRESULT OnDrillDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnSearchWithin(WPARAM wParam, LPARAM lParam);
    LRESULT OnAutoWidths(WPARAM wParam, LPARAM lParam);
    LRESULT OnFontChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnHeaderMenu(WPARAM wParam, LPARAM lParam);
    LRESULT OnFavoriteNav(WPARAM wParam, LPARAM lParam);
    LRESULT OnTreeRefresh(WPARAM wParam, LPARAM lParam);
    LRESULT OnToggleViewer(WPARAM wParam, LPARAM lParam);
    LRESULT OnRunHistoryItem(WPARAM wParam, LPARAM lParam);
    LRESULT OnFiltersCleared(WPARAM wParam, LPARAM lParam);
    LRESULT OnSearchDone(WPARAM wParam, LPARAM lParam);
    LRESULT OnExitNow(WPARAM wParam, LPARAM lParam);
    LRESULT OnShowSearchDlg(WPARAM wParam, LPARAM lParam);
    LRESULT OnPathsClearCache(WPARAM wParam, LPARAM lParam);
    // Commands.
    void OnBnClickedHome();
    void OnBnClickedSearch();
    void OnBnClickedAdvanced();
    void OnBnClickedExplore();
    void OnBnClickedPin();
    void OnBnClickedOpacity();
    void OnBnClickedMaximize();
    void OnMinimizeButton();
    void OnBnClickedX();
    void OnMenuFile();
    void OnMenuOptions();
    void OnMenuTools();
    void OnMenuHelp();
    void OnConfigureButton() { OnConfigure(-1); }
    void OnUpdateButton();
    // The "?" button: the help of the window's mode (CZubrick2App::ShowContextTips).
    void OnHelpButton();
    // The version label: the web site, as Help > Website.
    void OnVersionLabelClicked();
    void OnLogLabelClicked();
    void OnExtFilterChange();
    // A command of the window's menu resource: its title-menu twin (TwinCommandOf).
    void OnMenuResourceCommand(int nId);

    void BuildWindow();
    // The title row of BuildWindow: menus, modes, labels, theme and window buttons.
    void BuildTitleBar(QVBoxLayout* pRoot);
    // Shows the version and log labels of the title row only where they fit whole (never in mini mode);
    // run on each resize of the row.
    void FitTitleRow();
    void PlaceFilterPanel();
    void _Button_SearchExplore(bool bUpdatePanels);
    void ShowFileInViewer();
    // The list was emptied without a run (search as you type met a word the index lacks): the status
    // line and the list's message say so, never what the run before found.
    void ShowNothingListed();
    void KeyPollTick();
    void RestartKeyPoll();
    // Shows the outcome of the run in m_pRun: rows, status line, diagnostics, suggestions, the terms to
    // mark; records the search in the history; ends the run.
    void FinishRun();
    // Records the search in the history: its rows (none when the query did not run) and its seconds.
    void RecordHistory(bool bRan, double dSeconds);
    void ListExploreFolder();
    void ColorExtCombo();
    void LoadLayout();
    void SaveLayout();

    // Widgets.
    QWidget* m_pTitleBar = nullptr;
    QWidget* m_pTopHost = nullptr;
    QVBoxLayout* m_pTopLayout = nullptr;
    QSplitter* m_pLeftSplit = nullptr;    // 1439: left pane | results
    QSplitter* m_pResultsSplit = nullptr; // 1563: results list | viewer
    QStackedWidget* m_pLeftStack = nullptr;
    QWidget* m_pLeftFilterHost = nullptr;
    QVBoxLayout* m_pLeftFilterLayout = nullptr;
    QStackedWidget* m_pListStack = nullptr;
    QWidget* m_pRightPane = nullptr;
    CDlgFilters* m_pFilters = nullptr;
    CAutoCompleter* m_pAutoComplete = nullptr; // suggestions while typing (a child object)
    CDlgHeaderFavs* m_pHeaderFavs = nullptr;
    CDlgHeaderList* m_pHeaderList = nullptr;
    MListCtrlFiles* m_pListSearch = nullptr;  // 1322
    MListCtrlFiles* m_pListExplore = nullptr; // 1323
    CFileTreeCtrl* m_pTree = nullptr;         // 1277
    MComboBox* m_pExtCombo = nullptr;         // 1026
    MStatic* m_pStatus = nullptr;             // 1056
    MStatic* m_pVersion = nullptr;            // 1481
    MStatic* m_pLogLabel = nullptr;           // 1482
    FooButton* m_pBtnHome = nullptr;          // 1564
    FooButton* m_pBtnSearch = nullptr;        // 1528
    FooButton* m_pBtnAdvanced = nullptr;      // 1003
    FooButton* m_pBtnExplore = nullptr;       // 1183
    FooButton* m_pBtnHelp = nullptr;          // 1185
    FooButton* m_pBtnConfigure = nullptr;     // 1184
    FooButton* m_pBtnDark = nullptr;          // 1443
    FooButton* m_pBtnOpacity = nullptr;       // 1551
    FooButton* m_pBtnUpdate = nullptr;        // 1580
    FooButton* m_pBtnPin = nullptr;           // 1001
    FooButton* m_pBtnMiniSearch = nullptr;    // 1521
    std::vector<FooButton*> m_arrMenuButtons; // 1445, 1447, 1449, 1451
    std::unique_ptr<IFileViewerPane> m_pViewer;
    std::unique_ptr<CMainCommands> m_pCommands;
    std::unique_ptr<CRowActions> m_pRowActions;
    std::unique_ptr<CUpdateNotice> m_pUpdateNotice;

    // State.
    MListCtrlDb2 m_ListDb; // the results list's rows
    std::unique_ptr<CExploreRows> m_pExploreRows;
    std::unique_ptr<CExploreView> m_pExplore; // explore mode: its panes, listing and folder watch
    CResultRows m_searchRows; // the last run's rows as it listed them, for the extension filter (less the
                              // files removed from the index since)
    CMapStrToInt m_mapExtRows;
    std::vector<unsigned> m_arrDomainExtIds;
    std::vector<std::string> m_arrSearchWords; // the last run's terms to mark (its outcome's)
    CMapStrToInt m_mapSearchAlias;             // the last run's alias map (its outcome's), for the viewer
    bool m_bCompileOnSearch = true;
    bool m_bBusy = false;
    bool m_bInCompile = false;
    bool m_bInWordSuggest = false;
    bool m_bDark = true;
    bool m_bMinimized = false;
    int m_nListFontSize = 0;
    int m_nClearStatusCount = 0;
    zu::mainwnd::CKeyPollState m_KeyPoll;
    bool m_bStartupTickDone = false;
    QRect m_rcNormal;
    QRect m_rcMini;
    bool m_bMiniPosKnown = false;
    bool m_bTookIndexLock = false; // the removal of vanished files took the indexing lock itself

    // The run out on the worker.
    struct Run;
    std::unique_ptr<Run> m_pRun;
    std::thread m_worker;
    bool m_bSearchRunning = false;
    bool m_bSearchPending = false;
};

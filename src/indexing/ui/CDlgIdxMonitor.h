// The AutoIndexer's window: a hidden dialog in the notification area (a tray icon where the desktop has
// one) that holds the indexing mutex through its process's life, watches every index path, applies each
// settled change and lists it, runs the re-index requests that other processes hand to it (REINDEX),
// reloads its rules when the options change (PATHS-CHANGE), re-themes (THEME-CHANGE), shows itself when
// the main window asks (SHOW-AUTOINDEXER, for desktops without a tray), ends on EXIT-NOW and relaunches itself with
// "/AutoIndexRestart" after a completed pass.
//
// The engine (CAutoIndexEngine) does the work; this window drives it with one self-rearming timer that
// runs only while work waits (12 to 80 ms by the priority slider, and until the head change is due in
// steps of at most 500 ms), a slow timer for the periodic checks, and shows what was applied: the list of
// applied changes and events, the counters, the path counts, the priority slider and the Auto Index and
// AutoScroll toggles.
//
// Threading: the UI thread. The watcher's thread reaches the window only through posted messages.
#pragma once

#include "indexing/CAutoIndexEngine.h"
#include "kit/MDialog.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QSystemTrayIcon;
class QTreeWidget;
class CIndexProgress;
class CAppSettings;

class CDlgIdxMonitor : public MDialog
{
    Q_OBJECT

public:
    // Control ids.
    enum
    {
        IDC_TITLE = 1374,
        IDC_LIST = 1397,
        IDC_INDEXED = 1080,
        IDC_QUEUED = 1089,
        IDC_TOTAL = 1087,
        IDC_DISTINCT = 1088,
        IDC_INDEX_PATHS = 1287,
        IDC_NOISE_FOLDERS = 1289,
        IDC_SETTINGS_HEAD = 1511,
        IDC_PRIORITY_LABEL = 1504,
        IDC_MAX_LABEL = 1283,
        IDC_PRIORITY = 1502,
        IDC_AUTOINDEX = 1279,
        IDC_AUTOSCROLL = 1263,
        IDC_ADVANCED = 17,
        IDC_REINDEX = 14,
        IDC_SEARCH = 20,
        IDC_EXIT = 32807,
        IDC_EXPLORE = 21,
        IDC_PROPERTIES = 22,
        IDC_WORDSLIST = 23,
        IDC_CLEAR = 24,
        IDC_HIDE = 1550,
    };
    static constexpr int kTimerTick = 26984;
    static constexpr int kTimerPeriodic = 26985;
    static constexpr int kPeriodicMs = 10000;

    // env: the re-index environment of the application (database, log, settings, mutex name).
    CDlgIdxMonitor(CReindexEnv env, int nDefaultMaxKb, bool bNoSearch, bool bDark);
    ~CDlgIdxMonitor() override;

    // The settings object (DarkTheme, IndexDownloadOneDrive, ShowSearchDiag are re-read from it); nullptr in
    // tests. The window title (the application's title with its version + " AutoIndexer").
    CAppSettings* m_pSettings = nullptr;
    std::string m_sTitle = "Zu-Finder 26.0.0 AutoIndexer";

    // Re-index everything on the first tick (start-up's install check or an interrupted pass).
    bool m_bFirstTickReindex = false;
    // Bring the index up to what is on disk on the first tick, beside the watches (unless the first tick
    // re-indexes everything anyway).
    bool m_bCatchUpAtStart = true;
    // Relaunch the AutoIndexer when it ends (set after a completed pass).
    bool m_bRequestIndexerRestart = false;

    // Ends the AutoIndexer: cancels a running pass, stops the watches, ends the modal loop and, when a
    // restart is due, starts "/AutoIndexRestart".
    void ExitIndexer();

    // The timer interval of a priority position (0 Min 80 ms, 1 Low 40, 2 Medium 30, 3 Max 12).
    static int IntervalOf(int nPosition);
    static const char* PriorityWord(int nPosition);

    CAutoIndexEngine& Engine() { return m_engine; }
    QTreeWidget* List() const { return m_pList; }
    // The change list's own menu items beside CListMenu's defaults.
    static constexpr int kMenuWordsList = 40;
    static constexpr int kMenuAbout = 41;
    QSystemTrayIcon* Tray() const { return m_pTray; }
    bool IsAutoScroll() const;

    // Opens the examine-file-index dialog of a file (nFileID, nPathID, name, folder) over pParent; the
    // executable fills it in when that dialog is in the build (empty: the WordsList button only beeps).
    static std::function<void(QWidget* pParent, int64_t nFileID, int64_t nPathID, const std::string& sName,
                              const std::string& sFolder)>
        s_fnExamineFile;
    // Starts another process of the program (the search window, "/About", "/AutoIndexRestart"); tests
    // replace it. Default: the process launcher.
    static std::function<void(const std::vector<std::string>& arrArgs)> s_fnLaunch;

    // Appends a list row (time now, action, folder, file) and selects it when AutoScroll is on.
    void AddListRow(const std::string& sFolder, const std::string& sFile, const std::string& sAction);

protected:
    void BuildMessageMap(MMessageMap& map) override;
    bool OnInitDialog() override;
    void OnTimer(int nIdEvent) override;
    void OnCancel() override; // Escape and the close box hide the window
    void OnDestroy() override;

private:
    LRESULT OnMessage_ExitNow(WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage_Reindex(WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage_PathsChange(WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage_ThemeChange(WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage_ShowAutoIndexer(WPARAM wParam, LPARAM lParam); // shows and raises the window
    LRESULT OnChangeQueued(WPARAM wParam, LPARAM lParam);
    LRESULT OnWatchError(WPARAM wParam, LPARAM lParam);
    LRESULT OnWatchOverflow(WPARAM wParam, LPARAM lParam);

    void OnReindex();
    void OnSearch();
    // Starts the program's About page ("/About"): the tray menu's and the list menu's About item.
    void OnAbout();
    // A command of the change list's context menu (CListMenu's codes, kMenuWordsList, kMenuAbout).
    void OnListMenu(int nCode);
    void OnExit();
    void OnExplore();
    void OnProperties();
    void OnWordsList();
    void OnClear();
    void OnHide();
    void OnShow();
    void OnAutoIndexToggle();
    void OnAutoScrollToggle();
    void OnAdvancedToggle();

    void StartTimer(int64_t nDelayMs = -1);
    void _IdxTimer();
    void _RunQueuedReindex();
    void _RunCatchUp();
    void _UpdateStats();
    void _ShowPathCounts();
    void _UpdatePriorityTip();
    void _ApplyAutoIndexState();
    void ApplyTheme();
    bool _GetSelectedFile(std::string& sFolder, std::string& sFile) const;
    void AddRows(const std::vector<CAutoIndexEngine::Row>& arrRows);
    void SaveLayout();
    void LoadLayout();
    void EnableButtons(bool bEnable);
    void BuildControls();
    void BuildTray();

    // A folder text handed from the watcher's thread with a posted message (the message's lParam names it).
    int64_t StoreText(const std::string& s);
    std::string TakeText(int64_t nId);

    CAutoIndexEngine m_engine;
    int m_nDefaultMaxKb;
    bool m_bNoSearch;
    bool m_bTimerArmed = false;
    bool m_bMinimiseOnFirstTick = true;
    bool m_bExitConfirmOpen = false;
    bool m_bEnospcShown = false; // the watch-limit notice was shown (once per process)
    bool m_bExiting = false;
    int m_nPriorityTipPos = -1;
    int64_t m_arrShown[4] = {-1, -1, -1, -1}; // counter values last shown
    CIndexProgress* m_pProgress = nullptr;    // the running pass's display

    std::mutex m_mxTexts;
    std::map<int64_t, std::string> m_mapTexts;
    int64_t m_nNextText = 1;

    QLabel* m_pTitle = nullptr;
    QTreeWidget* m_pList = nullptr;
    QLabel* m_arrCounters[4] = {};
    QLabel* m_pIndexPaths = nullptr;
    QLabel* m_pNoiseFolders = nullptr;
    QSlider* m_pSlider = nullptr;
    QPushButton* m_pAutoIndex = nullptr;
    QPushButton* m_pAutoScroll = nullptr;
    QPushButton* m_pAdvanced = nullptr;
    QWidget* m_pAdvancedPanel = nullptr;
    QSystemTrayIcon* m_pTray = nullptr;
    QMenu* m_pTrayMenu = nullptr;
};

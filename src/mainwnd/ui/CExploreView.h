// Explore mode of the main window: the folder tree with the explore header above it and the footer below,
// and the explore list with its filter row (file name 1545, folder path 1546, extension 1252, clear 1469).
// Selecting a folder lists its files (its whole subtree with Drill Down) on a worker thread
// (CExploreLister); rows stream into the list as they are read and are sorted when the listing ends, and
// a listing past 1000 entries shows a progress window whose Cancel keeps the rows read so far. Typing in
// a filter reloads once the typing pauses (timer 26993, two typing-speed periods after the last edit).
// With ExpAutoRefresh on, a folder watch (CFolderMonitor) follows files created, removed and renamed in
// the listed folder; a burst of changes reloads once, 1500 ms after the last one (timer 27000), except in
// drill mode. Leaving explore mode cancels the listing and stops the watch.
//
// The timers are the main window's (their ticks come back through OnTimer); deadlines use the window's
// injectable clock (fnTick).
//
// Threading: the UI thread; the lister's worker and the watcher's thread only post to it.
#pragma once

#include "mainwnd/CExploreLister.h"
#include "mainwnd/CFolderMonitor.h"
#include "mainwnd/CMainTimers.h"
#include "mainwnd/ui/CTreeColorizer.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>

class CAppSettings;
class CFolderStats;
class CDlgFooterExp;
class CDlgHeaderExp;
class CDlgProgress;
class CExploreRows;
class CFileTreeCtrl;
class FooButton;
class MComboBox;
class MDialog;
class MListCtrlFiles;
class QLineEdit;
class QTimer;
class QWidget;

class CExploreView : public QObject
{
    Q_OBJECT

public:
    // pMain owns the timers and receives the posted messages; the tree, list and rows are the window's.
    CExploreView(MDialog* pMain, CAppSettings* pSettings, CFileTreeCtrl* pTree, MListCtrlFiles* pList,
                 CExploreRows* pRows);
    ~CExploreView() override;

    // Hooks into the window (set before use).
    zu::mainwnd::TickFn fnTick = zu::mainwnd::SteadyTickMs;
    std::function<void(const std::string&)> fnStatus; // the status line
    std::function<bool()> fnIsDrill;                  // the Drill Down button's state
    std::function<void(bool)> fnSetDrill;             // checks or unchecks it
    std::function<void()> fnClearViewer;
    std::function<void(const std::string&, const std::string&)> fnShowFile; // folder, name
    // The folder sums that colouring nMode (ExpColorize) draws from, nullptr when none.
    std::function<const CFolderStats*(int nMode)> fnFolderStats;
    // Handed to each listing (CExploreLister::Request::fnEntry; runs on its worker); tests pace with it.
    std::function<void(int64_t nEntries)> fnListEntry;

    // Builds the two panes: the tree between header and footer, and the filter row above the list.
    void Build(QWidget* pParent);
    QWidget* LeftPane() const { return m_pLeftPane; }
    QWidget* ListPane() const { return m_pListPane; }
    CDlgHeaderExp* Header() const { return m_pHeader; }
    CDlgFooterExp* Footer() const { return m_pFooter; }
    CFileTreeCtrl* Tree() const { return m_pTree; }
    QLineEdit* NameFilter() const { return m_pNameFilter; }
    QLineEdit* PathFilter() const { return m_pPathFilter; }
    MComboBox* ExtCombo() const { return m_pExtCombo; }
    FooButton* ClearButton() const { return m_pClear; }

    // Entering (true) or leaving (false) explore mode.
    void Activate(bool bOn);
    // Lists the tree's selected folder (a selected file: its folder, the file shown in the viewer).
    bool TreeHandleExplore(bool bForce, bool bDrill);
    // Makes sPath the explore folder and lists it when it changed (or bForce); a new folder clears the
    // filters and ends drill mode. True when a listing started.
    bool TreeSetIfDifferent(const std::string& sPath, bool bForce, bool bDrill);
    // Starts the listing of sFolder with the current filters and extension choice.
    bool TreeLoadFiles(const std::string& sFolder, bool bDrill);
    // Shows a folder, or a file's folder with the file selected once listed.
    void NavigateTo(const std::string& sPath);
    void NavFromEdit();
    void OnAddressCommit();
    void OnFolderChanged();
    void OnFilterChanged();
    // A tick of timer 26993 or 27000: true when it was one of them.
    bool OnTimer(int nIdEvent);
    void OnTreeRefresh();
    void OnDrillDown(bool bOn);
    void OnClearFilters();
    void OnExtChosen();
    // The tree shows hidden folders exactly when ExpShowHid is on; the selection is kept.
    void ApplyShowHidden();
    void ApplyTheme(bool bDark);
    // Colours the folder tree as ExpColorize says, and shows the colouring's legend in the footer (the
    // listing's summary when the tree is not coloured).
    void ApplyExploreColorize();
    const CTreeColorizer& Colorizer() const { return m_colorizer; }

    // A listing has started and its rows are not all in the list yet.
    bool IsLoading() const;
    void CancelLoad();
    // The progress check of a listing (its timer's tick): past 1000 entries the progress window shows,
    // and its Cancel ends the listing with the rows read so far.
    void UpdateProgress();
    // The listing's progress window while it is shown, else nullptr.
    CDlgProgress* Progress() const { return m_pProgress.get(); }
    void StopMonitor();
    bool IsMonitoring() const;
    const std::string& ExploreFolder() const { return m_sExploreFolder; }
    bool FiltersActive() const { return m_bFiltersActive; }
    const CExploreLister::Summary& LastSummary() const { return m_summary; }

    std::string m_sGoExploreFolder, m_sGoExploreFile;

signals:
    // The first rows of a listing are in the list; the listing has ended (rows sorted, status written).
    void firstRowsShown();
    void listingDone();

private:
    void OnRowsReady();
    void Finish(const CExploreLister::Summary& summary);
    void CloseProgress();
    void Reselect(const std::string& sPrevName, const std::string& sPrevFolder);
    void ColorClearButton();
    std::string ExtChoice(bool& bNoExt) const;

    MDialog* m_pMain;
    CAppSettings* m_pSettings;
    CFileTreeCtrl* m_pTree;
    MListCtrlFiles* m_pList;
    CExploreRows* m_pRows;

    QWidget* m_pLeftPane = nullptr;
    QWidget* m_pListPane = nullptr;
    CDlgHeaderExp* m_pHeader = nullptr;
    CDlgFooterExp* m_pFooter = nullptr;
    QLineEdit* m_pNameFilter = nullptr; // 1545
    QLineEdit* m_pPathFilter = nullptr; // 1546
    MComboBox* m_pExtCombo = nullptr;   // 1252
    FooButton* m_pClear = nullptr;      // 1469

    CTreeColorizer m_colorizer;
    CExploreLister m_lister;
    CFolderMonitor m_monitor;
    CExploreLister::Summary m_summary;
    std::unique_ptr<CDlgProgress> m_pProgress;
    QTimer* m_pProgressTimer = nullptr;
    std::string m_sExploreFolder;
    std::string m_sLoadRoot;
    std::string m_sExtComboFolder;
    bool m_bExtComboDrill = false;
    bool m_bLoadDrill = false;
    bool m_bForceExploreReload = false;
    bool m_bFirstRows = false;
    bool m_bLoading = false; // from the start of a listing until Finish
    bool m_bFiltersActive = false;
    bool m_bActive = false;
    bool m_bDark = true;
    bool m_bRefilter = false;
    int64_t m_nLoadStartMs = 0;
    std::string m_sPrevName, m_sPrevFolder;                  // the selection before the listing
    std::map<std::string, std::string> m_mapFolderSelection; // folder -> name of the file last selected there
    zu::mainwnd::CDeadline m_dlFilter;
    zu::mainwnd::CDeadline m_dlFolderChange;
};

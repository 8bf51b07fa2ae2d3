// "File Duplicates": the user picks a folder, sets a few filters and presses Find Duplicates; a worker
// lists every file under the folder and lets the duplicate engine group the identical ones, with the
// kit's progress window and its Cancel. The result is a tree, one row per group of identical files
// (largest wasted space first) with a row per file; beside it the file viewer shows the selected file,
// and below, the help text and then the run's report.
//
// Clean-up: Delete Selected moves one file to the Trash; Keep Selected keeps the selected file of its
// group and moves the others; Auto Cleanup keeps the first file of every group. The two last ask first
// and run as timer steps, one group each, with a progress window that stops them. A file is counted as
// gone only when it is no longer there. Results Report writes the tree as text into a dated file and
// opens it.
//
// The whole process of run mode 7 ("/FindDups[:<folder>]"): with a folder the search starts at the
// first paint; a lone '"' opens the folder picker instead.
//
// Threading: the UI thread; the listing and the comparison run on the dialog's worker.
#pragma once

#include "kit/MDialog.h"
#include "tools/CDupFinder.h"
#include "tools/CToolJobThread.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

class CAppSettings;
class CDlgProgress;
class CFileViewer;
class CQueryEngine;
class CZubrick2App;
class MLiteDb;
class MRegComboStack;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

class CDlgToolFindDups : public MDialog
{
    Q_OBJECT

public:
    enum
    {
        IDC_STATIC_TOTAL = 1025,
        IDC_RESULTS = 1029,
        IDC_PATH = 1024,
        IDC_INCLUDE = 1116,
        IDC_TOKEN = 1117,
        IDC_MIN_SIZE = 1118,
        IDC_REPORT_EDIT = 1123,
        IDC_IGNORED = 1128,
        IDC_DUPLICATE = 1133,
        IDC_TOTAL_FILES = 1134,
        IDC_WASTED = 1135,
        IDC_EXTRA = 1137,
        IDC_DELETE = 1147,
        IDC_BROWSE = 1148,
        IDC_OPEN = 1150,
        IDC_FIND = 1151,
        IDC_EXPLORE = 1152,
        IDC_REPORT = 1157,
        IDC_UNIQUE = 1167,
        IDC_TREE = 1223,
        IDC_IGNORE_SYSTEM = 1224,
        IDC_IGNORE_PROGRAM = 1229,
        IDC_VERIFY = 1233,
        IDC_KEEP = 1429,
        IDC_AUTO = 1431,
        IDC_WHITESPACE = 1453,
        IDC_TITLE = 1463,
    };
    static constexpr int kCleanupTimer = 26998;
    enum
    {
        kColFile,
        kColSize,
        kColCount,
        kColWasted,
        kColChecksum // never filled; still a column of the Results Report
    };

    CDlgToolFindDups(bool bDark, const std::string& sStartFolder, CAppSettings* pSettings = nullptr,
                     MLiteDb* pDb = nullptr, CQueryEngine* pEngine = nullptr, QWidget* pParent = nullptr);
    ~CDlgToolFindDups() override;

    // Seams for tests: the folder picker over the path field's history, newest first ("" cancelled), the start of
    // another program (xdg-open with a path), and where Results Report writes ("" the data folder's Reports/).
    static std::function<std::string(QWidget* pParent, const std::vector<std::string>& arrHistory)> s_fnPickFolder;
    static std::function<void(const std::string& sProgram, const std::vector<std::string>& arrArgs)> s_fnLaunch;
    static std::string s_sReportFolder;
    // Called on the worker before a run starts (tests hold the run there to cancel it).
    static std::function<void()> s_fnBeforeRun;

    void SetPathText(const std::string& sPath);
    void OnFindDuplicates();
    void OnDeleteSelected();
    void StartCleanup(bool bAuto);
    void ExportResultsReport();
    // The text of the Results Report (empty without a result).
    std::string ResultsReportText() const;

    bool IsBusy() const { return m_bBusy; }
    bool CleanupRunning() const { return m_pCleanupProgress != nullptr; }
    int RunCount() const { return m_nRuns; }
    CDlgProgress* Progress() const { return m_pRunProgress.get(); }
    QTreeWidget* Tree() const { return m_pTree; }
    CFileViewer* Viewer() const { return m_pViewer; }
    std::string ReportText() const;
    std::string StatText(int nId) const;
    std::string LastReportFile() const { return m_sLastReportFile; }

protected:
    void BuildMessageMap(MMessageMap& map) override;
    bool OnInitDialog() override;
    void OnFirstPaint() override;
    void OnTimer(int nIdEvent) override;
    void OnDestroy() override;

private:
    // The steps of OnInitDialog, top to bottom.
    void BuildPathRow(QVBoxLayout* pMain);
    void BuildOptions(QVBoxLayout* pMain);
    void BuildStatistics(QVBoxLayout* pMain);
    // The tree beside the viewer, the report below both.
    void BuildTreeAndReport(QVBoxLayout* pMain);
    // The extra line and the row commands.
    void BuildCommandRow(QVBoxLayout* pMain);
    void SetTabOrder();
    // The folder lists the two Ignore boxes name, in their tooltips.
    void ShowFolderLists();
    // Trims the start folder; a lone quote asks for the folder, any other puts it into the path field.
    void ReadStartFolder();
    // The window's size and its two splitters as stored.
    void RestoreLayout();
    LRESULT OnExitNow(WPARAM, LPARAM);
    LRESULT OnViewerNextFile(WPARAM wParam, LPARAM);
    void OnBrowse();
    void OnOpenFile();
    void OnExploreFolder();
    void OnRunDone(const std::shared_ptr<CDupFinder::Result>& pResult);
    void SetBusy(bool bBusy);
    void EnableRowButtons();
    void ShowStatistics();
    void ShowSelectedFile();
    void AddMessageRow(const std::string& sText);
    // The selected row as a file row (null for none or a group row).
    QTreeWidgetItem* SelectedFile() const;
    // Deletes a row and selects its previous sibling, else its next one.
    void DeleteRowSelectNeighbour(QTreeWidgetItem* pItem);
    void SelectFirstFileOf(QTreeWidgetItem* pGroup);
    bool KeepSelected();
    void FinishCleanup();
    void UpdateGroupTexts(QTreeWidgetItem* pGroup);
    void SaveState();

    CAppSettings* m_pSettings;
    MLiteDb* m_pDb;
    CQueryEngine* m_pEngine;
    std::string m_StartFolder;
    bool m_bAskFolder = false;
    bool m_bBusy = false;
    bool m_bSaved = false;
    int m_nRuns = 0;
    std::string m_SearchedPath;
    std::vector<std::string> m_SysFolders, m_ProgFolders;
    std::shared_ptr<std::stop_source> m_pStop;
    std::unique_ptr<CDlgProgress> m_pRunProgress;
    std::string m_sLastReportFile;

    // Statistics.
    int64_t m_nIgnored = 0;
    int64_t m_nUnique = 0;
    int64_t m_nDuplicate = 0;
    double m_dWastedKB = 0;

    // Clean-up state.
    bool m_bAutoCleanup = false;
    int m_nProcessed = 0;
    int m_nToProcess = 0;
    int m_nGroupNo = 0;
    int m_nGroupsTotal = 0;
    std::unique_ptr<CDlgProgress> m_pCleanupProgress;

    MRegComboStack* m_pPath = nullptr;
    QPushButton* m_pBrowse = nullptr;
    QPushButton* m_pFind = nullptr;
    QCheckBox* m_pIgnoreSystem = nullptr;
    QCheckBox* m_pIgnoreProgram = nullptr;
    QCheckBox* m_pWhitespace = nullptr;
    QCheckBox* m_pVerify = nullptr;
    QLineEdit* m_pInclude = nullptr;
    QLineEdit* m_pToken = nullptr;
    QLineEdit* m_pMinSize = nullptr;
    QPlainTextEdit* m_pReport = nullptr;
    QTreeWidget* m_pTree = nullptr;
    CFileViewer* m_pViewer = nullptr;
    QSplitter* m_pSplitMain = nullptr;
    QSplitter* m_pSplitTree = nullptr;
    QLabel* m_pTotalFiles = nullptr;
    QLabel* m_pUnique = nullptr;
    QLabel* m_pDuplicate = nullptr;
    QLabel* m_pWasted = nullptr;
    QLabel* m_pIgnoredLabel = nullptr;
    QLabel* m_pExtra = nullptr;
    QLabel* m_pResults = nullptr;
    QPushButton* m_pOpen = nullptr;
    QPushButton* m_pExplore = nullptr;
    QPushButton* m_pDelete = nullptr;
    QPushButton* m_pKeep = nullptr;
    QPushButton* m_pAuto = nullptr;
    QPushButton* m_pExport = nullptr;
    QPushButton* m_pClose = nullptr;
    std::unique_ptr<CToolJobThread> m_pWorker; // last: joined before the widgets go
};

// Run mode 7: the dialog on the command line's folder.
int RunFindDupsRole(CZubrick2App& app);

// "File Analyzer" ("Analyze specified text across files"): counts how often the same line, record or file
// header occurs in a set of text files, typically logs. The user collects files in a list, sets how a file
// is cut and which parts of a line count, and presses Analyze!; CTextConvert::AnalyzeFiles writes the
// frequency report, shown in the window and written to a text file on View.
//
// The whole process of run mode 8 ("/FileAnalyzer[:<folder or file>]"): a folder on the command line adds
// its files by the last name pattern, a file adds itself. The criteria, the listed files and the window's
// size live under the settings section "FileAnalyzer", so a clone or the next start opens with them.
//
// Threading: the UI thread; a folder's walk and an analysis run on the dialog's worker (the window never
// reads the files), their results and the analysis's progress posted back; Analyze! reads "Cancel" while
// an analysis runs.
#pragma once

#include "kit/MDialog.h"
#include "tools/CFileAnalyzerList.h"
#include "tools/CToolJobThread.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

class CZubrick2App;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QVBoxLayout;
class QWidget;

class CDlgToolFileAnalyzer : public MDialog
{
    Q_OBJECT

public:
    enum
    {
        IDC_REMOVE = 1002,
        IDC_CLEAR_REPORT = 1010,
        IDC_BREAK_ON = 1024,
        IDC_REPLACE_NUMBERS = 1052,
        IDC_REPORT = 1121,
        IDC_FILES = 1298,
        IDC_MIN_FREQ = 1302,
        IDC_START_TOKEN = 1303,
        IDC_END_TOKEN = 1305,
        IDC_ITEMS = 1306,
        IDC_START_INNER = 1313,
        IDC_LEFTMOST = 1315,
        IDC_MAX_MB = 1319,
        IDC_EXPLORE = 1346,
        IDC_ANALYZE = 1348,
        IDC_VIEW_REPORT = 1349,
        IDC_CONTAINING = 1361,
        IDC_END_INNER = 1364,
        IDC_SHOW_RANK = 1400,
        IDC_ADD_PATTERN = 1402,
        IDC_ANALYSIS = 1406,
        IDC_INCLUDE = 1407,
        IDC_LOWER = 1419,
        IDC_SORT_FREQ = 1423,
        IDC_SHOW_FREQ = 1426,
        IDC_ADD = 1443,
        IDC_CLEAR_FILES = 1462,
        IDC_RIGHTMOST = 1473,
        IDC_FIRST_MATCH = 1477,
        IDC_FILE_COUNT = 1513,
        IDC_TITLE = 1517,
        IDC_VIEW_FILES = 1526,
        IDC_CLONE = 1529,
    };

    CDlgToolFileAnalyzer(bool bDark, const std::string& sStartPath, QWidget* pParent = nullptr);
    ~CDlgToolFileAnalyzer() override;

    // Seams for tests: the file picker (the files chosen, none when cancelled) and the start of another
    // program or process (the program, "zu-finder" for this one, and its arguments).
    static std::function<std::vector<std::string>(QWidget* pParent, const std::string& sStart)> s_fnPickFiles;
    static std::function<void(const std::string& sProgram, const std::vector<std::string>& arrArgs)> s_fnLaunch;

    void OnAdd();
    void OnAddPattern();
    void OnRemove();
    void OnClearFiles();
    void OnViewFiles();
    void OnExplore();
    void OnClone();
    // Analyze!; Cancel while an analysis runs.
    void OnAnalyze();
    void OnClearReport();
    // Writes the last analysis's report file and opens it; returns its path ("" when nothing was written).
    std::string OnViewReport();

    // Adds a folder's files by a pattern, or one file; false when the folder does not exist or the file
    // is listed already (its row is then selected). A folder is walked on the worker: its files appear
    // once IsListing() is false again, and until then the list and Analyze! are disabled.
    bool AddPath(const std::string& sPath, const std::string& sPattern);

    bool IsListing() const { return m_bListing; }
    bool IsAnalyzing() const { return m_bAnalyzing; }
    int AnalysisCount() const { return m_nAnalyses; }
    const CFileAnalyzerList& FileList() const { return m_list; }
    QTreeWidget* Files() const { return m_pFiles; }
    QComboBox* AnalysisCombo() const { return m_pAnalysis; }
    QComboBox* BreakOnCombo() const { return m_pBreakOn; }
    QComboBox* IncludeCombo() const { return m_pInclude; }
    QLineEdit* Edit(int nId) const;
    QCheckBox* Check(int nId) const;
    std::string ReportText() const;
    const std::string& LastReport() const { return m_sReport; }
    std::string FileCountText() const;
    std::string ItemsText() const;

protected:
    void BuildMessageMap(MMessageMap& map) override;
    bool OnInitDialog() override;
    void OnDestroy() override;

private:
    // The steps of OnInitDialog, top to bottom, and the controls they make.
    void BuildTitleRow(QVBoxLayout* pMain);
    void BuildFileList(QVBoxLayout* pMain);
    void BuildCriteria(QVBoxLayout* pMain);
    void BuildChecks(QVBoxLayout* pMain);
    // Analyze!, its progress, the report.
    void BuildRunAndReport(QVBoxLayout* pMain);
    void BuildOkRow(QVBoxLayout* pMain);
    // The start path's files (with the last pattern), or the browse start from the stored list.
    void AddStartPath();
    // A button that is disabled while an analysis runs.
    QPushButton* BusyButton(const char* pszText, int nId, const char* pszName, const char* pszTip);
    QLineEdit* MakeEdit(int nId, const char* pszName, const char* pszTip);
    QLabel* BuddyLabel(const char* pszText, QWidget* pBuddy);
    LRESULT OnExitNow(WPARAM, LPARAM);
    void UpdateControls();
    void RefreshFiles();
    void SelectRow(const std::string& sPath);
    std::vector<std::string> SelectedFiles() const;
    void StartListing(const std::string& sFolder, const std::string& sPattern);
    void OnListingDone(const std::string& sFolder, int nAdded, const std::vector<std::string>& arrFound);
    void StartAnalysis();
    void OnAnalysisDone(const std::shared_ptr<std::string>& pReport, int nItems);
    void Refuse(const std::string& sText);
    void LoadSettings();
    void SaveSettings();

    std::string m_sStartPath;
    std::string m_sBrowsePath;
    CFileAnalyzerList m_list;
    std::vector<std::string> m_arrAnalysed; // the existing files of the last analysis
    std::string m_sErrors;                  // "File does not exist: " lines of the last analysis
    std::string m_sReport;                  // the report of the last analysis
    CFileAnalyzerList::Criteria m_criteria; // the criteria of the last analysis
    bool m_bAnalyzing = false;
    bool m_bListing = false; // a folder is walked on the worker
    bool m_bSaved = false;
    int m_nAnalyses = 0;
    std::shared_ptr<std::stop_source> m_pStop;

    QLabel* m_pFileCount = nullptr;
    QTreeWidget* m_pFiles = nullptr;
    QComboBox* m_pAnalysis = nullptr;
    QComboBox* m_pBreakOn = nullptr;
    QComboBox* m_pInclude = nullptr;
    QLabel* m_pBreakOnLabel = nullptr;
    std::vector<QWidget*> m_arrLineCtrls;   // hidden in header mode
    std::vector<QWidget*> m_arrRecordCtrls; // shown only for Start+End Tokens outside header mode
    std::vector<QWidget*> m_arrBusyCtrls;   // disabled while an analysis runs
    QPushButton* m_pAnalyze = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QLabel* m_pStatus = nullptr;
    QLabel* m_pItems = nullptr;
    QPlainTextEdit* m_pReport = nullptr;
    std::unique_ptr<CToolJobThread> m_pWorker; // last: joined before the widgets go
};

// Run mode 8: the analyzer on the command line's folder or file.
int RunFileAnalyzerRole(CZubrick2App& app);

// "Folder Size": how much space the folders of a file system or folder take. The user picks a folder and
// presses Calculate; the enumerator's workers (one per processor) measure it while a progress ring shows
// the share of the file system's used space counted so far; when they are done, the folder tree shows
// each folder's size, and the chart the subfolders of the folder selected in it (the small ones gathered
// into "Others.."). A splitter divides the tree from the chart; size and split are remembered.
//
// The whole process of run mode 25 ("/FolderSize[:<folder>]"); with a folder the calculation starts at once.
//
// Threading: the UI thread; the walk runs on the enumerator's workers, read every 36 ms through the map's
// safe accessors. Cancel asks them to stop without waiting; closing the window waits for them.
#pragma once

#include "kit/MDialog.h"
#include "tools/MFolderEnum_Mgr.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class CPieChartWnd;
class CZubrick2App;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

class CDlgToolFolderSize : public MDialog
{
    Q_OBJECT

public:
    enum
    {
        IDC_CALCULATE = 4,
        IDC_ALPHA = 6,
        IDC_SIZE = 8,
        IDC_BROWSE = 13,
        IDC_ROOT = 1024,
        IDC_TREE = 1277,
        IDC_TOTAL = 1373,
        IDC_TITLE = 1374,
        IDC_INFO = 1375,
        IDC_CHART = 1377,
        kTimerStep = 26998,
        kStepMs = 36,
        WMU_RESULTS_READY = WM_USER + 2020,
    };

    CDlgToolFolderSize(bool bDark, const std::string& sStartFolder, QWidget* pParent = nullptr);
    ~CDlgToolFolderSize() override;

    // The folder picker (tests replace it): the chosen folder, or "" when the user cancelled.
    static std::function<std::string(QWidget* pParent, const std::string& sStart)> s_fnPickFolder;

    // Selects sFolder in the combo (added when missing) and makes it the folder to measure.
    void SelectFolder(const std::string& sFolder);
    // Calculate, or Cancel while the workers run.
    void OnCalculate();

    bool IsRunning() const { return m_bRunning; }
    bool IsDone() const { return m_bDone; }
    // The chart's ring still moves towards its thickness.
    bool IsAnimating() const { return m_nThickness != m_nThicknessGoal; }
    const std::string& RootPath() const { return m_RootPath; }
    const std::string& ChartPath() const { return m_ChartPath; }
    std::shared_ptr<CFolderSizeMap> Map() const { return m_enum.GetFolderMap(); }
    QTreeWidget* Tree() const { return m_pTree; }
    CPieChartWnd* Chart() const { return m_pChart; }
    QComboBox* RootCombo() const { return m_pCombo; }
    QPushButton* CalculateButton() const { return m_pCalc; }
    std::string InfoText() const;
    std::string TotalText() const;
    // Selects the tree row of sPath (expanding its parents); false when the tree has none.
    bool SelectTreeFolder(const std::string& sPath);

protected:
    void BuildMessageMap(MMessageMap& map) override;
    bool OnInitDialog() override;
    void OnTimer(int nIdEvent) override;
    void OnDestroy() override;

private:
    void OnBrowse();
    void OnSortAlpha() { SetSortMode(1); }
    void OnSortSize() { SetSortMode(0); }
    void SetSortMode(int nMode);
    void ApplyRootPath();
    void ProgressStep();
    void FinishRun();
    void FillTree();
    void AddChildren(QTreeWidgetItem* pItem);
    LRESULT OnResultsReady(WPARAM, LPARAM);
    LRESULT OnExitNow(WPARAM, LPARAM);
    void SaveState();

    std::string m_StartFolder;
    std::string m_RootPath;
    std::string m_ChartPath;
    bool m_bRunning = false;
    bool m_bThreadsStarted = false;
    bool m_bDone = false;
    bool m_bSaved = false;
    int m_nSortMode = 0; // 0 by size, 1 by name
    double m_dUsedMB = 0;
    std::chrono::steady_clock::time_point m_tStart;
    int m_nThickness = 75;
    int m_nThicknessGoal = 75;

    QComboBox* m_pCombo = nullptr;
    QPushButton* m_pBrowse = nullptr;
    QPushButton* m_pCalc = nullptr;
    QRadioButton* m_pAlpha = nullptr;
    QRadioButton* m_pSize = nullptr;
    QSplitter* m_pSplit = nullptr;
    QTreeWidget* m_pTree = nullptr;
    CPieChartWnd* m_pChart = nullptr;
    QLabel* m_pTotal = nullptr;
    QLabel* m_pInfo = nullptr;
    MFolderEnum_Mgr m_enum; // last: its workers are joined before the window's members go
};

// Run mode 25: the dialog on the command line's folder.
int RunFolderSizeRole(CZubrick2App& app);

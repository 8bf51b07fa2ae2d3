// "Analysis": what the index holds, as one bar chart at a time chosen in the "What" combo (files, size and
// index records per extension, rows per word partition table), and two reports (the partition tables,
// every table of the database) written to the export folder and opened in the desktop's text editor.
// It reads the index only.
//
// Opened three ways, always modally: as the whole process of run mode 11 ("/Analysis"), and from the
// domain edit and the text-index advanced dialogs of the options, which set an extension subset and the
// filter text first:
//
//     CDlgAnalysis dlg(this);
//     dlg.m_bDark = m_bDark;
//     dlg.m_setExtIds = {3, 7};                                   // empty: every extension
//     dlg.m_sExtFilterText = CDlgAnalysis::FilterTextFor({"pdf", "txt"});
//     dlg.DoModal();
//
// Every refresh reads the database on the dialog's worker thread, over a read-only connection of its own
// to the index of m_sDataFolder; the window stays live, shows "Please Wait..." and the progress of a
// report, and can cancel one. EXIT-NOW closes it.
//
// Threading: the UI thread; the charts are read on the dialog's worker and come back posted.
#pragma once

#include "kit/MDialog.h"
#include "tools/CAnalysisCharts.h"
#include "tools/CToolJobThread.h"

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CBarChartWnd;
class CZubrick2App;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
struct sqlite3;

class CDlgAnalysis : public MDialog
{
    Q_OBJECT

public:
    enum
    {
        IDC_REFRESH = 18,
        IDC_GRAPH = 1062,
        IDC_DESCRIPTION = 1064,
        IDC_FILTER = 1193,
        IDC_CHART = 1201,
        IDC_WHAT = 1202,
        IDC_TITLE = 1203,
        IDC_OVERVIEW = 1216,
        IDC_STOP = 1551,
        IDC_PROGRESS = 1553,
    };

    // The theme and the index come from the application object (its settings and its database's data
    // folder); callers may set both before DoModal.
    explicit CDlgAnalysis(QWidget* pParent = nullptr);
    ~CDlgAnalysis() override;

    std::set<int> m_setExtIds;    // the extension subset (ExtIDs); empty = every extension
    std::string m_sExtFilterText; // the filter line above the chart; empty = hidden
    bool m_bDark = true;
    std::string m_sDataFolder; // the folder of the index ("ZuSl.db"); "" = the application's
    std::string m_sAppTitle;   // the title with version, for the partition report

    // "Only Extensions: " followed by the extensions joined with ", ".
    static std::string FilterTextFor(const std::vector<std::string>& arrExts);

    // Seam for tests: how a written report is opened (default: the desktop's program for it).
    static std::function<bool(const std::string& sPath)> s_fnOpenReport;

    // The options' callers: the dialog over pParent, modally, for the extension subset setExtIds whose
    // names (without their dots) the filter line lists.
    static void RunForExtensions(QWidget* pParent, bool bDark, const std::set<int>& setExtIds,
                                 const std::vector<std::string>& arrExtNames);
    // Seam for tests of the callers: how RunForExtensions runs the prepared dialog (default: DoModal).
    static std::function<void(CDlgAnalysis& dlg)> s_fnRunModal;

    // The combo change and the refresh button: reads the chart of the selected What again.
    void OnRefresh();
    // Selects the combo item of What nWhat (which refreshes).
    void SelectWhat(int nWhat);
    // Cancels a running report or partition chart.
    void OnStop();

    int What() const;
    bool IsRefreshing() const { return m_bRefreshing; }
    int RefreshCount() const { return m_nRefreshes; }
    const CAnalysisResult& LastResult() const { return m_lastResult; }
    CBarChartWnd* Chart() const { return m_pChart; }
    QComboBox* WhatCombo() const { return m_pWhat; }
    std::string DescriptionText() const;
    std::string FilterText() const;
    bool IsFilterShown() const;

protected:
    void BuildMessageMap(MMessageMap& map) override;
    bool OnInitDialog() override;
    void OnDestroy() override;

private:
    LRESULT OnExitNow(WPARAM, LPARAM);
    void Refresh(bool bFirstTime);
    void OnRefreshDone(const std::shared_ptr<CAnalysisResult>& pResult);
    void OnProgress(int nStep, int nTotal);
    void EnableControls(bool bEnable);
    void SaveState();
    void Interrupt();

    bool m_bRefreshing = false;
    bool m_bSaved = false;
    int m_nRefreshes = 0;
    CAnalysisResult m_lastResult;
    std::shared_ptr<std::stop_source> m_pStop;

    // The worker's own connection: opened by its first job, used only by the worker's jobs, closed after
    // the worker is joined. The handle is kept for sqlite3_interrupt, which may come from the UI thread.
    std::unique_ptr<class MLiteDb> m_pWorkerDb;
    std::mutex m_mutexHandle;
    sqlite3* m_pHandle = nullptr;

    QLabel* m_pTitle = nullptr;
    QComboBox* m_pWhat = nullptr;
    QPushButton* m_pRefresh = nullptr;
    QPushButton* m_pStopBtn = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QLineEdit* m_pFilter = nullptr;
    QLabel* m_pDescription = nullptr;
    QScrollArea* m_pScroll = nullptr;
    CBarChartWnd* m_pChart = nullptr;
    QPushButton* m_pClose = nullptr;
    std::unique_ptr<CToolJobThread> m_pWorker; // last: joined before the connection and the widgets go
};

// Run mode 11: the dialog over the whole index.
int RunAnalysisRole(CZubrick2App& app);

// "Integrated Tester": the program's self-tests behind eleven check boxes (the query-engine matrix and
// its Full Test variant, the list-control and string-list unit tests, the library's suites and the
// debugging build's tests), run in a fixed order with a time-stamped progress log; the report
// "IntegratedTest_<stamp>.txt" goes to the diagnostics folder and is opened.
//
// Opened modally from the main window's Tools menu while the IntegratedTest setting is on. The tests run
// on the dialog's worker (the matrix over a connection and a query engine of its own); the list test
// runs on the window thread on the dialog's hidden list. While a run is under way every control is
// disabled and closing waits for its end.
//
// Threading: the UI thread; the run on the dialog's worker, its lines and result come back posted.
#pragma once

#include "diag/CIntegratedTesterRun.h"
#include "kit/MDialog.h"
#include "tools/CToolJobThread.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class CLogMgr;
class MListCtrlFiles;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;

class CIntegratedTester : public MDialog
{
    Q_OBJECT

public:
    enum
    {
        IDC_DO_TESTS = 3,
        IDC_TYPICAL = 4,
        IDC_NONE = 5,
        IDC_STRALLOC = 1052,
        IDC_QUERYENGINE = 1053,
        IDC_LISTCTRL = 1054,
        IDC_FULLTEST = 1055,
        IDC_FILEMGR = 1557,
        IDC_AVL_CORRECT = 1558,
        IDC_AVL_PERF = 1559,
        IDC_AUTOINDEXER = 1560,
        IDC_PATHMGR = 1561,
        IDC_OUTPUT = 1562,
        IDC_REGSTRINGARRAY = 1582,
        IDC_MAGICTEXT = 1583,
        IDC_TESTLIST = 1323,
    };

    // sDataFolder: the index's folder ("" none: the matrix is then skipped as not initialised); pLog: the
    // settings object as log and as the source of the report folder (nullptr: the matrix is skipped).
    CIntegratedTester(bool bDark, std::string sDataFolder, CLogMgr* pLog, QWidget* pParent = nullptr);
    ~CIntegratedTester() override;

    // Seam for tests: how the report is opened (default: the desktop's program for it).
    static std::function<bool(const std::string& sPath)> s_fnOpenReport;

    void OnBnClickedDoTests();
    void OnBnClickedTypical();
    void OnBnClickedNone();
    void OnBnClickedFullTest();

    CIntegratedTesterRun::Checks GetChecks() const;
    void SetChecks(const CIntegratedTesterRun::Checks& checks);
    bool IsRunning() const { return m_bRunning; }
    int RunCount() const { return m_nRuns; }
    const std::string& LastReportPath() const { return m_sReportPath; }
    const std::string& LastReport() const { return m_sReport; }
    std::string OutputText() const;
    QCheckBox* Check(int nId) const;

protected:
    void BuildMessageMap(MMessageMap& map) override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    LRESULT OnExitNow(WPARAM, LPARAM);
    void Append(const std::string& sLine);
    void OnRunDone(const std::string& sReport, const std::string& sReportPath);
    void EnableControls(bool bEnable);
    std::string RunMatrix(int nProfile, const std::string& sRunStamp);

    bool m_bDark;
    std::string m_sDataFolder;
    CLogMgr* m_pLog;
    bool m_bRunning = false;
    bool m_bCloseWhenDone = false;
    int m_nRuns = 0;
    std::string m_sReport;
    std::string m_sReportPath;

    std::map<int, QCheckBox*> m_mapChecks;
    QPlainTextEdit* m_pOutput = nullptr;
    MListCtrlFiles* m_pTestList = nullptr;
    std::map<int, QPushButton*> m_mapButtons;
    std::unique_ptr<CToolJobThread> m_pWorker; // last: joined before the widgets go
};

// The main window's Tools menu entry: the dialog over pParent for the application's index and settings.
void RunIntegratedTester(QWidget* pParent);

// The integrated tester's window.
#include "diag/ui/CIntegratedTester.h"

#include "app/CZubrick2App.h"
#include "app/ZuMessages.h"
#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "base/util/ZuStrings.h"
#include "diag/CLibrarySuites.h"
#include "diag/CQueryEngineTester.h"
#include "diag/CQueryTestConfig.h"
#include "diag/ZuUnitTesters.h"
#include "diag/ui/ZuListCtrlTester.h"
#include "kit/CTheme.h"
#include "kit/KitTheme.h"
#include "kit/MListCtrlFiles.h"
#include "kit/MStatic.h"
#include "platform/CSpawn.h"
#include "platform/ZuPaths.h"
#include "query/CQueryEngine.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <filesystem>

namespace {

// Offers a check box per test, runs the checked ones on a worker thread and shows their progress
// and report. Do Tests copies the boxes into a Checks value, gives a run object one callback per
// kind of test and posts it to the worker. Progress lines and the final result return as queued
// calls to the window thread, where the widgets are touched. While m_bRunning is set, a request to
// close is only noted, and OnRunDone carries it out. The limit below caps the text of the output
// box.
constexpr int kOutputLimit = 10485760;
// Ten seconds, set on the connection that a matrix run opens for itself, as the program may have
// the same index open.
constexpr int kBusyTimeoutMs = 10000;

// Ties a control id and its caption to the Checks member it stands for. The member pointer lets
// one loop read or write all the boxes without code per test.
struct CheckBox
{
    int nId;
    const char* pszText;
    bool CIntegratedTesterRun::Checks::*pMember;
};

// The order here is the order on screen, three to a row: index 0 is at row 0, column 0, and index
// 9 at row 3, column 0. A new entry gets its box, its reading and its setting from the loops over
// this table.
const CheckBox s_arrBoxes[] = {
    {CIntegratedTester::IDC_QUERYENGINE, "QueryEngine (v1/v2)", &CIntegratedTesterRun::Checks::bQueryEngine},
    {CIntegratedTester::IDC_FULLTEST, "Full Test", &CIntegratedTesterRun::Checks::bFullTest},
    {CIntegratedTester::IDC_STRALLOC, "StrAllocTester", &CIntegratedTesterRun::Checks::bStrAlloc},
    {CIntegratedTester::IDC_FILEMGR, "FileMgrTester", &CIntegratedTesterRun::Checks::bFileMgr},
    {CIntegratedTester::IDC_AUTOINDEXER, "AutoIndexerTester", &CIntegratedTesterRun::Checks::bAutoIndexer},
    {CIntegratedTester::IDC_MAGICTEXT, "MagicText", &CIntegratedTesterRun::Checks::bMagicText},
    {CIntegratedTester::IDC_LISTCTRL, "MListCtrlFilesTester", &CIntegratedTesterRun::Checks::bListCtrlFiles},
    {CIntegratedTester::IDC_AVL_CORRECT, "AVL Tree (correctness)", &CIntegratedTesterRun::Checks::bAvlCorrectness},
    {CIntegratedTester::IDC_AVL_PERF, "AVL Tree (perf)", &CIntegratedTesterRun::Checks::bAvlPerf},
    {CIntegratedTester::IDC_PATHMGR, "PathMgr Tester", &CIntegratedTesterRun::Checks::bPathMgr},
    {CIntegratedTester::IDC_REGSTRINGARRAY, "MRegStringArray", &CIntegratedTesterRun::Checks::bRegStringArray},
};

} // namespace

// A replaceable static, so a caller can put another opener in its place; when it is empty,
// OnRunDone opens nothing.
std::function<bool(const std::string&)> CIntegratedTester::s_fnOpenReport = [](const std::string& sPath) {
    return CSpawn::StartDetached({sPath}, "xdg-open");
};

CIntegratedTester::CIntegratedTester(bool bDark, std::string sDataFolder, CLogMgr* pLog, QWidget* pParent)
    : MDialog(pParent), m_bDark(bDark), m_sDataFolder(std::move(sDataFolder)), m_pLog(pLog),
      m_pWorker(std::make_unique<CToolJobThread>())
{
    setObjectName("CIntegratedTester");
}

CIntegratedTester::~CIntegratedTester()
{
    // A run never outlives the dialog: closing waits for its end (OnOK, OnCancel), so this join is short.
    m_pWorker.reset();
}

void CIntegratedTester::BuildMessageMap(MMessageMap& map)
{
    MDialog::BuildMessageMap(map);
    map.Clicked(IDC_DO_TESTS, &CIntegratedTester::OnBnClickedDoTests)
        .Clicked(IDC_TYPICAL, &CIntegratedTester::OnBnClickedTypical)
        .Clicked(IDC_NONE, &CIntegratedTester::OnBnClickedNone)
        .Clicked(IDC_FULLTEST, &CIntegratedTester::OnBnClickedFullTest)
        .Registered(zu::kMsgExitNow, &CIntegratedTester::OnExitNow);
}

// Takes the same way as OK, so an exit request that arrives during a run waits for its end.
LRESULT CIntegratedTester::OnExitNow(WPARAM, LPARAM)
{
    OnOK();
    return 0;
}

// During a run the worker still uses this dialog through the callbacks, so the wish to close is
// only recorded. The controls stay as they are until OnRunDone.
void CIntegratedTester::OnOK()
{
    if (m_bRunning) {
        m_bCloseWhenDone = true;
        return;
    }
    MDialog::OnOK();
}

// Postponed like OnOK. A cancel during a run finally closes through MDialog::OnOK, so the dialog
// then ends as if by OK.
void CIntegratedTester::OnCancel()
{
    if (m_bRunning) {
        m_bCloseWhenDone = true;
        return;
    }
    MDialog::OnCancel();
}

bool CIntegratedTester::OnInitDialog()
{
    MDialog::OnInitDialog();
    SetDarkMode(m_bDark);
    setWindowTitle("Integrated Tester");
    setSizeGripEnabled(true);
    auto* pMain = new QVBoxLayout(this);
    pMain->addWidget(MakeTitleLabel(this, "Integrated Tester"));

    auto* pGrid = new QGridLayout;
    int i = 0;
    for (const CheckBox& box : s_arrBoxes) {
        auto* p = new QCheckBox(box.pszText, this);
        SetCtrlId(p, box.nId);
        m_mapChecks[box.nId] = p;
        pGrid->addWidget(p, i / 3, i % 3);
        ++i;
    }
    pMain->addLayout(pGrid);

    m_pTestList = new MListCtrlFiles(this);
    SetCtrlId(m_pTestList, IDC_TESTLIST, "testList");
    // Hidden and in no layout: this list exists only as the object that the MListCtrlFiles test
    // works on.
    m_pTestList->setVisible(false);

    m_pOutput = new QPlainTextEdit(this);
    m_pOutput->setReadOnly(true);
    m_pOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pOutput->setMinimumHeight(260);
    SetCtrlId(m_pOutput, IDC_OUTPUT, "output");
    pMain->addWidget(m_pOutput, 1);

    auto* pButtons = new QHBoxLayout;
    // Registers each button in m_mapButtons, which is how EnableControls finds it; Close is
    // therefore disabled during a run too. The button is returned so that one of them can be made
    // the default.
    auto fnButton = [&](int nId, const char* pszText, const char* pszTip) {
        auto* p = new QPushButton(pszText, this);
        p->setAutoDefault(false);
        SetCtrlId(p, nId);
        AddToolTip(p, pszTip);
        m_mapButtons[nId] = p;
        pButtons->addWidget(p);
        return p;
    };
    fnButton(IDC_TYPICAL, "&Typical", "Check every test except Full Test");
    fnButton(IDC_NONE, "&None", "Clear every check box");
    pButtons->addStretch();
    fnButton(IDC_DO_TESTS, "&Do Tests", "Run the checked tests")->setDefault(true);
    fnButton(IDCANCEL, "&Close", "Close the tester");
    pMain->addLayout(pButtons);

    setStyleSheet(CTheme::WindowStyleSheet(m_bDark));
    zu::kit::ApplyTheme(this, m_bDark);
    // Needs the boxes made above, since SetChecks looks each one up by its id.
    SetChecks(CIntegratedTesterRun::Checks::Typical());
    resize(760, 560);
    m_mapButtons[IDC_DO_TESTS]->setFocus();
    return true;
}

// Null for an id without a box. GetChecks and SetChecks use the result unchecked: they pass only
// ids from s_arrBoxes, so they may be called only once OnInitDialog has made the boxes.
QCheckBox* CIntegratedTester::Check(int nId) const
{
    auto it = m_mapChecks.find(nId);
    return it == m_mapChecks.end() ? nullptr : it->second;
}

CIntegratedTesterRun::Checks CIntegratedTester::GetChecks() const
{
    // Starting from None gives a defined value to any member that has no box.
    CIntegratedTesterRun::Checks checks = CIntegratedTesterRun::Checks::None();
    for (const CheckBox& box : s_arrBoxes) {
        checks.*box.pMember = Check(box.nId)->isChecked();
    }
    return checks;
}

void CIntegratedTester::SetChecks(const CIntegratedTesterRun::Checks& checks)
{
    for (const CheckBox& box : s_arrBoxes) {
        Check(box.nId)->setChecked(checks.*box.pMember);
    }
}

void CIntegratedTester::OnBnClickedTypical()
{
    SetChecks(CIntegratedTesterRun::Checks::Typical());
}

void CIntegratedTester::OnBnClickedNone()
{
    SetChecks(CIntegratedTesterRun::Checks::None());
}

// Ticking Full Test also ticks QueryEngine. The link works one way: clearing Full Test leaves
// QueryEngine as it is.
void CIntegratedTester::OnBnClickedFullTest()
{
    if (Check(IDC_FULLTEST)->isChecked() && !Check(IDC_QUERYENGINE)->isChecked()) {
        Check(IDC_QUERYENGINE)->setChecked(true);
    }
}

void CIntegratedTester::EnableControls(bool bEnable)
{
    for (auto& [nId, p] : m_mapChecks) {
        p->setEnabled(bEnable);
    }
    for (auto& [nId, p] : m_mapButtons) {
        p->setEnabled(bEnable);
    }
}

void CIntegratedTester::Append(const std::string& sLine)
{
    // A line that would pass the limit is dropped whole, while a later, shorter one may still fit:
    // at 10485000 characters a line of 1000 bytes is dropped and one of 700 is shown. This limits
    // the window only; the report text does not come from here.
    if (m_pOutput->document()->characterCount() + static_cast<int>(sLine.size()) > kOutputLimit) {
        return;
    }
    m_pOutput->appendPlainText(QString::fromStdString(sLine));
    m_pOutput->verticalScrollBar()->setValue(m_pOutput->verticalScrollBar()->maximum());
}

std::string CIntegratedTester::OutputText() const
{
    return m_pOutput->toPlainText().toStdString();
}

// Runs on the worker and touches no widget. The database, engine and tester are locals, set up in
// the order in which each needs the one before, and are gone when the report is returned.
std::string CIntegratedTester::RunMatrix(int nProfile, const std::string& sRunStamp)
{
    // A connection and a query engine of the run's own, on the worker.
    MLiteDb db;
    // The return value has no separate status, so a failed opening is reported as text that
    // carries the execution-error marker.
    if (!db.PreOpen(m_sDataFolder, false, "zu-finder") || !db.Open(false)) {
        return "[QueryEngine] the index could not be opened in " + m_sDataFolder + "\n" +
               CQueryEngineTester::kMarkerExecErrors + "\n";
    }
    db.SetBusyTimeout(kBusyTimeoutMs);
    db.SetLogMgr(m_pLog);
    CQueryEngine engine;
    engine.Init(&db, m_pLog);
    CQueryTestConfig config;
    config.Load(zu::WithSlash(m_sDataFolder) + CQueryTestConfig::kFileName, nullptr);
    CQueryEngineTester tester;
    tester.Bind(&engine, &db, m_pLog, m_pLog);
    tester.sRunStamp = sRunStamp;
    tester.nProfile = nProfile;
    tester.SetConfig(config);
    std::string sReport = tester.RunMatrix();
    db.Close();
    return sReport;
}

void CIntegratedTester::OnBnClickedDoTests()
{
    if (m_bRunning) {
        return;
    }
    // The boxes are read here, on the window thread; the worker receives this copy and never looks
    // at a widget for it.
    const CIntegratedTesterRun::Checks checks = GetChecks();
    m_pOutput->clear();
    EnableControls(false);
    m_bRunning = true;

    // Shared ownership keeps the run alive after this method returns: the posted job holds its own
    // reference.
    auto pRun = std::make_shared<CIntegratedTesterRun>();
    QPointer<CIntegratedTester> pThis(this);
    pRun->fnProgress = [pThis](const std::string& sLine) {
        // Queued, so the worker does not wait for the window. The line is copied into the call,
        // and pThis is tested again on the window thread because the dialog may have gone
        // meanwhile. Calls queued from one thread to one object keep their order, so the lines
        // appear in sequence and before OnRunDone.
        QMetaObject::invokeMethod(
            pThis.data(),
            [pThis, sLine] {
                if (pThis) {
                    pThis->Append(sLine);
                }
            },
            Qt::QueuedConnection);
    };
    // Without an open index or a log the callback stays unset.
    if (!m_sDataFolder.empty() && m_pLog != nullptr) {
        // Captures the dialog itself. RunMatrix reads m_sDataFolder and m_pLog on the worker, so
        // neither may change during a run and the dialog has to outlive it, which is what the
        // postponed closing is for.
        pRun->fnQueryEngine = [this](int nProfile, const std::string& sStamp) { return RunMatrix(nProfile, sStamp); };
    }
    // The list is a widget: its test runs on the window thread, which never waits for the worker.
    pRun->fnListCtrlFiles = [pThis](std::string& sText) {
        bool bPass = false;
        // The blocking call lets the lambda write straight to sText and bPass, which belong to the
        // waiting worker. Made from the window thread itself, it would wait for itself forever. If
        // the dialog is gone, bPass stays false.
        QMetaObject::invokeMethod(
            pThis.data(),
            [&] {
                if (pThis) {
                    sText = zu::diag::TestMListCtrlFiles(*pThis->m_pTestList, bPass);
                }
            },
            Qt::BlockingQueuedConnection);
        return bPass;
    };
    pRun->fnMagicText = [](std::string& sText) {
        const std::string sSep(80, '=');
        sText = "\n" + sSep + "\n  MagicText Regression Tests\n" + sSep + "\n";
        return CMagicTextTester::RunAllTests(sText);
    };
    pRun->fnAvlCorrectness = [](std::string& sText) { return CAvlTree_Test::RunCorrectness(sText); };
    pRun->fnAvlPerf = [](std::string& sText) { return CAvlTree_Test::RunPerf(sText, 50000); };
    pRun->fnPathMgr = [](std::string& sText) {
        const bool bCorrect = CPathMgr_Test::RunCorrectness(sText);
        // RunPerf stands first on purpose: with bCorrect in front, && would skip the performance
        // part after a failed correctness part.
        return CPathMgr_Test::RunPerf(sText, 200000) && bCorrect;
    };
    pRun->fnRegStringArray = [](std::string& sText) {
        bool bPass = false;
        sText = zu::diag::TestMRegStringArray(bPass);
        return bPass;
    };
    // The report goes to the folder derived from the log, or to the system's temporary folder when
    // there is no log.
    const std::string sFolder = m_pLog != nullptr ? CQueryEngineTester::OutputFolderOf(m_pLog)
                                                  : zu::WithSlash(std::filesystem::temp_directory_path().string());
    // The stop token is ignored, so a run once begun goes to its end. The report is also written
    // here, which keeps the file work off the window thread.
    m_pWorker->Post([pThis, pRun, checks, sFolder](std::stop_token) {
        const std::string sReport = pRun->Run(checks);
        const std::string sPath = pRun->WriteReport(sFolder, sReport);
        QMetaObject::invokeMethod(
            pThis.data(),
            [pThis, sReport, sPath] {
                if (pThis) {
                    pThis->OnRunDone(sReport, sPath);
                }
            },
            Qt::QueuedConnection);
    });
}

// Runs on the window thread as the last call of a run. An empty path means that the report was not
// written, which is shown in the output box; the text itself is kept in m_sReport either way.
void CIntegratedTester::OnRunDone(const std::string& sReport, const std::string& sReportPath)
{
    m_bRunning = false;
    m_sReport = sReport;
    m_sReportPath = sReportPath;
    ++m_nRuns;
    EnableControls(true);
    if (sReportPath.empty()) {
        Append("The report could not be written.");
    } else if (s_fnOpenReport) {
        s_fnOpenReport(sReportPath);
    }
    // Comes last, after the results are stored and the report is opened. It calls the base class
    // directly, as there is no run left to wait for.
    if (m_bCloseWhenDone) {
        MDialog::OnOK();
    }
}

void RunIntegratedTester(QWidget* pParent)
{
    // An index that is not open is passed as an empty folder, which leaves the query-engine
    // callback unset in OnBnClickedDoTests.
    CIntegratedTester dlg(theApp.m_Settings.m_bDarkTheme, theApp.m_db.IsOpen() ? theApp.m_db.GetDataFolder() : "",
                          &theApp.m_Settings, pParent);
    dlg.DoModal();
}

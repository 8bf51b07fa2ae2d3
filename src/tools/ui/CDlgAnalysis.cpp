// The analysis charts' window.
#include "tools/ui/CDlgAnalysis.h"

#include "app/CZubrick2App.h"
#include "app/ZuMessages.h"
#include "base/db/MLiteDb.h"
#include "kit/CPinMenu.h"
#include "kit/CTheme.h"
#include "kit/KitTheme.h"
#include "kit/MStatic.h"
#include "platform/CRegStore.h"
#include "platform/CSpawn.h"
#include "platform/ZuPaths.h"
#include "tools/ui/CBarChartWnd.h"

#include <sqlite3.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <filesystem>

namespace {

constexpr const char* kRegSection = "SOFTWARE\\VelbroSoft\\Zu-Finder\\Zus.Analysis";
constexpr int kBusyTimeoutMs = 4000;

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A read-only connection to the index of sDataFolder; nullptr when there is none.
std::unique_ptr<MLiteDb> OpenReadOnly(const std::string& sDataFolder)
{
    std::error_code ec;
    auto pDb = std::make_unique<MLiteDb>();
    // The order matters: PreOpen comes first, then the path is asked for, and the file check stops
    // a missing index before Open is reached. The error code overload of exists reports a failure
    // as false instead of throwing on the worker thread.
    if (!pDb->PreOpen(sDataFolder, false, "zu-finder") || !std::filesystem::exists(pDb->GetDbPathFile(), ec) ||
        !pDb->Open(false)) {
        return nullptr;
    }
    pDb->SetBusyTimeout(kBusyTimeoutMs);
    // From here on SQLite refuses statements on this connection that would change the database.
    pDb->Exec_NoRowCt("PRAGMA query_only=1", false, false);
    return pDb;
}

} // namespace

std::function<bool(const std::string&)> CDlgAnalysis::s_fnOpenReport = [](const std::string& sPath) {
    return CSpawn::StartDetached({sPath}, "xdg-open");
};

std::function<void(CDlgAnalysis&)> CDlgAnalysis::s_fnRunModal = [](CDlgAnalysis& dlg) { dlg.DoModal(); };

void CDlgAnalysis::RunForExtensions(QWidget* pParent, bool bDark, const std::set<int>& setExtIds,
                                    const std::vector<std::string>& arrExtNames)
{
    // The dialog lives on the stack, so its destructor joins the worker before this function
    // returns. The fields are filled before the run because OnInitDialog already reads them and
    // starts the first chart.
    CDlgAnalysis dlg(pParent);
    dlg.m_bDark = bDark;
    dlg.m_setExtIds = setExtIds;
    dlg.m_sExtFilterText = FilterTextFor(arrExtNames);
    s_fnRunModal(dlg);
}

std::string CDlgAnalysis::FilterTextFor(const std::vector<std::string>& arrExts)
{
    // An empty list gives the bare prefix, which is not an empty text, so the filter line would
    // still be shown.
    std::string s = "Only Extensions: ";
    for (size_t i = 0; i < arrExts.size(); ++i) {
        s += (i == 0 ? "" : ", ") + arrExts[i];
    }
    return s;
}

CDlgAnalysis::CDlgAnalysis(QWidget* pParent) : MDialog(pParent), m_pWorker(std::make_unique<CToolJobThread>())
{
    setObjectName("CDlgAnalysis");
    m_bDark = theApp.m_Settings.m_bDarkTheme;
    // The folder stays empty while the application's database is closed; Refresh then falls back
    // to zu::DataFolder().
    m_sDataFolder = theApp.m_db.IsOpen() ? theApp.m_db.GetDataFolder() : std::string();
    m_sAppTitle = theApp.GetTitleWithVersion("Zu-Finder");
}

// The order of the steps is what makes closing during a report work. The stop request and the
// interrupt make the running job end soon, and resetting the worker joins it. Only then is the
// handle cleared and the connection closed, as a job still running would be using both. SaveState
// can still read the combo here, because the child widgets go later, in the base class destructor.
CDlgAnalysis::~CDlgAnalysis()
{
    if (m_pStop) {
        m_pStop->request_stop();
    }
    Interrupt();
    m_pWorker.reset();
    {
        std::lock_guard<std::mutex> lock(m_mutexHandle);
        m_pHandle = nullptr;
    }
    m_pWorkerDb.reset();
    SaveState();
}

void CDlgAnalysis::BuildMessageMap(MMessageMap& map)
{
    MDialog::BuildMessageMap(map);
    map.Clicked(IDC_REFRESH, &CDlgAnalysis::OnRefresh)
        .Clicked(IDC_STOP, &CDlgAnalysis::OnStop)
        .Registered(zu::kMsgExitNow, &CDlgAnalysis::OnExitNow);
}

LRESULT CDlgAnalysis::OnExitNow(WPARAM, LPARAM)
{
    OnOK();
    return 0;
}

bool CDlgAnalysis::OnInitDialog()
{
    MDialog::OnInitDialog();
    SetDarkMode(m_bDark);
    setWindowTitle("Zu-Finder - Analysis");
    setMinimumSize(520, 360);
    setSizeGripEnabled(true);

    auto* pMain = new QVBoxLayout(this);
    m_pTitle = MakeTitleLabel(this, "Analysis");
    SetCtrlId(m_pTitle, IDC_TITLE, "title");
    pMain->addLayout(CPinMenu::MakeTitleRow(this, m_pTitle));

    auto* pTop = new QHBoxLayout;
    auto* pGraph = new QLabel("&Graph", this);
    SetCtrlId(pGraph, IDC_GRAPH, "graphLabel");
    m_pWhat = new QComboBox(this);
    // Each entry carries its What number as item data. What() and SelectWhat work with that
    // number, so the order of the entries can change without affecting them.
    for (const CAnalysisCharts::WhatItem& item : CAnalysisCharts::WhatItems()) {
        m_pWhat->addItem(item.pszText, item.nWhat);
    }
    m_pWhat->setMinimumWidth(280);
    SetCtrlId(m_pWhat, IDC_WHAT, "what");
    pGraph->setBuddy(m_pWhat);
    m_pRefresh = new QPushButton("&Refresh", this);
    // Without this the button would become the default one when focused, and Enter would no longer
    // mean Close.
    m_pRefresh->setAutoDefault(false);
    SetCtrlId(m_pRefresh, IDC_REFRESH, "refresh");
    AddToolTip(m_pRefresh, "Refresh");
    m_pStopBtn = new QPushButton("&Stop", this);
    m_pStopBtn->setAutoDefault(false);
    m_pStopBtn->setEnabled(false);
    SetCtrlId(m_pStopBtn, IDC_STOP, "stop");
    AddToolTip(m_pStopBtn, "Stop the running report");
    m_pProgress = new QProgressBar(this);
    m_pProgress->setRange(0, 100);
    m_pProgress->setTextVisible(false);
    m_pProgress->setMaximumWidth(160);
    m_pProgress->setVisible(false);
    SetCtrlId(m_pProgress, IDC_PROGRESS, "progress");
    pTop->addWidget(pGraph);
    pTop->addWidget(m_pWhat, 1);
    pTop->addWidget(m_pRefresh);
    pTop->addWidget(m_pStopBtn);
    pTop->addWidget(m_pProgress);
    pMain->addLayout(pTop);

    auto* pOverview = new QLabel("Overview", this);
    QFont fBold = pOverview->font();
    fBold.setBold(true);
    pOverview->setFont(fBold);
    SetCtrlId(pOverview, IDC_OVERVIEW, "overview");
    pMain->addWidget(pOverview);
    m_pDescription = new QLabel(this);
    m_pDescription->setWordWrap(true);
    SetCtrlId(m_pDescription, IDC_DESCRIPTION, "description");
    pMain->addWidget(m_pDescription);

    m_pFilter = new QLineEdit(this);
    m_pFilter->setReadOnly(true);
    SetCtrlId(m_pFilter, IDC_FILTER, "filter");
    if (m_sExtFilterText.empty()) {
        m_pFilter->setVisible(false);
        m_pFilter->setEnabled(false);
    } else {
        m_pFilter->setText(Q(m_sExtFilterText));
        m_pFilter->setCursorPosition(0);
    }
    pMain->addWidget(m_pFilter);

    // The chart is made without a parent because setWidget below hands it to the scroll area,
    // which then owns it.
    m_pChart = new CBarChartWnd;
    m_pChart->SetDarkMode(m_bDark);
    m_pScroll = new QScrollArea(this);
    m_pScroll->setWidget(m_pChart);
    // The chart follows the width of the viewport, while its own minimum height brings up the
    // vertical scroll bar for a long chart.
    m_pScroll->setWidgetResizable(true);
    m_pScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScroll->setFrameShape(QFrame::StyledPanel);
    SetCtrlId(m_pScroll, IDC_CHART, "chart");
    pMain->addWidget(m_pScroll, 1);

    auto* pButtons = new QHBoxLayout;
    m_pClose = new QPushButton("&Close", this);
    m_pClose->setDefault(true);
    SetCtrlId(m_pClose, IDCANCEL, "close");
    pButtons->addStretch();
    pButtons->addWidget(m_pClose);
    pMain->addLayout(pButtons);

    setTabOrder(m_pWhat, m_pRefresh);
    setTabOrder(m_pRefresh, m_pStopBtn);
    setTabOrder(m_pStopBtn, m_pScroll);
    setTabOrder(m_pScroll, m_pClose);

    setStyleSheet(CTheme::WindowStyleSheet(m_bDark));
    zu::kit::ApplyTheme(this, m_bDark);
    // The filter's own background is set after the style sheet and the theme, so that it is the
    // last colour applied to this edit.
    QPalette pal = m_pFilter->palette();
    pal.setColor(QPalette::Base, CTheme::Color(CTheme::kBkMinus1, m_bDark));
    m_pFilter->setPalette(pal);

    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    std::string sGeom;
    // The geometry is stored as base64 text, since the store takes a string and Qt delivers bytes.
    // When nothing is stored, the window opens at 800 by 550.
    if (pStore && pStore->GetString(kRegSection, "WindowPos", sGeom) && !sGeom.empty()) {
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(sGeom)));
    } else {
        resize(800, 550);
    }

    // It always opens on "Files Quantity"; the stored choice is written for the next caller's use only.
    m_pWhat->setCurrentIndex(m_pWhat->findData(awFilesQuantity));
    // The activated signal comes only from a choice by the user. Setting the index in code, as
    // above or in SelectWhat, does not start a refresh by itself.
    connect(m_pWhat, &QComboBox::activated, this, [this](int) { OnRefresh(); });
    m_pWhat->setFocus();
    Refresh(true);
    return true;
}

// Stops the running job but does not wait for it; the join is left to the destructor. The state is
// saved here, while the window still has its geometry.
void CDlgAnalysis::OnDestroy()
{
    if (m_pStop) {
        m_pStop->request_stop();
    }
    Interrupt();
    SaveState();
    MDialog::OnDestroy();
}

void CDlgAnalysis::SaveState()
{
    // Both OnDestroy and the destructor call this, and the flag lets only the first call write. A
    // dialog that was never initialised has no combo and writes nothing, so the stored position
    // survives.
    if (m_bSaved || m_pWhat == nullptr) {
        return;
    }
    m_bSaved = true;
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    if (pStore) {
        // The cast would turn -1 into 4294967295, so a negative choice is stored as 0.
        pStore->SetDword(kRegSection, "What", static_cast<uint32_t>(std::max(0, What())));
        pStore->SetString(kRegSection, "WindowPos", saveGeometry().toBase64().toStdString());
    }
}

void CDlgAnalysis::Interrupt()
{
    // The lock keeps the handle from being set or cleared during the call. The interrupt ends only
    // statements that are running at this moment, which is why the callers also request a stop:
    // the job sees that one at its next progress step.
    std::lock_guard<std::mutex> lock(m_mutexHandle);
    if (m_pHandle != nullptr) {
        sqlite3_interrupt(m_pHandle);
    }
}

int CDlgAnalysis::What() const
{
    return m_pWhat == nullptr ? -1 : m_pWhat->currentData().toInt();
}

void CDlgAnalysis::SelectWhat(int nWhat)
{
    // An unknown number, or the one already selected, leaves the combo alone and starts no
    // refresh.
    const int i = m_pWhat->findData(nWhat);
    if (i >= 0 && i != m_pWhat->currentIndex()) {
        m_pWhat->setCurrentIndex(i);
        OnRefresh();
    }
}

void CDlgAnalysis::OnRefresh()
{
    // One job runs at a time: a request during a refresh is dropped, not queued.
    if (m_bRefreshing) {
        return;
    }
    Refresh(false);
}

void CDlgAnalysis::OnStop()
{
    if (m_pStop) {
        m_pStop->request_stop();
    }
    Interrupt();
    // Stopping only asks the job to end. The dialog remains in its refreshing state until the
    // job's result arrives in OnRefreshDone, which enables the other controls again.
    m_pStopBtn->setEnabled(false);
}

void CDlgAnalysis::EnableControls(bool bEnable)
{
    m_pWhat->setEnabled(bEnable);
    m_pRefresh->setEnabled(bEnable);
    m_pStopBtn->setEnabled(!bEnable);
    // The progress bar shows only during a run, and only for the choices from awPartWordCount
    // upward.
    m_pProgress->setVisible(!bEnable && What() >= awPartWordCount);
    // Disabling the combo took the focus away from it, so it is given back after the run.
    if (bEnable && m_pWhat->isVisible()) {
        m_pWhat->setFocus();
    }
}

// Starts one job and returns at once. The choice, the extensions, the folder and the title are
// copied first, so the worker does not read dialog fields that the UI thread could change. Its
// progress and result come back as queued calls to OnProgress and OnRefreshDone.
void CDlgAnalysis::Refresh(bool /*bFirstTime*/)
{
    const int nWhat = What();
    m_bRefreshing = true;
    m_pChart->SetChart({{"Please Wait...", 11, false}}, {}, {});
    m_pProgress->setValue(0);
    EnableControls(false);

    // A stop source cannot be reset once a stop was requested, so each run gets a new one. The job
    // holds its own reference to the source of its run.
    m_pStop = std::make_shared<std::stop_source>();
    std::shared_ptr<std::stop_source> pStop = m_pStop;
    QPointer<CDlgAnalysis> pThis(this);
    const std::vector<int> arrExtIds(m_setExtIds.begin(), m_setExtIds.end());
    const std::string sDataFolder = m_sDataFolder.empty() ? zu::DataFolder() : m_sDataFolder;
    const std::string sAppTitle = m_sAppTitle;
    // Capturing this is allowed because the destructor joins the worker before the members go.
    m_pWorker->Post([this, pThis, pStop, nWhat, arrExtIds, sDataFolder, sAppTitle](std::stop_token stopWorker) {
        auto pResult = std::make_shared<CAnalysisResult>();
        pResult->nWhat = nWhat;
        // m_pWorkerDb is the worker's alone: the dialog touches it only after joining the worker.
        if (!m_pWorkerDb) {
            // The connection is opened by the first job and kept for the later ones. When opening
            // fails, the pointer stays null and the next refresh tries again.
            m_pWorkerDb = OpenReadOnly(sDataFolder);
            std::lock_guard<std::mutex> lock(m_mutexHandle);
            m_pHandle = m_pWorkerDb ? m_pWorkerDb->GetHandle() : nullptr;
        }
        if (!m_pWorkerDb) {
            // A failed opening also fills a result, with the message as its header line, so that
            // OnRefreshDone still runs and unlocks the controls.
            pResult->sDescription = CAnalysisCharts::Description(nWhat);
            pResult->status =
                zu::Status::IoError("The index could not be opened: " + sDataFolder + MLiteDbCore::kDbFileName);
            pResult->arrHeader.push_back({pResult->status.sMessage, 8, false});
        } else {
            CAnalysisCharts charts(*m_pWorkerDb, arrExtIds);
            charts.m_sAppTitle = sAppTitle;
            // Starting at -1 lets the first step post its 0 percent. After that only a changed
            // percentage is posted: of 1000 steps, steps 10 to 19 all give 1 and cause a single
            // post.
            int nLastPercent = -1;
            *pResult = charts.Refresh(nWhat, [&](int nStep, int nTotal) {
                if (stopWorker.stop_requested() || pStop->stop_requested()) {
                    return false;
                }
                const int nPercent = nTotal > 0 ? nStep * 100 / nTotal : 0;
                if (nPercent != nLastPercent) {
                    nLastPercent = nPercent;
                    // The call is queued and the worker does not wait for it. A blocking call
                    // would hang when the UI thread is already waiting in the destructor for the
                    // worker to end.
                    QMetaObject::invokeMethod(
                        pThis.data(),
                        [pThis, nStep, nTotal] {
                            if (pThis) {
                                pThis->OnProgress(nStep, nTotal);
                            }
                        },
                        Qt::QueuedConnection);
                }
                return true;
            });
        }
        // Posted to the same receiver after the progress calls, so it is delivered behind those of
        // its own run.
        QMetaObject::invokeMethod(
            pThis.data(),
            [pThis, pResult] {
                if (pThis) {
                    pThis->OnRefreshDone(pResult);
                }
            },
            Qt::QueuedConnection);
    });
}

void CDlgAnalysis::OnProgress(int nStep, int nTotal)
{
    if (m_bRefreshing && nTotal > 0) {
        m_pProgress->setValue(nStep * 100 / nTotal);
    }
}

void CDlgAnalysis::OnRefreshDone(const std::shared_ptr<CAnalysisResult>& pResult)
{
    m_bRefreshing = false;
    m_lastResult = *pResult;
    m_pChart->SetChart(pResult->arrHeader, pResult->arrBars, pResult->arrFooter);
    m_pDescription->setText(Q(pResult->sDescription));
    // A new chart starts at its top, whatever the position of the one before.
    m_pScroll->verticalScrollBar()->setValue(0);
    ++m_nRefreshes;
    EnableControls(true);
    // Only a result with a report path opens anything; the controls are already usable again by
    // then.
    if (!pResult->sReportPath.empty() && s_fnOpenReport) {
        s_fnOpenReport(pResult->sReportPath);
    }
}

std::string CDlgAnalysis::DescriptionText() const
{
    return m_pDescription->text().toStdString();
}

std::string CDlgAnalysis::FilterText() const
{
    return m_pFilter->text().toStdString();
}

bool CDlgAnalysis::IsFilterShown() const
{
    // This asks for the filter's own state: isVisible would also be false while the dialog itself
    // is not on screen.
    return !m_pFilter->isHidden();
}

int RunAnalysisRole(CZubrick2App& app)
{
    // The constructor has already filled these fields from theApp; they are set again from the
    // application object passed in. The outcome of the dialog is not used, and the result is
    // always 0.
    CDlgAnalysis dlg;
    dlg.m_bDark = app.m_Settings.m_bDarkTheme;
    dlg.m_sDataFolder = app.m_db.GetDataFolder();
    dlg.m_sAppTitle = app.GetTitleWithVersion("Zu-Finder");
    dlg.DoModal();
    return 0;
}

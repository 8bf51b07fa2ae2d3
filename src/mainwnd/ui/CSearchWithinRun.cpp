// Search within the main window's listed rows.
#include "mainwnd/ui/CSearchWithinRun.h"

#include "kit/CDlgProgress.h"
#include "kit/CListBase.h"
#include "kit/MListCtrlFiles.h"
#include "mainwnd/ui/IFileViewerPane.h"
#include "mainwnd/ui/ISearchWithinHost.h"
#include "tools/ui/CDlgSearchWithin.h"
#include "tools/ui/CKitDupProgress.h"

#include <fmt/format.h>

#include <QMetaObject>
#include <QPointer>

// Carries one search over the listed rows from the dialog to the changed list or the report. Run()
// takes a snapshot of the rows; a path search finishes on the spot, while the other modes go to
// the worker with copies of the request and the rows. The worker fills an outcome and a response
// of its own, which return to the UI thread as a queued call. Both ways end in Finish(), which
// also lifts the busy state set by Run().
CSearchWithinRun::CSearchWithinRun(ISearchWithinHost& host)
    : m_host(host), m_pAlive(std::make_shared<bool>(true)), m_pWorker(std::make_unique<CToolJobThread>())
{
}

// The order matters: the flag is cleared first, so a result still queued for the UI thread does
// nothing when it arrives. The stop request then shortens the wait for the worker, which has to be
// gone before the progress window it uses is destroyed.
CSearchWithinRun::~CSearchWithinRun()
{
    *m_pAlive = false;
    if (m_pStop) {
        m_pStop->request_stop();
    }
    m_pWorker.reset();
}

void CSearchWithinRun::Run()
{
    if (m_bRunning) {
        return;
    }
    // Each way out of Run() has to undo this: the cancelled dialog does so itself, the others
    // through Finish(). For a worker job the window thus stays busy until the result is back.
    m_host.SetBusy(true, true, true);
    CDlgSearchWithin dlg(m_host.IsDark(), m_host.HostWidget());
    dlg.m_pRequest = &m_request;
    m_response.Reset();
    if (dlg.DoModal() != IDOK) {
        m_host.SetBusy(false, true, true);
        return;
    }
    const bool bReport = CSearchWithin::WantsReport(m_request);
    if (bReport) {
        m_host.RevealViewer(); // the report's tab is to be seen
    }
    // Kept in a member because the current list may be another one by the time Finish() removes
    // rows.
    m_pList = m_host.CurrentList();
    std::vector<CSearchWithin::Row> arrRows;
    for (int i = 0; m_pList != nullptr && i < m_pList->GetItemCount(); ++i) {
        std::string sFolder = m_pList->GetItemText(i, 4);
        // "/a/b" becomes "/a/b/", so that folder and name can simply be joined. An empty folder
        // stays empty, as a slash would turn the bare name into a path at the root.
        if (!sFolder.empty() && sFolder.back() != '/') {
            sFolder += '/';
        }
        arrRows.push_back({sFolder, m_pList->GetItemText(i, 0)});
    }
    const int nMode = m_request.m_eMode;
    if (nMode == ttmPaths || arrRows.empty()) {
        // Paths read no file: at once.
        auto pOut = std::make_shared<CSearchWithin::Outcome>();
        if (nMode == ttmPaths) {
            *pOut = CSearchWithin::Paths(m_request, m_response, arrRows);
        }
        // No progress window exists and m_bRunning is still false here, so Finish() only applies
        // the outcome. With no rows in another mode the outcome is a blank one.
        Finish(pOut, nMode, arrRows.size());
        return;
    }
    m_bRunning = true;
    m_pProgress = std::make_unique<CDlgProgress>();
    m_pProgress->Init6(m_host.IsDark(), nMode == ttmContent ? 500 : 1250, true,
                       CDlgProgress::kStyleElapsed | CDlgProgress::kStylePercent, false, true, false, true,
                       m_host.HostWidget());
    m_pProgress->DisplayByLatency(nMode != ttmContent);
    m_pStop = std::make_shared<std::stop_source>();
    CDlgProgress* pProgress = m_pProgress.get();
    std::shared_ptr<std::stop_source> pStop = m_pStop;
    std::shared_ptr<bool> pAlive = m_pAlive;
    QPointer<QWidget> pDlg(m_host.HostWidget());
    const CTtRequest req = m_request;
    const size_t nRows = arrRows.size();
    m_pWorker->Post([this, pDlg, pAlive, pStop, pProgress, req, arrRows, nMode, nRows](std::stop_token stopWorker) {
        // Joins two ways to stop: a stop of the worker thread is passed on to the job's own
        // source, so the search has one token to watch. If the worker was already told to stop,
        // the callback runs at once.
        std::stop_callback onStop(stopWorker, [pStop] { pStop->request_stop(); });
        CKitDupProgress progress(pProgress);
        auto pOut = std::make_shared<CSearchWithin::Outcome>();
        // The worker writes to this private response; m_response is assigned only in the queued
        // call, on the UI thread.
        auto pResp = std::make_shared<CTtResponse>();
        if (nMode == ttmContent) {
            *pOut = CSearchWithin::Content(req, *pResp, arrRows, &progress, pStop->get_token());
        } else {
            *pOut = CSearchWithin::Compare(req, arrRows, &progress, pStop->get_token());
        }
        QMetaObject::invokeMethod(
            pDlg.data(),
            [this, pDlg, pAlive, pOut, pResp, nMode, nRows] {
                // The flag is cleared and tested on the UI thread, so it needs no lock. It is
                // tested before any member is touched, since "this" may be gone by then.
                if (pDlg && *pAlive) {
                    m_response = *pResp;
                    Finish(pOut, nMode, nRows);
                }
            },
            Qt::QueuedConnection);
    });
}

void CSearchWithinRun::Finish(const std::shared_ptr<CSearchWithin::Outcome>& pOut, int nMode, size_t nRows)
{
    m_bRunning = false;
    if (m_pProgress) {
        const bool bCanceled = pOut->status.IsCancelled();
        m_pProgress->Stop(bCanceled ? 0 : 1, bCanceled ? "CanceledByUser" : "", true);
        m_pProgress.reset();
    }
    // A cancelled comparison neither removes rows nor reports. A cancelled content search goes on
    // with what its outcome holds.
    const bool bCompareCanceled = nMode == ttmCompare && pOut->status.IsCancelled();
    // The rows go only from the list they were read from, as it stood.
    if (!bCompareCanceled && !pOut->arrRemove.empty() && m_pList != nullptr &&
        static_cast<size_t>(m_pList->GetItemCount()) == nRows) {
        // Going from the highest row down keeps the remaining numbers valid: after deleting row 7,
        // row 3 is still row 3. If 200 rows were read and the list now has 199, nothing is deleted
        // at all.
        for (int nRow : pOut->arrRemove) { // highest first
            m_pList->Source()->DeleteItem(nRow);
        }
        m_pList->Reload();
        m_host.ShowFilteredStatus("");
    }
    if (!bCompareCanceled && CSearchWithin::WantsReport(m_request)) {
        if (nMode == ttmCompare) {
            if (!pOut->sReport.empty()) {
                ShowReport(pOut->sReport);
            }
        } else {
            ShowReport(
                CSearchWithin::Report(m_request, m_response, nMode == ttmPaths, pOut->nCount, pOut->arrNonMatch));
        }
    }
    m_host.SetBusy(false, true, true);
}

void CSearchWithinRun::ShowReport(const std::string& sText)
{
    if (sText.empty() || m_host.Viewer() == nullptr) {
        return; // nothing was processed: no tab
    }
    // Counted only once a tab is certain, so an empty report leaves no gap in the tab numbers.
    ++m_nReports;
    m_host.Viewer()->ShowTextTab(sText, fmt::format("Findwell {}", m_nReports), true, true);
}

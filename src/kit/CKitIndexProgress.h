// The kit's progress window as the crawler's progress display: forwards what the re-index pass reports
// through CIndexProgress (base/) to a CDlgProgress, in either of its forms.
//
// Threading: as CDlgProgress; the pass may call it from its own thread.
#pragma once

#include "base/index/ZuIndexProgress.h"
#include "kit/CDlgProgress.h"

class CKitIndexProgress : public CIndexProgress
{
public:
    // dlg is not owned and must outlive this object.
    explicit CKitIndexProgress(CDlgProgress& dlg) : m_dlg(dlg) {}

    void Display(int nKind, const std::string& sText, bool bLatency = true) override;
    // The bar at nDone / nTotal; a total below 1 shows the text alone.
    void DisplayCount(int64_t nDone, int64_t nTotal, const std::string& sText) override;
    bool IsCancelled() override { return m_dlg.CanceledByUser(); }
    bool ExitNow() override { return m_dlg.ExitNow(); }
    void Stop(int nCode, const std::string& sText, bool bKeep) override { m_dlg.Stop(nCode, sText, !bKeep); }
    void ShowCancelButton(bool bShow) override { m_dlg.ShowCancelButton(bShow); }
    void SetTopMost(bool bTopMost) override { m_dlg.SetTopMost(bTopMost); }

private:
    CDlgProgress& m_dlg;
};

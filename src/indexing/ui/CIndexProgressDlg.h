// The crawler's and the re-index pass's progress display over the kit's progress window (CDlgProgress):
// a window when the process has a display (a QApplication), a progress bar on stderr otherwise.
//
// Threading: the thread that set the progress window up (the UI thread for the window form).
#pragma once

#include "base/index/ZuIndexProgress.h"

#include <memory>

class CDlgProgress;

// CIndexProgress over a CDlgProgress (not owned).
class CIndexProgressDlg : public CIndexProgress
{
public:
    explicit CIndexProgressDlg(CDlgProgress* pDlg) : m_pDlg(pDlg) {}

    void Display(int nKind, const std::string& sText, bool bLatency = true) override;
    void DisplayCount(int64_t nDone, int64_t nTotal, const std::string& sText) override;
    bool IsCancelled() override;
    bool ExitNow() override;
    void Stop(int nCode, const std::string& sText, bool bKeep) override;
    void ShowCancelButton(bool bShow) override;
    void SetTopMost(bool bTopMost) override;

private:
    CDlgProgress* m_pDlg;
};

// A progress display owning its CDlgProgress, set up as a re-index's own window: Init6 (the dark flag,
// 1000 ms latency, Cancel, the style of the re-index window), SetProgInc (8), top-most.
std::unique_ptr<CIndexProgress> MakeReindexProgress(bool bDark);

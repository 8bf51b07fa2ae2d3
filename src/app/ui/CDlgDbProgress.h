// The program's progress window (kit/CDlgProgress, window or terminal form) seen as the progress display
// of the database upkeep (CDbProgress): the install and the patch pass hand their window to the
// post-install pass, the statistics and the defaults detection through it. The line numbers agree.
//
// Threading: that of the progress window.
#pragma once

#include "app/CDbProgress.h"
#include "kit/CDlgProgress.h"

class CDlgDbProgress : public CDbProgress
{
public:
    // dlg: the window (not owned; it must outlive this object).
    explicit CDlgDbProgress(CDlgProgress& dlg) : m_dlg(dlg) {}

    void Display(int nLine, const std::string& sText) override { m_dlg.Display(nLine, sText); }
    void DisplayByLatency(bool bLatency) override { m_dlg.DisplayByLatency(bLatency); }
    int GetPercentComplete() override { return m_dlg.GetPercentComplete(); }
    bool PercentComplete(int nLow, int nHigh, bool bUpdate) override
    {
        return m_dlg.PercentComplete(nLow, nHigh, bUpdate);
    }

private:
    CDlgProgress& m_dlg;
};

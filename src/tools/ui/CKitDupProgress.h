// The kit's progress window as the duplicate engine's progress (tools/CDupEngine.h): its reports and its
// Cancel work from the engine's worker thread.
//
// Threading: as the progress window (its Display and cancel checks may be called from any thread).
#pragma once

#include "kit/CDlgProgress.h"
#include "tools/CDupEngine.h"

#include <string>

class CKitDupProgress : public CDupProgress
{
public:
    explicit CKitDupProgress(CDlgProgress* p) : m_p(p) {}
    void Display(int nLine, const std::string& sText) override { m_p->Display(nLine, sText); }
    void Display(double dPercent, double dNext, const std::string& sText) override
    {
        m_p->Display(dPercent, dNext, sText);
    }
    bool CanceledByUser(bool bFast) override { return bFast ? m_p->CanceledByUser_FAST() : m_p->CanceledByUser(); }

private:
    CDlgProgress* m_p; // borrowed
};

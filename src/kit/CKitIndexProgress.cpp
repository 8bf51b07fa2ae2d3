// The kit's progress window as the crawler's progress display.
#include "kit/CKitIndexProgress.h"

#include <algorithm>

// Turns the crawler's progress calls into CDlgProgress calls, with counts converted to a percent
// range.
void CKitIndexProgress::Display(int nKind, const std::string& sText, bool bLatency)
{
    if (bLatency) {
        m_dlg.Display(nKind, sText);
    } else {
        m_dlg.DisplayNoLatency(nKind, sText);
    }
}

void CKitIndexProgress::DisplayCount(int64_t nDone, int64_t nTotal, const std::string& sText)
{
    if (nTotal < 1) {
        m_dlg.Display(0, sText);
        return;
    }
    // Clamped, so nDone past nTotal stays at 100; 50 of 200 gives the range 25 to 26.
    const double dPercent = std::clamp(static_cast<double>(nDone) * 100.0 / static_cast<double>(nTotal), 0.0, 100.0);
    m_dlg.Display(dPercent, std::min(100.0, dPercent + 1.0), sText);
}

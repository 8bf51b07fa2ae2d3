// The progress adapter over the kit's progress window.
#include "indexing/ui/CIndexProgressDlg.h"

#include "kit/CDlgProgress.h"

#include <algorithm>

void CIndexProgressDlg::Display(int nKind, const std::string& sText, bool bLatency)
{
    if (bLatency) {
        m_pDlg->Display(nKind, sText);
    } else {
        m_pDlg->DisplayNoLatency(nKind, sText);
    }
}

void CIndexProgressDlg::DisplayCount(int64_t nDone, int64_t nTotal, const std::string& sText)
{
    double dPercent = 0;
    // A total of zero or less leaves the percentage at 0 and avoids dividing by zero. With nDone
    // 30 and nTotal 120 the result is 25; a count past the total, such as 130 of 120, is capped at
    // 100.
    if (nTotal > 0) {
        dPercent = std::min(100.0, 100.0 * static_cast<double>(nDone) / static_cast<double>(nTotal));
    }
    m_pDlg->Display(dPercent, dPercent, sText);
}

bool CIndexProgressDlg::IsCancelled()
{
    return m_pDlg->CanceledByUser();
}

bool CIndexProgressDlg::ExitNow()
{
    return m_pDlg->ExitNow();
}

void CIndexProgressDlg::Stop(int nCode, const std::string& sText, bool bKeep)
{
    m_pDlg->Stop(nCode, sText, bKeep);
}

void CIndexProgressDlg::ShowCancelButton(bool bShow)
{
    m_pDlg->ShowCancelButton(bShow);
}

void CIndexProgressDlg::SetTopMost(bool bTopMost)
{
    m_pDlg->SetTopMost(bTopMost);
}

namespace {

// The adapter together with the progress window it reports to.
class COwnedProgress : public CIndexProgressDlg
{
public:
    // The base class is initialised before m_pOwned, so it takes the raw pointer while pDlg still
    // holds the window; the move then passes ownership to the member.
    explicit COwnedProgress(std::unique_ptr<CDlgProgress> pDlg)
        : CIndexProgressDlg(pDlg.get()), m_pOwned(std::move(pDlg))
    {
    }

private:
    // Keeps the window alive for the base's non-owning pointer.
    std::unique_ptr<CDlgProgress> m_pOwned;
};

} // namespace

std::unique_ptr<CIndexProgress> MakeReindexProgress(bool bDark)
{
    auto pDlg = std::make_unique<CDlgProgress>();
    pDlg->Init6(bDark, 1000, true, 17, true, true, false, false, nullptr);
    pDlg->SetProgInc(8);
    pDlg->SetTopMost(true);
    // The move empties pDlg, so the window is set up before this point.
    return std::make_unique<COwnedProgress>(std::move(pDlg));
}

// The folder tree's colourings.
#include "mainwnd/ui/CTreeColorizer.h"

#include "kit/CTheme.h"
#include "mainwnd/CFolderStats.h"
#include "mainwnd/ui/MListCtrlDb2.h"

#include <QFileInfo>

#include <cmath>

#include <fmt/format.h>

namespace {

// Turns a colouring mode and a folder into row colours, a tooltip and a legend. Setup() fixes the
// mode, the sums and the theme, and the const methods then work from these alone and from the
// folder passed in. Colors(), ToolTip() and GetLegend() branch on the mode in the same way, so a
// change to one mode usually concerns all three. ShadeOf() sets the strength of a statistic's
// background, and the legend reverses its formula to label the steps.
constexpr int kModeAttributes = 1;
constexpr int kModeIndexed = 2;

// A mode counts as a statistic when CFolderStats has a column for it, so the modes are not listed
// a second time here.
bool IsStatMode(int nMode)
{
    return CFolderStats::ColumnOf(nMode) != nullptr;
}

} // namespace

void CTreeColorizer::Setup(int nMode, const CFolderStats* pStats, bool bDark)
{
    // A mode outside the range, such as -1, falls back to 0, which colours nothing.
    m_nMode = nMode >= 0 && nMode <= CFolderStats::kFileSize ? nMode : 0;
    // Borrowed, not copied: the sums must stay alive until the next Setup() or the last use of
    // this object.
    m_pStats = pStats;
    m_bDark = bDark;
}

// Maps a sum to 0..1 on a logarithmic scale. With a largest sum of 99, a folder with 9 gets ln(10)
// / ln(100) = 0.5, where a linear scale would give a barely visible 0.09. Zero or negative input
// gives 0, which also keeps the divisor above zero.
double CTreeColorizer::ShadeOf(int64_t nValue, int64_t nLargest)
{
    if (nValue <= 0 || nLargest <= 0) {
        return 0;
    }
    if (nValue >= nLargest) {
        return 1;
    }
    return std::log1p(static_cast<double>(nValue)) / std::log1p(static_cast<double>(nLargest));
}

std::string CTreeColorizer::FormatValue(int nMode, int64_t nValue)
{
    switch (nMode) {
    case CFolderStats::kFileSize:
        return MListCtrlDb2::FormatSize(nValue);
    // Durations are in milliseconds: 999 gives "999 ms", 1000 gives "1.0 s".
    case CFolderStats::kDuration:
        return nValue < 1000 ? fmt::format("{} ms", nValue)
                             : fmt::format("{:.1f} s", static_cast<double>(nValue) / 1000);
    case CFolderStats::kIndexSize:
        return fmt::format("{} word{}", nValue, nValue == 1 ? "" : "s");
    case CFolderStats::kUpdates:
        return fmt::format("{} update{}", nValue, nValue == 1 ? "" : "s");
    default:
        return std::to_string(nValue);
    }
}

CFileTreeCtrl::RowColors CTreeColorizer::Colors(const QFileInfo& info, const std::string& sFolder) const
{
    CFileTreeCtrl::RowColors colors;
    if (m_nMode == kModeAttributes) {
        // One colour per row, the strongest reason first.
        CTheme::EColor e = CTheme::kColorCount;
        // Opening a folder takes both the read and the execute right, so lacking either one counts
        // as denied. As the first match wins, a hidden link gets the link colour, and a denied
        // folder shows as denied whatever else applies.
        if (!info.isReadable() || !info.isExecutable()) {
            e = CTheme::kTreeDenied;
        } else if (info.isSymLink()) {
            e = CTheme::kTreeLink;
        } else if (info.fileName().startsWith('.')) {
            e = CTheme::kTreeHidden;
        } else if (!info.isWritable()) {
            e = CTheme::kTreeReadOnly;
        }
        if (e != CTheme::kColorCount) {
            colors.crText = CTheme::Color(e, m_bDark);
        }
    } else if (m_nMode == kModeIndexed && m_pStats && !m_pStats->Empty()) {
        // Reached only with a filled index; with an empty one the rows keep their normal colour
        // instead of all showing as not indexed.
        colors.crText = CTheme::Color(m_pStats->Has(sFolder) ? CTheme::kTreeIndexed : CTheme::kTreeUnindexed, m_bDark);
    } else if (IsStatMode(m_nMode) && m_pStats) {
        const double dShade = ShadeOf(m_pStats->Get(sFolder), m_pStats->Largest());
        // A folder without a positive sum keeps the tree's own background.
        if (dShade > 0) {
            colors.crBack =
                CTheme::Blend(CTheme::Color(CTheme::kBk, m_bDark), CTheme::Color(CTheme::kTreeShade, m_bDark), dShade);
        }
    }
    return colors;
}

std::string CTreeColorizer::ToolTip(const QFileInfo& info, const std::string& sFolder) const
{
    std::string sWhat;
    if (m_nMode == kModeAttributes) {
        // Every attribute that applies, in the order of the legend.
        const bool bDenied = !info.isReadable() || !info.isExecutable();
        // Unlike Colors(), this names all that applies, but "Read-only" is left out for an
        // inaccessible folder. "Link" has to stay last, because the link's target is appended
        // straight after it: "Hidden, Link to /data".
        const std::pair<bool, const char*> arr[] = {{info.fileName().startsWith('.'), "Hidden"},
                                                    {bDenied, "Inaccessible"},
                                                    {!bDenied && !info.isWritable(), "Read-only"},
                                                    {info.isSymLink(), "Link"}};
        for (const auto& [bOn, pszText] : arr) {
            if (bOn) {
                sWhat += (sWhat.empty() ? "" : ", ") + std::string(pszText);
            }
        }
        if (info.isSymLink()) {
            sWhat += " to " + info.symLinkTarget().toStdString();
        }
        if (sWhat.empty()) {
            sWhat = "No special attributes";
        }
    } else if (m_nMode == kModeIndexed) {
        if (!m_pStats || m_pStats->Empty()) {
            sWhat = "The index holds no files";
        } else {
            sWhat = m_pStats->Has(sFolder) ? "Indexed: the index holds files in it or below it" : "Not indexed";
        }
    } else if (IsStatMode(m_nMode)) {
        const std::string sLabel = CFolderStats::LabelOf(m_nMode);
        // Has() tells a folder the statistic does not know from a known one whose sum is 0; the
        // latter still shows its value.
        if (!m_pStats || !m_pStats->Has(sFolder)) {
            sWhat = sLabel + ": nothing indexed here";
        } else {
            sWhat = sLabel + ": " + FormatValue(m_nMode, m_pStats->Get(sFolder)) + " (with its subfolders)";
        }
    } else {
        return "";
    }
    return sFolder + "\n" + sWhat;
}

// Fills the entries from the front; those a mode does not use keep an empty text and invalid
// colours. A statistic needs all six: its label and five steps.
CTreeColorizer::Legend CTreeColorizer::GetLegend() const
{
    Legend legend;
    auto text = [this](CTheme::EColor e) { return CTheme::Color(e, m_bDark); };
    if (m_nMode == kModeAttributes) {
        legend[0] = {"Hidden", text(CTheme::kTreeHidden), {}};
        legend[1] = {"Inaccessible", text(CTheme::kTreeDenied), {}};
        legend[2] = {"Read-only", text(CTheme::kTreeReadOnly), {}};
        legend[3] = {"Link", text(CTheme::kTreeLink), {}};
    } else if (m_nMode == kModeIndexed) {
        legend[0] = {"Indexed", text(CTheme::kTreeIndexed), {}};
        legend[1] = {"Not indexed", text(CTheme::kTreeUnindexed), {}};
        if (!m_pStats || m_pStats->Empty()) {
            legend[2] = {"(the index holds no files)", text(CTheme::kForeInactive), {}};
        }
    } else if (IsStatMode(m_nMode)) {
        legend[0] = {CFolderStats::LabelOf(m_nMode), text(CTheme::kFore), {}};
        // Five steps of the shade, each with the largest folder sum that it stands for.
        const int64_t nLargest = m_pStats ? m_pStats->Largest() : 1;
        const QColor crBk = CTheme::Color(CTheme::kBk, m_bDark);
        const QColor crShade = CTheme::Color(CTheme::kTreeShade, m_bDark);
        for (int i = 1; i <= 5; ++i) {
            const double dShade = i / 5.0;
            // The inverse of ShadeOf(): the value whose shade is i/5. For a largest sum of 99999
            // the steps are 9, 99, 999, 9999 and 99999. Rounding matters, since a result of
            // 98.9999 would otherwise be cut to 98.
            const auto nValue =
                static_cast<int64_t>(std::llround(std::expm1(dShade * std::log1p(static_cast<double>(nLargest)))));
            legend[static_cast<std::size_t>(i)] = {"up to " + FormatValue(m_nMode, nValue), text(CTheme::kFore),
                                                   CTheme::Blend(crBk, crShade, dShade)};
        }
    }
    return legend;
}

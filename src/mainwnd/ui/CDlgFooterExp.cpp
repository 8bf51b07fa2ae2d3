// The explore footer.
#include "mainwnd/ui/CDlgFooterExp.h"

#include "kit/CTheme.h"
#include "kit/MStatic.h"
#include "mainwnd/ui/MListCtrlDb2.h"

#include <QGridLayout>

#include <fmt/format.h>

// Shows six labels that hold either a listing's summary or the tree colouring's legend; m_bLegend
// decides which. SetInfo and ApplyTreeColors store what they are given before touching a label, so
// leaving the legend can bring back the last summary without the caller passing it again. The
// labels exist only after OnInitDialog; until then both calls just keep their data.
CDlgFooterExp::CDlgFooterExp(QWidget* pParent) : CGenericChildDialog(pParent)
{
    setObjectName("zuFooterExp");
    // Qt paints a stylesheet background on a QWidget subclass only with this attribute; without it
    // the colour set in ApplyTheme would not show.
    setAttribute(Qt::WA_StyledBackground, true);
}

bool CDlgFooterExp::OnInitDialog()
{
    InitToolTips();
    auto* pGrid = new QGridLayout(this);
    pGrid->setContentsMargins(8, 3, 8, 4);
    pGrid->setHorizontalSpacing(12);
    pGrid->setVerticalSpacing(1);
    const int arrIds[6] = {1549, 1547, 1109, 1110, 1548, 1111};
    for (int i = 0; i < 6; ++i) {
        m_arrLabels[static_cast<std::size_t>(i)] = new MStatic(this, "");
        SetCtrlId(m_arrLabels[static_cast<std::size_t>(i)], arrIds[i], ("Item" + std::to_string(i)).c_str());
        // Two columns, filled row by row: label 3 lands in row 1, column 1.
        pGrid->addWidget(m_arrLabels[static_cast<std::size_t>(i)], i / 2, i % 2);
    }
    pGrid->setColumnStretch(1, 1);
    return true;
}

void CDlgFooterExp::SetInfo(const Info& info)
{
    m_info = info;
    // While the legend is up, the new summary is only stored; ApplyTreeColors(false, ...) shows it
    // later.
    if (!m_bLegend) {
        ShowInfo();
    }
}

void CDlgFooterExp::ShowInfo()
{
    if (!m_arrLabels[0]) {
        return;
    }
    const Info& info = m_info;
    std::string sName = info.sFolder;
    // "/home/user/" loses its last slash here and becomes "user" below; "/" alone is kept, because
    // both size tests leave a single character as it is.
    while (sName.size() > 1 && sName.back() == '/') {
        sName.pop_back();
    }
    const std::size_t nSlash = sName.rfind('/');
    if (nSlash != std::string::npos && sName.size() > 1) {
        sName = sName.substr(nSlash + 1);
    }
    m_arrLabels[0]->SetText(info.bDrill ? sName + " (drill)" : sName);
    m_arrLabels[0]->setToolTip(QString::fromStdString(info.sFolder));
    m_arrLabels[1]->SetText(fmt::format("{} file{}", info.nFiles, info.nFiles == 1 ? "" : "s"));
    m_arrLabels[2]->SetText(MListCtrlDb2::FormatSize(info.nBytes));
    m_arrLabels[3]->SetText(fmt::format("{} entries", info.nEntries));
    m_arrLabels[4]->SetText(fmt::format("{:.2f} s", info.dSeconds));
    // Only one note fits, so the order ranks them: a cancelled listing that was also filtered says
    // "Cancelled".
    m_arrLabels[5]->SetText(info.bCancelled  ? "Cancelled"
                            : info.bLimited  ? "Row limit reached"
                            : info.bFiltered ? "Filtered"
                                             : "");
}

void CDlgFooterExp::ApplyTheme(bool bDark)
{
    m_bDark = bDark;
    setStyleSheet(QString("#zuFooterExp { background: %1; }").arg(CTheme::GetBkColor_LeftMenu(bDark).name()));
    ColorLabels();
}

void CDlgFooterExp::ApplyTreeColors(bool bShow, const CTreeColorizer::Legend& legend)
{
    m_bLegend = bShow;
    m_legend = legend;
    if (!m_arrLabels[0]) {
        return;
    }
    if (bShow) {
        for (std::size_t i = 0; i < m_arrLabels.size(); ++i) {
            m_arrLabels[i]->SetText(legend[i].sText);
            // Label 0 would otherwise keep the folder path as its tooltip under a legend text.
            m_arrLabels[i]->setToolTip(QString());
        }
    } else {
        ShowInfo();
    }
    ColorLabels();
}

void CDlgFooterExp::ColorLabels()
{
    for (std::size_t i = 0; i < m_arrLabels.size(); ++i) {
        if (!m_arrLabels[i]) {
            continue;
        }
        // A legend entry without a valid colour falls back to the theme: label 0 in the normal
        // text colour, the others in the inactive one.
        const QColor crText = m_bLegend && m_legend[i].crText.isValid()
                                  ? m_legend[i].crText
                                  : CTheme::Color(i == 0 ? CTheme::kFore : CTheme::kForeInactive, m_bDark);
        m_arrLabels[i]->SetTextColor(crText);
        m_arrLabels[i]->SetBkColor(m_bLegend ? m_legend[i].crBack : QColor());
    }
}

std::string CDlgFooterExp::LabelText(int i) const
{
    return i >= 0 && i < 6 && m_arrLabels[static_cast<std::size_t>(i)]
               ? m_arrLabels[static_cast<std::size_t>(i)]->GetText()
               : "";
}

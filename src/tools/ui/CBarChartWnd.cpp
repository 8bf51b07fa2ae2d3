/*
 * Draws a bar chart from three lists held by the widget: header lines, bars and footer lines.
 * SetChart copies the lists in and fixes the minimum height from them, and paintEvent then lays
 * everything out from top to bottom on each repaint. Nothing of the layout is cached: painting,
 * hit testing and the content height each work it out again from the same lists through BarsTop
 * and the row constants. A change to the spacing in one of them therefore has to be made in the
 * others, or the tooltips and the scroll range stop matching the picture.
 */
#include "tools/ui/CBarChartWnd.h"

#include "kit/CTheme.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr int kMargin = 12;
// The gap is taken off the top and the bottom of a row, so the bar itself is 22 - 2 * 4 = 14
// pixels high.
constexpr int kBarRow = 22;
constexpr int kBarGap = 4;

} // namespace

CBarChartWnd::CBarChartWnd(QWidget* pParent) : QWidget(pParent)
{
    setMinimumSize(300, 160);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

void CBarChartWnd::SetDarkMode(bool bDark)
{
    m_bDark = bDark;
    update();
}

void CBarChartWnd::Clear()
{
    m_arrHeader.clear();
    m_arrBars.clear();
    m_arrFooter.clear();
    updateGeometry();
    setMinimumHeight(ContentHeight());
    update();
}

void CBarChartWnd::SetChart(const std::vector<CChartLine>& arrHeader, const std::vector<CChartBar>& arrBars,
                            const std::vector<CChartLine>& arrFooter)
{
    m_arrHeader = arrHeader;
    m_arrBars = arrBars;
    m_arrFooter = arrFooter;
    // The minimum height is what makes a surrounding scroll area scroll: without it a resizable
    // area would squeeze the widget to its viewport.
    setMinimumHeight(ContentHeight());
    updateGeometry();
    update();
}

QColor CBarChartWnd::BarColor(int nColor, bool bDark)
{
    // One hue per chart kind, a little lighter on the dark background.
    static const int s_arrHue[] = {205, 28, 145, 265, 330, 50, 0};
    // The clamp keeps the index inside the seven hues, so colour 9 takes the last hue and -1 the
    // first.
    const int nHue = s_arrHue[static_cast<size_t>(std::clamp(nColor, 0, 6))];
    return QColor::fromHsv(nHue, bDark ? 150 : 190, bDark ? 225 : 200);
}

QFont CBarChartWnd::LineFont(const CChartLine& line) const
{
    QFont f = font();
    // Size 8 is the ordinary line; larger sizes grow the font a little.
    const double dPt = f.pointSizeF() > 0 ? f.pointSizeF() : 9.0;
    f.setPointSizeF(dPt * (line.nSize >= 12 ? 1.45 : line.nSize >= 10 ? 1.2 : 1.0));
    f.setBold(line.bBold || line.nSize >= 12);
    return f;
}

int CBarChartWnd::LineHeight(const CChartLine& line) const
{
    return QFontMetrics(LineFont(line)).height() + 4;
}

// The top of the first bar row. ContentHeight, BarAt and paintEvent start from this one value,
// which keeps the bar under the mouse the same as the bar drawn there.
int CBarChartWnd::BarsTop() const
{
    int y = kMargin;
    for (const CChartLine& line : m_arrHeader) {
        y += LineHeight(line);
    }
    return y + (m_arrHeader.empty() ? 0 : 6);
}

int CBarChartWnd::ContentHeight() const
{
    // For three bars without header and footer this comes to 12 + 3 * 22 + 6 = 84, and the bottom
    // margin makes it 96.
    int y = BarsTop() + static_cast<int>(m_arrBars.size()) * kBarRow + 6;
    for (const CChartLine& line : m_arrFooter) {
        y += LineHeight(line);
    }
    return y + kMargin;
}

int CBarChartWnd::LabelWidth() const
{
    const QFontMetrics fm(font());
    int nWidest = 0;
    for (const CChartBar& bar : m_arrBars) {
        nWidest = std::max(nWidest, fm.horizontalAdvance(QString::fromStdString(bar.sLabel)));
    }
    // The labels may take at most 45 percent of the inner width, but never less than 80 as the
    // limit. At a width of 640 the limit is 616 * 45 / 100 = 277, and longer labels are elided
    // when painted.
    return std::min(nWidest + 10, std::max(80, (width() - 2 * kMargin) * 45 / 100));
}

QSize CBarChartWnd::sizeHint() const
{
    return {640, ContentHeight()};
}

int CBarChartWnd::BarAt(const QPoint& pt) const
{
    const int nTop = BarsTop();
    // A point above the bars has to be refused here, because the division below rounds toward zero
    // and would give bar 0 for an offset of -5.
    if (pt.y() < nTop || pt.x() < kMargin || pt.x() > width() - kMargin) {
        return -1;
    }
    const int i = (pt.y() - nTop) / kBarRow;
    return i < static_cast<int>(m_arrBars.size()) ? i : -1;
}

bool CBarChartWnd::event(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::ToolTip) {
        auto* pHelp = static_cast<QHelpEvent*>(pEvent);
        const int i = BarAt(pHelp->pos());
        if (i >= 0) {
            QToolTip::showText(pHelp->globalPos(), QString::fromStdString(m_arrBars[static_cast<size_t>(i)].sLabel),
                               this);
        } else {
            QToolTip::hideText();
            // Ignoring the event lets Qt offer the tooltip request to the parent widget.
            pEvent->ignore();
        }
        return true;
    }
    return QWidget::event(pEvent);
}

void CBarChartWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor crBk = CTheme::Color(CTheme::kBk, m_bDark);
    const QColor crFore = CTheme::Color(CTheme::kFore, m_bDark);
    const QColor crFaint = CTheme::Color(CTheme::kForeInactive, m_bDark);
    const QColor crTrack = CTheme::Blend(crBk, crFore, 0.07);
    p.fillRect(rect(), crBk);

    const int nRight = width() - kMargin;
    int y = kMargin;
    for (const CChartLine& line : m_arrHeader) {
        p.setFont(LineFont(line));
        p.setPen(crFore);
        const int h = LineHeight(line);
        p.drawText(QRect(kMargin, y, nRight - kMargin, h), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(line.sText));
        y += h;
    }

    y = BarsTop();
    const int nLabelW = LabelWidth();
    const int nBarLeft = kMargin + nLabelW;
    // The bar area keeps at least 10 pixels even when the label column uses up a very narrow
    // widget.
    const int nBarSpan = std::max(10, nRight - nBarLeft);
    int64_t nMax = 0;
    for (const CChartBar& bar : m_arrBars) {
        nMax = std::max(nMax, bar.nValue);
    }
    p.setFont(font());
    const QFontMetrics fm(font());
    for (const CChartBar& bar : m_arrBars) {
        const QRect rcLabel(kMargin, y, nLabelW - 8, kBarRow);
        // The pen is set again in each row, since the track below switches it off and the next
        // label would otherwise not show.
        p.setPen(crFore);
        p.drawText(rcLabel, Qt::AlignRight | Qt::AlignVCenter,
                   fm.elidedText(QString::fromStdString(bar.sLabel), Qt::ElideMiddle, rcLabel.width()));
        const QRectF rcTrack(nBarLeft, y + kBarGap, nBarSpan, kBarRow - 2 * kBarGap);
        p.setPen(Qt::NoPen);
        p.setBrush(crTrack);
        p.drawRoundedRect(rcTrack, 3, 3);
        // A value of 0 still shows a sliver, so that its row reads as a bar.
        const double dPart = nMax > 0 ? static_cast<double>(bar.nValue) / static_cast<double>(nMax) : 0.0;
        QRectF rcBar = rcTrack;
        // With a largest value of 200 and a track of 400 pixels, a value of 50 gives a bar of 100
        // pixels.
        rcBar.setWidth(std::max(3.0, rcTrack.width() * dPart));
        p.setBrush(BarColor(bar.nColor, m_bDark));
        p.drawRoundedRect(rcBar, 3, 3);
        y += kBarRow;
    }
    if (m_arrBars.empty() && !m_arrHeader.empty()) {
        y += 2;
    }
    y += 6;
    for (const CChartLine& line : m_arrFooter) {
        p.setFont(LineFont(line));
        p.setPen(line.bBold ? crFore : crFaint);
        const int h = LineHeight(line);
        p.drawText(QRect(kMargin, y, nRight - kMargin, h), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(line.sText));
        y += h;
    }
}

/*
 * Draws a chart widget that is in one of two states: a ring with a percentage while progress is
 * on, otherwise a doughnut of slices with a legend. The setters store their value and ask for a
 * repaint, and paintEvent draws from that stored state alone. PieRect works out the circle for
 * both the painting and the hit test, so a change to the layout belongs there. A press on a slice
 * selects it by its label and then emits its path.
 */
#include "tools/ui/CPieChartWnd.h"

#include "base/util/CFormatNumeric.h"
#include "kit/CTheme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QColor SliceQColor(uint32_t nArgb)
{
    return QColor::fromRgba(nArgb);
}

} // namespace

CPieChartWnd::CPieChartWnd(QWidget* pParent) : QWidget(pParent)
{
    setMinimumSize(240, 200);
    setMouseTracking(false);
}

void CPieChartWnd::SetDarkMode(bool bDark)
{
    m_bDark = bDark;
    update();
}

void CPieChartWnd::RemoveItemAll()
{
    m_arrSlices.clear();
    m_sSelected.clear();
    update();
}

// The selection is only a label, so it is dropped with the old slices; otherwise a new slice of
// the same name would come up selected.
void CPieChartWnd::SetSlices(std::vector<CChartSlice> arrSlices)
{
    m_arrSlices = std::move(arrSlices);
    m_sSelected.clear();
    update();
}

void CPieChartWnd::SetPieChartTitle(const std::string& sTitle)
{
    m_sTitle = sTitle;
    update();
}

// Starts again from 0 whether the ring is switched on or off.
void CPieChartWnd::Progress_Init(bool bOn)
{
    m_bProgress = bOn;
    m_nProgress = 0;
    update();
}

// Out-of-range values are clamped to 0..10000, and 4567 shows as 45.67%. An unchanged value costs
// no repaint.
bool CPieChartWnd::Progress_Set(int nHundredths)
{
    const int n = std::clamp(nHundredths, 0, 10000);
    if (n == m_nProgress) {
        return false;
    }
    m_nProgress = n;
    update();
    return true;
}

// At least 1, since paintEvent divides by it.
void CPieChartWnd::SetDoughnutThicknessDiv(int nDiv)
{
    m_nThicknessDiv = std::max(1, nDiv);
    update();
}

// The label is not checked against the slices: one that matches none leaves the ring whole, and an
// empty one clears the selection.
bool CPieChartWnd::SetSelectedPieElement(const std::string& sLabel)
{
    if (sLabel == m_sSelected) {
        return false;
    }
    m_sSelected = sLabel;
    update();
    return true;
}

// The largest circle that fits beside the legend and under the title, at least 40 wide. At 600 x
// 400 with slices the legend takes 200, the diameter is min(360, 330) = 330, and the square starts
// at x 35, y 50.
QRectF CPieChartWnd::PieRect() const
{
    const int nTop = 40;
    const int nLegend = m_arrSlices.empty() ? 0 : std::min(260, width() / 3);
    const double d = std::max(40, std::min(width() - nLegend - 40, height() - nTop - 30));
    const double x = (width() - nLegend - d) / 2.0;
    return QRectF(x, nTop + (height() - nTop - 10 - d) / 2.0, d, d);
}

int CPieChartWnd::SliceAt(const QPoint& pt) const
{
    if (m_bProgress || m_arrSlices.empty()) {
        return -1;
    }
    const QRectF rc = PieRect();
    const QPointF c = rc.center();
    const double dx = pt.x() - c.x();
    // Turned round because widget y grows downwards, while atan2 expects it to grow upwards.
    const double dy = c.y() - pt.y();
    // The extra 12 pixels take in the selected slice, which is drawn 10 pixels further out. The
    // hole is not excluded: a click there counts for the slice in that direction.
    if (std::hypot(dx, dy) > rc.width() / 2 + 12) {
        return -1;
    }
    // Converted below to degrees clockwise from 12 o'clock: a point right of the centre has 0 here
    // and becomes 90, one to the left has 180 and becomes 270. Adding 360 keeps the value given to
    // fmod positive.
    double dAngle = std::atan2(dy, dx) * 180.0 / M_PI; // counter-clockwise from 3 o'clock
    // Slices run clockwise from 12 o'clock.
    double dFrom12 = std::fmod(90.0 - dAngle + 360.0, 360.0);
    uint64_t nTotal = 0;
    for (const CChartSlice& s : m_arrSlices) {
        nTotal += s.nBytes;
    }
    double dAcc = 0;
    for (size_t i = 0; i < m_arrSlices.size(); ++i) {
        // dAcc is the angle where this slice ends. With sizes 100 and 300 the ends are 90 and 360,
        // so a click at 120 falls in the second slice.
        dAcc += nTotal ? 360.0 * static_cast<double>(m_arrSlices[i].nBytes) / static_cast<double>(nTotal) : 0;
        if (dFrom12 <= dAcc) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CPieChartWnd::mousePressEvent(QMouseEvent* pEvent)
{
    const int i = SliceAt(pEvent->position().toPoint());
    if (i >= 0) {
        SetSelectedPieElement(m_arrSlices[static_cast<size_t>(i)].sLabel);
        // A slot may replace the slices during the signal, so m_arrSlices must not be read after
        // this line.
        emit SliceClicked(QString::fromStdString(m_arrSlices[static_cast<size_t>(i)].sPath));
    }
    QWidget::mousePressEvent(pEvent);
}

void CPieChartWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor crBk = CTheme::Color(CTheme::kBk, m_bDark);
    const QColor crFore = CTheme::Color(CTheme::kFore, m_bDark);
    const QColor crFaint = CTheme::Color(CTheme::kForeInactive, m_bDark);
    p.fillRect(rect(), crBk);

    QFont fTitle = font();
    fTitle.setPointSizeF(fTitle.pointSizeF() * 1.15);
    fTitle.setBold(true);
    p.setFont(fTitle);
    p.setPen(crFore);
    p.drawText(QRect(8, 6, width() - 16, 28), Qt::AlignCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(QString::fromStdString(m_sTitle), Qt::ElideMiddle, width() - 16));
    p.setFont(font());

    // The ring's share of the radius is 13 / divisor, held between 0.08 and 0.62: a divisor of 75
    // gives about 0.17, and 13 gives 1, cut to 0.62.
    const QRectF rc = PieRect();
    // The ring's width as a part of the radius: thin while working, a full doughnut when done.
    const double dRing = std::clamp(13.0 / m_nThicknessDiv, 0.08, 0.62) * rc.width() / 2;
    if (m_bProgress) {
        QPen penTrack(CTheme::Color(CTheme::kFrame, m_bDark), dRing, Qt::SolidLine, Qt::FlatCap);
        p.setPen(penTrack);
        // A pen paints half its width on each side of the line, so the rectangle shrinks by half
        // the ring to keep the outer edge on rc.
        const QRectF rcRing = rc.adjusted(dRing / 2, dRing / 2, -dRing / 2, -dRing / 2);
        p.drawEllipse(rcRing);
        QPen pen(QColor(0, 0, 255), dRing, Qt::SolidLine, Qt::FlatCap);
        pen.setColor(CTheme::Color(CTheme::kAccent, m_bDark));
        p.setPen(pen);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise, hence the start at 90 * 16
        // and the minus sign. A progress of 2500 gives -1440, a quarter turn clockwise.
        p.drawArc(rcRing, 90 * 16, -static_cast<int>(360.0 * 16 * m_nProgress / 10000.0));
        p.setPen(crFore);
        p.drawText(rc, Qt::AlignCenter, QString::asprintf("%0.2f%%", m_nProgress / 100.0));
        return;
    }
    if (m_arrSlices.empty()) {
        return;
    }
    uint64_t nTotal = 0;
    for (const CChartSlice& s : m_arrSlices) {
        nTotal += s.nBytes;
    }
    if (nTotal == 0) {
        return;
    }
    // The slices, clockwise from 12 o'clock; the selected one drawn out of the ring.
    double dStart = 90.0;
    const double dOuter = rc.width() / 2;
    const double dInner = dOuter - dRing;
    for (const CChartSlice& s : m_arrSlices) {
        const double dSpan = -360.0 * static_cast<double>(s.nBytes) / static_cast<double>(nTotal);
        QPointF c = rc.center();
        if (!m_sSelected.empty() && s.sLabel == m_sSelected) {
            // Moves the slice 10 pixels along its middle direction. The first slice with a quarter
            // of the bytes spans 90 to 0 degrees, so its middle is 45 and it moves about 7 right
            // and 7 up.
            const double dMid = (dStart + dSpan / 2) * M_PI / 180.0;
            c += QPointF(std::cos(dMid) * 10, -std::sin(dMid) * 10);
        }
        QPainterPath path;
        const QRectF rcOuter(c.x() - dOuter, c.y() - dOuter, 2 * dOuter, 2 * dOuter);
        const QRectF rcInner(c.x() - dInner, c.y() - dInner, 2 * dInner, 2 * dInner);
        // Out along the outer arc, then back along the inner one with the span reversed; arcTo
        // joins the two with a straight edge and closeSubpath adds the other.
        path.arcMoveTo(rcOuter, dStart);
        path.arcTo(rcOuter, dStart, dSpan);
        path.arcTo(rcInner, dStart + dSpan, -dSpan);
        path.closeSubpath();
        // Over the background so that a translucent colour reads in both themes.
        QColor cr = SliceQColor(s.nArgb);
        p.setPen(QPen(crBk, 1));
        p.setBrush(cr);
        p.drawPath(path);
        dStart += dSpan;
    }
    // The legend: as many rows as fit, the biggest first as the slices come.
    const int nLineH = fontMetrics().height() + 4;
    const int xLegend = static_cast<int>(rc.right()) + 24;
    const int nLegendW = width() - xLegend - 8;
    if (nLegendW < 60) {
        return;
    }
    int y = 44;
    for (const CChartSlice& s : m_arrSlices) {
        if (y + nLineH > height() - 6) {
            p.setPen(crFaint);
            p.drawText(QRect(xLegend, y, nLegendW, nLineH), Qt::AlignLeft | Qt::AlignVCenter, "...");
            break;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(SliceQColor(s.nArgb));
        p.drawRect(QRectF(xLegend, y + 3, nLineH - 8, nLineH - 8));
        const bool bSel = !m_sSelected.empty() && s.sLabel == m_sSelected;
        QFont f = font();
        f.setBold(bSel);
        p.setFont(f);
        p.setPen(crFore);
        // The size is passed in units of 1024 bytes: 1536 bytes go in as 1.5.
        const QString sSize = QString::fromStdString(CFormatNumeric::SmartSize(static_cast<double>(s.nBytes) / 1024.0));
        const int nSizeW = fontMetrics().horizontalAdvance(sSize) + 8;
        // The size column takes its width first; the name gets what is left and is elided to fit.
        const QRect rcText(xLegend + nLineH - 2, y, nLegendW - nLineH + 2 - nSizeW, nLineH);
        p.drawText(rcText, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(QString::fromStdString(s.sLabel), Qt::ElideRight, rcText.width()));
        p.setPen(crFaint);
        p.drawText(QRect(xLegend + nLegendW - nSizeW, y, nSizeW, nLineH), Qt::AlignRight | Qt::AlignVCenter, sSize);
        y += nLineH;
    }
}

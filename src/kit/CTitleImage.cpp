// The title bar's drawn images.
#include "kit/CTitleImage.h"

#include "kit/CTheme.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

#include <cmath>

namespace {

// Draws image nImage into a square of side d (coordinates 0..d).
bool Draw(QPainter& p, int nImage, double d, const QColor& cr)
{
    // The stroke grows with the square but never drops below 1.2: d = 16 gives 16 / 11 = 1.45 and
    // d = 32 gives 2.9, while the floor takes over below d = 13.2. The brush is emptied next, so
    // closed shapes are outlines unless a case fills them itself.
    QPen pen(cr, std::max(1.2, d / 11.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double m = d * 0.2; // margin
    switch (nImage) {
    case CTitleImage::kClose:
        p.drawLine(QPointF(m, m), QPointF(d - m, d - m));
        p.drawLine(QPointF(d - m, m), QPointF(m, d - m));
        return true;
    case CTitleImage::kMaximize:
        p.drawRect(QRectF(m, m, d - 2 * m, d - 2 * m));
        return true;
    case CTitleImage::kMinimize:
        p.drawLine(QPointF(m, d - m - 1), QPointF(d - m, d - m - 1));
        return true;
    case CTitleImage::kPin: {
        // A push pin: round head, a collar and the needle.
        p.setBrush(cr);
        // Only the head is filled; the brush is set for this one ellipse and emptied again after
        // it.
        p.drawEllipse(QPointF(d * 0.5, d * 0.3), d * 0.18, d * 0.16);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(d * 0.28, d * 0.52), QPointF(d * 0.72, d * 0.52));
        p.drawLine(QPointF(d * 0.5, d * 0.52), QPointF(d * 0.5, d - m * 0.5));
        return true;
    }
    case CTitleImage::kOpacity: {
        // A circle, its left half filled: see-through.
        const QRectF rc(m, m, d - 2 * m, d - 2 * m);
        p.drawEllipse(rc);
        QPainterPath half;
        half.moveTo(rc.center());
        // Angles are in degrees, counter-clockwise from three o'clock: the arc starts at the top
        // (90) and sweeps 180 through the left side to the bottom. Starting the path at the centre
        // and closing it there gives the filled half.
        half.arcTo(rc, 90, 180);
        half.closeSubpath();
        p.fillPath(half, cr);
        return true;
    }
    case CTitleImage::kDarkMode: {
        // A crescent moon: a disc with a disc cut out of its upper right.
        QPainterPath moon;
        moon.addEllipse(QRectF(m, m, d - 2 * m, d - 2 * m));
        QPainterPath bite;
        // The cut-out disc is as large as the moon but lies 0.18 d further right and 0.12 d
        // higher. At d = 16 the moon's box starts at (3.2, 3.2) and this one at (6.08, 1.28), both
        // 9.6 wide, which leaves the crescent at the lower left.
        bite.addEllipse(QRectF(d * 0.38, m * 0.4, d - 2 * m, d - 2 * m));
        p.fillPath(moon.subtracted(bite), cr);
        return true;
    }
    case CTitleImage::kConfigure: {
        // A gear: eight teeth around a ring.
        const QPointF c(d / 2, d / 2);
        const double rOuter = d * 0.42, rInner = d * 0.3;
        for (int i = 0; i < 8; ++i) {
            // Steps of 45 degrees. At d = 16 the first tooth runs from x = 8 + 4.8 = 12.8 to x = 8
            // + 6.72 = 14.72 at y = 8, so each tooth starts on the ring drawn below.
            const double a = i * M_PI / 4;
            p.drawLine(QPointF(c.x() + rInner * std::cos(a), c.y() + rInner * std::sin(a)),
                       QPointF(c.x() + rOuter * std::cos(a), c.y() + rOuter * std::sin(a)));
        }
        p.drawEllipse(c, rInner, rInner);
        p.drawEllipse(c, d * 0.1, d * 0.1);
        return true;
    }
    case CTitleImage::kSearchDark:
    case CTitleImage::kSearchLight:
        // A magnifier.
        p.drawEllipse(QPointF(d * 0.42, d * 0.42), d * 0.25, d * 0.25);
        // The handle starts at the lens's rim: on the diagonal the circle ends at 0.42 d + 0.25 d
        // * 0.707, about 0.597 d.
        p.drawLine(QPointF(d * 0.6, d * 0.6), QPointF(d - m, d - m));
        return true;
    case CTitleImage::kStar: {
        // A five-pointed star, filled.
        QPainterPath star;
        // The centre sits below the middle because a star reaches further up than down: the top
        // tip is at 0.54 d - 0.46 d = 0.08 d, the lower tips at about 0.91 d, so the space above
        // and below is nearly equal.
        const QPointF c(d / 2, d * 0.54);
        for (int i = 0; i < 10; ++i) {
            const double r = (i % 2 == 0) ? d * 0.46 : d * 0.19;
            // Starts straight up, as y grows downward, and turns 36 degrees a step; even steps are
            // tips and odd steps the notches between them.
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
            if (i == 0) {
                star.moveTo(pt);
            } else {
                star.lineTo(pt);
            }
        }
        star.closeSubpath();
        p.fillPath(star, cr);
        return true;
    }
    case CTitleImage::kFirstMatch:
    case CTitleImage::kLastMatch: {
        // Drawn for the first match and mirrored top to bottom for the last.
        const bool bLast = nImage == CTitleImage::kLastMatch;
        // Only y needs mirroring, the shape being symmetric in x. At d = 16 the bar moves from 3.2
        // to 12.8 and the triangle's apex from 5.44 to 10.56.
        auto y = [&](double v) { return bLast ? d - v : v; };
        p.drawLine(QPointF(m, y(m)), QPointF(d - m, y(m)));
        QPainterPath tri;
        tri.moveTo(d / 2, y(m + d * 0.14));
        tri.lineTo(d - m, y(d - m));
        tri.lineTo(m, y(d - m));
        tri.closeSubpath();
        p.fillPath(tri, cr);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

QIcon CTitleImage::Make(int nImage, bool bDark, int nSize)
{
    const QColor cr = CTheme::Color(CTheme::kGlyph, bDark);
    QIcon icon;
    // Drawn at twice the size as well, for screens with a device pixel ratio of 2.
    for (int nScale : {1, 2}) {
        QPixmap pix(nSize * nScale, nSize * nScale);
        // A new pixmap's content is undefined, so it must be cleared before strokes are drawn on
        // it.
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        // Draw works in real pixels here, 16 and then 32 for the default size, because the
        // pixmap's ratio is still 1. With the ratio set before painting, the painter would scale
        // the strokes a second time.
        const bool bOk = Draw(p, nImage, nSize * nScale, cr);
        p.end();
        if (!bOk) {
            // An unknown number fails in the first round, before any pixmap has been added.
            return QIcon();
        }
        // Makes the larger pixmap count as nSize logical pixels, so the icon offers it as a
        // sharper version of the same size.
        pix.setDevicePixelRatio(nScale);
        icon.addPixmap(pix);
    }
    return icon;
}

void CTitleImage::Apply(QAbstractButton* pButton, int nImage, bool bDark)
{
    if (!pButton) {
        return;
    }
    pButton->setIcon(Make(nImage, bDark));
    pButton->setIconSize(QSize(16, 16));
    // Other kinds of button have no tool button style and keep their own layout. The style follows
    // the text at the time of this call, so text set later needs another Apply to show beside the
    // icon.
    if (auto* pTool = qobject_cast<QToolButton*>(pButton)) {
        pTool->setToolButtonStyle(pButton->text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    }
}

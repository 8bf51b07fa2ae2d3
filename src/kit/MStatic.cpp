// The kit's label.
#include "kit/MStatic.h"

#include <QFontMetrics>
#include <QMouseEvent>

// A label that turns its colours into a style sheet, measures its text for placement and reports
// clicks as a signal. Either colour setter rebuilds the whole sheet from both stored colours.
MStatic::MStatic(QWidget* pParent, const QString& sText) : QLabel(sText, pParent) {}

void MStatic::SetTextColor(const QColor& cr)
{
    m_crText = cr;
    Restyle();
}

void MStatic::SetBkColor(const QColor& cr)
{
    m_crBk = cr;
    Restyle();
}

// An invalid colour adds no rule; with both invalid the sheet is emptied.
void MStatic::Restyle()
{
    QString s;
    if (m_crText.isValid()) {
        s += QString("color: %1;").arg(m_crText.name());
    }
    if (m_crBk.isValid()) {
        s += QString("background: %1;").arg(m_crBk.name());
    }
    // The class selector keeps the colours off child widgets of other classes.
    setStyleSheet(s.isEmpty() ? QString() : QString("MStatic { %1 }").arg(s));
}

int MStatic::CalcWidth() const
{
    return QFontMetrics(font()).horizontalAdvance(text()) + 4;
}

int MStatic::CalcHeight() const
{
    return QFontMetrics(font()).height() + 4;
}

void MStatic::mouseReleaseEvent(QMouseEvent* pEvent)
{
    QLabel::mouseReleaseEvent(pEvent);
    if (pEvent->button() == Qt::LeftButton) {
        emit clicked();
    }
}

QLabel* MakeTitleLabel(QWidget* pParent, const QString& sText)
{
    auto* p = new QLabel(sText, pParent);
    QFont f = p->font();
    f.setBold(true);
    // For example, 10 points become 13.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    p->setFont(f);
    return p;
}

// The kit's flat button.
#include "kit/FooButton.h"

#include "kit/CTheme.h"

#include <QPainter>

// Keeps three optional colours and a type, and rebuilds one style sheet from all of them at each
// change, so the colour setters can be called in any order. Painting leaves the face to
// QToolButton and adds the focus mark on top.
FooButton::FooButton(QWidget* pParent, const QString& sText) : QToolButton(pParent)
{
    setText(sText);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void FooButton::SetType(int nType)
{
    m_nType = nType;
    if (nType == kToggle) {
        setCheckable(true);
    }
    setAutoRaise(nType == kFlat);
    Restyle();
}

void FooButton::SetTextColor(const QColor& cr)
{
    m_crText = cr;
    Restyle();
}

void FooButton::SetMenuFrame(const QColor& cr)
{
    m_crFrame = cr;
    Restyle();
}

void FooButton::SetFaceColor(const QColor& cr)
{
    m_crFace = cr;
    Restyle();
}

void FooButton::Restyle()
{
    QString s;
    if (m_crText.isValid()) {
        s += QString("color: %1;").arg(m_crText.name());
    }
    if (m_crFace.isValid()) {
        s += QString("background: %1;").arg(m_crFace.name());
    }
    if (m_crFrame.isValid()) {
        s += QString("border: 1px solid %1;").arg(m_crFrame.name());
    } else if (m_nType == kFlat) {
        // Takes the same 1px as a coloured frame, so giving the button a frame later does not
        // shift its content.
        s += "border: 1px solid transparent;";
    }
    setStyleSheet(s.isEmpty() ? QString() : QString("FooButton { %1 }").arg(s));
}

void FooButton::paintEvent(QPaintEvent* pEvent)
{
    QToolButton::paintEvent(pEvent);
    if (hasFocus()) {
        QPainter painter(this);
        painter.setPen(QPen(CTheme::Color(CTheme::kFocus, CTheme::IsDarkPalette(this)), 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel inwards keeps the 1px stroke within the widget: a button 100 wide gets its
        // outline from 0.5 to 99.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
}

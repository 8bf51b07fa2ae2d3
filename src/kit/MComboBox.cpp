// A themed combo box.
#include "kit/MComboBox.h"

#include <QLineEdit>

// Keeps a text colour and a pill flag that together decide the box's style sheet, since setting a
// sheet replaces the whole of the previous one. The cue text goes to the line edit when there is
// one, and the saved selection is read from it; a line edit exists only while the box is editable.
MComboBox::MComboBox(QWidget* pParent) : QComboBox(pParent)
{
    // The preferred width follows the minimum contents length and not the longest item, so a long
    // entry does not widen the box.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

void MComboBox::SetTextColor(const QColor& cr)
{
    m_crText = cr;
    QPalette pal = palette();
    pal.setColor(QPalette::Text, cr);
    pal.setColor(QPalette::ButtonText, cr);
    pal.setColor(QPalette::WindowText, cr);
    setPalette(pal);
    if (lineEdit()) {
        // The line edit is a widget with a palette of its own, so the colour is set on it directly
        // as well.
        QPalette palEdit = lineEdit()->palette();
        palEdit.setColor(QPalette::Text, cr);
        lineEdit()->setPalette(palEdit);
    }
    // A style sheet's colour wins over the palette: keep it in step.
    if (!m_bPill) {
        setStyleSheet(QString("QComboBox { color: %1; }").arg(cr.name()));
    }
}

void MComboBox::SetSearchPillMode(bool bPill, const QColor& crBk, const QColor& crInner, const QColor& crFrame)
{
    Q_UNUSED(crBk);
    m_bPill = bPill;
    if (bPill) {
        setStyleSheet(QString("QComboBox { background: %1; border: 2px solid %2; border-radius: 16px;"
                              " padding: 4px 14px; color: %3; font-size: 15px; }"
                              "QComboBox::drop-down { border: none; width: 24px; }")
                          .arg(crInner.name(), crFrame.name(), m_crText.isValid() ? m_crText.name() : "palette(text)"));
    } else {
        // Leaving pill mode puts back the plain colour sheet that SetTextColor uses, or clears the
        // sheet when no colour was set.
        setStyleSheet(m_crText.isValid() ? QString("QComboBox { color: %1; }").arg(m_crText.name()) : QString());
    }
}

void MComboBox::SetCueBanner(const QString& sCue)
{
    if (lineEdit()) {
        lineEdit()->setPlaceholderText(sCue);
    } else {
        setPlaceholderText(sCue);
    }
}

void MComboBox::SaveEditSel()
{
    if (lineEdit()) {
        // Without a selection the start is -1 and the length 0.
        m_nSelStart = lineEdit()->selectionStart();
        m_nSelLen = lineEdit()->selectedText().size();
    }
}

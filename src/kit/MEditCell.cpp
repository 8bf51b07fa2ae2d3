// The kit's multi-line text cell.
#include "kit/MEditCell.h"

// Shows plain text in a read-only field wrapped to its own width, turning CRLF line ends into LF
// first and colouring itself by style sheet.
MEditCell::MEditCell(QWidget* pParent) : QPlainTextEdit(pParent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void MEditCell::SetText(const std::string& sText)
{
    QString s = QString::fromStdString(sText);
    s.replace("\r\n", "\n");
    setPlainText(s);
}

void MEditCell::SetColors(const QColor& crBk, const QColor& crText)
{
    setStyleSheet(QString("MEditCell { background: %1; color: %2; }").arg(crBk.name(), crText.name()));
}

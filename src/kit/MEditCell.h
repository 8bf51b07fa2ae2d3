// The kit's multi-line text cell: a read-only box for generated text (the request summary) with its own
// colours.
//
// Threading: the UI thread.
#pragma once

#include <QColor>
#include <QPlainTextEdit>

#include <string>

class MEditCell : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit MEditCell(QWidget* pParent = nullptr);

    void SetText(const std::string& sText);
    std::string GetText() const { return toPlainText().toStdString(); }
    void SetColors(const QColor& crBk, const QColor& crText);
};

// The kit's label: text and background colours of its own, its text width and height for placement,
// and a click that reports to its dialog (STN_CLICKED through the dialog's command map).
//
// Threading: the UI thread.
#pragma once

#include <QColor>
#include <QLabel>

class MStatic : public QLabel
{
    Q_OBJECT

public:
    explicit MStatic(QWidget* pParent = nullptr, const QString& sText = QString());

    void SetTextColor(const QColor& cr);
    void SetBkColor(const QColor& cr);
    void SetText(const std::string& sText) { setText(QString::fromStdString(sText)); }
    std::string GetText() const { return text().toStdString(); }
    int CalcWidth() const;
    int CalcHeight() const;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* pEvent) override;

private:
    void Restyle();
    QColor m_crText, m_crBk;
};

// A window's own title line inside its client area: the text in bold, 1.3 times the dialog's font.
QLabel* MakeTitleLabel(QWidget* pParent, const QString& sText);

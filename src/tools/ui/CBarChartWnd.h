// A horizontal bar chart: header lines, one bar per item (its label, a length by its value, a colour by
// its colour index), footer lines. The widget is as tall as its content; put it in a scroll area for a
// long chart. A label cut short by the width shows whole in the row's tooltip.
//
// Threading: the UI thread.
#pragma once

#include "tools/CAnalysisCharts.h"

#include <QWidget>

#include <vector>

class CBarChartWnd : public QWidget
{
    Q_OBJECT

public:
    explicit CBarChartWnd(QWidget* pParent = nullptr);

    void SetDarkMode(bool bDark);
    void Clear();
    void SetChart(const std::vector<CChartLine>& arrHeader, const std::vector<CChartBar>& arrBars,
                  const std::vector<CChartLine>& arrFooter);
    const std::vector<CChartLine>& Header() const { return m_arrHeader; }
    const std::vector<CChartBar>& Bars() const { return m_arrBars; }
    const std::vector<CChartLine>& Footer() const { return m_arrFooter; }

    // The bar colour of a colour index in the theme.
    static QColor BarColor(int nColor, bool bDark);
    // The bar under a point of the widget, -1 for none.
    int BarAt(const QPoint& pt) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    bool event(QEvent* pEvent) override;

private:
    int LineHeight(const CChartLine& line) const;
    QFont LineFont(const CChartLine& line) const;
    int BarsTop() const;
    int LabelWidth() const;
    int ContentHeight() const;

    bool m_bDark = true;
    std::vector<CChartLine> m_arrHeader;
    std::vector<CChartBar> m_arrBars;
    std::vector<CChartLine> m_arrFooter;
};

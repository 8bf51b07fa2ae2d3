// The folder-size tool's chart: while the walk runs, a progress ring; when it is done, a doughnut of the
// slices of one folder with a legend (colour, name, size), the selected slice drawn out of the ring. The
// ring's thickness moves between a thin progress ring and a full doughnut as the dialog animates it.
//
// Threading: the UI thread.
#pragma once

#include "tools/CFolderChart.h"

#include <QWidget>

#include <string>
#include <vector>

class CPieChartWnd : public QWidget
{
    Q_OBJECT

public:
    explicit CPieChartWnd(QWidget* pParent = nullptr);

    void SetDarkMode(bool bDark);
    void RemoveItemAll();
    void SetSlices(std::vector<CChartSlice> arrSlices);
    const std::vector<CChartSlice>& Slices() const { return m_arrSlices; }
    void SetPieChartTitle(const std::string& sTitle);
    const std::string& Title() const { return m_sTitle; }
    // The progress ring: shown while bOn, filled to nHundredths / 10000. True when the display changed.
    void Progress_Init(bool bOn);
    bool Progress_Set(int nHundredths);
    // The ring's thickness divisor: 75 a thin ring, 13 and below a full doughnut.
    void SetDoughnutThicknessDiv(int nDiv);
    // Draws the slice labelled sLabel out of the ring; false when it was so already.
    bool SetSelectedPieElement(const std::string& sLabel);
    const std::string& SelectedElement() const { return m_sSelected; }

signals:
    // A slice was clicked (its path; "Others.." for the rest).
    void SliceClicked(const QString& sPath);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;

private:
    int SliceAt(const QPoint& pt) const;
    QRectF PieRect() const;

    bool m_bDark = true;
    bool m_bProgress = false;
    int m_nProgress = 0;
    int m_nThicknessDiv = 75;
    std::string m_sTitle;
    std::string m_sSelected;
    std::vector<CChartSlice> m_arrSlices;
};

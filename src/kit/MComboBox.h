// A themed combo box: text colour for a field's active and inactive look, the large "pill" look of the
// search field, and a saved edit selection.
//
// Threading: the UI thread.
#pragma once

#include <QColor>
#include <QComboBox>

class MComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit MComboBox(QWidget* pParent = nullptr);

    void SetTextColor(const QColor& cr);
    QColor TextColor() const { return m_crText; }
    // The pill look (rounded, large, its own background and frame) or the plain one.
    void SetSearchPillMode(bool bPill, const QColor& crBk, const QColor& crInner, const QColor& crFrame);
    bool IsPill() const { return m_bPill; }
    // Cue text of an empty editable combo.
    void SetCueBanner(const QString& sCue);
    // The number of rows of the drop-down list.
    void RecalcDropHeight(int nRows) { setMaxVisibleItems(nRows); }
    void SaveEditSel();
    void SetKeepSel(bool bKeep) { m_bKeepSel = bKeep; }

protected:
    QColor m_crText;
    bool m_bPill = false;
    bool m_bKeepSel = false;
    int m_nSelStart = 0, m_nSelLen = 0;
};

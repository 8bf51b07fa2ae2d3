// The kit's date picker: a date and time field that can look disabled while it still takes clicks
// (FakeDisable), and reports a click to its panel (WMU_DATE_CLICKED with its control id).
//
// Threading: the UI thread.
#pragma once

#include <QDateTimeEdit>
#include <QPointer>

#include <ctime>

class MDateTimeCtrl : public QDateTimeEdit
{
    Q_OBJECT

public:
    explicit MDateTimeCtrl(QWidget* pParent = nullptr);

    void SetNotify(QObject* pNotify, int nId)
    {
        m_pNotify = pNotify;
        m_nId = nId;
    }
    // The greyed look (true) or the normal one; the control takes clicks either way.
    void FakeDisable(bool bDisabled);
    bool IsFakeDisabled() const { return m_bFakeDisabled; }
    std::time_t GetTime() const;
    void SetTime(std::time_t t);

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;

private:
    QPointer<QObject> m_pNotify;
    int m_nId = 0;
    bool m_bFakeDisabled = false;
};

// The kit's date picker.
#include "kit/MDateTimeCtrl.h"

#include "kit/MDialog.h"
#include "kit/ZuPrivateMessages.h"

#include <QMouseEvent>

// A date and time field whose greyed look is only a palette change, so it stays enabled and still
// receives mouse presses; a left press that reaches it is posted to the notify object before the
// base class handles it.
MDateTimeCtrl::MDateTimeCtrl(QWidget* pParent) : QDateTimeEdit(pParent)
{
    setCalendarPopup(true);
    setDisplayFormat("M/d/yyyy h:mm AP");
    setDateTime(QDateTime::currentDateTime());
}

void MDateTimeCtrl::FakeDisable(bool bDisabled)
{
    m_bFakeDisabled = bDisabled;
    QPalette pal = palette();
    // setColor without a colour group writes all groups; WindowText is left alone, so the normal
    // look can be taken from it.
    pal.setColor(QPalette::Text, bDisabled ? pal.color(QPalette::Disabled, QPalette::Text)
                                           : pal.color(QPalette::Active, QPalette::WindowText));
    setPalette(pal);
}

std::time_t MDateTimeCtrl::GetTime() const
{
    return static_cast<std::time_t>(dateTime().toSecsSinceEpoch());
}

void MDateTimeCtrl::SetTime(std::time_t t)
{
    setDateTime(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t)));
}

void MDateTimeCtrl::mousePressEvent(QMouseEvent* pEvent)
{
    if (m_pNotify && pEvent->button() == Qt::LeftButton) {
        MDialog::PostMessage(m_pNotify.data(), WMU_DATE_CLICKED, m_nId, 0);
    }
    QDateTimeEdit::mousePressEvent(pEvent);
}

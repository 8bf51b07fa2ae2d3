// A posted message as a Qt event: the message number with its two parameters. MDialog::PostMessage puts
// one in the target's event queue, and the target's message map dispatches it when the event loop
// delivers it; posts of one sender to one target arrive in the order they were made.
//
// Threading: an event may be created and posted from any thread; it is delivered on the target's thread.
#pragma once

#include "kit/MWinMsg.h"

#include <QEvent>

class CMsgEvent : public QEvent
{
public:
    CMsgEvent(unsigned nMsg, WPARAM wParam, LPARAM lParam)
        : QEvent(EventType()), m_nMsg(nMsg), m_wParam(wParam), m_lParam(lParam)
    {
    }

    // The event type of every posted message (registered with Qt once per process).
    static QEvent::Type EventType();

    unsigned Msg() const { return m_nMsg; }
    WPARAM WParam() const { return m_wParam; }
    LPARAM LParam() const { return m_lParam; }

private:
    unsigned m_nMsg;
    WPARAM m_wParam;
    LPARAM m_lParam;
};

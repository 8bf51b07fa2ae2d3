// The event type of posted messages.
#include "kit/CMsgEvent.h"

QEvent::Type CMsgEvent::EventType()
{
    static const QEvent::Type s_nType = static_cast<QEvent::Type>(QEvent::registerEventType());
    return s_nType;
}

// A call after a widget's paint.
#include "mainwnd/ui/CAfterPaint.h"

#include <QEvent>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

CAfterPaint::CAfterPaint(QWidget* pWidget, std::function<void()> fn)
    : QObject(pWidget), m_pWidget(pWidget), m_fn(std::move(fn))
{
}

void CAfterPaint::Call(QWidget* pWidget, std::function<void()> fn)
{
    if (pWidget == nullptr) {
        return;
    }
    if (!pWidget->isVisible()) {
        QMetaObject::invokeMethod(pWidget, std::move(fn), Qt::QueuedConnection);
        return;
    }
    auto* pProbe = new CAfterPaint(pWidget, std::move(fn)); // owned by the widget until it fires
    pWidget->installEventFilter(pProbe);
    pWidget->update();
    QTimer::singleShot(kLatestMs, pProbe, [pProbe] { pProbe->Fire(); });
}

void CAfterPaint::Fire()
{
    if (!m_fn) {
        return;
    }
    m_pWidget->removeEventFilter(this);
    QMetaObject::invokeMethod(m_pWidget, std::move(m_fn), Qt::QueuedConnection);
    m_fn = nullptr;
    deleteLater();
}

bool CAfterPaint::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pEvent->type() == QEvent::Paint && pWatched == m_pWidget) {
        Fire(); // the paint runs now; the call is queued behind it
    }
    return false;
}

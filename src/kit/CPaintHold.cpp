// The hold of a window's painting: an event filter on the window that keeps its update requests back.
#include "kit/CPaintHold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace {

constexpr const char* kHoldName = "zuPaintHold";

// The hold of one window, a child of the window (so it goes with it).
class CWindowHold : public QObject
{
public:
    explicit CWindowHold(QWidget* pWindow) : QObject(pWindow), m_pWindow(pWindow)
    {
        setObjectName(kHoldName);
        pWindow->installEventFilter(this);
    }

    static CWindowHold* Of(const QWidget* pWindow)
    {
        return pWindow ? pWindow->findChild<CWindowHold*>(kHoldName, Qt::FindDirectChildrenOnly) : nullptr;
    }

    bool IsHeld() const { return m_nScopes > 0 || m_bTimed; }

    void StartTimed(int nMaxMs)
    {
        m_bTimed = true;
        const int nSerial = ++m_nTimedSerial;
        QTimer::singleShot(nMaxMs, this, [this, nSerial] {
            if (nSerial == m_nTimedSerial) {
                EndTimed();
            }
        });
    }

    void EndTimed()
    {
        if (m_bTimed) {
            m_bTimed = false;
            ++m_nTimedSerial; // the running timer no longer ends anything
            PaintIfFree();
        }
    }

    void AddScope() { ++m_nScopes; }

    void EndScope()
    {
        if (m_nScopes > 0) {
            --m_nScopes;
            PaintIfFree();
        }
    }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pWatched == m_pWindow && pEvent->type() == QEvent::UpdateRequest && IsHeld()) {
            return true; // the repaint manager keeps its marks; the release asks again
        }
        return QObject::eventFilter(pWatched, pEvent);
    }

private:
    // At the end of the last hold the window gets an update request in any case: the one held back, or
    // one the repaint manager never sent because it believed the held one was still on its way. The
    // request paints every mark made during the hold.
    void PaintIfFree()
    {
        if (!IsHeld() && m_pWindow->isVisible()) {
            QCoreApplication::postEvent(m_pWindow, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
        }
    }

    QWidget* m_pWindow;     // the parent: it outlives this object
    int m_nScopes = 0;      // Scope objects alive
    bool m_bTimed = false;  // a timed hold is on
    int m_nTimedSerial = 0; // the timed hold's number: a timer ends only its own hold
};

CWindowHold* HoldOf(QWidget* pWidget, bool bCreate)
{
    QWidget* pWindow = pWidget ? pWidget->window() : nullptr;
    if (pWindow == nullptr) {
        return nullptr;
    }
    CWindowHold* pHold = CWindowHold::Of(pWindow);
    if (pHold == nullptr && bCreate) {
        pHold = new CWindowHold(pWindow);
    }
    return pHold;
}

} // namespace

void CPaintHold::Hold(QWidget* pWidget, int nMaxMs)
{
    if (pWidget == nullptr || !pWidget->window()->isVisible()) {
        return;
    }
    HoldOf(pWidget, true)->StartTimed(nMaxMs);
}

void CPaintHold::Release(QWidget* pWidget)
{
    if (CWindowHold* pHold = HoldOf(pWidget, false)) {
        pHold->EndTimed();
    }
}

bool CPaintHold::IsHeld(const QWidget* pWidget)
{
    const CWindowHold* pHold = pWidget ? CWindowHold::Of(pWidget->window()) : nullptr;
    return pHold != nullptr && pHold->IsHeld();
}

CPaintHold::Scope::Scope(QWidget* pWidget)
{
    if (pWidget != nullptr && pWidget->window()->isVisible()) {
        m_pWindow = pWidget->window();
        HoldOf(m_pWindow, true)->AddScope();
    }
}

CPaintHold::Scope::~Scope()
{
    if (CWindowHold* pHold = m_pWindow ? HoldOf(m_pWindow, false) : nullptr) {
        pHold->EndScope();
    }
}

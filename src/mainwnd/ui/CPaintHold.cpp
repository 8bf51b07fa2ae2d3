// The hold of a window's painting.
#include "mainwnd/ui/CPaintHold.h"

#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace {

// Switches a widget's updates off and on again, with the state kept as properties on the widget
// itself. Each Hold takes a new number and starts a timer that ends the hold unless Release came
// first.
constexpr const char* kHoldCount = "zuPaintHoldCount"; // holds so far: a timer knows its own
constexpr const char* kHeld = "zuPaintHeld";           // a hold is on

} // namespace

void CPaintHold::Hold(QWidget* pWindow, int nMaxMs)
{
    if (pWindow == nullptr || !pWindow->isVisible()) {
        return;
    }
    const int nHold = pWindow->property(kHoldCount).toInt() + 1;
    pWindow->setProperty(kHoldCount, nHold);
    pWindow->setProperty(kHeld, true);
    pWindow->setUpdatesEnabled(false);
    QPointer<QWidget> pGuard(pWindow);
    QTimer::singleShot(nMaxMs, pWindow, [pGuard, nHold] {
        // After holds 1 and 2, timer 1 finds the count at 2 and leaves the newer hold alone.
        if (pGuard && pGuard->property(kHoldCount).toInt() == nHold) {
            Release(pGuard);
        }
    });
}

void CPaintHold::Release(QWidget* pWindow)
{
    if (pWindow == nullptr || !pWindow->property(kHeld).toBool()) {
        return;
    }
    pWindow->setProperty(kHeld, false);
    pWindow->setUpdatesEnabled(true);
}

// Window flag changes that keep a shown window shown.
#include "kit/KitWindow.h"

#include <QWidget>
#include <QWindow>

namespace zu::kit {

// Changes a visible window's flags on its existing platform window and leaves the other cases to
// Qt; SetWindowFlag works out the combined flags and passes them on here.
void SetWindowFlags(QWidget* pWindow, Qt::WindowFlags flags)
{
    if (pWindow == nullptr || pWindow->windowFlags() == flags) {
        return;
    }
    if (pWindow->isWindow() && pWindow->isVisible() && pWindow->windowHandle() != nullptr) {
        // Updates only the widget's own record of its flags; the platform window gets them from
        // the next call.
        pWindow->overrideWindowFlags(flags);
        pWindow->windowHandle()->setFlags(flags);
        return;
    }
    pWindow->setWindowFlags(flags);
}

void SetWindowFlag(QWidget* pWindow, Qt::WindowType flag, bool bOn)
{
    if (pWindow != nullptr) {
        SetWindowFlags(pWindow, bOn ? (pWindow->windowFlags() | flag) : (pWindow->windowFlags() & ~flag));
    }
}

} // namespace zu::kit

// Helpers of the window-kit tests: the bounded wait that runs the event loop (support/EventLoopWait.h),
// and finding windows.
#pragma once

#include "support/EventLoopWait.h"

#include <QApplication>
#include <QWidget>

namespace zu::test {

// The visible top-level window with that object name, or nullptr.
inline QWidget* VisibleTopLevel(const QString& sName)
{
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        if (pWidget->isVisible() && pWidget->objectName() == sName) {
            return pWidget;
        }
    }
    return nullptr;
}

} // namespace zu::test

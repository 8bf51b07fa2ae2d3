// Helpers of the window-kit tests: a bounded wait that runs the event loop, and finding windows.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QWidget>

#include <functional>

namespace zu::test {

// Runs the event loop until fnDone() is true or nMaxMs have passed; returns fnDone()'s last answer.
inline bool WaitFor(const std::function<bool()>& fnDone, int nMaxMs = 5000)
{
    QDeadlineTimer deadline(nMaxMs);
    while (!fnDone()) {
        if (deadline.hasExpired()) {
            return fnDone();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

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

// Runs a call once a widget has painted: the window shows what it just filled (a result list) before it
// starts the next piece of work (showing the selected file). The call is queued after the first paint of
// the widget, or queued at once when the widget is not on screen (it would never paint). A paint that does
// not come within kLatestMs (the platform may skip it: a window whose painting was held a moment before
// can sit unpainted until something else moves it) does not hold the call longer: it runs then. The call
// runs once and is dropped when the widget goes away first.
//
// Threading: the UI thread.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

class CAfterPaint : public QObject
{
public:
    // Queues fn after the next paint of pWidget (see above).
    static void Call(QWidget* pWidget, std::function<void()> fn);
    static constexpr int kLatestMs = 100;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    CAfterPaint(QWidget* pWidget, std::function<void()> fn);
    // Queues the call (once) and lets go of the widget.
    void Fire();

    QPointer<QWidget> m_pWidget;
    std::function<void()> m_fn;
};

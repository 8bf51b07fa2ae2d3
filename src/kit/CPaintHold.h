// Holds a window's painting while a piece of work changes it, so that the screen shows the window before
// and after, never the states in between: a quick search swaps the old rows for the new without painting
// the emptied list, the waiting texts and the emptied viewer; a mode switch shows the new mode at once.
//
// Every hold of the program's windows goes through here, and none turns the window's updates off
// (QWidget::setUpdatesEnabled on a window). Qt drops a backing-store sync that meets a window whose
// updates are off, yet keeps what was marked dirty as if a paint were still on its way; the update that
// setUpdatesEnabled(true) asks for then waits behind that mark and is never sent, so on a real display
// the window stayed as it was (the Home page after a search had run) until something resized or exposed
// it. A hold here instead keeps the window's update requests back; its end posts one, which paints
// everything marked in the meantime. An expose from the window system still paints at once.
//
// Threading: the UI thread.
#pragma once

#include <QPointer>
#include <QWidget>

class CPaintHold
{
public:
    // Holds the painting of pWidget's window until Release, or nMaxMs at most. Nothing when the window
    // is not visible (it does not paint anyway). A second Hold restarts the time.
    static void Hold(QWidget* pWidget, int nMaxMs);
    // Ends the timed hold of pWidget's window; the window paints what changed. Nothing when no timed
    // hold is on.
    static void Release(QWidget* pWidget);
    // Whether pWidget's window is held now (by a timed hold or a Scope).
    static bool IsHeld(const QWidget* pWidget);

    // A hold of pWidget's window for the life of the object (a synchronous change of many controls);
    // scopes nest, and they combine with a timed hold: the window paints when the last one ends.
    class Scope
    {
    public:
        explicit Scope(QWidget* pWidget);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        QPointer<QWidget> m_pWindow; // the held window; null when nothing was held or it went away
    };
};

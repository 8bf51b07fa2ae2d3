// Holds a window's painting while a short piece of work runs, so that a quick search swaps the old rows
// for the new without painting the emptied list, the waiting texts and the emptied viewer in between;
// a slow one shows that waiting state once the hold has run out.
//
// Threading: the UI thread.
#pragma once

class QWidget;

class CPaintHold
{
public:
    // Stops the painting of pWindow until Release, or nMaxMs at most.
    static void Hold(QWidget* pWindow, int nMaxMs);
    // Paints again (everything that changed meanwhile); nothing when no hold is on.
    static void Release(QWidget* pWindow);
};

// Changes of a window's flags (always on top, frameless) that keep a shown window shown. Qt's own
// QWidget::setWindowFlag(s) re-creates the platform window through setParent, which hides the widget, and a
// dialog that is hidden ends its modal run: the mini search bar's Pin button ended the main window, and
// so the program, that way. Every change of a window's flags in the program goes through here.
//
// Threading: the UI thread.
#pragma once

#include <Qt>

class QWidget;

namespace zu::kit {

// Gives pWindow the flags. A visible window keeps its platform window, which takes the new flags in place:
// it stays visible, where it was, and a modal run of it goes on. A hidden one takes them for its next show.
// Nothing when pWindow is null or already has them.
void SetWindowFlags(QWidget* pWindow, Qt::WindowFlags flags);
// Sets (bOn) or clears one flag, as SetWindowFlags.
void SetWindowFlag(QWidget* pWindow, Qt::WindowType flag, bool bOn);

} // namespace zu::kit

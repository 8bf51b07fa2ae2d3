// The window kit's two colour schemes, applied to a window and its children through the palette: the
// dark background RGB(7, 7, 7) and the light background RGB(248, 253, 255), with text and control
// colours chosen to read on each.
#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace zu::kit {

QColor ThemeBackground(bool bDark);
QPalette ThemePalette(bool bDark);
// Gives pWidget (and so its children) the scheme's palette and a filled background; a window without a
// style sheet of its own also gets the focus marks (CTheme::FocusStyleSheet).
void ApplyTheme(QWidget* pWidget, bool bDark);
// Gives every scroll bar under pRoot (pRoot itself included) the scheme's track and handle colours
// through its palette: the platform's own bars are light in both schemes. A palette, not a style sheet:
// styled bars are laid out again at each range change, which made a long listing many times slower.
void ApplyScrollBarTheme(QWidget* pRoot, bool bDark);

} // namespace zu::kit

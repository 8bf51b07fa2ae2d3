// Small window helpers that many dialogs share: the title look of an options page and the one close
// handler of the program's dialogs.
//
// Threading: UI thread only.
#pragma once

class MDialog;
class QWidget;

namespace zu {

// Gives an options page its title and subtitle look: the title in "Segoe UI" at 10.1 points (the kit's
// size argument 101), the subtitle at 8.7 points (87); where that face is not installed the desktop's
// substitute is used. Then the title takes the band 19 pixels high just above pRef, starting 18 pixels
// further left and ending at pRef's right edge, and the subtitle the band 19 pixels high just below pRef,
// aligned with its left and right edges (positions in the parent's coordinates). Null widgets are skipped.
void SetPageTitleFonts(QWidget* pTitle, QWidget* pRef, QWidget* pSubtitle);

// The close button of the title bar (control 1550), the options dialog's Cancel and the main window's
// File > Exit: the dialog's own OnCancel, so a dialog that overrides it closes through its override.
void OnBnClickedX(MDialog& dlg);

} // namespace zu

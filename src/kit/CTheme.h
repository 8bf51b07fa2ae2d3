// The window kit's light and dark colours, from one table: every themed control and the window
// palette (KitTheme) take their colours from here, so the two themes never drift apart. The entries
// name what a colour is for (the window background, the left-hand panel, the inactive text of an empty
// filter field), not where it is used.
//
// Threading: pure functions; the style helpers touch widgets and run on the UI thread.
#pragma once

#include <QColor>
#include <QString>

class QWidget;
class QComboBox;
class QLineEdit;
class QAbstractButton;

class CTheme
{
public:
    enum EColor
    {
        kBk,           // window background
        kBkMinus1,     // a shade off the background (header strips in Simple and Home)
        kLeftMenu,     // the left-hand panel (filters, headers)
        kLeftMenuCtrl, // controls on the left-hand panel (combo faces)
        kFore,         // text
        kForeInactive, // the text of an empty field, hints
        kTitleBar,     // the drawn title bar
        kStatusBar,    // the status line
        kToolbar,      // toolbar and button faces
        kFrame,        // control frames
        kAccent,       // a pressed mode button, links
        kSelection,    // selected list rows
        kSelectionText,
        kListAlt,      // alternate list rows
        kHeaderStrip,  // the strip behind the title bar's buttons
        kPillFrame,    // the frame of the search pill
        kSuggest,      // "Consider?" suggestions
        kStaleBk,      // a field whose value the index has not caught up with (path not yet indexed)
        kMissingBk,    // a field whose value names nothing (path missing or omitted)
        kMarkText,     // search words marked in a list's rows
        kMarkBk,       // the background behind them
        kGlyph,        // the title bar's drawn images
        kTreeHidden,   // folder tree colourings: a hidden folder's text
        kTreeDenied,   // a folder the user cannot open
        kTreeReadOnly, // a folder the user cannot write to
        kTreeLink,     // a symbolic link
        kTreeIndexed,  // a folder that holds indexed files
        kTreeUnindexed,
        kTreeShade, // the strongest shade of a statistic colouring (weaker ones blend it with the background)
        kFocus,     // the mark of the control that has the keyboard focus
        kColorCount
    };

    // The colour of an entry in the dark or the light theme.
    static QColor Color(EColor eColor, bool bDark);
    static QColor GetBkColor_LeftMenu(bool bDark) { return Color(kLeftMenu, bDark); }
    static QColor GetBkColor_Minus1(bool bDark) { return Color(kBkMinus1, bDark); }
    // crFrom moved the fraction dPart (0..1) towards crTo.
    static QColor Blend(const QColor& crFrom, const QColor& crTo, double dPart);
    // "#rrggbb" of an entry, for style sheets.
    static QString Css(EColor eColor, bool bDark);

    // The style sheet of a whole window in a theme: buttons, combos, edits, lists, headers, menus, and the
    // focus marks (FocusStyleSheet).
    static QString WindowStyleSheet(bool bDark);
    // The mark of the control with the keyboard focus, for every kind of control that takes it by Tab: its
    // frame in kFocus. Part of WindowStyleSheet; the kit's theme gives it to every window that has no style
    // sheet of its own (KitTheme's ApplyTheme), and the kit's flat button draws the same mark itself.
    static QString FocusStyleSheet(bool bDark);
    // Whether a widget's palette is the dark theme's (the palette ApplyTheme gave its window).
    static bool IsDarkPalette(const QWidget* pWidget);
    // A combo or edit drawn on the left-hand panel.
    static void ThemeCombo(QComboBox* pCombo, bool bDark);
    static void ThemeEdit(QLineEdit* pEdit, const QString& sCue, bool bDark);
    // Sets a widget's text colour (a field's active or inactive look).
    static void SetTextColor(QWidget* pWidget, const QColor& cr);
};

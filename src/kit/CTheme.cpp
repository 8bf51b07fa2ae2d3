// The kit's colour table and the style sheets built from it.
#include "kit/CTheme.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

namespace {

// The two colours of one table row. The rows are filled by position, dark first, so swapping the
// fields would swap the themes.
struct Pair
{
    QRgb crDark;
    QRgb crLight;
};

// One row per entry of CTheme::EColor, in its order.
const Pair s_arrColors[CTheme::kColorCount] = {
    {qRgb(7, 7, 7), qRgb(248, 253, 255)},       // kBk
    {qRgb(16, 18, 20), qRgb(240, 245, 247)},    // kBkMinus1
    {qRgb(21, 24, 27), qRgb(236, 242, 242)},    // kLeftMenu
    {qRgb(36, 39, 45), qRgb(255, 255, 255)},    // kLeftMenuCtrl
    {qRgb(226, 230, 232), qRgb(20, 24, 26)},    // kFore
    {qRgb(118, 124, 128), qRgb(140, 146, 150)}, // kForeInactive
    {qRgb(13, 16, 17), qRgb(230, 235, 236)},    // kTitleBar
    {qRgb(24, 27, 30), qRgb(226, 232, 234)},    // kStatusBar
    {qRgb(30, 33, 38), qRgb(224, 230, 232)},    // kToolbar
    {qRgb(53, 59, 60), qRgb(200, 208, 212)},    // kFrame
    {qRgb(0, 150, 220), qRgb(0, 110, 200)},     // kAccent
    {qRgb(38, 79, 120), qRgb(204, 228, 247)},   // kSelection
    {qRgb(255, 255, 255), qRgb(0, 0, 0)},       // kSelectionText
    {qRgb(14, 16, 18), qRgb(244, 249, 251)},    // kListAlt
    {qRgb(13, 16, 17), qRgb(230, 235, 236)},    // kHeaderStrip
    {qRgb(53, 59, 60), qRgb(224, 230, 230)},    // kPillFrame
    {qRgb(0, 200, 255), qRgb(0, 0, 200)},       // kSuggest
    {qRgb(28, 78, 140), qRgb(170, 205, 245)},   // kStaleBk
    {qRgb(150, 30, 30), qRgb(245, 170, 170)},   // kMissingBk
    {qRgb(255, 200, 60), qRgb(150, 60, 0)},     // kMarkText
    {qRgb(60, 48, 16), qRgb(255, 236, 170)},    // kMarkBk
    {qRgb(165, 170, 171), qRgb(70, 76, 80)},    // kGlyph
    {qRgb(110, 116, 120), qRgb(150, 156, 160)}, // kTreeHidden
    {qRgb(240, 90, 80), qRgb(200, 30, 20)},     // kTreeDenied
    {qRgb(220, 170, 60), qRgb(160, 100, 0)},    // kTreeReadOnly
    {qRgb(80, 190, 240), qRgb(0, 100, 190)},    // kTreeLink
    {qRgb(90, 210, 120), qRgb(0, 130, 50)},     // kTreeIndexed
    {qRgb(130, 120, 110), qRgb(150, 140, 130)}, // kTreeUnindexed
    {qRgb(150, 84, 16), qRgb(255, 184, 110)},   // kTreeShade
    {qRgb(90, 175, 255), qRgb(0, 95, 204)},     // kFocus
};

} // namespace

// The entry's number is the index into the table, so a new entry needs its row at the same place.
// The array's size is fixed by kColorCount: a row left out at the end still compiles and reads as
// black, while one left out in the middle shifts the colours after it.
QColor CTheme::Color(EColor eColor, bool bDark)
{
    // kColorCount is a count and not a colour. It and anything outside the table give an invalid
    // QColor, which callers can tell by isValid().
    if (eColor < 0 || eColor >= kColorCount) {
        return QColor();
    }
    return QColor(bDark ? s_arrColors[eColor].crDark : s_arrColors[eColor].crLight);
}

// Mixes red, green and blue separately. Alpha is not carried over, so the result is opaque even
// when an input was not.
QColor CTheme::Blend(const QColor& crFrom, const QColor& crTo, double dPart)
{
    // A part outside 0 to 1 is clamped, which keeps each channel between its two end values.
    dPart = dPart < 0 ? 0 : dPart > 1 ? 1 : dPart;
    // Adding 0.5 before the cut rounds to the nearest value, as the channels are not negative:
    // from 7 to 248 at 0.25 is 67.25, which gives 67.
    auto mix = [dPart](int a, int b) { return static_cast<int>(a + (b - a) * dPart + 0.5); };
    return QColor(mix(crFrom.red(), crTo.red()), mix(crFrom.green(), crTo.green()), mix(crFrom.blue(), crTo.blue()));
}

QString CTheme::Css(EColor eColor, bool bDark)
{
    // An invalid colour also has a name, "#000000", so an entry out of range shows up as black in
    // a sheet and not as an error.
    return Color(eColor, bDark).name();
}

// %1 is the focus frame, %2 the button face and %3 the text. The button rule restates face, radius
// and padding because a button given a border by a style sheet is no longer drawn with its native
// face. The radius and padding match those in WindowStyleSheet, so change them together.
QString CTheme::FocusStyleSheet(bool bDark)
{
    // The frames keep their width, so that nothing moves when the focus does; the lists, which have no frame
    // otherwise, get one.
    return QString("QPushButton:focus, QToolButton:focus { background: %2; color: %3; border: 1px solid %1;"
                   " border-radius: 3px; padding: 3px 8px; }"
                   "QComboBox:focus, QLineEdit:focus, QDateTimeEdit:focus, QAbstractSpinBox:focus,"
                   " QPlainTextEdit:focus, QTextEdit:focus { border: 1px solid %1; }"
                   "QTreeView:focus, QListView:focus, QTableView:focus, QTextBrowser:focus { border: 1px solid %1; }")
        .arg(Css(kFocus, bDark), Css(kToolbar, bDark), Css(kFore, bDark));
}

bool CTheme::IsDarkPalette(const QWidget* pWidget)
{
    // The halfway lightness separates the two themes clearly: kBk has a lightness of 7 in the dark
    // one and about 251 in the light one. A null widget counts as light.
    return pWidget != nullptr && pWidget->palette().color(QPalette::Window).lightness() < 128;
}

// Panels get their backgrounds by object name (zuPanel, zuLeftPanel, zuHeader), so a widget
// renamed elsewhere loses its background here.
QString CTheme::WindowStyleSheet(bool bDark)
{
    auto c = [bDark](EColor e) { return Css(e, bDark); };
    // The places are filled in two steps: the first arg call takes the nine lowest numbers, %1 to
    // %9, and the second the remaining %10 and %11. The order of the arguments must therefore
    // follow the numbers. FocusStyleSheet numbers its own places from %1, so it is added only
    // after its text is filled in. It also has to come last: its :focus rules weigh the same as
    // :hover and :checked, and between equals the later rule wins, so a focused button keeps the
    // focus frame under the mouse.
    return QString("QWidget { color: %1; }"
                   "QDialog, QWidget#zuPanel { background: %2; }"
                   "QWidget#zuLeftPanel, QWidget#zuHeader { background: %3; }"
                   "QComboBox, QLineEdit, QDateTimeEdit, QPlainTextEdit { background: %4; color: %1;"
                   " border: 1px solid %5; border-radius: 3px; padding: 2px 4px; }"
                   "QComboBox QAbstractItemView { background: %4; color: %1; selection-background-color: %6; }"
                   "QToolButton, QPushButton { background: %7; color: %1; border: 1px solid %5; border-radius: 3px;"
                   " padding: 3px 8px; }"
                   "QToolButton:hover, QPushButton:hover { border-color: %8; }"
                   "QToolButton:checked, QPushButton:checked { background: %6; border-color: %8; }"
                   "QToolButton:disabled, QPushButton:disabled { color: %9; }"
                   "QTreeView { background: %2; alternate-background-color: %10; color: %1; border: none;"
                   " selection-background-color: %6; selection-color: %11; }"
                   // The header's own background fills the room right of its last column.
                   "QHeaderView { background: %3; border: none; }"
                   "QHeaderView::section { background: %3; color: %1; border: none; border-right: 1px solid %5;"
                   " padding: 4px 6px; }"
                   "QMenu { background: %4; color: %1; border: 1px solid %5; }"
                   "QMenu::item:selected { background: %6; }"
                   "QSplitter::handle { background: %5; }"
                   // No rule names QCheckBox: one that did left its indicator a bare tick without a box, where
                   // the style draws the box from the palette in both themes.
                   "QLabel { background: transparent; }")
               .arg(c(kFore), c(kBk), c(kLeftMenu), c(kLeftMenuCtrl), c(kFrame), c(kSelection), c(kToolbar), c(kAccent),
                    c(kForeInactive))
               .arg(c(kListAlt), c(kSelectionText)) +
           FocusStyleSheet(bDark);
}

void CTheme::ThemeCombo(QComboBox* pCombo, bool bDark)
{
    if (!pCombo) {
        return;
    }
    // Starts from the combo's own palette, so roles not set here keep their colours. Without a
    // colour group, setColor changes the active, inactive and disabled looks alike.
    QPalette pal = pCombo->palette();
    pal.setColor(QPalette::Base, Color(kLeftMenuCtrl, bDark));
    pal.setColor(QPalette::Text, Color(kFore, bDark));
    pal.setColor(QPalette::PlaceholderText, Color(kForeInactive, bDark));
    pCombo->setPalette(pal);
}

// Sets the hint and its colour only; unlike ThemeCombo it leaves the field's face and text colour
// as they are. The hint is replaced on each call, so an empty sCue removes it.
void CTheme::ThemeEdit(QLineEdit* pEdit, const QString& sCue, bool bDark)
{
    if (!pEdit) {
        return;
    }
    pEdit->setPlaceholderText(sCue);
    QPalette pal = pEdit->palette();
    pal.setColor(QPalette::PlaceholderText, Color(kForeInactive, bDark));
    pEdit->setPalette(pal);
}

void CTheme::SetTextColor(QWidget* pWidget, const QColor& cr)
{
    if (!pWidget) {
        return;
    }
    QPalette pal = pWidget->palette();
    // Kinds of widgets draw their text from different roles: labels use WindowText, edits Text and
    // buttons ButtonText. Setting all three lets one call serve any of these. An edit's hint has
    // its own role, PlaceholderText, which is not touched here.
    pal.setColor(QPalette::WindowText, cr);
    pal.setColor(QPalette::Text, cr);
    pal.setColor(QPalette::ButtonText, cr);
    pWidget->setPalette(pal);
}

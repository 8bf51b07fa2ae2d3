// The window kit's colour schemes.
#include "kit/KitTheme.h"

#include "kit/CTheme.h"

#include <QApplication>
#include <QScrollBar>
#include <QWidget>

namespace zu::kit {

namespace {

// Turns CTheme's colours into palettes and sets them on widgets. ThemePalette builds a scheme's
// palette for the three colour groups; ApplyTheme puts it on a widget and, for a window, also on
// the application, then adds the focus style sheet where it may. The property named here records
// that ApplyTheme set that sheet, which lets a later theme change replace it. ApplyScrollBarTheme
// works apart from this, on the palettes of the scroll bars that exist when it is called.
constexpr const char* kFocusSheetOnly = "zuFocusSheetOnly"; // the window's style sheet is the focus marks alone

} // namespace

QColor ThemeBackground(bool bDark)
{
    return CTheme::Color(CTheme::kBk, bDark);
}

QPalette ThemePalette(bool bDark)
{
    QPalette pal;
    const QColor crBack = ThemeBackground(bDark);
    const QColor crText = CTheme::Color(CTheme::kFore, bDark);
    const QColor crBase = CTheme::Color(CTheme::kLeftMenuCtrl, bDark);
    const QColor crButton = CTheme::Color(CTheme::kToolbar, bDark);
    const QColor crDisabled = CTheme::Color(CTheme::kForeInactive, bDark);
    for (QPalette::ColorGroup grp : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // A disabled widget differs only in its three text roles, WindowText, Text and ButtonText;
        // the other roles get the same colour in each group.
        const bool bDisabled = grp == QPalette::Disabled;
        pal.setColor(grp, QPalette::Window, crBack);
        pal.setColor(grp, QPalette::WindowText, bDisabled ? crDisabled : crText);
        pal.setColor(grp, QPalette::Base, crBase);
        pal.setColor(grp, QPalette::AlternateBase, CTheme::Color(CTheme::kListAlt, bDark));
        pal.setColor(grp, QPalette::Text, bDisabled ? crDisabled : crText);
        pal.setColor(grp, QPalette::Button, crButton);
        pal.setColor(grp, QPalette::ButtonText, bDisabled ? crDisabled : crText);
        pal.setColor(grp, QPalette::ToolTipBase, crBase);
        pal.setColor(grp, QPalette::ToolTipText, crText);
        pal.setColor(grp, QPalette::PlaceholderText, crDisabled);
        pal.setColor(grp, QPalette::Highlight, CTheme::Color(CTheme::kSelection, bDark));
        pal.setColor(grp, QPalette::HighlightedText, CTheme::Color(CTheme::kSelectionText, bDark));
    }
    return pal;
}

void ApplyTheme(QWidget* pWidget, bool bDark)
{
    if (!pWidget) {
        return;
    }
    pWidget->setPalette(ThemePalette(bDark));
    // A child widget does not paint its own Window colour by default; its parent's background
    // would show through.
    pWidget->setAutoFillBackground(true);
    // A window with a style sheet draws its check boxes from the application's palette, not its own: keep
    // that one in the theme too, or a dark window shows white boxes. One theme holds per process.
    if (pWidget->isWindow() && QApplication::palette() != ThemePalette(bDark)) {
        // Reached only when the palette really differs, because setting it sends a palette change
        // through the application's widgets.
        QApplication::setPalette(ThemePalette(bDark));
    }
    // A window without a style sheet of its own still marks the control that has the keyboard focus.
    if (pWidget->isWindow() && (pWidget->styleSheet().isEmpty() || pWidget->property(kFocusSheetOnly).toBool())) {
        // At the first call the sheet is empty. Afterwards it is not, and only the property lets a
        // switch from light to dark in here to replace the old marks.
        pWidget->setStyleSheet(CTheme::FocusStyleSheet(bDark));
        pWidget->setProperty(kFocusSheetOnly, true);
    }
}

void ApplyScrollBarTheme(QWidget* pRoot, bool bDark)
{
    if (!pRoot) {
        return;
    }
    QList<QScrollBar*> arrBars = pRoot->findChildren<QScrollBar*>();
    // findChildren returns descendants only, so a root that is itself a scroll bar has to be added
    // by hand.
    if (auto* pSelf = qobject_cast<QScrollBar*>(pRoot)) {
        arrBars.append(pSelf);
    }
    const QColor crTrack = CTheme::Color(CTheme::kLeftMenu, bDark);
    const QColor crHandle = CTheme::Color(CTheme::kFrame, bDark);
    const QColor crArrow = CTheme::Color(CTheme::kForeInactive, bDark);
    for (QScrollBar* pBar : arrBars) {
        // Starts from the bar's present palette, so roles not set below keep their colours.
        QPalette pal = pBar->palette();
        for (QPalette::ColorGroup grp : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            pal.setColor(grp, QPalette::Window, crTrack);
            pal.setColor(grp, QPalette::Base, crTrack);
            pal.setColor(grp, QPalette::Button, crHandle);
            // The factors are percentages: lighter(115) raises the brightness by 15 percent, and
            // darker(115) divides it by 1.15, so a value of 115 becomes 100.
            pal.setColor(grp, QPalette::Light, crHandle.lighter(115));
            pal.setColor(grp, QPalette::Midlight, crHandle);
            pal.setColor(grp, QPalette::Mid, crHandle.darker(115));
            pal.setColor(grp, QPalette::Dark, crTrack.darker(115));
            pal.setColor(grp, QPalette::Shadow, crTrack.darker(130));
            pal.setColor(grp, QPalette::ButtonText, crArrow);
            pal.setColor(grp, QPalette::WindowText, crArrow);
        }
        pBar->setPalette(pal);
    }
}

} // namespace zu::kit

// The window kit's colour schemes.
#include "kit/KitTheme.h"

#include "kit/CTheme.h"

#include <QWidget>

namespace zu::kit {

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
    pWidget->setAutoFillBackground(true);
}

} // namespace zu::kit

// The window kit's colour schemes.
#include "kit/KitTheme.h"

#include <QWidget>

namespace zu::kit {

QColor ThemeBackground(bool bDark)
{
    return bDark ? QColor(7, 7, 7) : QColor(248, 253, 255);
}

QPalette ThemePalette(bool bDark)
{
    QPalette pal;
    const QColor crBack = ThemeBackground(bDark);
    const QColor crText = bDark ? QColor(230, 230, 230) : QColor(16, 16, 16);
    const QColor crBase = bDark ? QColor(28, 28, 28) : QColor(255, 255, 255);
    const QColor crButton = bDark ? QColor(45, 45, 45) : QColor(232, 238, 242);
    const QColor crDisabled = bDark ? QColor(120, 120, 120) : QColor(140, 140, 140);
    for (QPalette::ColorGroup grp : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool bDisabled = grp == QPalette::Disabled;
        pal.setColor(grp, QPalette::Window, crBack);
        pal.setColor(grp, QPalette::WindowText, bDisabled ? crDisabled : crText);
        pal.setColor(grp, QPalette::Base, crBase);
        pal.setColor(grp, QPalette::AlternateBase, bDark ? QColor(36, 36, 36) : QColor(240, 246, 250));
        pal.setColor(grp, QPalette::Text, bDisabled ? crDisabled : crText);
        pal.setColor(grp, QPalette::Button, crButton);
        pal.setColor(grp, QPalette::ButtonText, bDisabled ? crDisabled : crText);
        pal.setColor(grp, QPalette::ToolTipBase, crBase);
        pal.setColor(grp, QPalette::ToolTipText, crText);
        pal.setColor(grp, QPalette::PlaceholderText, crDisabled);
        pal.setColor(grp, QPalette::Highlight, bDark ? QColor(38, 79, 120) : QColor(0, 120, 215));
        pal.setColor(grp, QPalette::HighlightedText, QColor(255, 255, 255));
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

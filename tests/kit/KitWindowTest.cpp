// Window flag changes through the kit: a shown dialog that gets or loses "always on top" or "frameless"
// while its modal run goes on stays shown, and the run goes on (QWidget::setWindowFlag hid it, which ended
// the run); a hidden one takes the flags for its next show.
#include "kit/KitWindow.h"

#include "kit/MDialog.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <QWindow>

namespace {

struct FlagCase
{
    const char* pszName;
    Qt::WindowFlags flags;
};

const FlagCase kCases[] = {
    {"always on top", Qt::WindowStaysOnTopHint},
    {"frameless", Qt::FramelessWindowHint},
    {"both (the mini search bar)", Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint},
};

// Whether the widget and its platform window both have (bOn) or lack every flag of flags.
bool Has(const QWidget& w, Qt::WindowFlags flags, bool bOn)
{
    const auto Test = [&](Qt::WindowFlags have) { return bOn ? (have & flags) == flags : (have & flags) == 0; };
    return Test(w.windowFlags()) && w.windowHandle() != nullptr && Test(w.windowHandle()->flags());
}

} // namespace

TEST(KitWindowTest, AShownDialogKeepsItsModalRunWhileItsFlagsChange)
{
    for (const FlagCase& c : kCases) {
        SCOPED_TRACE(c.pszName);
        MDialog dlg;
        bool bOnShown = false;
        bool bOffShown = false;
        QTimer::singleShot(0, &dlg, [&] {
            zu::kit::SetWindowFlags(&dlg, dlg.windowFlags() | c.flags);
            // The next ticks come only while the run goes on.
            QTimer::singleShot(20, &dlg, [&] {
                bOnShown = dlg.isVisible() && Has(dlg, c.flags, true);
                zu::kit::SetWindowFlags(&dlg, dlg.windowFlags() & ~c.flags);
                QTimer::singleShot(20, &dlg, [&] {
                    bOffShown = dlg.isVisible() && Has(dlg, c.flags, false);
                    dlg.EndDialog(IDOK);
                });
            });
        });
        EXPECT_EQ(dlg.DoModal(), IDOK) << "the modal run ended early";
        EXPECT_TRUE(bOnShown);
        EXPECT_TRUE(bOffShown);
    }
}

TEST(KitWindowTest, AHiddenWindowTakesTheFlagsForItsNextShow)
{
    MDialog dlg;
    zu::kit::SetWindowFlag(&dlg, Qt::WindowStaysOnTopHint, true);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    dlg.show();
    EXPECT_TRUE(Has(dlg, Qt::WindowStaysOnTopHint, true));
    zu::kit::SetWindowFlag(&dlg, Qt::WindowStaysOnTopHint, false);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(Has(dlg, Qt::WindowStaysOnTopHint, false));
    zu::kit::SetWindowFlag(nullptr, Qt::WindowStaysOnTopHint, true); // nothing
}

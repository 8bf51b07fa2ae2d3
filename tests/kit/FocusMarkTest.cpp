// The focus mark: in both themes, whether the window has the kit's style sheet or only its palette, the
// control that takes the keyboard focus by Tab shows the theme's focus colour (before, Tab left no
// visible mark anywhere: the style sheets drew every frame alike).
#include "kit/CTheme.h"
#include "kit/FooButton.h"
#include "kit/KitTheme.h"

#include "KitTestUtil.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// One control to try. The maker gets the window as parent, so the widget it returns is a child
// that is deleted with the window.
struct ControlCase
{
    const char* pszName;
    std::function<QWidget*(QWidget*)> fnMake;
};

// The pixels of image close to cr (each channel within 40).
int CountNear(const QImage& image, const QColor& cr)
{
    // Each pixel counts only when red, green and blue are all in range. For a wanted channel of
    // 200, values from 160 to 240 pass, which lets blended edge pixels of a thin frame count too.
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - cr.red()) <= 40 && std::abs(c.green() - cr.green()) <= 40 &&
                std::abs(c.blue() - cr.blue()) <= 40) {
                ++n;
            }
        }
    }
    return n;
}

} // namespace

// Takes a picture of each control before and after it gets the focus and compares how many pixels
// have the focus colour. A new window is built for each mix of control, theme and sheet, so no
// style or focus state carries over.
TEST(FocusMarkTest, TheControlWithTheKeyboardFocusShowsTheFocusColour)
{
    const ControlCase arrControls[] = {
        {"push button", [](QWidget* p) { return new QPushButton("OK", p); }},
        {"tool button", [](QWidget* p) { return new QToolButton(p); }},
        {"flat kit button",
         [](QWidget* p) {
             auto* b = new FooButton(p, "Home");
             b->SetType(FooButton::kFlat);
             return b;
         }},
        {"kit button with its own colours",
         [](QWidget* p) {
             // The frame and text colours are set by hand here, so this case shows that a button's
             // own colours do not hide the mark.
             auto* b = new FooButton(p, "File");
             b->SetMenuFrame(QColor(60, 60, 60));
             b->SetTextColor(QColor(200, 200, 200));
             return b;
         }},
        {"line edit", [](QWidget* p) { return new QLineEdit("text", p); }},
        {"combo",
         [](QWidget* p) {
             auto* c = new QComboBox(p);
             c->addItems({"one", "two"});
             return c;
         }},
        {"editable combo",
         [](QWidget* p) {
             auto* c = new QComboBox(p);
             c->setEditable(true);
             c->addItems({"one", "two"});
             return c;
         }},
        {"date edit", [](QWidget* p) { return new QDateTimeEdit(p); }},
        {"text edit", [](QWidget* p) { return new QPlainTextEdit("some text", p); }},
        {"list",
         [](QWidget* p) {
             auto* v = new QTreeView(p);
             auto* m = new QStandardItemModel(3, 2, v);
             v->setModel(m);
             return v;
         }},
    };
    for (const bool bDark : {true, false}) {
        for (const bool bKitSheet : {true, false}) {
            for (const ControlCase& c : arrControls) {
                SCOPED_TRACE(std::string(c.pszName) + (bDark ? ", dark" : ", light") +
                             (bKitSheet ? ", the kit's window style sheet" : ", palette only"));
                auto pWindow = std::make_unique<QWidget>();
                auto* pLayout = new QVBoxLayout(pWindow.get());
                // Without this second control the tested one could already have the focus in the
                // first picture, and the difference would be zero.
                auto* pOther = new QLineEdit(pWindow.get()); // holds the focus first
                pLayout->addWidget(pOther);
                QWidget* pCtrl = c.fnMake(pWindow.get());
                pCtrl->setFocusPolicy(Qt::StrongFocus);
                pLayout->addWidget(pCtrl);
                zu::kit::ApplyTheme(pWindow.get(), bDark);
                if (bKitSheet) {
                    pWindow->setStyleSheet(CTheme::WindowStyleSheet(bDark));
                }
                pWindow->resize(300, 200);
                pWindow->show();
                // Activation may take effect only after events have run, and a widget has the
                // focus only in the active window. The wait must therefore come before the first
                // setFocus.
                pWindow->activateWindow();
                ASSERT_TRUE(zu::test::WaitFor([&] { return pWindow->isActiveWindow(); }));
                pOther->setFocus(Qt::TabFocusReason);
                ASSERT_TRUE(zu::test::WaitFor([&] { return pOther->hasFocus(); }));
                const QColor crFocus = CTheme::Color(CTheme::kFocus, bDark);
                // The control may use the focus colour for something else, so the pixels it shows
                // without focus are counted first and subtracted below.
                const int nBefore = CountNear(pCtrl->grab().toImage(), crFocus);
                pCtrl->setFocus(Qt::TabFocusReason);
                // A compound control may hand the focus to an inner widget, such as the line edit
                // of a combo, so a focused descendant counts as well.
                ASSERT_TRUE(zu::test::WaitFor(
                    [&] { return pCtrl->hasFocus() || pCtrl->isAncestorOf(QApplication::focusWidget()); }));
                const int nAfter = CountNear(pCtrl->grab().toImage(), crFocus);
                // The growth matters, not the total: 5 -> 30 pixels passes with 25, while 5 -> 20
                // fails with 15.
                EXPECT_GE(nAfter - nBefore, 20) << "no focus mark (" << nBefore << " -> " << nAfter << " pixels)";
            }
        }
    }
}

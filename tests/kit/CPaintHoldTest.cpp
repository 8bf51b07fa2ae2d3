// The hold of a window's painting: nothing paints while it is on, and what changed under it is painted when
// it ends, also when the window's repaint manager met the hold with a paint already asked for (the case
// that left the main window showing the Home page after a search had run).
#include "kit/CPaintHold.h"

#include "KitTestUtil.h"

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace {

// A child that counts its paints.
class CCountingChild : public QWidget
{
public:
    explicit CCountingChild(QWidget* pParent) : QWidget(pParent) { setGeometry(10, 10, 100, 40); }
    int m_nPaints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++m_nPaints; }
};

// A shown window with a counting child, painted once.
struct Window
{
    Window()
    {
        pWindow = std::make_unique<QWidget>();
        pWindow->resize(200, 100);
        pChild = new CCountingChild(pWindow.get());
        pWindow->show();
        EXPECT_TRUE(zu::test::WaitFor([this] { return pChild->m_nPaints > 0; }));
    }
    std::unique_ptr<QWidget> pWindow;
    CCountingChild* pChild = nullptr;
};

// Runs the event loop for nMs (the held window's update request is delivered meanwhile).
void Spin(int nMs)
{
    zu::test::WaitFor([] { return false; }, nMs);
}

struct HoldCase
{
    const char* pszName;
    // Starts the hold on the window; returns what ends it (nullptr: it runs out by itself).
    std::function<std::function<void()>(QWidget*)> fnHold;
};

} // namespace

TEST(CPaintHoldTest, NothingPaintsUnderAHoldAndEverythingChangedPaintsAtItsEnd)
{
    std::optional<CPaintHold::Scope> scope;
    const HoldCase arrCases[] = {
        {"timed hold, released",
         [](QWidget* p) -> std::function<void()> {
             CPaintHold::Hold(p, 5000);
             return [p] { CPaintHold::Release(p); };
         }},
        {"timed hold, run out",
         [](QWidget* p) -> std::function<void()> {
             CPaintHold::Hold(p, 150);
             return nullptr;
         }},
        {"scoped hold",
         [&scope](QWidget* p) -> std::function<void()> {
             scope.emplace(p);
             return [&scope] { scope.reset(); };
         }},
        // A scope inside a timed hold: the window paints only when both have ended.
        {"scope within a timed hold",
         [&scope](QWidget* p) -> std::function<void()> {
             CPaintHold::Hold(p, 5000);
             scope.emplace(p->window());
             return [&scope, p] {
                 scope.reset();
                 EXPECT_TRUE(CPaintHold::IsHeld(p));
                 CPaintHold::Release(p);
             };
         }},
    };
    for (const HoldCase& c : arrCases) {
        SCOPED_TRACE(c.pszName);
        Window w;
        const int nBefore = w.pChild->m_nPaints;
        // The child asks for a paint, and the window's update request is on its way, before the hold.
        w.pChild->update();
        const std::function<void()> fnEnd = c.fnHold(w.pChild);
        EXPECT_TRUE(CPaintHold::IsHeld(w.pWindow.get()));
        Spin(60);
        w.pChild->update(); // more changes under the hold
        Spin(40);
        EXPECT_EQ(w.pChild->m_nPaints, nBefore) << "painted under the hold";
        if (fnEnd) {
            fnEnd();
        }
        EXPECT_TRUE(zu::test::WaitFor([&] { return w.pChild->m_nPaints > nBefore; }, 3000))
            << "what changed under the hold was never painted";
        EXPECT_FALSE(CPaintHold::IsHeld(w.pWindow.get()));
        // And the window paints as before afterwards.
        const int nAfter = w.pChild->m_nPaints;
        w.pChild->update();
        EXPECT_TRUE(zu::test::WaitFor([&] { return w.pChild->m_nPaints > nAfter; }, 3000));
    }
}

TEST(CPaintHoldTest, AHiddenWindowIsNotHeld)
{
    QWidget window;
    CPaintHold::Hold(&window, 5000);
    EXPECT_FALSE(CPaintHold::IsHeld(&window));
    const CPaintHold::Scope hold(&window);
    EXPECT_FALSE(CPaintHold::IsHeld(&window));
    CPaintHold::Release(&window); // nothing to release
    CPaintHold::Release(nullptr);
    EXPECT_FALSE(CPaintHold::IsHeld(nullptr));
}

// CDlgProgress: the terminal form (through its stream seam and a test clock): caption, throttled bar,
// final line; the window form offscreen: latency, texts, Cancel, Exit, Stop, reports from a worker.
#include "kit/CDlgProgress.h"
#include "kit/CKitIndexProgress.h"

#include "KitTestUtil.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

using zu::test::WaitFor;

namespace {

// Drives CDlgProgress through its two outputs. When SetTerminal precedes Init6, text goes to a
// string stream and Window() stays null; otherwise Init6 makes a window whose widgets are found by
// object name. Reports then go in through Display and PercentComplete, Stop ends the run, and the
// tests read back the stream, the widgets or LineText. Where timing matters, the clock is a plain
// integer in milliseconds that the test moves by hand, so throttling and latency need no real
// waiting.
std::vector<std::string> Lines(const std::string& sOut)
{
    std::vector<std::string> arrLines;
    std::istringstream in(sOut);
    for (std::string s; std::getline(in, s);) {
        arrLines.push_back(s);
    }
    return arrLines;
}

// GoogleTest builds a new fixture for each test, so each starts at time 1000 with an empty stream
// and a fresh dialog.
class CDlgProgressTerminal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda reads m_nNow on each call, so a test moves time just by adding to the member.
        m_dlg.SetClock([this]() { return m_nNow; });
    }
    int64_t m_nNow = 1000;
    std::ostringstream m_out;
    // Declared last and so destroyed first: the dialog has been given the address of m_out and a
    // clock that reads m_nNow, and both must outlive it.
    CDlgProgress m_dlg;
};

TEST_F(CDlgProgressTerminal, LinesAreThrottledAndTheStopTextEndsTheOutput)
{
    m_dlg.SetTerminal(&m_out, false);
    m_dlg.Init6(false, 1000, true, 12, false, true, true, false);
    EXPECT_EQ(m_dlg.Window(), nullptr);
    m_dlg.Display(2, "Zu-Finder 26.0 - Patching");
    m_dlg.Display("Patching...");
    // 10000 reports over 10 seconds: one line a second at most.
    for (int i = 0; i < 10000; ++i) {
        m_nNow += 1;
        // The integer division holds each percent for 100 reports and ends at 9999 / 100 = 99, so
        // the loop itself never reports 100.
        EXPECT_TRUE(m_dlg.PercentComplete(i / 100, i / 100 + 1, true));
        m_dlg.Display(1, "/home/ann/Docs/file" + std::to_string(i));
    }
    m_dlg.Stop(1, "Completed", true);
    const std::vector<std::string> arrLines = Lines(m_out.str());
    // Stops the test here if lines are missing, since front(), back() and index 1 are used below.
    ASSERT_GE(arrLines.size(), 3u);
    // The caption, the first text and the final line take 3 of the 14, which leaves 11 for bar
    // lines over the 10 simulated seconds.
    EXPECT_LE(arrLines.size(), 14u) << m_out.str();
    EXPECT_EQ(arrLines.front(), "Zu-Finder 26.0 - Patching");
    EXPECT_EQ(arrLines[1], "Patching...") << "the first report is printed at once";
    // The last report was 99, so the full bar shows that Stop itself raises the percent to 100.
    EXPECT_EQ(arrLines.back(), "[####################] 100%  Completed");
    EXPECT_EQ(m_out.str().find('\r'), std::string::npos);
    EXPECT_EQ(m_dlg.GetPercentComplete(), 100);
    EXPECT_TRUE(m_dlg.IsStopped());
}

// Here the second argument of SetTerminal is true, so updates are separated by carriage returns
// instead of newlines. The 101 reports come 50 ms apart, 5050 ms in all, and may cause at most 30
// rewrites.
TEST_F(CDlgProgressTerminal, OnATerminalOneLineIsRewrittenInPlace)
{
    m_dlg.SetTerminal(&m_out, true);
    m_dlg.Init6(true, 5000, true, 0x11);
    m_dlg.Display(2, "Zu-Finder 26.0 - Indexing...");
    for (int i = 0; i <= 100; ++i) {
        m_nNow += 50;
        m_dlg.Display(static_cast<double>(i), i + 1.0, std::string(200, 'x') + std::to_string(i));
    }
    m_dlg.Stop(0, "Canceled by User", true);
    const std::string sOut = m_out.str();
    EXPECT_EQ(std::count(sOut.begin(), sOut.end(), '\n'), 2) << "the caption and the end of the bar line";
    EXPECT_GT(std::count(sOut.begin(), sOut.end(), '\r'), 5);
    EXPECT_LE(std::count(sOut.begin(), sOut.end(), '\r'), 30);
    const std::vector<std::string> arrLines = Lines(sOut);
    // All rewrites of the bar sit in one newline-delimited line, so the text after the last
    // carriage return is what stays on screen. Without any carriage return, npos + 1 wraps to 0
    // and the whole line is taken.
    const std::string sLast = arrLines.back().substr(arrLines.back().rfind('\r') + 1);
    // rfind with position 0 is a prefix test, so characters after the message, such as blanks
    // covering a longer earlier text, are accepted.
    EXPECT_EQ(sLast.rfind("[####################] 100%  Canceled by User", 0), 0u) << sLast;
    std::istringstream in(arrLines.back());
    for (std::string sPart; std::getline(in, sPart, '\r');) {
        EXPECT_LE(sPart.size(), 100u) << "long texts are cut on a rewritten line";
    }
}

// An exit request also counts as a cancel: both polling calls turn true and PercentComplete
// returns false, which tells a caller to stop. A new Init6 clears both states, so one object can
// serve several runs.
TEST_F(CDlgProgressTerminal, CancelAndExitAreReportedWithoutAWindow)
{
    m_dlg.SetTerminal(&m_out, false);
    m_dlg.Init6(false, 0, true, CDlgProgress::kStyleExit);
    EXPECT_FALSE(m_dlg.CanceledByUser());
    m_dlg.RequestExit();
    EXPECT_TRUE(m_dlg.CanceledByUser());
    EXPECT_TRUE(m_dlg.CanceledByUser_FAST());
    EXPECT_TRUE(m_dlg.ExitNow());
    EXPECT_FALSE(m_dlg.PercentComplete(5));
    m_dlg.Init6(false, 0, true, 0); // starts afresh
    EXPECT_FALSE(m_dlg.CanceledByUser());
    EXPECT_FALSE(m_dlg.ExitNow());
}

// Returns null when there is no window or no such button; a caller that dereferences the result
// directly relies on the window having been made.
QAbstractButton* Button(CDlgProgress& dlg, const char* pszName)
{
    return dlg.Window() ? dlg.Window()->findChild<QAbstractButton*>(pszName) : nullptr;
}

QString LabelText(CDlgProgress& dlg, const char* pszName)
{
    QLabel* pLabel = dlg.Window() ? dlg.Window()->findChild<QLabel*>(pszName) : nullptr;
    return pLabel ? pLabel->text() : QString("<none>");
}

// The clock variable is declared before the dialogs because their lambdas hold a reference to it.
TEST(CDlgProgressWindow, AppearsAfterTheLatencyOrAtOnce)
{
    int64_t nNow = 0;
    CDlgProgress dlg;
    dlg.SetClock([&nNow]() { return nNow; });
    dlg.Init6(false, 1000, true, 17, true, true, false, false, nullptr);
    ASSERT_NE(dlg.Window(), nullptr);
    dlg.Display(2, "Zu-Finder 26.0 - Indexing...");
    dlg.Display("Configuring...");
    EXPECT_FALSE(dlg.Window()->isVisible()) << "within the latency";
    nNow = 999;
    dlg.PercentComplete(3);
    EXPECT_FALSE(dlg.Window()->isVisible());
    // The limit is inclusive: 999 ms after Init6 the window is still hidden, at 1000 ms the next
    // report shows it, with the title and text that were set while it was hidden.
    nNow = 1000;
    dlg.PercentComplete(4);
    EXPECT_TRUE(dlg.Window()->isVisible());
    EXPECT_EQ(dlg.Window()->windowTitle(), "Zu-Finder 26.0 - Indexing...");
    EXPECT_EQ(LabelText(dlg, "lblText"), "Configuring...");
    EXPECT_EQ(dlg.Window()->findChild<QProgressBar*>("barProgress")->value(), 4);
    EXPECT_TRUE(Button(dlg, "btnExit")->isVisible()) << "style 0x10 offers Exit";

    CDlgProgress now;
    now.SetClock([&nNow]() { return nNow; });
    now.Init6(true, 5000, false, 0);
    // No time has passed since this Init6 and its latency is 5000, so only the call itself can
    // have shown the window.
    now.DisplayNoLatency(2, "Zu-Finder 26.0 - Checkpoint...");
    EXPECT_TRUE(now.Window()->isVisible());
    EXPECT_FALSE(Button(now, "btnCancel")->isVisible()) << "no Cancel asked for";
    EXPECT_FALSE(Button(now, "btnExit")->isVisible());
    EXPECT_EQ(now.Window()->palette().color(QPalette::Window), QColor(7, 7, 7));

    CDlgProgress byLatencyOff;
    byLatencyOff.SetClock([&nNow]() { return nNow; });
    byLatencyOff.DisplayByLatency(false);
    byLatencyOff.Init6(false, 5000, true, 12);
    // Line numbers select the target: 0 is lblText, 1 lblHeader, 2 the window title and 4
    // lblStatus. LineText reads a line back by the same number.
    byLatencyOff.Display(4, "status");
    EXPECT_TRUE(byLatencyOff.Window()->isVisible());
    EXPECT_EQ(LabelText(byLatencyOff, "lblStatus"), "status");
    EXPECT_EQ(byLatencyOff.LineText(4), "status");
}

TEST(CDlgProgressWindow, TheCancelButtonIsSeenByTheCallersPollingLoop)
{
    CDlgProgress dlg;
    dlg.DisplayByLatency(false);
    dlg.Init6(false, 1000, true, 4, false, true, false, true);
    dlg.Display(2, "Zu-Finder 26.0 - Deep Searching...");
    ASSERT_TRUE(dlg.Window()->isVisible());
    QAbstractButton* pCancel = Button(dlg, "btnCancel");
    ASSERT_NE(pCancel, nullptr);
    ASSERT_TRUE(pCancel->isVisible());
    // The click is only queued here and takes effect once something processes events.
    QTimer::singleShot(0, pCancel, &QAbstractButton::click); // the user, seen through the event loop

    // The caller's loop never runs the event loop itself: CanceledByUser must.
    QDeadlineTimer deadline(5000);
    int nItems = 0;
    while (!dlg.CanceledByUser() && !deadline.hasExpired()) {
        dlg.Display(1, "/home/ann/file" + std::to_string(++nItems));
    }
    EXPECT_TRUE(dlg.CanceledByUser());
    EXPECT_FALSE(dlg.PercentComplete(50, 51, true));
    // Cancel leaves the exit flag unset, whereas Exit sets both.
    EXPECT_FALSE(dlg.ExitNow());
    EXPECT_TRUE(dlg.Window()->isVisible()) << "Cancel tells the caller; the caller stops the window";
    dlg.Stop(0, "Canceled by User", true);
    EXPECT_FALSE(dlg.Window()->isVisible());
}

TEST(CDlgProgressWindow, ExitEscapeAndTheCloseBox)
{
    CDlgProgress exitDlg;
    exitDlg.DisplayByLatency(false);
    exitDlg.Init6(false, 0, true, CDlgProgress::kStyleExit);
    exitDlg.Display("x");
    Button(exitDlg, "btnExit")->click();
    EXPECT_TRUE(exitDlg.ExitNow());
    EXPECT_TRUE(exitDlg.CanceledByUser());

    CDlgProgress closeDlg;
    closeDlg.DisplayByLatency(false);
    closeDlg.Init6(false, 0, true, 0);
    closeDlg.Display("x");
    closeDlg.Window()->close();
    EXPECT_TRUE(closeDlg.CanceledByUser()) << "the close box cancels";
    EXPECT_TRUE(closeDlg.Window()->isVisible()) << "and leaves the window to the caller";

    CDlgProgress noCancel;
    noCancel.DisplayByLatency(false);
    noCancel.Init6(false, 0, false, 0);
    noCancel.Display("x");
    // QDialog calls reject for the Escape key; invoking it by name reaches the slot without
    // needing the window's concrete type.
    QMetaObject::invokeMethod(noCancel.Window(), "reject");
    noCancel.Window()->close();
    EXPECT_FALSE(noCancel.CanceledByUser()) << "nothing to cancel without Cancel";
    EXPECT_TRUE(noCancel.Window()->isVisible());
}

// With false as its last argument, Stop keeps the window open and turns btnCancel into a Close
// button. Clicking it then hides the window and is not recorded as a cancel.
TEST(CDlgProgressWindow, StopWithoutCloseLeavesTheFinalTextAndACloseButton)
{
    CDlgProgress dlg;
    dlg.DisplayByLatency(false);
    dlg.Init6(false, 0, true, CDlgProgress::kStylePercent);
    dlg.PercentComplete(40);
    dlg.Stop(1, "Completed", false);
    ASSERT_TRUE(dlg.Window()->isVisible());
    EXPECT_EQ(LabelText(dlg, "lblText"), "Completed");
    EXPECT_EQ(dlg.Window()->findChild<QProgressBar*>("barProgress")->value(), 100);
    QAbstractButton* pClose = Button(dlg, "btnCancel");
    EXPECT_EQ(pClose->text(), "Close");
    dlg.Display("after the end");
    EXPECT_EQ(LabelText(dlg, "lblText"), "Completed") << "reports after Stop change nothing";
    pClose->click();
    EXPECT_FALSE(dlg.Window()->isVisible());
    EXPECT_FALSE(dlg.CanceledByUser());
}

// While join blocks the main thread no events run there, so the widgets are checked with WaitFor,
// which lets pending updates arrive. Only the final values are checked; intermediate ones may be
// merged. The bar takes the first argument, 60, not the second, 61.
TEST(CDlgProgressWindow, ReportsFromAWorkerThreadReachTheWindow)
{
    CDlgProgress dlg;
    dlg.DisplayByLatency(false);
    dlg.Init6(false, 0, true, 0);
    dlg.Display(2, "Zu-Finder 26.0 - Indexing...");
    std::thread worker([&dlg]() {
        for (int i = 0; i <= 60; ++i) {
            dlg.Display(1, "/data/folder" + std::to_string(i));
            dlg.PercentComplete(i, i + 1, false);
        }
    });
    worker.join();
    EXPECT_TRUE(WaitFor([&]() { return LabelText(dlg, "lblHeader") == "/data/folder60"; }));
    EXPECT_TRUE(WaitFor([&]() { return dlg.Window()->findChild<QProgressBar*>("barProgress")->value() == 60; }));
    EXPECT_EQ(dlg.GetPercentComplete(), 60);
}

TEST(CDlgProgressWindow, LongTextsAreElidedAndTheTimeLineCounts)
{
    int64_t nNow = 0;
    CDlgProgress dlg;
    dlg.SetClock([&nNow]() { return nNow; });
    dlg.DisplayByLatency(false);
    dlg.Init6(false, 0, true, CDlgProgress::kStyleElapsed | CDlgProgress::kStyleRemaining);
    // 418 characters. The label must show fewer than 300 and keep both ends, so the cut falls in
    // the middle, while LineText still returns the full text.
    const std::string sLong = "/home/ann/" + std::string(400, 'd') + "/end.txt";
    dlg.Display(sLong);
    const QString sShown = LabelText(dlg, "lblText");
    EXPECT_LT(sShown.size(), 300);
    EXPECT_TRUE(sShown.startsWith("/home/ann/")) << sShown.toStdString();
    EXPECT_TRUE(sShown.endsWith("end.txt")) << sShown.toStdString();
    EXPECT_EQ(dlg.LineText(0), sLong);
    nNow = 65000;
    dlg.PercentComplete(25);
    // 65000 ms is 1:05. If 25 percent took 65 s, the whole takes 260 s, which leaves 195 s, or
    // 3:15.
    EXPECT_EQ(LabelText(dlg, "lblTime"), "Elapsed 1:05, about 3:15 left");
}

TEST_F(CDlgProgressTerminal, TheCrawlersProgressInterfaceReachesTheWindow)
{
    m_dlg.SetTerminal(&m_out, false);
    m_dlg.Init6(false, 1000, true, 17, true, true, false, false);
    CKitIndexProgress progress(m_dlg);
    // The calls go through the base class reference, as a crawler that knows only CIndexProgress
    // would make them.
    CIndexProgress& display = progress;
    display.Display(2, "Zu-Finder 26.0 - Indexing...");
    display.DisplayCount(0, 0, "Preparing Index... (/home/ann/)");
    EXPECT_EQ(m_dlg.LineText(0), "Preparing Index... (/home/ann/)");
    // A total of 0 must give 0 percent rather than a division by zero.
    EXPECT_EQ(m_dlg.GetPercentComplete(), 0);
    display.DisplayCount(250, 1000, "Indexing");
    EXPECT_EQ(m_dlg.GetPercentComplete(), 25);
    display.DisplayCount(5000, 1000, "past the total");
    // 5000 of 1000 would be 500 percent; the value is capped at 100.
    EXPECT_EQ(m_dlg.GetPercentComplete(), 100);
    EXPECT_FALSE(display.IsCancelled());
    m_dlg.RequestExit();
    EXPECT_TRUE(display.IsCancelled());
    EXPECT_TRUE(display.ExitNow());
    display.Stop(0, "Indexing Canceled", false);
    EXPECT_TRUE(m_dlg.IsStopped());
    // Stop was passed 0 here, and the bar is full because the percent already stood at 100.
    EXPECT_EQ(Lines(m_out.str()).back(), "[####################] 100%  Indexing Canceled");
}

} // namespace

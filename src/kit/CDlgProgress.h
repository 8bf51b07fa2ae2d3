// The progress window of long operations. The caller sets it up (Init6), the work reports with Display
// and PercentComplete and polls CanceledByUser between items, and whoever ends the run calls Stop and
// deletes it.
//
// It has two forms, chosen at Init6:
// - a window (CDlgProgressWnd) when a QApplication exists and Init6 runs on its thread: non-modal, shown
//   once the latency has passed (or at once), and every report from the UI thread lets the event loop
//   run (at most every 25 ms) so that the window repaints and its Cancel and Exit buttons work inside
//   the caller's loop;
// - a terminal form otherwise (headless jobs): the caption as a line, then a progress bar on stderr,
//   rewritten in place on a terminal and printed at most once a second otherwise, and the Stop text.
//
// Reports before Init6 are kept (LineText) but shown by nothing.
//
// Display lines: 0 (and 3) the text line, 1 the header line, 2 the caption ("Zu-Finder 26.0 - <operation>",
// the window title), 4 the status line, 5 the detail line.
//
// Threading: create, Init6 and delete on one thread (the UI thread for the window form). Every other
// method may also be called from a worker thread (the crawler's): what it changes is handed to the
// window through the window's event queue, and only calls on the UI thread run the event loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

class QWidget;
class CDlgProgressWnd;

class CDlgProgress
{
public:
    // Bits of Init6's nStyle.
    static constexpr int kStyleRemaining = 0x01; // the time line also estimates the time left
    static constexpr int kStyleBusyBar = 0x02;   // the bar runs without a position until the first percentage
    static constexpr int kStyleElapsed = 0x04;   // a time line with the time elapsed
    static constexpr int kStylePercent = 0x08;   // the percentage is written on the bar
    static constexpr int kStyleExit = 0x10;      // an "Exit" button beside Cancel (see ExitNow)

    CDlgProgress();
    ~CDlgProgress();
    CDlgProgress(const CDlgProgress&) = delete;
    CDlgProgress& operator=(const CDlgProgress&) = delete;

    // Sets the progress window up: the theme; nLatencyMs, how long the work must have run before the
    // window appears (see DisplayByLatency); whether it offers Cancel; the style bits above. The four
    // flags after the style are accepted for the callers' sake and have no effect. pParent may be null.
    // A second Init6 starts afresh.
    void Init6(bool bDark, int nLatencyMs, bool bCancel, int nStyle, bool bFlag1 = false, bool bFlag2 = false,
               bool bFlag3 = false, bool bFlag4 = false, QWidget* pParent = nullptr);

    // true (the default): the window appears with the first report after the latency; false: with the
    // first report. Call before the first report.
    void DisplayByLatency(bool bByLatency);
    // The step of StepIt, in percent (default 1).
    void SetProgInc(int nInc);
    void SetTopMost(bool bTopMost);
    void ShowCancelButton(bool bShow);

    // Shows sText (UTF-8) on line nLine (above); the one-argument form on line 0.
    void Display(int nLine, const std::string& sText);
    void Display(const std::string& sText);
    // The two-number display: the bar at dPercent (0..100; dNextPercent is where the step ends) and
    // sText on line 0.
    void Display(double dPercent, double dNextPercent, const std::string& sText);
    // As Display, and the window appears now whatever the latency.
    void DisplayNoLatency(int nLine, const std::string& sText);

    // The bar at nPercent (clamped to 0..100); nNext, the end of the current step, is kept for the
    // callers' sake. False when the user has cancelled. With bNow the window repaints at once.
    bool PercentComplete(int nPercent);
    bool PercentComplete(int nPercent, int nNext, bool bNow = true);
    int GetPercentComplete() const { return m_nPercent.load(); }
    // Advances the bar by the SetProgInc step; false when the user has cancelled.
    bool StepIt();

    // Whether the user pressed Cancel (or Exit, or Escape / the close box while Cancel is offered). On
    // the UI thread it first lets the event loop run (at most every 25 ms; the _FAST form every 100 ms).
    bool CanceledByUser();
    bool CanceledByUser_FAST();
    // Whether the user chose Exit: the program is to end, not only this operation.
    bool ExitNow() const { return m_bExitNow.load(); }

    // Ends the display: nKind 1 completed (the bar goes to 100), 0 cancelled or failed; sText, when not
    // empty, becomes the text line. bClose hides the window at once; otherwise it stays with the final
    // text and a Close button. The terminal form prints the final line.
    void Stop(int nKind, const std::string& sText, bool bClose = true);
    bool IsStopped() const { return m_bStopped.load(); }

    // ---- Seams for tests ------------------------------------------------------------------------------

    // Forces the terminal form onto pOut (call before Init6). bRewrite: rewrite one line in place, as on
    // a terminal; otherwise one line per output.
    void SetTerminal(std::ostream* pOut, bool bRewrite);
    // The millisecond clock for the latency, the throttle and the time line (default: steady clock).
    void SetClock(std::function<int64_t()> fnNowMs);
    // The window, or nullptr in the terminal form or before Init6.
    QWidget* Window() const;
    // The text line nLine shows now (both forms).
    std::string LineText(int nLine) const;
    // The user's Cancel, as the window's button reports it.
    void RequestCancel();
    void RequestExit();

private:
    static constexpr int kLines = 6;
    static constexpr int64_t kNever = INT64_MIN / 4; // a time long past, safe to subtract from

    bool OnUiThread() const;
    int64_t Now() const;
    // After a change of the values: pushes them to the window (or schedules it from another thread) or
    // to the terminal. False when an event handler deleted this object meanwhile (see Pump).
    bool Changed(bool bForceShow, bool bRepaintNow);
    void RefreshWindow();
    // Runs fn on the window's thread: now on the UI thread, else queued to the window. Nothing without one.
    void OnWindowThread(std::function<void()> fn);
    void WriteTerminal(bool bFinal);
    // Lets the event loop run when nMinGapMs have passed since it last did (UI thread only). False when
    // an event handler deleted this object meanwhile: the caller must return without touching members.
    bool Pump(int64_t nMinGapMs);

    // Values shared with worker threads; m_mutex guards the texts.
    mutable std::mutex m_mutex;
    std::string m_arrLines[kLines];
    std::atomic<int> m_nPercent{0};
    std::atomic<bool> m_bPercentSet{false};
    std::atomic<bool> m_bCanceled{false};
    std::atomic<bool> m_bExitNow{false};
    std::atomic<bool> m_bRefreshQueued{false};
    std::atomic<bool> m_bShowPending{false}; // a worker asked to show the window whatever the latency

    // Set-up (Init6's thread).
    bool m_bInit = false;
    bool m_bDark = false;
    bool m_bCancel = true;
    int m_nStyle = 0;
    int m_nLatencyMs = 0;
    bool m_bByLatency = true;
    bool m_bShown = false; // the window has appeared
    std::atomic<bool> m_bStopped{false};
    int m_nProgInc = 1;
    int64_t m_nStartMs = 0;
    bool m_bTopMost = false;
    int64_t m_nLastPumpMs = kNever;
    std::shared_ptr<int> m_pLife = std::make_shared<int>(0); // lets Pump notice that an event deleted us
    std::function<int64_t()> m_fnNow;
    std::unique_ptr<CDlgProgressWnd> m_pWnd;

    // The terminal form.
    std::ostream* m_pTerm = nullptr; // nullptr: the window form (or stderr once Init6 chose the terminal)
    bool m_bTermForced = false;
    bool m_bTermRewrite = false;
    int64_t m_nLastTermMs = kNever;
    std::string m_sTermCaption; // the caption printed last
    std::string m_sTermLast;    // the bar line printed last
    size_t m_nTermWidth = 0;    // length of the line being rewritten
};

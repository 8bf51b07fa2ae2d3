// The progress window: its two forms and the hand-over of reports from worker threads.
#include "kit/CDlgProgress.h"

#include "kit/CDlgProgressWnd.h"
#include "kit/KitTheme.h"
#include "kit/KitWindow.h"
#include "platform/ZuTime.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <unistd.h>

namespace {

// Shows the progress of a long job either in a window or as text on a stream; Init6 picks the
// form, and reports before it draw nothing. Reports store their text and percentage in shared
// members, and Changed then redraws: at once on the UI thread, through a queued call from a
// worker, or by WriteTerminal. On the UI thread reports also process waiting events, which is how
// button clicks arrive while the job blocks that thread. Cancelling only sets flags that the job
// has to poll. m_mutex guards the text lines.
constexpr int64_t kPumpGapMs = 25;
constexpr int64_t kPumpGapFastMs = 100;
constexpr int64_t kTermGapRewriteMs = 200; // a terminal line rewritten in place
constexpr int64_t kTermGapLineMs = 1000;   // one line per output (a log or a pipe)
constexpr size_t kTermTextMax = 60;        // text shown on a rewritten line

// Hours appear only from 3600 s on: 65000 ms gives "1:05" and 3725000 ms gives "1:02:05". Negative
// times count as 0.
std::string MinSec(int64_t nMs)
{
    const int64_t nSec = std::max<int64_t>(0, nMs / 1000);
    return nSec >= 3600 ? fmt::format("{}:{:02}:{:02}", nSec / 3600, nSec / 60 % 60, nSec % 60)
                        : fmt::format("{}:{:02}", nSec / 60, nSec % 60);
}

// sText cut in the middle to at most nMax bytes, on UTF-8 character boundaries.
std::string ElideMiddle(const std::string& sText, size_t nMax)
{
    if (sText.size() <= nMax) {
        return sText;
    }
    const auto IsCont = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    // nMax must be at least 3, or the unsigned subtraction wraps. With nMax 60 the head gets 28
    // bytes and the tail 29, which makes 60 with the dots. Both cuts then move off UTF-8
    // continuation bytes, the head backwards and the tail forwards, so the result can only get
    // shorter.
    size_t nHead = (nMax - 3) / 2;
    while (nHead > 0 && IsCont(sText[nHead])) {
        --nHead;
    }
    size_t nTail = sText.size() - (nMax - 3 - nHead);
    while (nTail < sText.size() && IsCont(sText[nTail])) {
        ++nTail;
    }
    return sText.substr(0, nHead) + "..." + sText.substr(nTail);
}

} // namespace

CDlgProgress::CDlgProgress() = default;

CDlgProgress::~CDlgProgress()
{
    // A width above 0 means a rewritten line is still open; ending it lets later output start on a
    // line of its own.
    if (m_pTerm && m_nTermWidth > 0) {
        *m_pTerm << "\n";
        m_pTerm->flush();
    }
}

bool CDlgProgress::OnUiThread() const
{
    QCoreApplication* pApp = QCoreApplication::instance();
    return pApp && QThread::currentThread() == pApp->thread();
}

int64_t CDlgProgress::Now() const
{
    return m_fnNow ? m_fnNow() : zu::SteadyNowMs();
}

void CDlgProgress::SetClock(std::function<int64_t()> fnNowMs)
{
    m_fnNow = std::move(fnNowMs);
}

void CDlgProgress::SetTerminal(std::ostream* pOut, bool bRewrite)
{
    // Takes effect on the form at the next Init6, which then writes to this stream even where a
    // window would be possible. The stream is not owned and must outlive its use here, the
    // destructor included. Null lifts the override.
    m_bTermForced = pOut != nullptr;
    m_pTerm = pOut;
    m_bTermRewrite = bRewrite;
}

QWidget* CDlgProgress::Window() const
{
    return m_pWnd.get();
}

std::string CDlgProgress::LineText(int nLine) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return nLine >= 0 && nLine < kLines ? m_arrLines[nLine == 3 ? 0 : nLine] : std::string();
}

// ---- Set-up ------------------------------------------------------------------------------------------

void CDlgProgress::Init6(bool bDark, int nLatencyMs, bool bCancel, int nStyle, bool, bool, bool, bool, QWidget* pParent)
{
    m_bInit = true;
    m_bDark = bDark;
    m_nLatencyMs = std::max(0, nLatencyMs);
    m_bCancel = bCancel;
    m_nStyle = nStyle;
    m_bStopped = false;
    m_bShown = false;
    // Both the show latency and the elapsed time count from here.
    m_nStartMs = Now();
    m_nPercent = 0;
    m_bPercentSet = false;
    m_bCanceled = false;
    m_bExitNow = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::string& s : m_arrLines) {
            s.clear();
        }
    }

    // Widgets need a QApplication, not just a QCoreApplication, and must be created on its thread;
    // otherwise the reports go to the terminal.
    const bool bWindow = !m_bTermForced && qobject_cast<QApplication*>(QCoreApplication::instance()) && OnUiThread();
    if (!bWindow) {
        m_pWnd.reset();
        if (!m_bTermForced) {
            m_pTerm = &std::cerr;
            // A line is rewritten in place only on a real terminal; in a log file or a pipe each
            // report becomes its own line.
            m_bTermRewrite = isatty(STDERR_FILENO) != 0;
        }
        m_sTermCaption.clear();
        m_sTermLast.clear();
        m_nLastTermMs = kNever;
        return;
    }

    m_pTerm = nullptr;
    // Not a Qt child of pParent: the parent may go first, and this object owns its window.
    m_pWnd = std::make_unique<CDlgProgressWnd>();
    m_pWnd->SetOnCancel([this]() { RequestCancel(); });
    m_pWnd->SetOnExit([this]() { RequestExit(); });
    zu::kit::ApplyTheme(m_pWnd.get(), bDark);
    m_pWnd->ShowCancel(bCancel);
    m_pWnd->ShowExit((nStyle & kStyleExit) != 0);
    m_pWnd->SetBar(0, (nStyle & kStyleBusyBar) != 0, (nStyle & kStylePercent) != 0);
    m_pWnd->SetLine(6, QString());
    // SetTopMost may have been called before a window existed; the remembered wish is applied
    // here.
    zu::kit::SetWindowFlag(m_pWnd.get(), Qt::WindowStaysOnTopHint, m_bTopMost);
    // The size has to be settled before the window is centred, since the position is worked out
    // from its frame.
    m_pWnd->adjustSize();
    QRect rcRef;
    if (pParent) {
        rcRef = pParent->window()->frameGeometry();
    } else if (QScreen* pScreen = QGuiApplication::primaryScreen()) {
        rcRef = pScreen->availableGeometry();
    }
    if (rcRef.isValid()) {
        QRect rc = m_pWnd->frameGeometry();
        rc.moveCenter(rcRef.center());
        m_pWnd->move(rc.topLeft());
    }
}

void CDlgProgress::DisplayByLatency(bool bByLatency)
{
    m_bByLatency = bByLatency;
}

void CDlgProgress::SetProgInc(int nInc)
{
    m_nProgInc = std::max(1, nInc);
}

void CDlgProgress::OnWindowThread(std::function<void()> fn)
{
    // Without a window the call is dropped, so setters must also store their value in a member. On
    // the UI thread fn has run when this returns; from a worker it runs later.
    if (!m_pWnd) {
        return;
    }
    if (OnUiThread()) {
        fn();
    } else {
        // Dropped with the window if this object goes first.
        QMetaObject::invokeMethod(m_pWnd.get(), std::move(fn), Qt::QueuedConnection);
    }
}

void CDlgProgress::SetTopMost(bool bTopMost)
{
    m_bTopMost = bTopMost;
    OnWindowThread([this, bTopMost]() { zu::kit::SetWindowFlag(m_pWnd.get(), Qt::WindowStaysOnTopHint, bTopMost); });
}

void CDlgProgress::ShowCancelButton(bool bShow)
{
    m_bCancel = bShow;
    OnWindowThread([this, bShow]() { m_pWnd->ShowCancel(bShow); });
}

// ---- Reports -----------------------------------------------------------------------------------------

void CDlgProgress::Display(int nLine, const std::string& sText)
{
    if (nLine < 0 || nLine >= kLines || nLine == 3) {
        nLine = 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An unchanged text returns before Changed, so it neither redraws nor processes events.
        if (m_arrLines[nLine] == sText) {
            return;
        }
        m_arrLines[nLine] = sText;
    }
    Changed(false, false);
}

void CDlgProgress::Display(const std::string& sText)
{
    Display(0, sText);
}

void CDlgProgress::Display(double dPercent, double, const std::string& sText)
{
    m_nPercent = std::clamp(static_cast<int>(dPercent), 0, 100);
    m_bPercentSet = true;
    {
        // The lock must end before Changed: the redraw takes the same mutex, which is not
        // recursive, and would deadlock.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_arrLines[0] = sText;
    }
    Changed(false, false);
}

void CDlgProgress::DisplayNoLatency(int nLine, const std::string& sText)
{
    if (nLine < 0 || nLine >= kLines || nLine == 3) {
        nLine = 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_arrLines[nLine] = sText;
    }
    // Shows the window even before its latency has passed and processes events without a minimum
    // gap.
    Changed(true, true);
}

bool CDlgProgress::PercentComplete(int nPercent)
{
    return PercentComplete(nPercent, nPercent, true);
}

bool CDlgProgress::PercentComplete(int nPercent, int, bool bNow)
{
    nPercent = std::clamp(nPercent, 0, 100);
    const bool bChanged = m_nPercent.exchange(nPercent) != nPercent || !m_bPercentSet.exchange(true);
    if (bChanged) {
        // False means that this object was destroyed while events were processed, so the method
        // must leave without reading a member again. The caller must not use the object after that
        // either.
        if (!Changed(false, bNow)) {
            return false;
        }
    } else if (m_pWnd && OnUiThread() && !Pump(kPumpGapMs)) {
        return false;
    }
    return !m_bCanceled.load();
}

bool CDlgProgress::StepIt()
{
    return PercentComplete(std::min(100, m_nPercent.load() + m_nProgInc));
}

bool CDlgProgress::CanceledByUser()
{
    // A destroyed object reports as cancelled, so the job stops; m_bCanceled must not be read in
    // that case.
    if (m_pWnd && OnUiThread() && !Pump(kPumpGapMs)) {
        return true;
    }
    return m_bCanceled.load();
}

bool CDlgProgress::CanceledByUser_FAST()
{
    // The longer gap processes events at most about ten times a second, which suits tight loops
    // that ask very often.
    if (m_pWnd && OnUiThread() && !Pump(kPumpGapFastMs)) {
        return true;
    }
    return m_bCanceled.load();
}

void CDlgProgress::RequestCancel()
{
    m_bCanceled = true;
}

void CDlgProgress::RequestExit()
{
    // Set before m_bCanceled, so that a job that sees the cancel can already tell it from an exit.
    m_bExitNow = true;
    m_bCanceled = true;
}

void CDlgProgress::Stop(int nKind, const std::string& sText, bool bClose)
{
    if (nKind == 1) {
        m_nPercent = 100;
        m_bPercentSet = true;
    }
    if (!sText.empty()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_arrLines[0] = sText;
    }
    // From here on Changed ignores late reports, and RefreshWindow no longer shows a window that
    // was still hidden. That is why the final state is drawn directly below and not through
    // Changed.
    m_bStopped = true;
    if (m_pWnd) {
        OnWindowThread([this, bClose]() {
            RefreshWindow();
            if (bClose) {
                m_pWnd->hide();
            } else {
                m_pWnd->SetFinished();
            }
        });
    } else if (m_pTerm) {
        WriteTerminal(true);
    }
}

// ---- Forms -------------------------------------------------------------------------------------------

bool CDlgProgress::Changed(bool bForceShow, bool bRepaintNow)
{
    // True means only that the object still exists, not that something was drawn.
    if (!m_bInit || m_bStopped) {
        return true;
    }
    if (!m_pWnd) {
        if (m_pTerm) {
            WriteTerminal(false);
        }
        return true;
    }
    if (bForceShow) {
        // Kept in a flag because the refresh may run later, on the UI thread.
        m_bShowPending = true;
    }
    if (!OnUiThread()) {
        // The window belongs to the UI thread: hand the refresh over, once per batch of reports.
        if (!m_bRefreshQueued.exchange(true)) {
            QMetaObject::invokeMethod(
                m_pWnd.get(),
                [this]() {
                    // Cleared before the lines are read, so a report that arrives during the
                    // refresh queues another one and is not lost.
                    m_bRefreshQueued = false;
                    RefreshWindow();
                },
                Qt::QueuedConnection);
        }
        return true;
    }
    RefreshWindow();
    return Pump(bRepaintNow ? 0 : kPumpGapMs);
}

void CDlgProgress::RefreshWindow()
{
    if (!m_pWnd) {
        return;
    }
    const int64_t nNow = Now();
    // With a start at 1000 and a latency of 500, a refresh at 1400 leaves the window hidden and
    // one at 1500 shows it. A pending forced show or switched-off latency shows it at once.
    if (!m_bShown && !m_bStopped &&
        (m_bShowPending.exchange(false) || !m_bByLatency || nNow - m_nStartMs >= m_nLatencyMs)) {
        m_bShown = true;
        m_pWnd->show();
        m_pWnd->raise();
    }
    // The lines are copied under the lock and drawn after it, so workers are not held up by the
    // widgets.
    std::string arrLines[kLines];
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::copy(std::begin(m_arrLines), std::end(m_arrLines), std::begin(arrLines));
    }
    for (int i = 0; i < kLines; ++i) {
        if (i != 3) {
            m_pWnd->SetLine(i, QString::fromStdString(arrLines[i]));
        }
    }
    const bool bBusy = (m_nStyle & kStyleBusyBar) && !m_bPercentSet;
    const int nPercent = m_nPercent.load();
    m_pWnd->SetBar(nPercent, bBusy, (m_nStyle & kStylePercent) != 0);
    if (m_nStyle & (kStyleElapsed | kStyleRemaining)) {
        const int64_t nElapsed = nNow - m_nStartMs;
        std::string sTime = "Elapsed " + MinSec(nElapsed);
        // The estimate assumes a steady pace: 30 s at 25 % gives 30 * 75 / 25 = 90 s, "about 1:30
        // left". At 0 % it would divide by zero, hence the guard.
        if ((m_nStyle & kStyleRemaining) && nPercent > 0 && nPercent < 100 && !m_bStopped) {
            sTime += ", about " + MinSec(nElapsed * (100 - nPercent) / nPercent) + " left";
        }
        m_pWnd->SetLine(6, QString::fromStdString(sTime));
    }
}

bool CDlgProgress::Pump(int64_t nMinGapMs)
{
    if (!OnUiThread()) {
        return true;
    }
    const int64_t nNow = Now();
    if (nNow - m_nLastPumpMs < nMinGapMs) {
        return true;
    }
    m_nLastPumpMs = nNow;
    // An event handler may delete this object. The weak pointer is a local copy, so it can still
    // be asked afterwards, when members can no longer be touched.
    const std::weak_ptr<int> wLife = m_pLife;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return !wLife.expired();
}

void CDlgProgress::WriteTerminal(bool bFinal)
{
    // Held to the end, so that reports from several threads do not mix their output or the line
    // state.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::ostream& out = *m_pTerm;
    const std::string& sCaption = m_arrLines[2];
    // A new caption first ends an open line. Forgetting the last line lets the same progress text
    // appear again under the new caption.
    if (!sCaption.empty() && sCaption != m_sTermCaption) {
        if (m_nTermWidth > 0) {
            out << "\n";
            m_nTermWidth = 0;
        }
        out << sCaption << "\n";
        m_sTermCaption = sCaption;
        m_sTermLast.clear();
    }

    std::string sText = m_arrLines[0];
    for (int nLine : {4, 1, 5}) {
        if (sText.empty()) {
            sText = m_arrLines[nLine];
        }
    }
    std::string sLine;
    if (m_bPercentSet) {
        const int nPercent = m_nPercent.load();
        // The bar has 20 cells of 5 % each: 47 % gives 9 filled and 11 open.
        const int nFilled = nPercent / 5;
        sLine =
            "[" + std::string(nFilled, '#') + std::string(20 - nFilled, '-') + "] " + fmt::format("{:3}%", nPercent);
    }
    const std::string sShown = m_bTermRewrite ? ElideMiddle(sText, kTermTextMax) : sText;
    if (!sShown.empty()) {
        sLine += (sLine.empty() ? "" : "  ") + sShown;
    }

    const int64_t nNow = Now();
    const int64_t nGap = m_bTermRewrite ? kTermGapRewriteMs : kTermGapLineMs;
    if (!bFinal) {
        // 100 % passes the time gap so that completion is not swallowed, but a repeated line is
        // still dropped.
        const bool bDone = m_bPercentSet && m_nPercent.load() == 100;
        if (sLine.empty() || sLine == m_sTermLast || (nNow - m_nLastTermMs < nGap && !bDone)) {
            return;
        }
    } else if (sLine.empty()) {
        if (m_nTermWidth > 0) {
            out << "\n";
            m_nTermWidth = 0;
        }
        out.flush();
        return;
    }
    if (m_bTermRewrite) {
        out << "\r" << sLine;
        // A shorter line would leave the end of the old one visible: 42 bytes after 50 get 8
        // spaces.
        if (sLine.size() < m_nTermWidth) {
            out << std::string(m_nTermWidth - sLine.size(), ' ');
        }
        m_nTermWidth = sLine.size();
        if (bFinal) {
            out << "\n";
            m_nTermWidth = 0;
        }
    } else {
        out << sLine << "\n";
    }
    out.flush();
    m_sTermLast = sLine;
    m_nLastTermMs = nNow;
}

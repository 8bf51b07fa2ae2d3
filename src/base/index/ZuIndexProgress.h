// What the crawler and the re-index pass need of a progress display: texts, a count, the user's Cancel and
// Exit. The kit's progress window (window or terminal form) is adapted to it above base/; a pass without
// any display uses the do-nothing base class. The display kinds are those of the program's progress window:
// 1 the plain line, 2 the caption ("Zu-Finder 26.0 - ..."), 4 the title line.
//
// Threading: every method is called on the thread that runs the pass (the crawler's own thread).
#pragma once

#include <cstdint>
#include <string>

class CIndexProgress
{
public:
    virtual ~CIndexProgress() = default;

    // Shows sText in display kind nKind (1, 2 or 4). bLatency: the display may show it late (rate-limited).
    virtual void Display(int /*nKind*/, const std::string& /*sText*/, bool /*bLatency*/ = true) {}
    // The two-number display: nDone of nTotal (nTotal < 1: unknown), with a text.
    virtual void DisplayCount(int64_t /*nDone*/, int64_t /*nTotal*/, const std::string& /*sText*/) {}
    // True once the user asked to cancel (or to exit, which cancels too).
    virtual bool IsCancelled() { return false; }
    // True when the user chose to exit the program from the display.
    virtual bool ExitNow() { return false; }
    // Ends the display: nCode 1 completed, 0 stopped; sText the last text; bKeep leaves it shown.
    virtual void Stop(int /*nCode*/, const std::string& /*sText*/, bool /*bKeep*/) {}
    virtual void ShowCancelButton(bool /*bShow*/) {}
    virtual void SetTopMost(bool /*bTopMost*/) {}
};

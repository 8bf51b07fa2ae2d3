// What the database upkeep (the patcher's key partitioning, the post-install pass, the statistics and the
// defaults detection) shows of its progress: texts on the progress window's lines, its bar, and when it
// appears. The program's progress window is adapted to it; a pass without a window passes nullptr, and
// this do-nothing base class serves where an object is needed.
//
// Lines as the progress window numbers them: 0 the text line, 1 the header, 2 the caption
// ("Zu-Finder 26.0 - ...").
//
// Threading: called on the thread that runs the operation (the start-up or install thread).
#pragma once

#include <string>

class CDbProgress
{
public:
    virtual ~CDbProgress() = default;

    // Shows sText on line nLine.
    virtual void Display(int /*nLine*/, const std::string& /*sText*/) {}
    // bLatency true: the window appears only when the operation lasts; false: at once.
    virtual void DisplayByLatency(bool /*bLatency*/) {}
    // The bar's position in percent (0 .. 100).
    virtual int GetPercentComplete() { return 0; }
    // Moves the bar to nLow percent, the next step ending at nHigh; bUpdate repaints now. False when the
    // user stopped the operation.
    virtual bool PercentComplete(int /*nLow*/, int /*nHigh*/, bool /*bUpdate*/) { return true; }
};

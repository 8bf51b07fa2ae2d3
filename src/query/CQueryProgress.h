// The progress report of a long search step (phrase verification reads every listed file). The query
// engine has no window of its own: the main window hands it a factory that makes one of these over the
// kit's progress window, and the tests hand it a recording fake. Without a factory nothing is shown and
// nothing can be cancelled.
//
// Threading: made, used and destroyed on the searching thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

class CQueryProgress
{
public:
    virtual ~CQueryProgress() = default;

    // Shows the progress with its caption; bDark: dark theme; nRange: the scale of Step (1000).
    virtual void Begin(const std::string& sCaption, bool bDark, int nRange) = 0;
    // The item being worked on (a file's path).
    virtual void Show(const std::string& sItem) = 0;
    // Moves the bar to nPos of the range.
    virtual void Step(int nPos) = 0;
    // True once the user has asked to cancel.
    virtual bool Cancelled() = 0;
    // Closes it.
    virtual void End() = 0;
};

using CQueryProgressFactory = std::function<std::unique_ptr<CQueryProgress>()>;

// Where the window kit writes what went wrong inside a window: an exception thrown by a message handler
// or a timer tick, a message box answered without a display. The application points it at its own log;
// until then lines go to stderr.
//
// Threading: SetSink and Write may be called from any thread; the sink is called under a lock, one line
// at a time, so it must not call Write itself.
#pragma once

#include <functional>
#include <string>

class CKitLog
{
public:
    using Sink = std::function<void(const std::string& sLine)>;

    // Replaces the sink; an empty function restores the default (stderr).
    static void SetSink(Sink fnSink);
    // Hands one line (without a line end) to the sink.
    static void Write(const std::string& sLine);
};

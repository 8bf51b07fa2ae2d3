// The window kit's log sink.
#include "kit/CKitLog.h"

#include <cstdio>
#include <mutex>

namespace {

// Sends each log line to one process-wide sink, or to stderr while none is set; one mutex covers
// both replacing and calling it.
std::mutex& SinkMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

CKitLog::Sink& SinkFn()
{
    // Created on first use, so logging works even during static initialisation.
    static CKitLog::Sink s_fnSink;
    return s_fnSink;
}

} // namespace

void CKitLog::SetSink(Sink fnSink)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    SinkFn() = std::move(fnSink);
}

void CKitLog::Write(const std::string& sLine)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    if (SinkFn()) {
        SinkFn()(sLine);
    } else {
        std::fprintf(stderr, "zu-finder: %s\n", sLine.c_str());
    }
}

// The clocks every layer reads: a monotonic "now" for durations and deadlines, and the local wall-clock
// time as text for logs, reports and file names. Code that a test must drive takes a tick source of its
// own (MLiteDbCore::SetTickSource, CDlgProgress::SetClock); these are the real clocks behind them.
// Thread-safe.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace zu {

// Milliseconds and microseconds of the monotonic clock (steady_clock), from an arbitrary origin.
int64_t SteadyNowMs();
int64_t SteadyNowUs();
// The same milliseconds with their fraction (microsecond resolution), for durations shown as "12.345 ms".
double SteadyNowMsFrac();

// The local time t formatted by strftime's pszFormat ("%Y-%m-%d %H:%M:%S"); "" when t cannot be
// converted or the text would exceed 63 bytes.
std::string LocalTimeText(const char* pszFormat, std::time_t t);

// The same for the current time.
std::string LocalTimeText(const char* pszFormat);

} // namespace zu

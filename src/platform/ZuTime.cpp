// The monotonic and wall clocks (see ZuTime.h).
#include "platform/ZuTime.h"

#include <chrono>

namespace zu {

int64_t SteadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t SteadyNowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

double SteadyNowMsFrac()
{
    // Dividing whole microseconds as a double keeps the fraction that SteadyNowMs cuts off: 12345
    // becomes 12.345.
    return static_cast<double>(SteadyNowUs()) / 1000.0;
}

std::string LocalTimeText(const char* pszFormat, std::time_t t)
{
    std::tm tmLocal{};
    if (!localtime_r(&t, &tmLocal)) {
        return {};
    }
    char sz[64];
    // strftime returns 0 when the text and its terminator do not fit, leaving the buffer's content
    // unspecified; building the string from n gives "" then.
    const std::size_t n = std::strftime(sz, sizeof sz, pszFormat, &tmLocal);
    return std::string(sz, n);
}

std::string LocalTimeText(const char* pszFormat)
{
    return LocalTimeText(pszFormat, std::time(nullptr));
}

} // namespace zu

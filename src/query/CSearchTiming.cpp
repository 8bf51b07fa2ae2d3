// The timing record of a search.
#include "query/CSearchTiming.h"

#include <fmt/printf.h>

// Thresholds run from largest to smallest so that the first one reached picks the unit: 2,500,000
// gives "2.5 million".
std::string CSearchTiming::InWords(double d)
{
    if (d >= 1e9) {
        return fmt::sprintf("%.1f billion", d / 1e9);
    }
    if (d >= 1e6) {
        return fmt::sprintf("%.1f million", d / 1e6);
    }
    if (d >= 1e3) {
        return fmt::sprintf("%.1f thousand", d / 1e3);
    }
    return fmt::sprintf("%.0f", d);
}

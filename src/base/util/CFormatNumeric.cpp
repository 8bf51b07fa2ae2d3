/*
 * Formats numbers with a fixed count of decimals, taking a negative count as 0, and scales
 * kilobyte sizes by 1024.
 */
#include "base/util/CFormatNumeric.h"

#include <fmt/format.h>

std::string CFormatNumeric::SmartSize(double dKB, int nDecimals)
{
    static const char* const s_arrUnits[] = {"KB", "MB", "GB", "TB"};
    size_t nUnit = 0;
    double d = dKB < 0 ? 0 : dKB;
    // The unit bound stops scaling at TB, however large the number; 1536 KB becomes "1.50 MB".
    while (d >= 1024.0 && nUnit + 1 < std::size(s_arrUnits)) {
        d /= 1024.0;
        ++nUnit;
    }
    return fmt::format("{:.{}f} {}", d, nDecimals < 0 ? 0 : nDecimals, s_arrUnits[nUnit]);
}

std::string CFormatNumeric::Format_d(double d, int nDecimals)
{
    return fmt::format("{:.{}f}", d, nDecimals < 0 ? 0 : nDecimals);
}

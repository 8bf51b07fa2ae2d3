// The size and number texts of the tools' windows, the viewer and the index statistics
// (CSysSettings::SizeText): the one KB/MB/GB/TB formatter of the program.
//
// Threading: pure functions.
#pragma once

#include <cstdint>
#include <string>

class CFormatNumeric
{
public:
    // A size given in kilobytes as "%.Nf KB", "MB", "GB" or "TB" (the largest unit that keeps the number at
    // 1 or above; KB below 1 KB), with nDecimals decimals; a negative size is 0.
    static std::string SmartSize(double dKB, int nDecimals = 2);
    // A number with nDecimals decimals ("%.3f").
    static std::string Format_d(double d, int nDecimals);
};

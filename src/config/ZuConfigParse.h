// Reading the numbers that the options pages take from the user: whole numbers with a range, checked
// when the user presses OK, so that an entry that overflows, is no number, or is out of range gets a clear
// message instead of a wrapped or zero value.
//
// Threading: any thread; no state.
#pragma once

#include "platform/ZuStatus.h"

#include <cstdint>
#include <string>

namespace zu::config {

// Ok, or kInvalidArgument with the message for the user.
using NumberStatus = zu::Status;

// sText (blanks at both ends and digit-grouping commas ignored) as a whole number in nMin..nMax. A
// fraction is cut ("12.5" reads 12) and then checked. sWhat names the field in the message.
NumberStatus ParseIntInRange(const std::string& sText, int64_t nMin, int64_t nMax, const std::string& sWhat,
                             int64_t& nOut);

} // namespace zu::config

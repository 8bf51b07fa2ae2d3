// The product's name and version, as the window titles, mutex names and logs show them.
#pragma once

namespace zu {

inline constexpr const char* kProductName = "Zu-Finder";
inline constexpr const char* kVersionText = "26.0.0.0";

} // namespace zu

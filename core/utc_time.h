#pragma once
// Times of the outside world written as UTC text, the one form stored and shown.
#include <string>

namespace larkspool {

// Seconds since 1970-01-01 UTC to "YYYY-MM-DDTHH:MM:SSZ": the nearest whole second (halves
// away from zero; NaN counts as 0; beyond the 64-bit range clamped). Never fails.
std::string format_utc_time(double seconds);

}  // namespace larkspool

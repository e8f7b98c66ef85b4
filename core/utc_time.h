#pragma once
// Times of the outside world written as UTC text, the one form stored and shown.
#include <optional>
#include <string>
#include <string_view>

namespace larkspool {

// Seconds since 1970-01-01 UTC to "YYYY-MM-DDTHH:MM:SSZ": the nearest whole second (halves
// away from zero; NaN counts as 0; beyond the 64-bit range clamped). Never fails.
std::string format_utc_time(double seconds);

// Unix seconds of "YYYY-MM-DDTHH:MM:SS[.fff](Z|±HH:MM)", the fields read at their fixed
// places; day, hour, minute and second are not range-checked (a day 30 of February runs on
// into March). None for anything else.
std::optional<double> parse_rfc3339(std::string_view text);

}  // namespace larkspool

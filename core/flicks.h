#pragma once
// Clip times are flicks: 705,600,000 per second, stored as integers.
#include <cmath>
#include <cstdint>
#include <limits>

namespace larkspool {

constexpr int64_t flicks_per_second = 705'600'000;

// Rounds halves away from zero, saturates to the 64-bit range, and takes NaN as 0.
// (llround would be undefined past the range.)
inline int64_t round_to_i64(double v) {
  if (std::isnan(v)) return 0;
  double r = std::round(v);
  if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

inline int64_t flicks_from_seconds(double seconds) {
  return round_to_i64(seconds * static_cast<double>(flicks_per_second));
}

constexpr double seconds_from_flicks(int64_t flicks) {
  return static_cast<double>(flicks) / static_cast<double>(flicks_per_second);
}

}  // namespace larkspool

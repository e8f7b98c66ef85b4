/*
 * Keeps the plan's arithmetic defined for odd input: NaN and values out of range give a usable
 * result instead of an undefined cast.
 */
#include "core/chat/slices.h"

#include <cmath>

namespace larkspool {

size_t slice_count(std::optional<double> duration) {
  if (!duration) return 1;
  // 1500 s gives floor(2.5) = 2 slices.
  const double n = std::floor(*duration / 600);
  return n >= 4 ? 4 : n >= 1 ? size_t(n) : 1;
}

int64_t saturating_i64(double v) {
  if (std::isnan(v)) return 0;
  // The literal rounds to 2^63, one past the largest int64_t, so equality must saturate too.
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return int64_t(v);
}

double clamp_fraction(double v) {
  if (std::isnan(v) || v < 0) return 0;
  return v > 1 ? 1 : v;
}

}  // namespace larkspool

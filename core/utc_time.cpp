#include "core/utc_time.h"

#include <cmath>
#include <cstdint>
#include <charconv>
#include <string>
#include <limits>

namespace larkspool {

namespace {

int64_t whole_seconds(double s) {
  if (std::isnan(s)) return 0;
  double r = std::round(s);  // halves away from zero
  if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const uint64_t doe = static_cast<uint64_t>(z - era * 146097);
  const uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const uint64_t mp = (5 * doy + 2) / 153;
  d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

// Zero-padded to `width` digits; a minus sign stands before the padding.
void append_padded(std::string& out, int64_t v, size_t width) {
  char buf[24];
  uint64_t magnitude = v < 0 ? uint64_t(-(v + 1)) + 1 : uint64_t(v);
  char* end = std::to_chars(buf, buf + sizeof buf, magnitude).ptr;
  size_t digits = size_t(end - buf);
  if (v < 0) out += '-';
  if (digits < width) out.append(width - digits, '0');
  out.append(buf, digits);
}

}  // namespace

std::string format_utc_time(double seconds) {
  int64_t t = whole_seconds(seconds);
  int64_t days = t / 86400, rest = t % 86400;
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  std::string out;
  append_padded(out, y, 4);
  out += '-';
  append_padded(out, m, 2);
  out += '-';
  append_padded(out, d, 2);
  out += 'T';
  append_padded(out, rest / 3600, 2);
  out += ':';
  append_padded(out, rest / 60 % 60, 2);
  out += ':';
  append_padded(out, rest % 60, 2);
  out += 'Z';
  return out;
}

}  // namespace larkspool

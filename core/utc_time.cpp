/*
 * Converts between Unix seconds and UTC text using only integer calendar arithmetic. Formatting
 * rounds to a whole second, splits it into days and seconds of the day, and turns the days into a
 * date; parsing reads fixed columns, turns the date into days, and subtracts the zone's offset.
 * Both directions count years from March in 400-year eras of 146097 days and share the shift
 * 719468, so a change to one must be matched in the other.
 */
#include "core/utc_time.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/text.h"

namespace larkspool {

namespace {

// NaN is tested first because it fails both range comparisons, and the clamps come before the cast
// because converting an out-of-range double to an integer is undefined.
int64_t whole_seconds(double s) {
  if (std::isnan(s)) return 0;
  double r = std::round(s);  // halves away from zero
  if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  // The shift moves day 0 to 0000-03-01, which puts the leap day last in its year. For z = 0: era
  // 4, doe 135080, yoe 369, doy 306, mp 10, giving 1970-01-01.
  z += 719468;
  // Division truncates towards zero, so negative days are lowered first: z = -1 must land in era
  // -1, not 0.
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
  // Adding 1 before negating keeps the lowest int64_t from overflowing.
  uint64_t magnitude = v < 0 ? uint64_t(-(v + 1)) + 1 : uint64_t(v);
  char* end = std::to_chars(buf, buf + sizeof buf, magnitude).ptr;
  size_t digits = size_t(end - buf);
  if (v < 0) out += '-';
  if (digits < width) out.append(width - digits, '0');
  out.append(buf, digits);
}

// A field of exactly `width` bytes: digits, the first of which may be a sign instead.
std::optional<int64_t> fixed_field(std::string_view text, size_t at, size_t width) {
  if (text.size() < at + width) return std::nullopt;
  std::string_view field = text.substr(at, width);
  int64_t value = 0;
  bool negative = false;
  for (size_t i = 0; i < field.size(); ++i) {
    char c = field[i];
    if (i == 0 && (c == '+' || c == '-')) {
      negative = c == '-';
      // A sign with no digit after it is not a number.
      if (width == 1) return std::nullopt;
      continue;
    }
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// Days from 1970-01-01 to the date in the proleptic Gregorian calendar (the day used as is).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // January and February count as months 10 and 11 of the previous March-based year. 2024-02-30
  // gives doe 8766 within its era, the same as 2024-03-01.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The zone's offset in seconds east of UTC.
std::optional<int64_t> zone_offset(std::string_view zone) {
  if (zone == "Z") return 0;
  if (zone.empty() || (zone.front() != '+' && zone.front() != '-')) return std::nullopt;
  const int64_t sign = zone.front() == '+' ? 1 : -1;
  zone.remove_prefix(1);
  const size_t colon = zone.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto hours = parse_i64(zone.substr(0, colon));
  auto minutes = parse_i64(zone.substr(colon + 1));
  if (!hours || !minutes || *hours < 0 || *hours > 23 || *minutes < 0 || *minutes > 59) return std::nullopt;
  return sign * (*hours * 3600 + *minutes * 60);
}

}  // namespace

std::string format_utc_time(double seconds) {
  int64_t t = whole_seconds(seconds);
  int64_t days = t / 86400, rest = t % 86400;
  // Before 1970 the remainder is negative, so a day is borrowed: t = -1 becomes day -1 and second
  // 86399, or 1969-12-31T23:59:59Z.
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

std::optional<double> parse_rfc3339(std::string_view text) {
  auto year = fixed_field(text, 0, 4), month = fixed_field(text, 5, 2), day = fixed_field(text, 8, 2);
  auto hour = fixed_field(text, 11, 2), minute = fixed_field(text, 14, 2), second = fixed_field(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // The seconds field has already proved 19 bytes, so these indexes are in range; requiring a
  // twentieth keeps rest.front() valid below.
  if (text[4] != '-' || text[10] != 'T' || *month < 1 || *month > 12 || text.size() <= 19) return std::nullopt;
  std::string_view rest = text.substr(19);
  double fraction = 0;
  if (rest.front() == '.') {
    size_t digits = 1;
    while (digits < rest.size() && is_ascii_digit(rest[digits])) ++digits;
    if (digits > 1) fraction = *parse_double("0." + std::string(rest.substr(1, digits - 1)));
    rest.remove_prefix(digits);
  }
  auto offset = zone_offset(rest);
  if (!offset) return std::nullopt;
  const int64_t seconds = days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
  // East of UTC clocks run ahead, so the offset is subtracted: 01:00:00+01:00 on 1970-01-01 is
  // 3600 - 3600 = 0.
  return double(seconds - *offset) + fraction;
}

}  // namespace larkspool

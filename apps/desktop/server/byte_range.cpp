/*
 * Turns the text of a range into two inclusive positions that lie inside the file, so a caller can
 * take last - first + 1 as the length.
 */
#include "apps/desktop/server/byte_range.h"

#include <charconv>

#include "apps/desktop/server/http_text.h"

namespace larkspool {

namespace {

// An unsigned decimal with an optional '+'; none for anything else or past 64 bits.
std::optional<uint64_t> parse_position(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  uint64_t n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return n;
}

}  // namespace

std::optional<ByteRange> parse_byte_range(std::string_view value, uint64_t size) {
  constexpr std::string_view unit = "bytes=";
  if (value.substr(0, unit.size()) != unit) return std::nullopt;
  value.remove_prefix(unit.size());
  // An empty file has no last byte, and refusing it here keeps size - 1 from wrapping around
  // below.
  if (value.find(',') != std::string_view::npos || size == 0) return std::nullopt;
  size_t dash = value.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::string_view first_text = trim_space(value.substr(0, dash));
  std::string_view last_text = trim_space(value.substr(dash + 1));

  ByteRange r;
  if (first_text.empty()) {  // the last n bytes
    auto n = parse_position(last_text);
    if (!n) return std::nullopt;
    // With size 1000, "-200" gives 800 to 999 and "-5000" the whole file. "-0" gives first 1000,
    // which the final check refuses.
    r.first = *n > size ? 0 : size - *n;
    r.last = size - 1;
  } else {
    auto first = parse_position(first_text);
    if (!first) return std::nullopt;
    r.first = *first;
    r.last = size - 1;
    if (!last_text.empty()) {
      auto last = parse_position(last_text);
      if (!last) return std::nullopt;
      // An end past the file is cut back: "900-4000" of 1000 bytes gives 900 to 999.
      r.last = std::min(*last, size - 1);
    }
  }
  if (r.first >= size || r.last < r.first) return std::nullopt;
  return r;
}

}  // namespace larkspool

#include "core/chat/chat_text.h"

#include <cstdint>
#include <string>

#include "core/text.h"

namespace larkspool {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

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
      if (width == 1) return std::nullopt;
      continue;
    }
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// Days from 1970-01-01 to the date in the proleptic Gregorian calendar (the day used as is).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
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

std::optional<double> parse_rfc3339(std::string_view text) {
  auto year = fixed_field(text, 0, 4), month = fixed_field(text, 5, 2), day = fixed_field(text, 8, 2);
  auto hour = fixed_field(text, 11, 2), minute = fixed_field(text, 14, 2), second = fixed_field(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (text[4] != '-' || text[10] != 'T' || *month < 1 || *month > 12 || text.size() <= 19) return std::nullopt;
  std::string_view rest = text.substr(19);
  double fraction = 0;
  if (rest.front() == '.') {
    size_t digits = 1;
    while (digits < rest.size() && is_digit(rest[digits])) ++digits;
    if (digits > 1) fraction = *parse_double("0." + std::string(rest.substr(1, digits - 1)));
    rest.remove_prefix(digits);
  }
  auto offset = zone_offset(rest);
  if (!offset) return std::nullopt;
  const int64_t seconds = days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
  return double(seconds - *offset) + fraction;
}

void push_text_part(std::vector<ChatPart>& parts, std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // U+E0000 to U+E007F: F3 A0 80 80 to F3 A0 81 BF.
    if (i + 3 < text.size() && (unsigned char)text[i] == 0xF3 && (unsigned char)text[i + 1] == 0xA0 &&
        ((unsigned char)text[i + 2] & 0xFE) == 0x80 && ((unsigned char)text[i + 3] & 0xC0) == 0x80) {
      i += 3;
      continue;
    }
    kept += text[i];
  }
  if (kept.empty()) return;
  if (!parts.empty())
    if (auto* last = std::get_if<ChatText>(&parts.back())) {
      last->text += kept;
      return;
    }
  parts.push_back(ChatText{std::move(kept)});
}

std::optional<double> leading_number(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (is_digit(c))
      digits += c;
    else if (c != ',')
      break;
  }
  if (digits.empty()) return std::nullopt;
  return parse_double(digits);
}

bool is_hex_color(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return false;
  for (char c : text.substr(1))
    if (!is_digit(c) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F')) return false;
  return true;
}

}  // namespace larkspool

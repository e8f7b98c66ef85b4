#include "core/paths/clip_names.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cmath>
#include <vector>

#include "core/text.h"

namespace larkspool {

namespace {

std::vector<UChar32> code_points(std::string_view text) {
  std::string valid = utf8_lossy(text);
  std::vector<UChar32> out;
  for (int32_t i = 0, n = int32_t(valid.size()); i < n;) {
    UChar32 c;
    U8_NEXT(valid.data(), i, n, c);
    out.push_back(c);
  }
  return out;
}

void append_utf8(std::string& out, UChar32 c) {
  char buf[4];
  int32_t len = 0;
  U8_APPEND_UNSAFE(buf, len, c);
  out.append(buf, size_t(len));
}

bool is_space(UChar32 c) { return u_isUWhiteSpace(c); }

// The C0 and C1 controls, and the bidirectional embeddings, overrides and isolates, with which
// a title could make a file manager show a name reversed.
bool is_control(UChar32 c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool is_reserved_char(UChar32 c) {
  for (char r : {'<', '>', ':', '"', '/', '\\', '|', '?', '*', '%'})
    if (c == UChar32(r)) return true;
  return false;
}

// The start of the last character that begins at or before `at`.
size_t char_boundary_at_most(std::string_view s, size_t at) {
  while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  return at;
}

std::string upper_case(std::string_view text) {
  std::string up;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())))
      .toUpper(icu::Locale::getRoot())
      .toUTF8String(up);
  return up;
}

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, and COM or LPT with one digit or superscript 1-3.
bool is_device_name(std::string_view stem) {
  std::string up = upper_case(stem);
  for (std::string_view d : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (up == d) return true;
  std::vector<UChar32> chars = code_points(up);
  if (chars.size() != 4 || !(up.starts_with("COM") || up.starts_with("LPT"))) return false;
  UChar32 last = chars[3];
  return (last >= '0' && last <= '9') || last == 0xB9 || last == 0xB2 || last == 0xB3;
}

// Whole milliseconds of a time as 01h02m03.457s (hours not wrapped, at least two digits).
std::string time_text(double seconds) {
  double ms = std::isnan(seconds) || seconds < 0 ? 0.0 : std::round(seconds * 1000.0);
  uint64_t t = ms >= 18446744073709551616.0 ? UINT64_MAX : uint64_t(ms);
  auto two = [](uint64_t v) { return std::string(v < 10 ? "0" : "") + std::to_string(v); };
  std::string out = two(t / 3'600'000) + "h" + two(t / 60'000 % 60) + "m" + two(t / 1000 % 60) + ".";
  std::string milli = std::to_string(t % 1000);
  return out + std::string(3 - milli.size(), '0') + milli + "s";
}

bool is_date(std::string_view d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (d[i] < '0' || d[i] > '9') return false;
  return true;
}

}  // namespace

std::string safe_file_name(std::string_view title) {
  // Mapped, then split at white space and joined with single spaces.
  std::string name;
  bool gap = false;
  for (UChar32 c : code_points(title)) {
    if (c == '[') c = '(';
    else if (c == ']') c = ')';
    else if (is_control(c) || is_reserved_char(c)) c = ' ';
    if (is_space(c)) {
      gap = !name.empty();
      continue;
    }
    if (gap) name.push_back(' ');
    gap = false;
    append_utf8(name, c);
  }
  if (name.size() > safe_name_max_bytes) name.resize(char_boundary_at_most(name, safe_name_max_bytes));
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.empty()) return "Clip";

  std::string_view stem = std::string_view(name).substr(0, name.find('.'));
  // Trailing white space of the stem: after the joining only plain spaces are left.
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  if (is_device_name(stem)) return "Clip";
  return name;
}

std::string clip_file_name(std::optional<std::string_view> date, std::string_view title, bool sound_only, double start,
                           double end, bool quicktime) {
  std::string_view ext = sound_only ? (quicktime ? "wav" : "m4a") : (quicktime ? "mov" : "mp4");
  std::string name = date && is_date(*date) ? std::string(*date) + " " : std::string();
  name += safe_file_name(title) + " " + time_text(start) + "-" + time_text(end) + ".";
  return name.append(ext);
}

std::optional<std::string> clean_title(std::string_view text) {
  std::vector<UChar32> chars = code_points(text);
  size_t from = 0, to = chars.size();
  while (from < to && is_space(chars[from])) ++from;
  while (to > from && is_space(chars[to - 1])) --to;
  if (from == to) return std::nullopt;
  to = std::min(to, from + title_max_chars);
  std::string out;
  for (size_t i = from; i < to; ++i) append_utf8(out, chars[i]);
  return out;
}

}  // namespace larkspool

/*
 * Filters and reads short pieces of chat text byte by byte, with no state kept between calls.
 */
#include "core/chat/chat_text.h"

#include <string>

#include "core/text.h"

namespace larkspool {

void push_text_part(std::vector<ChatPart>& parts, std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // U+E0000 to U+E007F: F3 A0 80 80 to F3 A0 81 BF.
    if (i + 3 < text.size() && (unsigned char)text[i] == 0xF3 && (unsigned char)text[i + 1] == 0xA0 &&
        ((unsigned char)text[i + 2] & 0xFE) == 0x80 && ((unsigned char)text[i + 3] & 0xC0) == 0x80) {
      // Three here and one from the loop's own step pass the whole four-byte character.
      i += 3;
      continue;
    }
    kept += text[i];
  }
  if (kept.empty()) return;
  // Adding "a" and then "b" gives one part "ab"; a part of another kind in between starts a new
  // one.
  if (!parts.empty())
    if (auto* last = std::get_if<ChatText>(&parts.back())) {
      last->text += kept;
      return;
    }
  parts.push_back(ChatText{std::move(kept)});
}

std::optional<double> leading_number(std::string_view text) {
  std::string digits;
  // "12 subs" gives 12, "1.5K" stops at the point and gives 1, and "x5" gives none.
  for (char c : text) {
    if (is_ascii_digit(c)) digits += c;
    else if (c != ',') break;
  }
  if (digits.empty()) return std::nullopt;
  return parse_double(digits);
}

bool is_hex_color(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return false;
  for (char c : text.substr(1))
    if (!is_ascii_digit(c) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F')) return false;
  return true;
}

}  // namespace larkspool

/*
 * Trims and splits text at Unicode white space by decoding one code point at a time. Both
 * functions need valid UTF-8 and return views into their argument, which must outlive them.
 */
#include "apps/desktop/server/http_text.h"

#include <cstddef>

namespace larkspool {

namespace {

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Decodes the code point at s[i] of a valid UTF-8 text and returns its length.
size_t decode(std::string_view s, size_t i, char32_t& c) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) { c = b; return 1; }
  // The lead byte gives the length and the mask drops its length bits: for C3 A9, n is 2, C3
  // leaves 3, and adding A9's low six bits gives E9.
  size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  c = b & (0xFF >> (n + 1));
  for (size_t k = 1; k < n && i + k < s.size(); ++k)
    c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return n;
}

}  // namespace

std::string_view trim_white_space(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    char32_t c;
    size_t n = decode(s, start, c);
    if (!is_white_space(c)) break;
    start += n;
  }
  // The scan goes forward because lengths come from lead bytes. For " a b " end stops at 4, giving
  // "a b"; an all-blank text gives an empty view.
  size_t end = start;  // just past the last non-blank
  for (size_t i = start; i < s.size();) {
    char32_t c;
    size_t n = decode(s, i, c);
    i += n;
    if (!is_white_space(c)) end = i;
  }
  return s.substr(start, end - start);
}

std::vector<std::string_view> split_white_space(std::string_view s) {
  std::vector<std::string_view> words;
  // npos means no word is open, so a run of blanks yields no empty words.
  size_t word_start = std::string_view::npos;
  for (size_t i = 0; i < s.size();) {
    char32_t c;
    size_t n = decode(s, i, c);
    if (is_white_space(c)) {
      if (word_start != std::string_view::npos) words.push_back(s.substr(word_start, i - word_start));
      word_start = std::string_view::npos;
    } else if (word_start == std::string_view::npos) {
      word_start = i;
    }
    i += n;
  }
  if (word_start != std::string_view::npos) words.push_back(s.substr(word_start));
  return words;
}

}  // namespace larkspool

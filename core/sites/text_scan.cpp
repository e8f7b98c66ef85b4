/*
 * Scans UTF-8 text for Unicode white space and control characters, and cuts credentials out of
 * links. The first two scans go code point by code point through a shared helper that moves their
 * index on, while the credential cut compares bytes, as the marks it looks for are ASCII. The
 * pieces split_at_white_space returns are views, so the caller's text must outlive them.
 */
#include "core/sites/text_scan.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace larkspool {

namespace {

// The code point at text[i] (moving i on); -1 for invalid UTF-8.
UChar32 next_code_point(std::string_view text, int32_t& i) {
  UChar32 c;
  U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
  return c;
}

bool is_link_char(char c) {
  // Characters that may stand in a link's authority; anything else ends it.
  return c > ' ' && c != 0x7f && c != '/' && c != '?' && c != '#' && c != '"' && c != '\'' && c != '<' && c != '>';
}

}  // namespace

bool has_space_control_or_backslash(std::string_view text) {
  for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
    UChar32 c = next_code_point(text, i);
    if (c < 0 || c == '\\' || c <= 0x1f || (c >= 0x7f && c <= 0x9f) || u_isUWhiteSpace(c)) return true;
  }
  return false;
}

std::vector<std::string_view> split_at_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  int32_t start = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
    int32_t at = i;
    UChar32 c = next_code_point(text, i);
    // Invalid UTF-8 gives a negative c and stays part of a piece; it does not split one.
    bool space = c >= 0 && u_isUWhiteSpace(c);
    if (space && start >= 0) {
      pieces.push_back(text.substr(size_t(start), size_t(at - start)));
      start = -1;
    } else if (!space && start < 0) {
      start = at;
    }
  }
  if (start >= 0) pieces.push_back(text.substr(size_t(start)));
  return pieces;
}

std::string hide_link_credentials(std::string_view text) {
  std::string out;
  size_t from = 0;
  for (size_t sep = text.find("://"); sep != std::string_view::npos; sep = text.find("://", sep + 3)) {
    size_t authority = sep + 3;
    size_t end = authority;
    while (end < text.size() && is_link_char(text[end])) ++end;
    size_t at = text.substr(authority, end - authority).rfind('@');
    if (at == std::string_view::npos) continue;
    out.append(text.substr(from, authority - from));
    from = authority + at + 1;
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace larkspool

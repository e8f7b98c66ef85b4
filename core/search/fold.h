#pragma once
// Folding text into the words the search compares: canonical decomposition, marks dropped,
// lower case, split at everything that is not a letter or a digit.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace larkspool {

// The folded words of a text, in order. Pure; safe from any thread.
std::vector<std::string> fold_text(std::string_view text);

// A folded word with the byte range of the text it came from (marks that follow its last
// character belong to it).
struct FoldedWord {
  std::string word;
  size_t begin = 0;
  size_t end = 0;
};
std::vector<FoldedWord> fold_text_with_sources(std::string_view text);

// Every byte below 0x80.
bool is_ascii(std::string_view text);
// The folded words of an ASCII text, each handed to `each` as a std::string&&, as fold_text
// makes them: runs of letters and digits, the letters lowered.
template <class Each>
void each_folded_ascii_word(std::string_view text, Each&& each) {
  auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !alnum(text[i])) ++i;
    if (i == text.size()) break;
    const size_t begin = i;
    while (i < text.size() && alnum(text[i])) ++i;
    std::string word(text.substr(begin, i - begin));
    for (char& c : word) c = ascii_lower(c);
    each(std::move(word));
  }
}
// Unicode White_Space.
bool is_white_space(char32_t c);
// Alphabetic, or a number (Nd, Nl, No).
bool is_letter_or_digit(char32_t c);

// next_char where text[i] is 0x80 or more.
char32_t next_multibyte_char(std::string_view text, size_t& i);
// Decodes one scalar value at text[i], moving i on; invalid bytes give U+FFFD. An ASCII
// byte, as most are, is its own character, decoded without a call.
inline char32_t next_char(std::string_view text, size_t& i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x80) {
    ++i;
    return byte;
  }
  return next_multibyte_char(text, i);
}
void append_utf8(std::string& out, char32_t c);

}  // namespace larkspool

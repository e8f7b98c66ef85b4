#include "core/search/fold.h"

#include <algorithm>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace larkspool {

namespace {

const icu::Normalizer2& nfd() {
  static const icu::Normalizer2* n = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* p = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || p == nullptr) std::abort();
    return p;
  }();
  return *n;
}

bool is_mark(UChar32 c) {
  int8_t t = u_charType(c);
  return t == U_NON_SPACING_MARK || t == U_COMBINING_SPACING_MARK || t == U_ENCLOSING_MARK;
}

// Emits the folded characters of one source character: each is either part of a word
// (alnum) or a separator. Canonical reordering only moves marks, which are dropped, so
// folding character by character equals folding the whole text.
template <class Emit>
void fold_char(char32_t c, Emit&& emit) {
  if (c < 0x80) {
    if (c >= 'A' && c <= 'Z') emit(c + 32, true);
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) emit(c, true);
    else emit(c, false);
    return;
  }
  icu::UnicodeString dec;
  if (!nfd().getDecomposition(static_cast<UChar32>(c), dec)) dec = icu::UnicodeString(static_cast<UChar32>(c));
  for (int32_t k = 0; k < dec.length();) {
    UChar32 d = dec.char32At(k);
    k += U16_LENGTH(d);
    if (is_mark(d)) continue;
    // The only unconditional multi-character lowercase mapping (U+0130) decomposes first,
    // so the simple mapping gives the full one here.
    UChar32 l = u_tolower(d);
    emit(static_cast<char32_t>(l), is_letter_or_digit(static_cast<char32_t>(l)));
  }
}

}  // namespace

char32_t next_multibyte_char(std::string_view text, size_t& i) {
  UChar32 c;
  int32_t pos = static_cast<int32_t>(i);
  int32_t len = static_cast<int32_t>(text.size());
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), pos, len, c);
  i = static_cast<size_t>(pos);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool is_letter_or_digit(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  UChar32 u = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  int8_t t = u_charType(u);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

std::vector<FoldedWord> fold_text_with_sources(std::string_view text) {
  std::vector<FoldedWord> out;
  bool open = false;  // the last word may still grow
  size_t i = 0;
  while (i < text.size()) {
    size_t begin = i;
    char32_t c = next_char(text, i);
    bool any = false;
    fold_char(c, [&](char32_t f, bool alnum) {
      any = true;
      if (alnum) {
        if (!open) {
          out.push_back(FoldedWord{{}, begin, i});
          open = true;
        }
        append_utf8(out.back().word, f);
        out.back().end = i;
      } else {
        open = false;
      }
    });
    // A character that folds to nothing (a mark) stays with the word before it.
    if (!any && open) out.back().end = i;
  }
  return out;
}

std::vector<std::string> fold_text(std::string_view text) {
  std::vector<std::string> out;
  // ASCII folds byte by byte, as fold_char has it: letters lowered, letters and digits kept.
  if (is_ascii(text)) {
    each_folded_ascii_word(text, [&](std::string&& word) { out.push_back(std::move(word)); });
    return out;
  }
  bool open = false;
  size_t i = 0;
  while (i < text.size()) {
    char32_t c = next_char(text, i);
    fold_char(c, [&](char32_t f, bool alnum) {
      if (alnum) {
        if (!open) {
          out.emplace_back();
          open = true;
        }
        append_utf8(out.back(), f);
      } else {
        open = false;
      }
    });
  }
  return out;
}

}  // namespace larkspool

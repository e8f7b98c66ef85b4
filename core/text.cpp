/*
 * Converts numbers to and from text without a locale, checks and repairs UTF-8, and quotes,
 * splits, trims and joins text. The functions share no mutable state. Trimming and splitting hand
 * back views into the caller's text, which must outlive them. For decimals and quoting, the
 * appending and writing forms do the work and the string-returning forms wrap them. Long texts are
 * scanned a word at a time through small bit tests, with a byte loop for what a word cannot
 * settle. White space and lower case beyond ASCII come from ICU.
 */
#include "core/text.h"
#include "core/with_cause.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace larkspool {

std::string format_double(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

char* write_decimal(char* out, double v, bool signed_exponent) {
  // signbit rather than v < 0, so that negative zero keeps its sign and becomes -0.0.
  if (std::signbit(v)) {
    *out++ = '-';
    v = -v;
  }
  if (v == 0) {
    std::memcpy(out, "0.0", 3);
    return out + 3;
  }
  auto put = [&](std::string_view s) {
    std::memcpy(out, s.data(), s.size());
    out += s.size();
  };
  // Shortest digits and their decimal exponent, from the scientific spelling.
  char buf[64];
  // 12.5 is spelled 1.25e+01 here, giving the digits 125 and the exponent 1, so the point goes
  // after two digits. The value must be finite, as inf and nan have no exponent part to split off.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, size_t(r.ptr - buf));
  size_t e_at = sci.find('e');
  char digit_buf[32];
  size_t n = 0;
  for (char c : sci.substr(0, e_at))
    if (c != '.') digit_buf[n++] = c;
  std::string_view digits(digit_buf, n);
  int exp = 0;
  std::string_view es = sci.substr(e_at + 1);
  if (!es.empty() && es[0] == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);

  if (exp >= 0 && exp <= 15) {
    size_t int_len = size_t(exp) + 1;
    if (digits.size() > int_len) {
      put(digits.substr(0, int_len));
      *out++ = '.';
      put(digits.substr(int_len));
    } else {
      put(digits);
      // 1200 has the digits 12 and the exponent 3: four places before the point, so two zeros are
      // added.
      std::memset(out, '0', int_len - digits.size());
      out += int_len - digits.size();
      put(".0");
    }
  } else if (exp >= -5 && exp < 0) {
    put("0.");
    // 0.00125 has the exponent -3, so two zeros stand between the point and 125.
    std::memset(out, '0', size_t(-exp - 1));
    out += size_t(-exp - 1);
    put(digits);
  } else {
    *out++ = digits[0];
    if (digits.size() > 1) {
      *out++ = '.';
      put(digits.substr(1));
    }
    put(exp < 0 ? "e-" : signed_exponent ? "e+" : "e");
    // The exponent of a double has at most three digits, so eight bytes suffice and the whole
    // stays within kDecimalRoom.
    out = std::to_chars(out, out + 8, exp < 0 ? -exp : exp).ptr;
  }
  return out;
}

void append_decimal(std::string& out, double v, bool signed_exponent) {
  char buf[kDecimalRoom];
  out.append(buf, write_decimal(buf, v, signed_exponent));
}

std::string format_decimal(double v, bool signed_exponent) {
  std::string out;
  append_decimal(out, v, signed_exponent);
  return out;
}

std::string three_decimals(double v) {
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  if (r.ec != std::errc()) return "0.000";
  return std::string(buf, r.ptr);
}

std::string six_decimals(double v) {
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) return "0.000000";
  return std::string(buf, r.ptr);
}

bool read_short_decimal(std::string_view text, double& v) {
  static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (text.empty() || text.size() > 17) return false;
  size_t i = 0;
  const bool negative = text[0] == '-';
  if (negative) ++i;
  uint64_t digits = 0;
  int count = 0, scale = 0;
  for (; i < text.size() && is_ascii_digit(text[i]); ++i) {
    // Leading zeros are not significant: 0.000001234 counts four digits and ends with digits 1234
    // and scale -9.
    if (count > 0 || text[i] != '0') ++count;
    digits = digits * 10 + uint64_t(text[i] - '0');
  }
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && is_ascii_digit(text[i]); ++i, --scale) {
      if (count > 0 || text[i] != '0') ++count;
      digits = digits * 10 + uint64_t(text[i] - '0');
    }
  // Whole numbers below 10^15 are exact doubles, which the single rounding further down relies on.
  if (count > 15) return false;
  if (i < text.size()) {  // the exponent
    // Given JSON's grammar, whatever is left here can only start with e or E, so it is stepped
    // over unchecked.
    if (++i == text.size()) return false;
    const bool down = text[i] == '-';
    if (text[i] == '+' || text[i] == '-') ++i;
    if (text.size() - i > 3) return false;
    int e = 0;
    for (; i < text.size(); ++i) e = e * 10 + (text[i] - '0');
    scale += down ? -e : e;
  }
  // 10^22 is the largest power of ten a double holds exactly.
  if (scale < -22 || scale > 22) return false;
  const double m = double(digits);
  // A negative scale divides, because 10^-n is not an exact double: 1.5E-3 becomes 15 / 10^4,
  // rounded once.
  v = scale < 0 ? m / powers[-scale] : m * powers[scale];
  if (negative) v = -v;
  return true;
}

std::optional<double> parse_double(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const char* b = s.data();
  if (*b == '+') ++b;  // from_chars takes no plus sign
  double v;
  auto r = std::from_chars(b, s.data() + s.size(), v);
  // The whole text must be used up: 0,5 stops at the comma and gives none, as does a number out of
  // range.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<int64_t> parse_i64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const char* b = s.data();
  if (*b == '+') ++b;
  int64_t v;
  auto r = std::from_chars(b, s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

size_t utf8_sequence_length(std::string_view s, size_t i) {
  // The caller must pass an i inside the text; this byte is read unchecked.
  unsigned char c = s[i];
  if (c < 0x80) return 1;
  size_t len;
  unsigned cp;
  // The lead byte's high bits give the length and its low bits start the code point. For E2 82 AC
  // that is 3 and 2, then 0x82, then 0x20AC. A continuation byte in this place matches no pattern
  // and gives 0.
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else return 0;
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    unsigned char cc = s[i + k];
    if ((cc & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (cc & 0x3F);
  }
  // The smallest code point for each length refuses overlong forms: C0 80 decodes to 0, which is
  // below 0x80.
  static const unsigned min_for[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < min_for[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

namespace {
// Eight bytes at a time: most stored text is plain ASCII.
uint64_t load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
// kOnes times a byte value repeats it in all eight bytes. In any_below, a byte under n borrows in
// the subtraction and sets its high bit (0x1f - 0x20 gives 0xff), while ~v drops bytes that were
// 0x80 or more to begin with. A borrow can mark the next byte wrongly, but only after a true hit,
// so zero or not zero is exact.
constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
// Whether any byte of `v` is below `n` (n at most 128), or equal to `b`.
constexpr uint64_t any_below(uint64_t v, uint64_t n) { return (v - kOnes * n) & ~v & kHighs; }
// Equal bytes become 0 under the xor, the one value below 1.
constexpr uint64_t any_equal(uint64_t v, unsigned char b) { return any_below(v ^ (kOnes * b), 1); }
// Up to eight bytes from `p`, the missing ones filled with `fill`: short texts are looked at
// a word at a time too.
uint64_t load_upto8(const char* p, size_t n, unsigned char fill) {
  if (n >= 8) return load8(p);
  uint64_t v = kOnes * fill;
  std::memcpy(&v, p, n);
  return v;
}
// Whether a byte of the word needs quoting in JSON: a control character, a quote, a backslash.
constexpr bool word_needs_json_escape(uint64_t v) {
  return (any_below(v, 0x20) | any_equal(v, '"') | any_equal(v, '\\')) != 0;
}
}  // namespace

bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t left = s.size() - i;
    if (left >= 8 && !(load8(s.data() + i) & kHighs)) {
      i += 8;
      continue;
    }
    if (left >= 4 && left < 8) {
      // The last few bytes in two words of four, which may overlap.
      uint32_t a, b;
      std::memcpy(&a, s.data() + i, 4);
      std::memcpy(&b, s.data() + s.size() - 4, 4);
      // Both words together cover all that is left (with 6 bytes, 0 to 3 and 2 to 5), so the
      // answer is final.
      if (!((a | b) & 0x80808080u)) return true;
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t n = utf8_sequence_length(s, i);
    if (!n) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8_sequence_length(s, i);
    if (n) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      // One mark stands for the bad byte and all continuation bytes right after it, so E2 82 x
      // gives a single U+FFFD and x.
      out += "\xEF\xBF\xBD";
      // Skip the maximal prefix of a broken sequence, as decoders do.
      ++i;
      while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && !utf8_sequence_length(s, i)) ++i;
    }
  }
  return out;
}

namespace {
// The two-character escape of a byte in the style, or none.
const char* short_escape(unsigned char c, QuoteStyle style) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\b':
      return style == QuoteStyle::json ? "\\b" : nullptr;
    case '\f':
      return style == QuoteStyle::json ? "\\f" : nullptr;
    case '\0':
      return style == QuoteStyle::debug ? "\\0" : nullptr;
    default:
      return nullptr;
  }
}
}  // namespace

void append_quoted(std::string& out, std::string_view text, QuoteStyle style) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  size_t plain = 0;  // start of the run of bytes copied as they are
  for (size_t i = 0; i < text.size(); ++i) {
    // Skip eight bytes at a time while none needs escaping.
    while (i + 8 <= text.size()) {
      uint64_t v = load8(text.data() + i);
      // DEL stops the word scan in both styles; in JSON it is then copied as it is by the last
      // branch below.
      if (any_below(v, 0x20) | any_equal(v, '"') | any_equal(v, '\\') | any_equal(v, 0x7f)) break;
      i += 8;
    }
    // The word scan may end exactly at the end of the text, where there is no byte to look at.
    if (i == text.size()) break;
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7f) continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    if (const char* e = short_escape(c, style)) {
      out += e;
    } else if (c < 0x20 && style == QuoteStyle::json) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else if ((c < 0x20 || c == 0x7f) && style == QuoteStyle::debug) {
      out += "\\u{";
      if (c >= 16) out += hex[c >> 4];
      out += hex[c & 15];
      out += '}';
    } else {
      out += char(c);
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

char* write_quoted_json(char* out, std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  const char* s = text.data();
  const size_t n = text.size();
  *out++ = '"';
  // Eight bytes at a time while none needs escaping (the room takes the whole word), the
  // rest byte by byte.
  size_t i = 0;
  while (i < n) {
    const size_t left = n - i;
    if (left >= 8) {
      uint64_t v = load8(s + i);
      if (!word_needs_json_escape(v)) {
        std::memcpy(out, &v, 8);
        out += 8;
        i += 8;
        continue;
      }
    } else if (left >= 4) {
      // The last few bytes in two words of four, which may overlap.
      uint32_t a, b;
      std::memcpy(&a, s + i, 4);
      std::memcpy(&b, s + n - 4, 4);
      // Both halves are joined so that one test covers them; a byte in the overlap is simply
      // tested and written twice.
      if (!word_needs_json_escape(uint64_t(a) | uint64_t(b) << 32)) {
        std::memcpy(out, &a, 4);
        std::memcpy(out + left - 4, &b, 4);
        out += left;
        break;
      }
    }
    // After a word with something to escape, only those eight bytes go singly; then words are
    // tried again.
    const size_t end = left >= 8 ? i + 8 : n;
    for (; i < end; ++i) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c >= 0x20 && c != '"' && c != '\\') {
        *out++ = char(c);
      } else if (const char* e = short_escape(c, QuoteStyle::json)) {
        *out++ = e[0];
        *out++ = e[1];
      } else {
        // Six bytes is the longest any byte can become, which the room asked of the caller allows
        // for.
        std::memcpy(out, "\\u00", 4);
        out[4] = hex[c >> 4];
        out[5] = hex[c & 15];
        out += 6;
      }
    }
  }
  *out++ = '"';
  return out;
}

bool quotes_as_is(std::string_view text) {
  for (size_t i = 0; i < text.size(); i += 8) {
    // The filler must itself need no escape, or short texts would be refused.
    const uint64_t v = load_upto8(text.data() + i, text.size() - i, 'a');
    if (word_needs_json_escape(v) || any_equal(v, 0x7f)) return false;
  }
  return true;
}

std::string quoted_text(std::string_view text, QuoteStyle style) {
  std::string out;
  append_quoted(out, text, style);
  return out;
}

bool ascii_equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::string_view trim_ascii_space(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && sp(s.front())) s.remove_prefix(1);
  while (!s.empty() && sp(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // Stopping once start reaches the end is what keeps a final line feed from adding an empty line.
  for (size_t start = 0; start < text.size();) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return lines;
}

std::string fill_text(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string out;
  auto next = values.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    if (next != values.end() && text[i] == '{' && i + 1 < text.size() && text[i + 1] == '}') {
      // The value goes straight to the output, so a {} inside it is never seen by the scan.
      out += *next++;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace {
bool ends_sentence(std::string_view s) {
  if (s.empty()) return false;
  const char last = s.back();
  return last == '.' || last == '?' || last == '!' || s.ends_with("\u2026");
}
}  // namespace

std::string with_cause(std::string_view text, std::string_view cause) {
  text = trim_space(text);
  cause = trim_space(cause);
  if (cause.empty()) return std::string(text);
  if (text.empty()) return std::string(cause);
  std::string out(text);
  if (!ends_sentence(text)) {
    out += ": ";
    out += cause;
    return out;
  }
  out += ' ';
  // The cause is known not to be empty here, so the byte at this place is its first.
  const size_t first = out.size();
  out += cause;
  if (out[first] >= 'a' && out[first] <= 'z') out[first] = static_cast<char>(out[first] - 'a' + 'A');
  if (!ends_sentence(cause)) out += '.';
  return out;
}

std::string unicode_lower(std::string_view s) {
  bool ascii = true;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  std::string out(s);
  if (ascii) {
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  }
  // The root locale keeps the result independent of the user's language; invalid bytes come in as
  // U+FFFD.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  // toUTF8String appends, so the copy of the input must go first.
  out.clear();
  u.toUTF8String(out);
  return out;
}

std::vector<std::string_view> split_white_space(std::string_view s) {
  std::vector<std::string_view> words;
  size_t word_start = std::string_view::npos;
  for (int32_t i = 0; i < int32_t(s.size());) {
    // U8_NEXT moves i past the character, so its start is kept to end the word before it.
    const int32_t at = i;
    UChar32 c;
    U8_NEXT(s.data(), i, int32_t(s.size()), c);
    if (c >= 0 && u_isUWhiteSpace(c)) {
      if (word_start != std::string_view::npos) words.push_back(s.substr(word_start, size_t(at) - word_start));
      word_start = std::string_view::npos;
    } else if (word_start == std::string_view::npos) {
      word_start = size_t(at);
    }
  }
  if (word_start != std::string_view::npos) words.push_back(s.substr(word_start));
  return words;
}

std::string_view trim_space(std::string_view s) {
  for (;;) {
    int32_t i = 0;
    UChar32 c;
    // Must come before U8_NEXT, which reads a byte without asking.
    if (s.empty()) return s;
    U8_NEXT(s.data(), i, int32_t(s.size()), c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    s.remove_prefix(size_t(i));
  }
  for (;;) {
    int32_t i = int32_t(s.size());
    UChar32 c;
    if (s.empty()) return s;
    // U8_PREV steps i back to the start of the last character: for a followed by U+3000, from 4 to
    // 1, so three bytes go.
    U8_PREV(s.data(), 0, i, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    s.remove_suffix(s.size() - size_t(i));
  }
  return s;
}

}  // namespace larkspool

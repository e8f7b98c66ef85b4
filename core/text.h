#pragma once
// Locale-free text helpers: numbers for argv, files and logs; UTF-8 repair.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspool {

// Shortest text that reads back as the same double ("0.5", "12", "1e+300").
std::string format_double(double v);
// A finite double in its shortest round-trip digits: plain from 1e-5 up to below 1e16
// (whole values end in ".0"), exponent form outside ("1e16" or, signed, "1e+16"; "1e-6").
std::string format_decimal(double v, bool signed_exponent);
void append_decimal(std::string& out, double v, bool signed_exponent);
// The same written at `out`, which has room for kDecimalRoom bytes; answers the end.
inline constexpr size_t kDecimalRoom = 40;
char* write_decimal(char* out, double v, bool signed_exponent);
// Exactly three decimals, whatever the locale ("12.500"): seconds in tools' argv.
std::string three_decimals(double v);
// Exactly six decimals ("9.999500"): seek points and trims in ffmpeg's argv and graphs.
std::string six_decimals(double v);
// Whole text as a number; none on anything else (no locale, no leading space).
std::optional<double> parse_double(std::string_view s);
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
// An ASCII capital lowered; any other byte as it is.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
// A number already known to be in JSON's grammar, of at most 15 significant digits and a
// power of ten within 22 (nearly every time SQLite or this program writes): read exactly as
// from_chars reads it, since both parts are exact doubles and one multiplication or division
// rounds once. False, with nothing read, for any other: from_chars reads those. A text of
// more than 17 bytes has more digits than that but for leading zeros, and is given up on
// unread (doubles the program wrote itself often are such).
bool read_short_decimal(std::string_view json_number, double& v);
std::optional<int64_t> parse_i64(std::string_view s);

// The text, or none, set into `to` where the text it holds keeps its room: for records read
// into again row after row.
inline void assign_text(std::optional<std::string>& to, std::optional<std::string_view> from) {
  if (!from) to.reset();
  else if (to) to->assign(*from);
  else to.emplace(*from);
}

// Invalid UTF-8 sequences become U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// The length of the valid UTF-8 sequence that starts at bytes[at] (shortest form, no
// surrogates, at most U+10FFFF); 0 when none does.
size_t utf8_sequence_length(std::string_view bytes, size_t at);

// How quoted_text spells what cannot stand as it is between the quotes.
enum class QuoteStyle {
  json,   // \" \\ \n \r \t \b \f; other control characters as \u00XX
  debug,  // \" \\ \n \r \t \0; other control characters and DEL as \u{X} (the worker's messages)
};
// The text in double quotes with quotes, backslashes and control characters escaped; other
// bytes are copied as they are.
std::string quoted_text(std::string_view text, QuoteStyle style);
void append_quoted(std::string& out, std::string_view text, QuoteStyle style);
// append_quoted's JSON spelling written at `out`, which has room for 6 bytes a byte of the
// text and 2 more; answers the end.
char* write_quoted_json(char* out, std::string_view text);
// Whether append_quoted copies every byte of the text as it is (in either style): no quote,
// backslash, control character or DEL.
bool quotes_as_is(std::string_view text);

// Lower case by the full Unicode mapping, language-independent.
std::string unicode_lower(std::string_view s);

std::string_view trim_ascii_space(std::string_view s);
// Without Unicode White_Space at either end (invalid UTF-8 is never trimmed).
std::string_view trim_space(std::string_view s);
// Equal but for ASCII letter case (as SQLite's NOCASE compares).
bool ascii_equal_nocase(std::string_view a, std::string_view b);

// The lines of a tool's output: split at '\n', a '\r' before it dropped; a final '\n'
// makes no empty last line.
std::vector<std::string_view> split_lines(std::string_view text);

// A text of the messages headers with each "{}" replaced by the next of `values`, in order;
// a "{}" beyond the values stays as it is.
std::string fill_text(std::string_view text, std::initializer_list<std::string_view> values);

// The words between runs of Unicode White_Space (CR and LF included); invalid UTF-8 is
// never white space.
std::vector<std::string_view> split_white_space(std::string_view s);
// Nothing but white space, or empty.
inline bool is_blank(std::string_view s) { return trim_space(s).empty(); }

}  // namespace larkspool

/*
 * Turns the argument list into a WorkerArgs in one pass from left to right, throwing at the first
 * problem. Numeric values go through two readers that check the spelling by hand before
 * std::from_chars converts it. Required arguments are checked after the whole list is read, so a
 * malformed argument is reported ahead of a missing one.
 */
#include "worker/args.h"

#include <charconv>
#include <limits>

#include "core/error.h"
#include "core/text.h"

namespace larkspool::worker {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Mantissa digits with an optional point (at least one digit), then an optional exponent.
bool is_plain_float(std::string_view s) {
  // `digits` counts both sides of the point, so "5." and ".5" pass while "." alone fails.
  size_t i = 0, digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    // An exponent mark needs digits after it: "1e" and "1e+" are refused.
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

double parse_float_arg(std::string_view text) {
  if (text.empty()) throw Error("cannot parse float from empty string");
  bool negative = false;
  std::string_view rest = text;
  // The sign is taken off here because from_chars accepts no leading plus. Only one is removed, so
  // "+-5" fails the spelling check below.
  if (rest[0] == '+' || rest[0] == '-') {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  double value = 0;
  if (ascii_equal_nocase(rest, "inf") || ascii_equal_nocase(rest, "infinity")) {
    value = std::numeric_limits<double>::infinity();
  } else if (ascii_equal_nocase(rest, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
  } else if (is_plain_float(rest)) {
    auto r = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
    // Out of range: from_chars refuses; the nearest double is what a reader gives.
    if (r.ec == std::errc::result_out_of_range) {
      size_t e = rest.find_first_of("eE");
      // A minus after the exponent mark tells underflow from overflow: "1e-400" becomes 0 and
      // "1e400" becomes infinity. The sign is put back at the end, so "-1e400" gives minus
      // infinity.
      bool tiny = e != std::string_view::npos && rest.find('-', e) != std::string_view::npos;
      value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (r.ec != std::errc() || r.ptr != rest.data() + rest.size()) {
      throw Error("invalid float literal");
    }
  } else {
    throw Error("invalid float literal");
  }
  return negative ? -value : value;
}

uint64_t parse_unsigned_arg(std::string_view text) {
  if (text.empty()) throw Error("cannot parse integer from empty string");
  std::string_view digits = text;
  // A lone "+" leaves nothing and is refused by the next check; a minus is no digit, so "-1" fails
  // in the loop.
  if (digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) throw Error("invalid digit found in string");
  for (char c : digits)
    if (!is_digit(c)) throw Error("invalid digit found in string");
  uint64_t value = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // 18446744073709551615 is the largest value accepted; one more throws.
  if (r.ec == std::errc::result_out_of_range) throw Error("number too large to fit in target type");
  return value;
}

WorkerArgs parse_worker_args(const std::vector<std::string>& args) {
  WorkerArgs a;
  // Presence is tracked apart from the strings, so an empty value for --model still counts as
  // given.
  bool have_model = false, have_ffmpeg = false, have_input = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!is_valid_utf8(arg)) throw Error("argument " + utf8_lossy(arg) + " is not valid UTF-8 text");
    bool has_next = i + 1 < args.size();
    // Moves `i` onto the value, so the loop's own step then passes it. It indexes without a bounds
    // check, hence the has_next test before each call. The value is taken even when it starts with
    // "--".
    auto next = [&]() -> const std::string& {
      const std::string& v = args[++i];
      if (!is_valid_utf8(v)) throw Error("argument " + utf8_lossy(v) + " is not valid UTF-8 text");
      return v;
    };
    if (arg == "--model" || arg == "--ffmpeg") {
      // As the last argument, either flag is passed over without an error here; unless it was
      // given earlier, the "is required" check at the end reports it.
      if (!has_next) continue;
      (arg == "--model" ? a.model : a.ffmpeg) = next();
      (arg == "--model" ? have_model : have_ffmpeg) = true;
    } else if (arg == "--start" || arg == "--end") {
      if (!has_next) throw Error(arg + " needs a value");
      const std::string& v = next();
      double value = with_context(arg, [&] { return parse_float_arg(v); });
      if (arg == "--start") a.start = value;
      else a.end = value;
    } else if (arg == "--batch") {
      if (!has_next) throw Error("--batch needs a value");
      const std::string& v = next();
      a.batch = with_context("--batch", [&] { return parse_unsigned_arg(v); });
    } else if (arg == "--provider") {
      if (!has_next) throw Error("unknown provider None");
      const std::string& v = next();
      if (v == "cuda") a.cuda = true;
      else if (v == "cpu") a.cuda = false;
      else throw Error("unknown provider Some(" + quoted_text(v, QuoteStyle::debug) + ")");
    } else if (arg == "--exit-on-stdin-close") {
      a.exit_on_stdin_close = true;
    } else {
      // Only a double dash marks an unknown option; "-x" would be taken as the input. A second
      // bare argument is refused.
      if (have_input || arg.starts_with("--")) throw Error("unexpected argument " + arg);
      a.input = arg;
      have_input = true;
    }
  }
  if (!have_model) throw Error("--model is required");
  if (!have_ffmpeg) throw Error("--ffmpeg is required");
  if (!have_input) throw Error("an audio file is required");
  return a;
}

}  // namespace larkspool::worker

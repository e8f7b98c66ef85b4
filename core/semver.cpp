/*
 * Reads version text into a SemVer, writes one back and orders two of them. Parsing peels the text
 * from its right end: build metadata after the first "+", then the pre-release after the first
 * "-", and the rest must be three dotted numbers. A failed check goes through one throwing helper
 * that quotes the whole input, not just the bad part. Ordering does not check identifiers again,
 * so it relies on strings the parser has accepted.
 */
#include "core/semver.h"

#include <charconv>

#include "core/error.h"

namespace larkspool {

namespace {

[[noreturn]] void invalid(std::string_view whole) { throw Error("invalid version " + std::string(whole)); }

// "0" passes but "01" and "" do not. For an unsigned type from_chars takes no sign and no leading
// space. The end pointer check refuses trailing text such as "3x", and the error code refuses
// values beyond 64 bits.
uint64_t parse_number(std::string_view part, std::string_view whole) {
  uint64_t n = 0;
  if (part.empty() || (part.size() > 1 && part[0] == '0')) invalid(whole);
  auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
  if (ec != std::errc() || p != part.data() + part.size()) invalid(whole);
  return n;
}

bool is_identifier_text(std::string_view s) {
  if (s.empty()) return false;
  size_t start = 0;
  // The bound is <= so that a trailing dot is caught: for "a." start becomes 2, the size, and the
  // empty identifier found there is refused.
  while (start <= s.size()) {
    size_t dot = s.find('.', start);
    std::string_view id = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    if (id.empty()) return false;
    for (char c : id)
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

// One pre-release identifier against another: numbers by value (a longer digit run without
// leading zeros is larger), numbers below words, words by ASCII.
std::strong_ordering identifier_order(std::string_view a, std::string_view b) {
  const bool na = all_digits(a), nb = all_digits(b);
  if (na && nb) {
    // Compared as text, so a run of digits of any length cannot overflow: "10" beats "9" by
    // length, and with equal lengths byte order is also numeric order.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering pre_order(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return a.empty() <=> b.empty();  // a release is above its pre-releases
  for (;;) {
    const size_t da = a.find('.'), db = b.find('.');
    if (auto c = identifier_order(a.substr(0, da), b.substr(0, db)); c != 0) return c;
    // The identifiers so far are equal, so the side with more of them left is larger: "alpha"
    // sorts before "alpha.1". If neither has more, the two are equal.
    if (da == std::string_view::npos || db == std::string_view::npos)
      return (da != std::string_view::npos) <=> (db != std::string_view::npos);
    a.remove_prefix(da + 1);
    b.remove_prefix(db + 1);
  }
}

}  // namespace

SemVer parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // Build metadata must come off first because it may hold dashes: "1.0.0+a-b" has no pre-release.
  if (size_t plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!is_identifier_text(v.build)) invalid(text);
    core = core.substr(0, plus);
  }
  // Only the first dash separates; later ones belong to the identifier, so "1.0.0-x-y" gives
  // "x-y".
  if (size_t dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    if (!is_identifier_text(v.pre)) invalid(text);
    // Numeric pre-release identifiers take no leading zeros either.
    for (size_t start = 0; start <= v.pre.size();) {
      size_t dot = v.pre.find('.', start);
      std::string_view id =
          std::string_view(v.pre).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      if (all_digits(id) && id.size() > 1 && id[0] == '0') invalid(text);
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    core = core.substr(0, dash);
  }
  size_t d1 = core.find('.');
  size_t d2 = d1 == std::string_view::npos ? d1 : core.find('.', d1 + 1);
  if (d1 == std::string_view::npos || d2 == std::string_view::npos) invalid(text);
  v.major = parse_number(core.substr(0, d1), text);
  v.minor = parse_number(core.substr(d1 + 1, d2 - d1 - 1), text);
  v.patch = parse_number(core.substr(d2 + 1), text);
  return v;
}

std::string semver_text(const SemVer& v) {
  std::string s = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre.empty()) s += "-" + v.pre;
  if (!v.build.empty()) s += "+" + v.build;
  return s;
}

std::strong_ordering semver_order(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  return pre_order(a.pre, b.pre);
}

}  // namespace larkspool

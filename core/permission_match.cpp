/*
 * Reduces an http or https address to its origin, matches text against '*' patterns and words two
 * refusals. The functions keep no state and do not call one another. url_origin consumes the
 * address from left to right, scheme, authority, host and port, and gives nothing at the first
 * piece that does not fit.
 */
#include "core/permission_match.h"

#include <charconv>

namespace larkspool {

namespace {

// Changes ASCII letters only, whatever the locale; other bytes pass through and are then refused
// by the host checks.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool host_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_'; }

}  // namespace

std::optional<std::string> url_origin(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme;
  for (char c : url.substr(0, colon)) scheme += lower(c);
  uint16_t default_port;
  if (scheme == "http") default_port = 80;
  else if (scheme == "https") default_port = 443;
  else return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string host;
  std::string_view port_text;
  // A bracketed IPv6 host holds colons of its own, so the port is looked for only after the ']'.
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    for (char c : authority.substr(1, close - 1)) {
      c = lower(c);
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.')) return std::nullopt;
      host += c;
    }
    if (host.empty()) return std::nullopt;
    host = "[" + host + "]";
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      port_text = after.substr(1);
    }
  } else {
    size_t pc = authority.find(':');
    for (char c : authority.substr(0, pc)) {
      c = lower(c);
      // Only plain host names: the origin goes into the policy text as it is.
      if (!host_char(c)) return std::nullopt;
      host += c;
    }
    if (host.empty()) return std::nullopt;
    if (pc != std::string_view::npos) port_text = authority.substr(pc + 1);
  }
  std::string origin = scheme + "://" + host;
  if (!port_text.empty()) {
    unsigned port = 0;
    for (char c : port_text)
      if (c < '0' || c > '9') return std::nullopt;
    // The digits were checked beforehand, so from_chars reads the whole text; a number too large
    // for `unsigned` comes back as an error.
    auto [p, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (ec != std::errc() || port > 65535) return std::nullopt;
    if (port != default_port) origin += ":" + std::to_string(port);
  }
  return origin;
}

bool glob_match(std::string_view p, std::string_view t) {
  // Iterative, backtracking to the last '*'.
  size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
  // `star` is the last '*' seen and `mark` the text position where its run ends. For "a*c" and
  // "abcc" the star first takes nothing, then "b", then "bc", after which the final "c" matches.
  while (ti < t.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ti;
    } else if (pi < p.size() && p[pi] == t[ti]) {
      ++pi;
      ++ti;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // The whole text is used up here, so any pattern left over apart from stars means no match.
  return pi == p.size();
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

}  // namespace larkspool

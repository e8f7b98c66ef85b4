// (Stand-in until the annotations file's own readers land.)
#include <algorithm>

#include "core/annotations/records.h"
#include "core/text.h"

namespace larkspool {

// Trims only its own view, so " a-1 " passes while the caller's text keeps its spaces. The limit
// of 64 counts bytes after trimming.
bool is_id_slug(std::string_view s) {
  s = trim_white_space(s);
  if (s.empty() || s.size() > 64) return false;
  auto ok = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; };
  if (s[0] == '-' || s[0] == '_') return false;
  return std::all_of(s.begin(), s.end(), ok);
}

// Anything unusable gives none. The platform comes back in lower case; the login keeps its case.
std::optional<Account> read_account(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  auto p = v.find("platform");
  auto l = v.find("login");
  if (p == v.end() || !p->is_string() || l == v.end() || !l->is_string()) return std::nullopt;
  std::string platform = unicode_lower(trim_white_space(p->get<std::string>()));
  std::string login(trim_white_space(l->get<std::string>()));
  if (platform != "kick" && platform != "twitch" && platform != "youtube") return std::nullopt;
  // Only the check skips the "@" of a YouTube login: "@Ann" is checked as "Ann" but returned as
  // "@Ann". On the other platforms an "@" fails the loop.
  std::string_view checked = login;
  if (platform == "youtube" && checked.starts_with('@')) checked.remove_prefix(1);
  if (checked.empty()) return std::nullopt;
  bool other_than_dot = false;
  for (char c : checked) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return std::nullopt;
    if (c != '.') other_than_dot = true;
  }
  // A login of dots alone, such as "..", gets through the loop and is refused here.
  if (!other_than_dot) return std::nullopt;
  return Account{platform, login};
}

}  // namespace larkspool

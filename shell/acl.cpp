#include "shell/acl.h"

#include "core/error.h"

namespace larkspool::shell {

bool glob_match(std::string_view p, std::string_view t) {
  size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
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
  return pi == p.size();
}

std::string url_origin(std::string_view url) {
  auto colon = url.find("://");
  if (colon == std::string_view::npos) return {};
  std::string scheme(url.substr(0, colon));
  for (auto& c : scheme) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  if (scheme != "http" && scheme != "https") return {};
  auto rest = url.substr(colon + 3);
  auto end = rest.find_first_of("/?#");
  std::string host(rest.substr(0, end));
  if (host.empty() || host.find('@') != std::string::npos) return {};
  for (auto& c : host) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return scheme + "://" + host;
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}
std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace larkspool::shell

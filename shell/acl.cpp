/*
 * Reduces an http or https address to its lower-case scheme and host, and answers an empty string
 * for what it cannot use.
 */
#include "shell/acl.h"

#include "core/error.h"

namespace larkspool::shell {

std::string url_origin(std::string_view url) {
  auto colon = url.find("://");
  if (colon == std::string_view::npos) return {};
  std::string scheme(url.substr(0, colon));
  for (auto& c : scheme) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  if (scheme != "http" && scheme != "https") return {};
  auto rest = url.substr(colon + 3);
  auto end = rest.find_first_of("/?#");
  std::string host(rest.substr(0, end));
  // An '@' puts a user name before the host.
  if (host.empty() || host.find('@') != std::string::npos) return {};
  for (auto& c : host) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return scheme + "://" + host;
}

}  // namespace larkspool::shell

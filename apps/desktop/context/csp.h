#pragma once
// The page's content-security policy: a map from directive to its sources, and the
// per-page text with the interface's script digests added.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "apps/desktop/context/assets.h"

namespace larkspool {

// Directive name -> its sources, one text separated by single spaces. Unordered on purpose:
// nothing may depend on the order the directives are written in.
struct CspMap {
  std::unordered_map<std::string, std::string> directives;
};

struct SecurityConfig {
  CspMap csp;
  // Directives the per-page step must leave as they are: only "style-src".
  std::vector<std::string> no_extension;
};

// The configured policy and the no-extension list ["style-src"].
SecurityConfig default_security();

// Appends the avatar address's origin to "img-src" (when the map has one). Nothing happens
// for an unset, unparsable or non-http(s) value.
void add_avatar_origin(SecurityConfig& security, std::optional<std::string_view> avatar_url);

// The policy text for one HTML page: a copy of the map with "'self'", nonces and digests
// appended to "script-src"/"style-src" unless listed as no-extension; directives joined by
// "; ". `page_key` selects the page's own digests.
std::string page_policy(const SecurityConfig& security, const EmbeddedAssets& assets, std::string_view page_key);

// The same from explicit digest lists (script digests first, then the page's).
std::string page_policy(const SecurityConfig& security, const std::vector<CspDigest>& digests);

}  // namespace larkspool

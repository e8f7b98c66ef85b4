/*
 * Builds the content-security policy as a map of directives and writes it out as text for a page.
 * default_security makes the base map, add_avatar_origin may widen it in place, and page_policy
 * works on a copy, so one page's digests do not reach the shared configuration. An avatar's origin
 * therefore shows only in policies written after it was added.
 */
#include "apps/desktop/context/csp.h"

#include "core/hosts.h"
#include "core/permission_match.h"

namespace larkspool {

namespace {

// Source texts joined with single spaces.
std::string sources(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) {
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

std::string https(std::string_view host) { return "https://" + std::string(host); }
// The wildcard covers subdomains, not the bare domain itself.
std::string https_any(std::string_view domain) { return "https://*." + std::string(domain); }

}  // namespace

SecurityConfig default_security() {
  const std::string cdn = https_any(kStreamCdnDomain);
  const std::string kick = https_any(kKickDomain);
  SecurityConfig s;
  auto& d = s.csp.directives;
  d["base-uri"] = "'none'";
  d["connect-src"] = sources({"'self' ipc: http://ipc.localhost", cdn, kick});
  d["default-src"] = "'self'";
  d["form-action"] = "'none'";
  d["frame-src"] = sources({https(kYoutubeEmbedHost), https(kTwitchPlayerHost)});
  d["img-src"] = sources({"'self' data: blob:", https(kMakerImageHost), https(kTwitchPictureHost), https(kKickFileHost),
                          https(kYoutubePictureHost), https(kYoutubeChannelPictureHost)});
  d["media-src"] = sources({"'self' blob: http://127.0.0.1:*", cdn, kick});
  d["object-src"] = "'none'";
  d["script-src"] = "'self'";
  d["style-src"] = "'self' 'unsafe-inline'";
  d["worker-src"] = "'self' blob:";
  // A hash in style-src makes browsers ignore 'unsafe-inline', so digests added there would block
  // the inline styles allowed above.
  s.no_extension = {"style-src"};
  return s;
}

namespace {

std::vector<std::string_view> tokens(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f')) ++i;
    size_t start = i;
    while (i < s.size() && !(s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f')) ++i;
    // The guard drops the empty token that trailing whitespace would leave.
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

}  // namespace

void add_avatar_origin(SecurityConfig& security, std::optional<std::string_view> avatar_url) {
  if (!avatar_url) return;
  auto origin = url_origin(*avatar_url);
  if (!origin) return;
  // A missing img-src is not created: a directive with this origin alone would replace the
  // default-src fallback and shut out the page's own pictures.
  auto it = security.csp.directives.find("img-src");
  if (it == security.csp.directives.end()) return;
  it->second += " " + *origin;
}

std::string page_policy(const SecurityConfig& security, const std::vector<CspDigest>& digests) {
  auto map = security.csp.directives;
  auto extend = [&](const std::string& name, DigestKind kind) {
    for (const auto& n : security.no_extension)
      if (n == name) return;
    std::vector<std::string_view> add;
    for (const auto& d : digests)
      if (d.kind == kind) add.push_back(d.source);
    // This must come before map[name], which would create an empty directive, and an empty source
    // list allows nothing.
    if (add.empty()) return;
    std::string& v = map[name];
    bool has_self = false;
    for (auto t : tokens(v)) has_self = has_self || t == "'self'";
    // An absent or empty directive starts as "'self'", so adding a digest does not cost the page
    // its own origin; "blob:" becomes "blob: 'self'" before the digests follow.
    if (!has_self) v = v.empty() ? "'self'" : v + " 'self'";
    for (auto a : add) {
      v += ' ';
      v += a;
    }
  };
  extend("script-src", DigestKind::Script);
  extend("style-src", DigestKind::Style);
  std::string out;
  for (const auto& [name, value] : map) {
    if (!out.empty()) out += "; ";
    out += name;
    out += ' ';
    bool first = true;
    // Splitting and rejoining turns each run of whitespace inside a value into one space.
    for (auto t : tokens(value)) {
      if (!first) out += ' ';
      out += t;
      first = false;
    }
  }
  return out;
}

std::string page_policy(const SecurityConfig& security, const EmbeddedAssets& assets, std::string_view page_key) {
  // Every page gets the digests of all script files; a key with no entry in page_digests gets just
  // those.
  std::vector<CspDigest> digests(assets.script_digests.begin(), assets.script_digests.end());
  for (const auto& page : assets.page_digests)
    if (page.key == page_key) digests.insert(digests.end(), page.digests.begin(), page.digests.end());
  return page_policy(security, digests);
}

}  // namespace larkspool

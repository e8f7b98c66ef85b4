#include "apps/desktop/context/resolve.h"

#include "core/text.h"

namespace larkspool {

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int h = hex(s[i + 1]), l = hex(s[i + 2]);
      if (h >= 0 && l >= 0) {
        out += char(h * 16 + l);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

}  // namespace

std::optional<ServedAsset> resolve_asset(const EmbeddedAssets& assets, const SecurityConfig& security,
                                         std::string_view path) {
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string name = utf8_lossy(percent_decode(path));
  if (!name.empty() && name.front() == '/') name.erase(0, 1);
  if (name.empty()) name = "index.html";
  const EmbeddedFile* hit = nullptr;
  for (const std::string& key :
       {"/" + name, "/" + name + ".html", "/" + name + "/index.html", std::string("/index.html")}) {
    if ((hit = find_embedded(assets, key))) break;
  }
  if (!hit) return std::nullopt;
  ServedAsset out;
  out.bytes = decompress_embedded(*hit);
  out.mime = asset_mime_type(hit->key, out.bytes);
  if (hit->key.ends_with(".html")) out.csp = page_policy(security, assets, hit->key);
  return out;
}

}  // namespace larkspool

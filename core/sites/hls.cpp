/*
 * Turns the text of a master playlist into a list of variants whose addresses have passed the link
 * check. read_kick_variants walks the lines, pairs each stream tag with the line after it, and
 * reads the tag's attributes through hls_attribute and height_of. One bad address costs only its
 * own variant.
 */
#include "core/sites/hls.h"

#include <charconv>

#include "core/net/link.h"
#include "core/text.h"

namespace larkspool {

namespace {

// The height in "1280x720": after the first "x", up to the next one; digits, one "+" allowed.
uint32_t height_of(const std::optional<std::string>& resolution) {
  if (!resolution) return 0;
  size_t x = resolution->find('x');
  if (x == std::string::npos) return 0;
  std::string_view h = std::string_view(*resolution).substr(x + 1);
  h = h.substr(0, h.find('x'));
  if (h.starts_with('+')) h.remove_prefix(1);
  if (h.empty() || h.front() < '0' || h.front() > '9') return 0;
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(h.data(), h.data() + h.size(), value);
  // The whole rest must be digits and fit 32 bits: "720p" or an overflowing number gives 0, the
  // same as no height.
  if (ec != std::errc() || end != h.data() + h.size()) return 0;
  return value;
}

}  // namespace

std::optional<std::string> hls_attribute(std::string_view attributes, std::string_view key) {
  // The key carries its "=", so the value starts right after it:
  // "BANDWIDTH=800,RESOLUTION=1280x720" gives "1280x720" for "RESOLUTION=".
  for (size_t start = 0;;) {
    size_t comma = attributes.find(',', start);
    std::string_view piece =
        attributes.substr(start, comma == std::string_view::npos ? attributes.npos : comma - start);
    if (piece.starts_with(key)) {
      std::string_view value = piece.substr(key.size());
      while (value.starts_with('"')) value.remove_prefix(1);
      while (value.ends_with('"')) value.remove_suffix(1);
      return std::string(value);
    }
    if (comma == std::string_view::npos) return std::nullopt;
    start = comma + 1;
  }
}

std::vector<KickVariant> read_kick_variants(std::string_view playlist, const HttpClient& http,
                                            const std::string& master_link) {
  constexpr std::string_view tag = "#EXT-X-STREAM-INF:";
  std::vector<std::string_view> lines = split_lines(playlist);
  std::vector<KickVariant> variants;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with(tag)) continue;
    // The address is the line after the tag, so a tag on the last line has none.
    if (i + 1 == lines.size()) break;
    std::string_view attributes = lines[i].substr(tag.size());
    std::string uri(lines[++i]);
    KickVariant v;
    try {
      // Resolved before the https test, since a relative address has no scheme of its own and
      // would be dropped there.
      if (!master_link.empty()) uri = absolute_link(master_link, uri);
      if (uri.size() < 8 || !uri.starts_with("https://")) continue;
      v.url = check_web_link(uri, [&](const std::string& host) { return http.resolve(host); });
    } catch (const Error&) {
      continue;
    }
    v.height = height_of(hls_attribute(attributes, "RESOLUTION="));
    // With neither VIDEO nor a readable RESOLUTION the name becomes "0p".
    v.name = hls_attribute(attributes, "VIDEO=").value_or(std::to_string(v.height) + "p");
    variants.push_back(std::move(v));
  }
  return variants;
}

}  // namespace larkspool

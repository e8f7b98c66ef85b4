/*
 * Builds watch links and checks the shape of ids from text alone, with no request made. The
 * functions are independent: vod_watch_url does not check the shape, so a caller that needs a
 * plausible id must also call has_site_vod_shape.
 */
#include "core/annotations/watch_link.h"

#include <algorithm>

#include "core/hosts.h"
#include "core/text.h"

namespace larkspool {

namespace {
bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool ascii_hex(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool slug_char(char c) { return ascii_alnum(c) || c == '-' || c == '_'; }

// A Twitch id's digits without the "v" of its link form ("v123" is 123).
std::string_view twitch_link_id(std::string_view id) {
  // The "v" goes only when a digit follows, so "vabc" is left whole.
  if (id.size() >= 2 && id[0] == 'v' && is_ascii_digit(id[1])) id.remove_prefix(1);
  return id;
}
}  // namespace

std::optional<std::string> vod_watch_url(std::string_view platform, std::string_view id,
                                         const std::optional<std::string>& channel) {
  if (platform == "youtube") return "https://" + std::string(kYoutubeWebHost) + "/watch?v=" + std::string(id);
  if (platform == "twitch")
    return "https://" + std::string(kTwitchWebHost) + "/videos/" + std::string(twitch_link_id(id));
  // The channel is part of a Kick link, trimmed and lowercased: " Ann " gives "/ann/videos/" and
  // the id.
  if (platform == "kick" && channel)
    return "https://" + std::string(kKickDomain) + "/" + unicode_lower(trim_space(*channel)) + "/videos/" +
           std::string(id);
  return std::nullopt;
}

bool has_site_vod_shape(std::string_view platform, std::string_view id, const std::optional<std::string>& channel) {
  if (platform == "youtube") return id.size() == 11 && std::all_of(id.begin(), id.end(), slug_char);
  if (platform == "twitch") {
    // A lone "v" leaves nothing and is refused; so is "vv1", as only one "v" is taken off.
    std::string_view digits = id.starts_with('v') ? id.substr(1) : id;
    return !digits.empty() && digits.size() <= 20 && std::all_of(digits.begin(), digits.end(), is_ascii_digit);
  }
  if (platform == "kick") {
    if (id.size() != 36) return false;
    for (size_t i = 0; i < id.size(); ++i) {
      // The 8-4-4-4-12 form of a UUID: 32 hex digits and 4 dashes make the 36 bytes.
      bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      if (dash ? id[i] != '-' : !ascii_hex(id[i])) return false;
    }
    if (!channel) return false;
    // Trimmed as in vod_watch_url, so the name checked is the one the link is built from, apart
    // from case.
    std::string_view c = trim_space(*channel);
    return !c.empty() && c.size() <= 100 && std::all_of(c.begin(), c.end(), slug_char);
  }
  return false;
}

std::string_view site_display_name(std::string_view platform) {
  if (platform == "youtube") return "YouTube";
  if (platform == "twitch") return "Twitch";
  if (platform == "kick") return "Kick";
  return platform;
}

std::optional<std::string> published_of(std::string_view r) {
  if (r.size() < 10 || r[4] != '-' || r[7] != '-') return std::nullopt;
  // A byte of the form 10xxxxxx continues a UTF-8 character, so cutting before it would split that
  // character. "2024-05-01T10:00:00Z" has "T" there and gives "2024-05-01".
  if (r.size() > 10 && (static_cast<unsigned char>(r[10]) & 0xC0) == 0x80) return std::nullopt;
  return std::string(r.substr(0, 10));
}

}  // namespace larkspool

#pragma once
// yt-dlp's JSON answer about a link read into a VodInfo. Keys are read from the top level
// only; a value of the wrong JSON type counts as missing, so an odd answer never fills a
// field with something that is not what it names. Channel links are kept only when they lie
// on the video's own site.
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/sites/vod_info.h"

namespace larkspool {

// Refuses playlists and live streams with the user's sentences; "yt-dlp returned no URL" and
// "yt-dlp returned no video id" when the answer lacks them.
VodInfo read_ytdlp_info(const Json& answer);

// The candidate when it is a plain https link on the page's host or one of its subdomains.
std::optional<std::string> same_site_link(std::string_view candidate, std::string_view page);

// The lower-case host of an https link without "www." or "m."; none for anything but a plain
// dotted name (no port, user part, brackets or non-ASCII).
std::optional<std::string> link_site_host(std::string_view link);

}  // namespace larkspool

#pragma once
// The platforms a VOD can come from, one row each: what the rest of the program needs to know
// about a site (its name in the library, how its details are asked again, which chat reader
// and emote providers serve it, how yt-dlp names it). Callers look a platform up here instead
// of comparing its name, so a site's differences are its row and its own file beside this one
// (kick.h, twitch.h, youtube.h); a new site is one more of each. The names are compared
// exactly, case and all: a platform not in the table is another yt-dlp site.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/rows/vod_rows.h"

namespace larkspool {

enum class SiteKind { twitch, kick, youtube, local };

// The chat readers of core/chat; it switches on this.
enum class ChatReader { none, twitch, kick, youtube };

// Which emote providers index the site's channels: none, only those that index more sites than
// Twitch (7TV), or all of them.
enum class EmoteReach { none, wide_providers, all_providers };

struct Site {
  SiteKind kind;
  std::string_view platform;  // the VOD row's platform
  bool on_web;                // false for files on this computer: there is no site to ask
  // Whether the site's own API can ask the VOD's channel again; null, or false for this VOD:
  // only yt-dlp can.
  bool (*own_api_reads)(const Vod& vod);
  bool named_by_ytdlp;  // yt-dlp's extractor keys for it start with the platform, case aside
  // The program plays its VODs without their video downloaded (the site's player, the file).
  bool has_player;
  ChatReader chat;
  EmoteReach emotes;
  bool annotations;  // the annotations service may publish annotations of its VODs
};

std::span<const Site> all_sites();

// The row of the platform; none for a platform of any other site.
const Site* site_for(std::string_view platform);

// False for another site's platform too: a whole VOD of such a site downloads its video.
bool has_player(std::string_view platform);
// False for another site's platform too.
bool has_annotations_service(std::string_view platform);

// The platform of a yt-dlp extractor key ("TwitchVod" is "twitch"); the key in lower case for
// any other site.
std::string platform_of_extractor(std::string_view extractor_key);

}  // namespace larkspool

/*
 * Keeps the known platforms in one constant table and answers lookups by scanning it from the top.
 * The two yes/no questions go through site_for, so an unknown platform reads as false.
 */
#include "core/sites/sites.h"

#include "core/paths/paths.h"
#include "core/sites/kick.h"
#include "core/sites/twitch.h"

namespace larkspool {

namespace {

// Kick is judged by the VOD's link, the other two by its stored id.
bool kick_reads(const Vod& vod) { return parse_kick_vod_link(vod.url).has_value(); }
bool twitch_reads(const Vod& vod) { return is_twitch_vod_id(vod.platform_id); }
bool youtube_reads(const Vod& vod) { return is_youtube_id(vod.platform_id); }

constexpr Site sites[] = {
    {SiteKind::twitch, "twitch", true, twitch_reads, true, true, ChatReader::twitch, EmoteReach::all_providers, true},
    {SiteKind::kick, "kick", true, kick_reads, true, true, ChatReader::kick, EmoteReach::wide_providers, true},
    {SiteKind::youtube, "youtube", true, youtube_reads, true, true, ChatReader::youtube, EmoteReach::none, true},
    {SiteKind::local, "local", false, nullptr, false, true, ChatReader::none, EmoteReach::none, false},
};

}  // namespace

std::span<const Site> all_sites() { return sites; }

// The pointer leads into the constant table: it stays valid for the whole run, and the caller
// doesn't own it.
const Site* site_for(std::string_view platform) {
  for (const Site& site : sites)
    if (site.platform == platform) return &site;
  return nullptr;
}

bool has_player(std::string_view platform) {
  const Site* site = site_for(platform);
  return site && site->has_player;
}

bool has_annotations_service(std::string_view platform) {
  const Site* site = site_for(platform);
  return site && site->annotations;
}

// "TwitchVod" becomes "twitchvod", which starts with "twitch". Only A to Z are lowered, and the
// local row never matches.
std::string platform_of_extractor(std::string_view extractor_key) {
  std::string key;
  for (char c : extractor_key) key += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
  for (const Site& site : sites)
    if (site.named_by_ytdlp && key.starts_with(site.platform)) return std::string(site.platform);
  return key;
}

}  // namespace larkspool

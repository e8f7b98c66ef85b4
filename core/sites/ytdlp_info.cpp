/*
 * Reads yt-dlp's JSON answer into a VodInfo and decides which channel links may go into it. Small
 * readers fetch one member each and give nothing when it is missing or of the wrong type, so
 * read_ytdlp_info has to deal only with absent values. It refuses playlists and live streams
 * first, then needs a URL and an id, and leaves other fields empty or at a default. Channel links
 * pass through same_site_link, which compares hosts reduced by link_site_host.
 */
#include "core/sites/ytdlp_info.h"

#include <cmath>

#include "core/error.h"
#include "core/sites/messages.h"
#include "core/sites/sites.h"
#include "core/sites/text_scan.h"
#include "core/utc_time.h"

namespace larkspool {

namespace {

// The pointer leads into `answer` and is valid only as long as that is alive and unchanged.
const Json* member(const Json& answer, std::string_view key) {
  if (!answer.is_object()) return nullptr;
  auto it = answer.find(key);
  return it == answer.end() ? nullptr : &*it;
}

std::optional<std::string> text_at(const Json& answer, std::string_view key) {
  const Json* v = member(answer, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<double> number_at(const Json& answer, std::string_view key) {
  const Json* v = member(answer, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

bool is_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<std::string> published_day(const std::optional<std::string>& upload_date) {
  // The eight-digit check makes the fixed cuts below valid: "20231114" becomes "2023-11-14", while
  // "2023-11-14" has ten characters and gives none.
  if (!upload_date || upload_date->size() != 8 || !is_digits(*upload_date)) return std::nullopt;
  const std::string& d = *upload_date;
  return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
}

std::optional<std::string> started_at(const Json& answer, const std::string& extractor_key) {
  std::optional<double> stamp;
  // Only the exact key "Youtube" counts here; another YouTube extractor's answer gets no start
  // time.
  if (extractor_key == "Youtube" && text_at(answer, "live_status") == "was_live")
    stamp = number_at(answer, "release_timestamp");
  else if (extractor_key == "TwitchVod") stamp = number_at(answer, "timestamp");
  // Written as !(x > 0) so that NaN is refused along with zero and negative numbers.
  if (!stamp || !(*stamp > 0) || !std::isfinite(*stamp)) return std::nullopt;
  return format_utc_time(*stamp);
}

}  // namespace

VodInfo read_ytdlp_info(const Json& answer) {
  if (answer.is_object()) {
    if (text_at(answer, "_type") == "playlist") throw Error(std::string(sites_texts::playlist_link));
    if (const Json* live = member(answer, "is_live"); live && live->is_boolean() && live->get<bool>())
      throw Error(std::string(sites_texts::still_live));
  }
  VodInfo info;
  info.published = published_day(text_at(answer, "upload_date"));
  std::string extractor_key = text_at(answer, "extractor_key").value_or("");
  // A clip is known by its display_id alone; without one the call fails further down, even if "id"
  // is there.
  std::optional<std::string> video_id = text_at(answer, extractor_key == "TwitchClips" ? "display_id" : "id");
  auto url = text_at(answer, "webpage_url");
  if (!url) url = text_at(answer, "original_url");
  if (!url) throw Error("yt-dlp returned no URL");
  // Must be set before the channel links are read, since they are compared with it.
  info.url = *url;

  auto channel = text_at(answer, "channel");
  auto uploader = text_at(answer, "uploader");
  // The uploader's link and login are used only when they belong to the named channel. With
  // channel "Al" and uploader "Bo" they would describe Bo, so both are passed over.
  const bool same_channel = !channel || (uploader && *uploader == *channel);
  if (same_channel)
    if (auto link = text_at(answer, "uploader_url")) info.channel_url = same_site_link(*link, info.url);
  // Also reached when the uploader's link was there but lay on another site.
  if (!info.channel_url)
    if (auto link = text_at(answer, "channel_url")) info.channel_url = same_site_link(*link, info.url);

  info.platform = platform_of_extractor(extractor_key);
  if (!video_id) throw Error("yt-dlp returned no video id");
  info.platform_id = *video_id;
  info.title = text_at(answer, "title").value_or("Untitled");
  info.channel = channel ? channel : uploader;
  if (same_channel) info.channel_login = text_at(answer, "uploader_id");
  info.duration = number_at(answer, "duration");
  info.thumbnail = text_at(answer, "thumbnail");
  info.started_at = started_at(answer, extractor_key);
  return info;
}

std::optional<std::string> link_site_host(std::string_view link) {
  constexpr std::string_view scheme = "https://";
  if (!link.starts_with(scheme)) return std::nullopt;
  std::string_view rest = link.substr(scheme.size());
  std::string host(rest.substr(0, rest.find_first_of("/?#")));
  if (host.empty()) return std::nullopt;
  for (char& c : host) {
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
    bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!allowed) return std::nullopt;
  }
  if (host.front() == '.' || host.back() == '.' || host.find("..") != std::string::npos) return std::nullopt;
  if (host.starts_with("www.")) host.erase(0, 4);
  else if (host.starts_with("m.")) host.erase(0, 2);
  return host;
}

std::optional<std::string> same_site_link(std::string_view candidate, std::string_view page) {
  if (candidate.size() > 2048 || has_space_control_or_backslash(candidate)) return std::nullopt;
  auto host = link_site_host(candidate);
  auto page_host = link_site_host(page);
  if (!host || !page_host) return std::nullopt;
  if (host->find('.') == std::string::npos) return std::nullopt;
  // The added dot keeps "notyoutube.com" from passing as a subdomain of "youtube.com", while
  // "studio.youtube.com" does pass.
  if (*host != *page_host && !host->ends_with("." + *page_host)) return std::nullopt;
  return std::string(candidate);
}

}  // namespace larkspool

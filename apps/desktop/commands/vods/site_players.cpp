// Playing footage straight from the sites: a Twitch clip's playable video address and the
// variants of a Kick VOD's HLS stream. Nothing is stored; every call asks afresh. The Kick link
// and the stream address in Kick's answer pass link safety before they are used.
#include <charconv>

#include "apps/desktop/commands/vods/vods.h"
#include "apps/desktop/messages.h"
#include "apps/desktop/runtime.h"
#include "core/chat/channel_identity.h"
#include "core/net/link.h"
#include "core/paths/paths.h"
#include "core/sites/hls.h"
#include "core/sites/kick.h"
#include "core/sites/twitch.h"
#include "core/text.h"

namespace larkspool::desktop {
namespace texts = larkspool::desktop_texts;

namespace {

constexpr size_t playlist_limit = 1 << 20;

// "720" or "+720" that fits in 32 bits; none for anything else.
std::optional<uint32_t> quality_number(const Json& quality) {
  if (!quality.is_string()) return std::nullopt;
  std::string_view text = quality.get_ref<const std::string&>();
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The best entry at most 720 high (one without a number counts as 0, the later of two equals
// wins); the first entry when none is; none for an empty list.
const Json* chosen_quality(const Json& qualities) {
  if (!qualities.is_array() || qualities.empty()) return nullptr;
  const Json* best = nullptr;
  uint32_t best_height = 0;
  for (const Json& entry : qualities) {
    const Json* quality = larkspool::json_at(entry, "/quality");
    std::optional<uint32_t> height = quality ? quality_number(*quality) : std::nullopt;
    if (height && *height > 720) continue;
    if (!best || height.value_or(0) >= best_height) {
      best = &entry;
      best_height = height.value_or(0);
    }
  }
  return best ? best : &qualities.front();
}

const std::string* text_at(const Json& root, std::string_view pointer) {
  const Json* v = larkspool::json_at(root, pointer);
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

std::string playable_clip_address(const Json& clip) {
  const std::string* signature = text_at(clip, "/playbackAccessToken/signature");
  const std::string* value = text_at(clip, "/playbackAccessToken/value");
  if (!signature || !value) throw larkspool::Error(std::string(texts::twitch_clip_locked));
  const Json* qualities = larkspool::json_at(clip, "/videoQualities");
  const Json* entry = qualities ? chosen_quality(*qualities) : nullptr;
  const std::string* source = entry ? text_at(*entry, "/sourceURL") : nullptr;
  if (!source || source->size() <= 7 || !source->starts_with("https://"))
    throw larkspool::Error(std::string(texts::twitch_clip_unplayable));
  return *source + "?sig=" + larkspool::percent_encode(*signature) + "&token=" + larkspool::percent_encode(*value);
}

}  // namespace

std::string cmd_twitch_clip_video(AppState& state, std::string slug) {
  const bool only_vs = slug.find_first_not_of('v') == std::string::npos;
  if (only_vs || larkspool::is_twitch_vod_id(slug)) throw larkspool::Error(std::string(texts::not_a_twitch_clip));
  return TaskRuntime::get().blocking([&] {
    Json clip = larkspool::lookup_twitch_clip(state.chat_net, larkspool::twitch_clip_video_query, slug);
    return playable_clip_address(clip);
  });
}

Json cmd_kick_stream(AppState& state, std::string url) {
  return TaskRuntime::get().blocking([&] {
    const larkspool::HttpClient& http = *state.http;
    auto resolve = [&](const std::string& host) { return http.resolve(host); };
    const larkspool::Clock& clock = *state.clock;
    larkspool::KickVod vod =
        larkspool::read_kick_vod(larkspool::check_web_link(url, resolve), larkspool::new_cancel_flag(), http, clock);
    std::string master = larkspool::check_web_link(vod.playback_url, resolve);
    std::string playlist = larkspool::fetch_limited(http, master, playlist_limit, larkspool::new_cancel_flag(), clock);
    Json variants = Json::array();
    for (const larkspool::KickVariant& v : larkspool::read_kick_variants(larkspool::utf8_lossy(playlist), http))
      variants.push_back(Json{{"name", v.name}, {"height", v.height}, {"url", v.url}});
    if (variants.empty()) throw larkspool::Error(std::string(texts::kick_unplayable));
    return variants;
  });
}

}  // namespace larkspool::desktop

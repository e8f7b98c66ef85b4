/*
 * Reads one Kick VOD in a single pass: the link is parsed into channel and id, the id goes into a
 * playback request, and the JSON answer is turned into a KickVod. The value helpers treat a
 * missing key and a wrong type alike, as no value, so an unexpected answer leads to a fallback or
 * a worded refusal. Text from the answer enters an address built here only after is_plain_key has
 * passed it; the playback address is handed on as Kick gave it, with only its https prefix tested.
 */
#include "core/sites/kick.h"

#include <vector>

#include "core/error.h"
#include "core/hosts.h"
#include "core/sites/messages.h"
#include "core/text.h"

namespace larkspool {

namespace {

// 1,048,576 bytes, the most of an answer that send_request is told to accept.
constexpr size_t kick_body_limit = 1 << 20;

// The value under a path of object keys ("playback_url/vod"); null when any step is missing.
const Json* value_at(const Json& root, std::initializer_list<std::string_view> keys) {
  // The result points into root, so root must outlive it. A null root, as left by an unparsed
  // body, isn't an object and gives null at the first key.
  const Json* v = &root;
  for (std::string_view key : keys) {
    if (!v->is_object()) return nullptr;
    auto it = v->find(key);
    if (it == v->end()) return nullptr;
    v = &*it;
  }
  return v;
}

std::optional<std::string> text_at(const Json& root, std::initializer_list<std::string_view> keys) {
  // A number or a null at the path counts as no text; nothing is converted.
  const Json* v = value_at(root, keys);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

bool is_hex_or_dash(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

// Only these characters may go from Kick's answer into a link of ours.
bool is_plain_key(std::string_view key) {
  // An empty key would leave an empty path segment in the link, so it is refused too.
  if (key.empty()) return false;
  for (char c : key)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

std::vector<std::string_view> split_at_slash(std::string_view text) {
  std::vector<std::string_view> pieces;
  // Empty pieces are kept: "a//b" gives "a", "" and "b", and an empty text gives one empty piece.
  // Callers that don't want them drop them. The pieces are views, so the text must outlive them.
  for (size_t start = 0;;) {
    size_t slash = text.find('/', start);
    pieces.push_back(text.substr(start, slash == std::string_view::npos ? text.npos : slash - start));
    if (slash == std::string_view::npos) return pieces;
    start = slash + 1;
  }
}

std::string playback_request_body() {
  // Json::object() is spelled out for the empty members so that they are sent as {} and not as
  // null.
  Json body = Json::object();
  body["user_session"] = Json::object({{"non_personalised_ads", true}});
  body["video_player"] = Json::object({{"player", Json::object()}});
  body["video_session"] = Json::object();
  return write_json(body);
}

}  // namespace

std::optional<KickVodLink> parse_kick_vod_link(std::string_view link) {
  if (size_t scheme = link.find("://"); scheme != std::string_view::npos) link.remove_prefix(scheme + 3);
  if (link.size() > 3 && link.starts_with("www.")) link.remove_prefix(4);
  // The "/" must follow the domain at once, or a host such as "kick.com.example" would pass as
  // Kick.
  if (!link.starts_with(kKickDomain) || link.substr(kKickDomain.size(), 1) != "/") return std::nullopt;
  std::string_view path = link.substr(kKickDomain.size() + 1);
  path = path.substr(0, path.find_first_of("?#"));
  std::vector<std::string_view> pieces;
  // Dropping empty pieces lets a doubled or trailing slash through without changing the count of
  // three.
  for (std::string_view piece : split_at_slash(path))
    if (!piece.empty()) pieces.push_back(piece);
  if (pieces.size() != 3 || pieces[1] != "videos" || pieces[2].size() != 36) return std::nullopt;
  for (char c : pieces[2])
    if (!is_hex_or_dash(c)) return std::nullopt;
  KickVodLink out{std::string(pieces[0]), std::string(pieces[2])};
  // Adding 32 turns an ASCII capital into its small letter, 'A' (65) into 'a' (97). One VOD thus
  // has one id however its link was typed; the channel keeps its case.
  for (char& c : out.vod_id)
    if (c >= 'A' && c <= 'F') c = char(c + 32);
  return out;
}

KickPlayback fetch_kick_playback(std::string_view vod_id, const CancelFlag& cancel, const HttpClient& http,
                                 const Clock& clock) {
  HttpRequest request;
  request.method = "POST";
  // The id goes into the path unescaped. parse_kick_vod_link has limited it to hex digits and
  // dashes, so callers should pass an id from there.
  request.url = "https://" + std::string(kKickApiHost) + "/api/v1/stream/" + std::string(vod_id) + "/playback";
  request.headers = {{"Content-Type", "application/json"}};
  request.body = playback_request_body();
  request.any_status = true;
  HttpResponse response = with_context(
      "contact Kick", [&] { return send_request(http, std::move(request), kick_body_limit, cancel, clock); });
  KickPlayback playback;
  playback.status = static_cast<uint16_t>(response.status);
  // The status is already stored, so a 404 with a broken body still counts as a 404. The body is
  // parsed only when it arrived whole and is valid UTF-8.
  if (!response.body_error && is_valid_utf8(response.body)) {
    try {
      playback.body = parse_json(response.body).root;
    } catch (const std::exception&) {
      playback.body = nullptr;
    }
  }
  return playback;
}

std::optional<std::string> kick_video_text(const Json& answer, std::string_view key) {
  auto text = text_at(answer, {"video_session", key});
  if (!text || text->empty()) return std::nullopt;
  return text;
}

std::optional<std::string> kick_thumbnail(const Json& answer) {
  auto source = text_at(answer, {"playback_url", "thumbnail"});
  if (!source) return std::nullopt;
  constexpr std::string_view marker = "/ivs/v1/";
  size_t at = source->find(marker);
  if (at == std::string::npos) return std::nullopt;
  std::vector<std::string_view> pieces = split_at_slash(std::string_view(*source).substr(at + marker.size()));
  // The account, the channel key, then the recording key just before the first "media".
  if (pieces.size() < 3) return std::nullopt;
  // For "acct/chan/2024/rec/media/x" after the marker, the channel key is "chan", "media" is found
  // at index 4, and the recording key is "rec" at index 3.
  std::string_view channel_key = pieces[1];
  size_t media = 3;
  while (media < pieces.size() && pieces[media] != "media") ++media;
  // With "media" at index 2 the piece before it would be the channel key, not a recording key. An
  // index equal to the size means no "media" was found.
  if (pieces[2] == "media" || media == pieces.size()) return std::nullopt;
  std::string_view recording_key = pieces[media - 1];
  if (!is_plain_key(channel_key) || !is_plain_key(recording_key)) return std::nullopt;
  return "https://" + std::string(kKickImageHost) + "/video_thumbnails/" + std::string(channel_key) + "/" +
         std::string(recording_key) + "/360.webp";
}

KickVod read_kick_vod(std::string_view link, const CancelFlag& cancel, const HttpClient& http, const Clock& clock) {
  auto vod = parse_kick_vod_link(link);
  if (!vod) throw Error("not a Kick VOD link");
  KickPlayback playback = fetch_kick_playback(vod->vod_id, cancel, http, clock);
  // 404 is tested first because it has its own sentence; every other status but 200 shares one,
  // filled with the number and Kick's own error type.
  if (playback.status == 404) throw Error(std::string(sites_texts::kick_vod_missing));
  if (playback.status != 200) {
    std::string detail = text_at(playback.body, {"data", "type"}).value_or("unknown error");
    throw Error(fill_text(sites_texts::kick_not_responding, {std::to_string(playback.status), detail}));
  }
  // A 200 answer can still lack the address, and without it there is nothing to play, so this is
  // checked before any field is filled.
  auto playback_url = text_at(playback.body, {"playback_url", "vod"});
  if (!playback_url || playback_url->size() < 8 || !playback_url->starts_with("https://"))
    throw Error(std::string(sites_texts::kick_subscriber_only));

  KickVod out;
  VodInfo& info = out.info;
  info.platform = "kick";
  info.platform_id = vod->vod_id;
  info.url = "https://" + std::string(kKickDomain) + "/" + vod->channel + "/videos/" + vod->vod_id;
  info.title = kick_video_text(playback.body, "video_title").value_or("Untitled");
  info.channel = kick_video_text(playback.body, "video_series").value_or(vod->channel);
  info.channel_login = vod->channel;
  // Zero, a negative number or a non-number leaves the duration unset.
  if (const Json* d = value_at(playback.body, {"video_session", "video_duration"}); d && d->is_number())
    if (double seconds = d->get<double>(); seconds > 0) info.duration = seconds;
  info.thumbnail = kick_thumbnail(playback.body);
  out.playback_url = *playback_url;
  return out;
}

}  // namespace larkspool

/*
 * Finds the numeric id of the channel that owns a VOD and remembers it in a small JSON file per
 * VOD. find_channel tries that file first, then asks Kick or Twitch, and saves what it learns.
 * Failed lookups are noted in net.unreachable under the file's path, which holds back further
 * requests for a while. The Twitch clip lookups and fetch_json_or_none serve as the request layer
 * below it and can also be called directly.
 */
#include "core/chat/channel_identity.h"

#include <cstdio>

#include "core/chat/messages.h"
#include "core/chat/pacing.h"
#include "core/files.h"
#include "core/hosts.h"
#include "core/log.h"
#include "core/sites/sites.h"
#include "core/sites/twitch.h"

namespace larkspool {

namespace {

// Allows 1 to 20 ASCII digits. Saved and freshly fetched ids pass the same test, so a damaged file
// is ignored and an odd answer is never saved.
bool is_channel_id(std::string_view id) {
  if (id.empty() || id.size() > 20) return false;
  for (char c : id)
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_name_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

// A missing file, broken JSON or a field that isn't a string all read as nothing saved, so the
// caller asks the site again and doesn't fail.
std::optional<EmoteChannel> read_channel_file(const std::filesystem::path& path) {
  try {
    auto text = read_file_if_exists(path);
    if (!text) return std::nullopt;
    Json v = parse_json(*text).root;
    const Json* platform = json_at(v, "/platform");
    const Json* id = json_at(v, "/id");
    if (!platform || !id || !platform->is_string() || !id->is_string()) return std::nullopt;
    return EmoteChannel{platform->get<std::string>(), id->get<std::string>()};
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string kick_owner(const ChatNet& net, const Vod& vod) {
  const std::string_view url = vod.url;
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) throw Error("not a Kick VOD link");
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find("://"));
  const size_t slash = rest.find('/');
  std::string_view name = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  name = name.substr(0, name.find('/'));
  // The name goes into the request path below, so it must not be empty or hold characters such as
  // "?" or "%" that would change the address.
  bool usable = !name.empty();
  for (char c : name) usable = usable && is_name_char(c);
  if (!usable) throw Error("not a Kick VOD link");
  auto answer =
      fetch_json_or_none(net, "https://" + std::string(kKickApiHost) + "/api/v2/channels/" + std::string(name));
  if (!answer) throw Error(std::string(chat_texts::kick_unknown_channel));
  const Json* user = json_at(*answer, "/user_id");
  // Accepts whole numbers from 0 up, however the parser typed them; a negative number, a fraction
  // or a string counts as no owner. The check must come before the unsigned conversion.
  if (!user || !(user->is_number_unsigned() || (user->is_number_integer() && user->get<int64_t>() >= 0)))
    throw Error(std::string(chat_texts::kick_no_owner));
  return std::to_string(user->get<uint64_t>());
}

// One request, not paced and not asked again.
Json post_once(const ChatNet& net, const std::string& url, const Json& body, const ExtraHeader& header) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {header, {"Content-Type", "application/json"}};
  request.body = write_json(body);
  // The cancel flag is new and held by nobody else, so this request can't be canceled from
  // outside.
  HttpResponse answer = with_context("contact Twitch", [&] {
    return send_request(*net.http, std::move(request), json_answer_limit, new_cancel_flag(), *net.clock);
  });
  // A failure while reading the body comes back inside the answer, so it is thrown before a
  // partial body could be parsed.
  if (answer.body_error) throw *answer.body_error;
  return parse_json(answer.body).root;
}

std::string twitch_video_owner(const ChatNet& net, const std::string& video_id) {
  const Json reply = post_graphql(  // the pointer below points into it
      [&](const std::string& url, const Json& body, const ExtraHeader& header) {
        return post_once(net, url, body, header);
      },
      twitch_question(twitch_video_owner_query, {{"id", video_id}}));
  const Json* id = json_at(reply, "/data/video/owner/id");
  if (!id || !id->is_string()) throw Error(std::string(chat_texts::twitch_no_vod_owner));
  return id->get<std::string>();
}

std::string twitch_owner(const ChatNet& net, const Vod& vod) {
  std::string_view video = vod.platform_id;
  while (video.starts_with('v')) video.remove_prefix(1);
  // Digits alone mean a video, so "v123" asks for video 123; another id is taken for a clip slug.
  bool digits = true;
  for (char c : video) digits = digits && c >= '0' && c <= '9';
  if (digits) return twitch_video_owner(net, std::string(video));
  // Passes the id as stored, not the stripped one, since a slug may itself begin with "v".
  ClipDetails clip = twitch_clip_details(net, vod.platform_id);
  if (!clip.broadcaster_id) throw Error(std::string(chat_texts::twitch_no_clip_owner));
  return *clip.broadcaster_id;
}

}  // namespace

std::filesystem::path channel_file_path(const std::filesystem::path& folder, const Vod& vod) {
  return folder / (vod.platform + "-video-" + vod.platform_id + ".channel.json");
}

void save_beside(const std::filesystem::path& path, std::string_view text) {
  try {
    std::filesystem::path temp = path;
    // Only the last extension changes, so "a.channel.json" is written by way of "a.channel.part"
    // in the same folder.
    temp.replace_extension(".part");
    write_file_atomic_via(path, text, temp);
  } catch (const std::exception& e) {
    // A failed save is only logged: the caller already has its answer, and a later call just looks
    // it up again.
    log_line(display_path(path) + ": " + as_error(e).message());
  }
}

EmoteChannel find_channel(const ChatNet& net, const Vod& vod, const std::filesystem::path& folder) {
  const std::filesystem::path path = channel_file_path(folder, vod);
  // The platform must match as well as the id's form, or the file is passed over and later
  // overwritten.
  if (auto saved = read_channel_file(path); saved && is_channel_id(saved->id) && saved->platform == vod.platform)
    return *saved;
  // Keyed by the file's path, so one VOD's failure doesn't hold back another. It comes after the
  // saved file, which still answers during the pause.
  if (net.unreachable->recently(path, *net.clock)) throw Error("couldn't be reached a moment ago");
  std::string id;
  try {
    const Site* site = site_for(vod.platform);
    id = site && site->kind == SiteKind::kick ? kick_owner(net, vod) : twitch_owner(net, vod);
    // Thrown inside the try, so an unusable id is noted as a failure just like a failed request.
    if (!is_channel_id(id)) throw Error("an unexpected channel id");
  } catch (...) {
    // Notes the failure, then rethrows the same exception so the caller sees the real cause.
    net.unreachable->note(path, true, net.clock->now());
    throw;
  }
  net.unreachable->note(path, false, net.clock->now());
  EmoteChannel channel{vod.platform, id};
  save_beside(path, write_json({{"platform", channel.platform}, {"id", channel.id}}));
  return channel;
}

ClipDetails twitch_clip_details(const ChatNet& net, const std::string& slug) {
  Json clip = lookup_twitch_clip(net, twitch_clip_details_query, slug);
  ClipDetails out;
  const Json* video = json_at(clip, "/video/id");
  const Json* offset = json_at(clip, "/videoOffsetSeconds");
  // The video and the offset are set together or not at all, because an offset means nothing
  // without its video. Duration and broadcaster are each filled on their own.
  if (video && video->is_string() && offset && offset->is_number()) {
    out.video_id = video->get<std::string>();
    out.offset = offset->get<double>();
  }
  if (const Json* d = json_at(clip, "/durationSeconds"); d && d->is_number()) out.duration = d->get<double>();
  if (const Json* b = json_at(clip, "/broadcaster/id"); b && b->is_string()) out.broadcaster_id = b->get<std::string>();
  return out;
}

Json lookup_twitch_clip(const ChatNet& net, std::string_view query, const std::string& slug) {
  Json reply = post_graphql(paced_post(net, new_cancel_flag()), twitch_question(query, {{"slug", slug}}));
  const Json* clip = json_at(reply, "/data/clip");
  // An absent clip and a null one both count as unknown, so callers get a clip that isn't null.
  if (!clip || clip->is_null()) throw Error(std::string(chat_texts::twitch_unknown_clip));
  return *clip;
}

std::optional<Json> fetch_json_or_none(const ChatNet& net, const std::string& url) {
  std::string body;
  try {
    body = fetch_limited(*net.http, url, json_answer_limit, new_cancel_flag(), *net.clock);
  } catch (const std::exception& e) {
    // A client error means the site has no such thing and becomes an empty result; other failures
    // are rethrown, so an outage isn't mistaken for a missing channel.
    if (is_client_error(e)) return std::nullopt;
    throw;
  }
  try {
    return parse_json(body).root;
  } catch (const Error& e) {
    // Names the address without its query; an unreadable body is an error, not an empty result.
    throw Error(e).context("unreadable " + url_without_query(url));
  }
}

}  // namespace larkspool

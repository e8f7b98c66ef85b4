// Asking a VOD's site again who its channel is. Only the channel's login and address change;
// a refresh of a VOD that is already asking answers null. The stored link passes link safety
// again before it is used: it may have been stored under rules older than today's.
#include <filesystem>

#include "apps/desktop/commands/annotations/checks.h"
#include "apps/desktop/commands/vods/probe_files.h"
#include "apps/desktop/commands/vods/vods.h"
#include "apps/desktop/events/vod_event.h"
#include "apps/desktop/messages.h"
#include "apps/desktop/runtime.h"
#include "core/chat/pacing.h"
#include "core/files.h"
#include "core/net/link.h"
#include "core/paths/paths.h"
#include "core/process/tools.h"
#include "core/rows/messages.h"
#include "core/sites/kick.h"
#include "core/sites/lookup.h"
#include "core/sites/messages.h"
#include "core/sites/sites.h"
#include "core/sites/twitch.h"
#include "core/sites/youtube.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;
namespace texts = larkspool::desktop_texts;

namespace {

// What a site answered. Kick and Twitch give a login and no address, so url stays empty for them.
struct Channel {
  std::optional<std::string> login, url;
};

[[noreturn]] void fail(std::string_view text) { throw larkspool::Error(std::string(text)); }

// The host lookup is handed in as a callback, and callers go on with the link this returns, not
// with the stored one.
std::string checked_link(const AppState& state, const std::string& link) {
  const larkspool::HttpClient& http = *state.http;
  return larkspool::check_web_link(link, [&](const std::string& host) { return http.resolve(host); });
}

Channel ask_kick(const AppState& state, const larkspool::Vod& vod) {
  larkspool::KickVod kick =
      larkspool::read_kick_vod(checked_link(state, vod.url), larkspool::new_cancel_flag(), *state.http, *state.clock);
  // An answer about another video would put a stranger's channel on this VOD.
  if (kick.info.platform_id != vod.platform_id) fail(texts::another_video);
  return {kick.info.channel_login, std::nullopt};
}

Channel ask_twitch(AppState& state, const larkspool::Vod& vod) {
  // Only one "v" may lead the digits.
  std::string_view id = vod.platform_id;
  // v123 is asked for as 123, while vv123 still starts with v after one is removed and is refused.
  if (id.starts_with('v')) id.remove_prefix(1);
  if (id.starts_with('v')) fail(texts::not_a_twitch_vod_id);
  Json reply = larkspool::post_graphql(larkspool::paced_post(state.chat_net, larkspool::new_cancel_flag()),
                                       larkspool::twitch_question(larkspool::twitch_video_login_query, {{"id", id}}));
  const Json* video = larkspool::json_at(reply, "/data/video");
  // A null video means Twitch does not know the id, which gets a message of its own, apart from a
  // reply about some other video.
  if (!video || video->is_null()) fail(texts::twitch_unknown_vod);
  const Json* answered = larkspool::json_at(*video, "/id");
  // The id in the reply is compared with the digits that were sent, without the leading v.
  if (!video->is_object() || !answered || *answered != id) fail(texts::twitch_other_vod);
  const Json* login = larkspool::json_at(*video, "/owner/login");
  if (!login || !login->is_string() || login->get_ref<const std::string&>().empty()) fail(texts::twitch_no_channel);
  return {login->get<std::string>(), std::nullopt};
}

Channel ask_youtube(const AppState& state, const larkspool::Vod& vod) {
  // Asked by the VOD's id; the stored link is not used, so it needs no check here.
  larkspool::YoutubeChannel channel =
      larkspool::youtube_oembed(vod.platform_id, larkspool::new_cancel_flag(), *state.http, *state.clock);
  return {channel.handle, channel.url};
}

Channel ask_ytdlp(const AppState& state, const larkspool::Vod& vod, const larkspool::YtDlpTool& ytdlp) {
  std::string link = checked_link(state, vod.url);
  const fs::path& storage = state.folders.storage;
  larkspool::with_context("create " + larkspool::display_path(larkspool::work_folder(state.folders)),
                          [&] { fs::create_directories(larkspool::work_folder(state.folders)); });
  const fs::path probe = new_probe_path(storage, *state.clock);
  // Declared before the lookup, so the probe file is removed on each way out, also when the lookup
  // throws or finds another video.
  larkspool::RemoveAtScopeEnd remove{probe};
  larkspool::VodInfo info =
      larkspool::lookup_link(ytdlp, link, probe, larkspool::new_cancel_flag(), *state.http, *state.clock);
  if (info.platform != vod.platform || info.platform_id != vod.platform_id) fail(texts::another_video);
  return {info.channel_login, info.channel_url};
}

Channel ask_site(AppState& state, const larkspool::Vod& vod, const larkspool::YtDlpTool& ytdlp) {
  const larkspool::Site* site = larkspool::site_for(vod.platform);
  // The site's own API is asked only when the site has a test for it and that test accepts the
  // VOD. Otherwise, and for a platform without a known site, yt-dlp looks the link up.
  if (!site || !site->own_api_reads || !site->own_api_reads(vod)) return ask_ytdlp(state, vod, ytdlp);
  switch (site->kind) {
    case larkspool::SiteKind::kick:
      return ask_kick(state, vod);
    case larkspool::SiteKind::twitch:
      return ask_twitch(state, vod);
    case larkspool::SiteKind::youtube:
      return ask_youtube(state, vod);
    case larkspool::SiteKind::local:
      break;
  }
  return ask_ytdlp(state, vod, ytdlp);
}

// Works in three steps: read the VOD, ask its site, write the answer. The question is asked
// between the two library calls, not inside one, so a slow site does not hold up the library.
larkspool::Vod refresh(AppState& state, int64_t id) {
  auto ytdlp = larkspool::find_ytdlp(larkspool::tools_folder(state.folders));
  // Needed up front, before it is known whether the site's own API or yt-dlp will answer.
  if (!ytdlp) fail(larkspool::sites_texts::downloader_missing);
  std::optional<larkspool::Vod> vod =
      larkspool::run_unpoisoned(state.write_library, [&](Library& lib) { return larkspool::get_vod(lib, id); });
  if (!vod) fail(larkspool::rows_texts::vod_gone);
  const larkspool::Site* site = larkspool::site_for(vod->platform);
  // A VOD with a source file has no site to ask, nor has one whose site is not on the web. An
  // unknown platform passes and is left to yt-dlp.
  if (vod->source_path || (site && !site->on_web)) fail(texts::no_site_to_ask);

  Channel channel = ask_site(state, *vod, *ytdlp);

  vod = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    larkspool::refresh_channel_identity(lib, id, channel.login, channel.url);
    return larkspool::get_vod(lib, id);
  });
  // The VOD may have been deleted while its site was being asked, so it is looked for a second
  // time.
  if (!vod) fail(larkspool::rows_texts::vod_gone);
  vod->partial = vod_partial(*vod, state.folders.storage);
  return *vod;
}

}  // namespace

Json cmd_refresh_details(AppState& state, int64_t vod_id) {
  // insert() reports false when the id is already there, so of two calls at once the second
  // answers null and the first goes on.
  if (!state.refreshing.lock()->insert(vod_id).second) return nullptr;
  // Takes the id out again on each way out, also when refresh throws; an id left behind would make
  // later refreshes of this VOD answer null. It is set up after the insert, so a refused call does
  // not remove the first call's id.
  struct Leave {
    AppState& state;
    int64_t id;
    ~Leave() { state.refreshing.lock()->erase(id); }
  } leave{state, vod_id};
  larkspool::Vod vod = TaskRuntime::get().blocking([&] { return refresh(state, vod_id); });
  // Reached only when the refresh succeeded: a failed one sends no event and starts no annotations
  // check.
  send_vod(state.events, vod);
  start_annotations_check(state, vod, CheckCause::refreshed);
  return larkspool::write_vod(vod);
}

}  // namespace larkspool::desktop

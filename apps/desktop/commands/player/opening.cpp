/*
 * Builds a player for a VOD or an edit, puts it in the app's one slot and feeds its pictures to
 * the screen. The slow work (finding ffmpeg, reading the library, probing files) runs with the
 * slot unlocked; open_document then locks the slot to install the player, and again to seek and
 * answer. The counter is compared under both locks, because a close or a newer open may come in
 * between. The sink takes `presenting` before the slot's lock, so code holding the slot's lock
 * must not take `presenting`.
 */
#include "apps/desktop/commands/player/opening.h"

#include <cmath>
#include <functional>

#include "apps/desktop/commands/player/messages.h"
#include "apps/desktop/commands/player/play_plan.h"
#include "apps/desktop/commands/player/player_state.h"
#include "apps/desktop/footage/footage.h"
#include "apps/desktop/runtime.h"
#include "apps/desktop/screen/screen.h"
#include "core/error.h"
#include "core/paths/paths.h"
#include "core/process/tools.h"
#include "core/rows/messages.h"
#include "core/rows/vod_rows.h"
#include "core/sites/sites.h"
#include "player/media_info.h"
#include "player/play_clock.h"
#include "player/player.h"
#include "player/timeline.h"

namespace larkspool::desktop {

namespace fs = std::filesystem;

namespace {

class ScreenSink final : public larkspool::PictureSink {
public:
  ScreenSink(std::weak_ptr<AppState> state, larkspool::shell::AppHandle app)
      : state_(std::move(state)), app_(std::move(app)) {}

  void notify(larkspool::SinkEvent event) override {
    std::shared_ptr<AppState> state = state_.lock();
    if (!state) return;
    larkspool::NoProbesHere held_slot;  // the window's commands wait on the slot's lock
    PlayerSlot& slot = state->open_player;
    std::lock_guard presenting(slot.presenting);
    std::shared_ptr<larkspool::PlayerShared> held;
    larkspool::PictureRef picture;
    {
      auto open = slot.open.lock();
      if (!open->player) return;
      // The shared pointer keeps this player alive while its picture is shown without the slot's
      // lock, and keeps its address from being reused, so the pointer comparison further down
      // can't mistake a newer player for it.
      held = open->player->shared;
      if (event == larkspool::SinkEvent::PictureChanged) picture = larkspool::current_picture(*held);
    }
    // A present may take tens of milliseconds: the inline commands must not wait for it.
    if (picture) show_on_screen(app_, picture);
    auto open = slot.open.lock();
    // The slot may have been emptied or refilled during the present; without this check a time
    // record would go out for a player that is no longer open.
    if (!open->player || open->player->shared != held) return;
    emit_player_time(state->events, player_state(*held));
  }

private:
  std::weak_ptr<AppState> state_;
  larkspool::shell::AppHandle app_;
};

fs::path find_player_ffmpeg(AppState& state) {
  std::optional<fs::path> ffmpeg = larkspool::find_ffmpeg(larkspool::tools_folder(state.folders));
  if (!ffmpeg) throw Error(std::string(larkspool::ffmpeg_missing));
  return *ffmpeg;
}

// Every file of the timeline probed now, so the answer and the window's seeks and steps
// that follow know their frame rates.
Player open_probed(AppState& state, const fs::path& ffmpeg, std::vector<larkspool::PlayPiece> timeline) {
  larkspool::PlayerSetup setup = state.open_player.setup;
  setup.media = larkspool::probe_sources(ffmpeg, timeline);
  return larkspool::open_player(ffmpeg, std::move(timeline), std::move(setup));
}

// Prefers the recorded file as one whole piece; without one it lays the footage sections over the
// VOD's length. A file that exists but lacks a picture or a length throws instead of falling back
// to footage.
Player open_vod_player(AppState& state, int64_t id) {
  const fs::path ffmpeg = find_player_ffmpeg(state);
  std::optional<std::string> file;
  try {
    file = larkspool::run_unpoisoned(state.write_library,
                                     [&](Library& lib) { return larkspool::vod_source_file(lib, id); });
  } catch (const std::exception&) {
    file.reset();  // a failed lookup counts as no file
  }
  // A recorded file that was moved or deleted is no file to play either, rather than a file
  // with nothing in it.
  std::error_code missing;
  // With an error code, exists() returns false rather than throwing, so a path that can't be
  // checked also falls through to footage.
  if (file && !fs::exists(*file, missing)) file.reset();
  if (file) {
    larkspool::MediaProbe probe = larkspool::probe_player_media(ffmpeg, *file);
    if (!probe.video) throw Error(std::string(player_command_texts::no_picture));
    if (!probe.duration) throw Error(std::string(player_command_texts::length_unknown));
    larkspool::PlayPiece whole;
    whole.source = *file;
    whole.length = *probe.duration;
    larkspool::PlayerSetup setup = state.open_player.setup;
    setup.media[*file] = probe;  // the play thread does not run ffmpeg a second time for it
    return larkspool::open_player(ffmpeg, {whole}, std::move(setup));
  }
  std::vector<larkspool::PlayPiece> timeline = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    std::optional<larkspool::Vod> vod = larkspool::get_vod(lib, id);
    if (!vod) throw Error(std::string(larkspool::rows_texts::vod_gone));
    // Written as !(x > 0) so that a NaN length is refused along with zero and negative ones.
    if (!vod->duration || !(*vod->duration > 0) || larkspool::has_player(vod->platform))
      throw Error(std::string(player_command_texts::no_file_to_play));
    std::vector<larkspool::FootageSpan> spans;
    for (const FootageSection& s : plan_footage(state, lib, id, 0, *vod->duration))
      spans.push_back({s.start, s.end, s.path, s.name, s.offset});
    return larkspool::timeline_from_sections(std::move(spans), *vod->duration);
  });
  Player player = open_probed(state, ffmpeg, std::move(timeline));
  // In this mode player_state reports `waiting` while playing over a piece that has no source.
  larkspool::set_footage_mode(*player.shared, true);
  return player;
}

Player open_edit_player(AppState& state, int64_t id) {
  const fs::path ffmpeg = find_player_ffmpeg(state);
  EditPlayPlan plan = plan_edit_play(state, id);
  return open_probed(state, ffmpeg, std::move(plan.timeline));
}

[[noreturn]] void closed_while_opening() { throw Error(std::string(player_command_texts::closed_while_opening)); }

larkspool::Json number_or_null(std::optional<double> v) {
  return v && std::isfinite(*v) ? larkspool::Json(*v) : larkspool::Json(nullptr);
}

larkspool::Json open_document(AppState& state, const larkspool::shell::AppHandle& app, larkspool::Doc doc, double at,
                              bool play, const std::function<Player()>& open_new) {
  PlayerSlot& slot = state.open_player;
  // Even an open that reuses the player raises the number, which refuses any slower open still
  // running. With the counter at 4 this open is 5; a close makes it 6, and 5 then fails its next
  // check.
  const uint64_t number = slot.player_opens.fetch_add(1) + 1;
  std::optional<double> fps, duration;
  std::optional<larkspool::MediaFacts> picture;
  bool reused = false;
  larkspool::NoProbesHere held_slot;  // under the slot's lock the cache alone answers
  {
    auto open = slot.open.lock();
    if (open->player && open->showing == doc) {
      fps = larkspool::fps_at(*open->player->shared, 0);
      duration = larkspool::timeline_length(*open->player->shared);
      picture = larkspool::media_at(*open->player->shared, 0);
      reused = true;
    }
  }
  if (!reused) {
    // If this throws, the slot hasn't been touched and the player opened before keeps its place.
    Player fresh = TaskRuntime::get().blocking(open_new);
    fps = larkspool::fps_at(*fresh.shared, 0);
    duration = larkspool::timeline_length(*fresh.shared);
    picture = larkspool::media_at(*fresh.shared, 0);
    larkspool::set_picture_sink(*fresh.shared, screen_sink(state.weak_from_this(), app));
    bool installed = false;
    {
      auto open = slot.open.lock();
      // Comparing and installing under one lock leaves no moment for a close to empty the slot
      // between them. The old player is closed first, since the assignment drops the slot's hold
      // on it.
      if (slot.player_opens == number) {
        if (open->player) larkspool::close_player(*open->player->shared);
        open->player = std::move(fresh);
        open->showing = doc;
        installed = true;
      }
    }
    if (!installed) {
      // `fresh` is moved from only when installed, so here it still owns the player that has to be
      // closed.
      larkspool::close_player(*fresh.shared);
      closed_while_opening();
    }
  }
  larkspool::Json status = nullptr;
  {
    auto open = slot.open.lock();
    if (slot.player_opens != number) {
      open.lock().unlock();  // a refusal leaves the slot as it is, unpoisoned
      closed_while_opening();
    }
    if (open->player) {
      larkspool::PlayerShared& player = *open->player->shared;
      larkspool::seek(player, at);
      if (play) larkspool::play(player);
      else larkspool::pause(player);
      // One record feeds both the event and the answer, so they carry the same `seq`; reading it
      // after the seek and the play or pause makes it show their effect.
      PlayerState now = player_state(player);
      emit_player_time(state.events, now);
      status = player_state_json(now);
    }
  }
  larkspool::Json answer = larkspool::Json::object();
  answer["fps"] = number_or_null(fps);
  answer["duration"] = number_or_null(duration);
  // The page sizes the picture's box by it.
  const bool sized = picture && picture->width > 0 && picture->height > 0;
  answer["width"] = sized ? larkspool::Json(picture->width) : larkspool::Json(nullptr);
  answer["height"] = sized ? larkspool::Json(picture->height) : larkspool::Json(nullptr);
  answer["status"] = std::move(status);
  return answer;
}

}  // namespace

std::unique_ptr<larkspool::PictureSink> screen_sink(std::weak_ptr<AppState> state, larkspool::shell::AppHandle app) {
  return std::make_unique<ScreenSink>(std::move(state), std::move(app));
}

larkspool::Json cmd_player_open(AppState& state, larkspool::shell::AppHandle app, int64_t id, double at, bool play) {
  larkspool::Json answer =
      open_document(state, app, {larkspool::Doc::Kind::vod, id}, at, play, [&] { return open_vod_player(state, id); });
  // A download that finished while the open ran: the player takes the file now.
  try {
    // The answer above is already built, so it describes the player as first opened; a failure
    // here is swallowed because the open itself succeeded.
    TaskRuntime::get().blocking([&] { offer_downloaded_video(state, id); });
  } catch (const std::exception&) {
  }
  return answer;
}

larkspool::Json cmd_player_open_edit(AppState& state, larkspool::shell::AppHandle app, int64_t id, double at,
                                     bool play) {
  return open_document(state, app, {larkspool::Doc::Kind::edit, id}, at, play,
                       [&] { return open_edit_player(state, id); });
}

void close_open_player(AppState& state, const larkspool::shell::AppHandle& app) {
  PlayerSlot& slot = state.open_player;
  // Raised before the lock: an open that checks afterwards refuses itself, and one that installed
  // just before is closed in the block below.
  ++slot.player_opens;
  {
    auto open = slot.open.lock();
    if (open->player) larkspool::close_player(*open->player->shared);
    open->player.reset();
    open->showing.reset();
  }
  // After any picture already on its way to the screen.
  std::lock_guard presenting(slot.presenting);
  // A sink that gets `presenting` later finds the slot empty and returns without showing, so no
  // late picture of the closed player covers this clear.
  show_on_screen(app, nullptr);
}

}  // namespace larkspool::desktop

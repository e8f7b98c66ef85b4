/*
 * Queues, stops, lists and deletes whole-video downloads; the cmd_ wrappers at the end pass on the
 * state's own event sink. A request is checked against the library row and then becomes a job in
 * the videos lane, where stopping means taking it off the queue or raising the running job's flag.
 * Queue, library rows and media folder are separate states, so deleting all videos goes through
 * them in that order: jobs first, then rows, then files under video_files_lock.
 */
#include "apps/desktop/commands/videos/video_commands.h"

#include <mutex>
#include <system_error>
#include <vector>

#include "apps/desktop/commands/videos/videos.h"
#include "apps/desktop/events/vod_event.h"
#include "apps/desktop/footage/footage.h"
#include "apps/desktop/lanes/video_lane.h"
#include "apps/desktop/messages.h"
#include "apps/desktop/storyboards/storyboards.h"
#include "core/error.h"
#include "core/files.h"
#include "core/paths/paths.h"
#include "core/pipeline/stretches.h"
#include "core/rows/messages.h"
#include "core/rows/settings_file.h"
#include "core/rows/vod_rows.h"
#include "core/sites/sites.h"

namespace larkspool::desktop {

namespace fs = std::filesystem;
namespace texts = larkspool::desktop_texts;

namespace {

// A height from the caller must be 480, 720 or 1080, checked before it is narrowed to int32_t;
// 1440 throws. With no height given, the settings file is read on each call, and
// default_video_height stands in when it names none.
int32_t chosen_height(const AppState& state, std::optional<int64_t> height) {
  if (height) {
    if (*height != 480 && *height != 720 && *height != 1080) throw Error(std::string(texts::video_quality_refused));
    return int32_t(*height);
  }
  auto from_settings = larkspool::load_settings(larkspool::settings_file(state.folders)).video_height;
  return from_settings ? int32_t(*from_settings) : default_video_height;
}

// A whole-VOD stretch of a VOD of another site downloads the video itself.
bool downloading_to_transcribe(const Library& lib, const larkspool::Vod& v) {
  if (larkspool::has_player(v.platform)) return false;
  // A stretch from 0 without an end counts while it downloads; one from 0 to 600 does not, nor
  // does a whole one in another status.
  for (const larkspool::Stretch& s : larkspool::open_stretches(lib, v.id))
    if (s.start <= 0 && !s.end && s.status == larkspool::StretchStatus::Downloading) return true;
  return false;
}

}  // namespace

void keep_video(AppState& state, const larkspool::EventSink& events, int64_t vod, std::optional<int64_t> height) {
  const int32_t h = chosen_height(state, height);
  bool streamed = false;
  // False means there is nothing to download, because the VOD has a source file or a recorded
  // video: the call then ends without a job or an event. A missing VOD throws instead.
  bool wanted = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    std::optional<larkspool::Vod> v = larkspool::get_vod(lib, vod);
    if (!v) throw Error(std::string(larkspool::rows_texts::vod_gone));
    if (v->source_path || v->media) return false;
    if (downloading_to_transcribe(lib, *v)) throw Error(std::string(texts::video_downloading_to_transcribe));
    streamed = takes_section_way(*v);
    return true;
  });
  // The bar's first event, at 0, goes out only when the lane took the job.
  if (wanted && add_video_job(*state.jobs, {vod, h})) emit_video_progress(events, {vod, 0.0, std::nullopt, streamed});
}

void stop_video(AppState& state, const larkspool::EventSink& events, int64_t vod) {
  // False means no running job was flagged, so no lane will send closing events and the cleared
  // event has to come from here.
  if (!stop_and_delete_video(state, vod)) emit_video_cleared(events, vod);
}

larkspool::Json video_downloads(AppState& state) {
  LaneKeys keys = lane_keys(state.jobs->videos, [](const VideoJob& j) { return j.vod; });
  larkspool::Json out = larkspool::Json::array();
  if (keys.running) out.push_back(*keys.running);
  for (int64_t id : keys.queued) out.push_back(id);
  return out;
}

int64_t delete_all_videos(AppState& state, const larkspool::EventSink& events) {
  JobLane<VideoJob>& lane = state.jobs->videos;
  std::vector<VideoJob> taken;
  lane.change([&](LaneState<VideoJob>& s) {
    // The jobs are copied out before the queue is emptied, so their events can be sent once the
    // lane change is over.
    taken.assign(s.queue.begin(), s.queue.end());
    s.queue.clear();
    return taken.empty() ? LaneChange::none : LaneChange::moved;
  });
  for (const VideoJob& j : taken) emit_video_cleared(events, j.vod);
  lane.inspect([](const LaneState<VideoJob>& s) {
    if (s.current) larkspool::raise_flag(s.current->cancel);
    return 0;
  });

  int64_t kept = 0;
  std::vector<int64_t> cleared;
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    for (const larkspool::Vod& v : larkspool::list_vod_rows(lib)) {
      // A VOD that transcription still needs is passed over, and counted only when it has a
      // recorded video: the result is a number of videos, not of VODs.
      if (transcription_uses_video(v.status)) {
        if (v.media) ++kept;
        continue;
      }
      if (v.media) {
        larkspool::set_vod_media_file(lib, v.id, std::nullopt);
        send_vod(events, lib, v.id);
      }
      // VODs without a recorded video go on the list too, so files a stopped download left behind
      // are removed as well.
      cleared.push_back(v.id);
    }
  });

  std::lock_guard files(state.video_files_lock);
  for (int64_t id : cleared) {
    // keep_video may have queued the VOD again since the queue was emptied, and its new files must
    // stay. A running job whose flag is raised does not count, as it is already stopping.
    bool wanted_again = lane.inspect([&](const LaneState<VideoJob>& s) {
      if (s.current && s.current->item.vod == id && !larkspool::is_set(s.current->cancel)) return true;
      for (const VideoJob& q : s.queue)
        if (q.vod == id) return true;
      return false;
    });
    if (!wanted_again) {
      stop_storyboard_and_wait(state.jobs->storyboards, id, *state.clock);
      larkspool::remove_vod_files_in(larkspool::media_folder(state.folders), id);
    }
    delete_storyboards(state, id);
  }
  return kept;
}

void open_videos_dir(AppState& state, larkspool::shell::AppHandle app) {
  fs::path folder = larkspool::media_folder(state.folders);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw larkspool::os_error(ec.value(), "make the folder " + larkspool::display_path(folder));
  app.open_with_default_program(folder);
}

void cmd_keep_video(AppState& state, int64_t id, std::optional<int64_t> height) {
  keep_video(state, state.events, id, height);
}
void cmd_stop_video(AppState& state, int64_t id) { stop_video(state, state.events, id); }
larkspool::Json cmd_video_downloads(AppState& state) { return video_downloads(state); }
int64_t cmd_delete_all_videos(AppState& state) { return delete_all_videos(state, state.events); }
void cmd_open_videos_dir(AppState& state, larkspool::shell::AppHandle app) { open_videos_dir(state, app); }
void cmd_delete_video(AppState& state, int64_t id) { delete_video(state, state.events, id); }

}  // namespace larkspool::desktop

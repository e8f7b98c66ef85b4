// Deleting a VOD's downloaded video, and what a stopped download left of it.
#include <mutex>

#include "apps/desktop/commands/videos/video_commands.h"
#include "apps/desktop/events/vod_event.h"
#include "apps/desktop/footage/footage.h"
#include "apps/desktop/lanes/video_lane.h"
#include "apps/desktop/messages.h"
#include "apps/desktop/storyboards/storyboards.h"
#include "core/error.h"
#include "core/paths/paths.h"
#include "core/rows/messages.h"
#include "core/rows/vod_rows.h"

namespace larkspool::desktop {

namespace texts = larkspool::desktop_texts;

// These are the states in which delete_video refuses and delete_all_videos passes the VOD over.
bool transcription_uses_video(StretchStatus status) {
  return status == StretchStatus::Queued || status == StretchStatus::Downloading || status == StretchStatus::Ready ||
         status == StretchStatus::Transcribing;
}

bool stop_and_delete_video(AppState& state, int64_t vod) {
  std::lock_guard files(state.video_files_lock);
  JobLane<VideoJob>& lane = state.jobs->videos;
  bool taken = false;
  lane.change([&](LaneState<VideoJob>& s) {
    auto kept = std::erase_if(s.queue, [&](const VideoJob& j) { return j.vod == vod; });
    // erase_if returns how many jobs it removed, so kept is 1 for one queued job and 0 when the
    // VOD was not queued.
    taken = kept > 0;
    return taken ? LaneChange::moved : LaneChange::none;
  });
  if (taken) {
    std::optional<std::string> video;
    try {
      video = larkspool::run_unpoisoned(state.write_library,
                                        [&](Library& lib) { return larkspool::vod_video_path(lib, vod); });
    } catch (const std::exception&) {
    }
    if (!video) larkspool::remove_vod_files_in(larkspool::media_folder(state.folders), vod);
  }
  // The running job is looked at after the queue. The other way round, a job that left the queue
  // between the two looks would be missed by both.
  return lane.inspect([&](const LaneState<VideoJob>& s) {
    if (!s.current || s.current->item.vod != vod) return false;
    larkspool::raise_flag(s.current->cancel);
    return true;
  });
}

void delete_video(AppState& state, const larkspool::EventSink& events, int64_t vod) {
  {
    std::lock_guard files(state.video_files_lock);
    // Both refusals throw before the row is changed. The row read beforehand still tells whether
    // there was a video after set_vod_media_file has cleared it.
    bool had_video = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
      std::optional<larkspool::Vod> v = larkspool::get_vod(lib, vod);
      if (!v) throw Error(std::string(larkspool::rows_texts::vod_gone));
      if (transcription_uses_video(v->status)) throw Error(std::string(texts::video_in_use));
      larkspool::set_vod_media_file(lib, vod, std::nullopt);
      return v->media;
    });
    if (had_video) {
      // The row no longer names the video by now. The storyboard job is ended next, and only then
      // do the files go.
      stop_storyboard_and_wait(state.jobs->storyboards, vod, *state.clock);
      larkspool::remove_vod_files_in(larkspool::media_folder(state.folders), vod);
    }
  }
  delete_storyboards(state, vod);
  // The VOD is sent last, in a library call of its own, so the event carries the row as it stands
  // after the deletion.
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) { send_vod(events, lib, vod); });
}

}  // namespace larkspool::desktop

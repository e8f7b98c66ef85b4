/*
 * Downloads the videos of VODs on a lane of their own, from queueing a job to recording the
 * finished file. A job first reads its VOD and ends at once if that is gone or already has its
 * media; then it tries the section download where that applies and falls back to fetching the
 * whole video. The file is recorded under the lock for video files with the library's lock inside
 * it, so new code that needs both must take them in that order. A failure stays visible as an
 * error event, while success and cancel both clear the progress shown.
 */
#include "apps/desktop/lanes/video_lane.h"

#include <mutex>
#include <system_error>

#include "apps/desktop/events/vod_event.h"
#include "apps/desktop/footage/footage.h"
#include "apps/desktop/messages.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/media/probe.h"
#include "core/net/link.h"
#include "core/paths/paths.h"
#include "core/process/tools.h"
#include "core/rows/vod_rows.h"
#include "core/sites/download.h"
#include "core/sites/lookup.h"
#include "core/sites/messages.h"
#include "core/sites/playable.h"
#include "core/text.h"

namespace larkspool::desktop {

namespace fs = std::filesystem;
namespace texts = larkspool::desktop_texts;

// All four keys are present in each message; an absent progress or error is sent as an empty
// value.
larkspool::Json video_progress_json(const VideoProgress& p) {
  larkspool::Json out = larkspool::Json::object();
  out["id"] = p.id;
  out["progress"] = p.progress ? larkspool::Json(*p.progress) : larkspool::Json();
  out["error"] = p.error ? larkspool::Json(*p.error) : larkspool::Json();
  out["streamed"] = p.streamed;
  return out;
}

void emit_video_progress(const larkspool::EventSink& events, const VideoProgress& p) {
  events(video_progress_event, video_progress_json(p));
}

// The time moves only when an update passes, so a stream of quick calls can't keep pushing the
// next one back. With a gap of 200 ms and the last pass at 1000, a call at 1150 is held and one at
// 1210 passes.
bool ProgressGate::pass(larkspool::Clock::Mono now) {
  if (now - last_ < video_progress_gap) return false;
  last_ = now;
  return true;
}

// False when the VOD is already queued or running. Only the VOD is compared, so a job for another
// height is refused too. A running job that was canceled doesn't block a new one.
bool add_video_job(Jobs& jobs, VideoJob job) {
  bool added = false;
  jobs.videos.change([&](LaneState<VideoJob>& s) {
    if (s.current && s.current->item.vod == job.vod && !larkspool::is_set(s.current->cancel)) return LaneChange::none;
    for (const VideoJob& q : s.queue)
      if (q.vod == job.vod) return LaneChange::none;
    s.queue.push_back(job);
    added = true;
    return LaneChange::added;
  });
  return added;
}

std::string unplayable_video_text(const std::optional<std::string>& video, const std::optional<std::string>& audio) {
  std::string codecs;
  if (video) codecs = *video + " video";
  // "hevc" with "opus" gives "hevc video, opus sound"; sound alone comes without the leading
  // comma.
  if (audio) codecs += (codecs.empty() ? "" : ", ") + *audio + " sound";
  return larkspool::fill_text(texts::video_unplayable, {codecs});
}

// Call it once the file is complete. If the VOD was removed during the download, its media files
// are deleted instead, still under the lock for video files.
void record_video_file(AppState& state, int64_t vod, const fs::path& file, const larkspool::CancelFlag& cancel) {
  bool gone = false;
  {
    std::lock_guard files(state.video_files_lock);
    larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
      // Checked with the library's lock held, just before the row is written: a cancel seen here
      // throws, and the file is not recorded.
      larkspool::check_canceled(cancel);
      gone = !larkspool::get_vod(lib, vod);
      if (!gone) larkspool::set_vod_media_file(lib, vod, larkspool::path_text(file));
    });
    if (gone) larkspool::remove_vod_media_files(state.folders.storage, vod);
  }
  // A player on the VOD's footage moves to the finished file.
  if (!gone) offer_downloaded_video(state, vod);
}

namespace {

enum class Ended { done, nothing_to_do };

// What a job needs besides its item.
struct VideoRun {
  AppState& state;
  const VideoJob& job;
  const larkspool::CancelFlag& cancel;
  const fs::path& storage() const { return state.folders.storage; }
};

fs::path make_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw larkspool::os_error(ec.value(), "make the folder " + larkspool::display_path(folder));
  return folder;
}

// yt-dlp fetches the video straight into the media folder; its link-details file goes
// whatever the result.
void download_whole(const VideoRun& r, const larkspool::Vod& vod, const larkspool::YtDlpTool& ytdlp,
                    const fs::path& ffmpeg) {
  const larkspool::Clock& clock = *r.state.clock;
  const larkspool::HttpClient& http = *r.state.http;
  const fs::path info = larkspool::video_info_path(r.storage(), vod.id);
  larkspool::Playable playable = larkspool::load_playable(larkspool::playable_file(r.state.folders));
  std::string selector = larkspool::ytdlp_format_selector(playable, uint32_t(r.job.height));
  // Started at the current time, so the first update is sent only after one full gap.
  ProgressGate gate(clock.now());
  // In place before the lookup, so the details file also goes when the lookup, the download or the
  // codec check throws.
  larkspool::RemoveAtScopeEnd remove_info{info};

  // The link was checked when it was added; what is stored is checked again before use.
  std::string link = larkspool::check_web_link(vod.url, [&](const std::string& host) { return http.resolve(host); });
  larkspool::lookup_link(ytdlp, link, info, r.cancel, http, clock);
  larkspool::YtDlpDownload request{ytdlp, link, info, larkspool::vod_media_stem_path(r.storage(), vod.id),
                                   larkspool::Format{selector, ffmpeg}};
  fs::path file = larkspool::ytdlp_download(
      request, r.cancel,
      [&](double fraction) {
        if (gate.pass(clock.now())) emit_video_progress(r.state.events, {vod.id, fraction, std::nullopt, false});
      },
      http, clock);

  // The selector only asks for playable formats; what arrived is probed all the same. An
  // unplayable file is removed before the throw, so it doesn't stay in the media folder.
  larkspool::Streams streams = larkspool::probe_codecs(ffmpeg, file, {}, clock);
  if (!larkspool::is_playable(playable, streams)) {
    std::error_code ec;
    fs::remove(file, ec);
    throw Error(unplayable_video_text(streams.video, streams.audio));
  }
  record_video_file(r.state, vod.id, file, r.cancel);
}

Ended run_job(const VideoRun& r) {
  std::optional<larkspool::Vod> vod;
  {
    std::lock_guard files(r.state.video_files_lock);
    vod = larkspool::run_unpoisoned(r.state.write_library,
                                    [&](Library& lib) { return larkspool::get_vod(lib, r.job.vod); });
  }
  // Another job or an earlier run may have finished the VOD while this one waited. The caller
  // treats this as a success.
  if (!vod || vod->media) return Ended::nothing_to_do;

  const fs::path bin = larkspool::tools_folder(r.state.folders);
  std::optional<larkspool::YtDlpTool> ytdlp = larkspool::find_ytdlp(bin);
  if (!ytdlp) throw Error(std::string(larkspool::sites_texts::downloader_missing));
  std::optional<fs::path> ffmpeg = larkspool::find_ffmpeg(bin);
  if (!ffmpeg) throw Error(std::string(larkspool::ffmpeg_missing));
  make_folder(larkspool::work_folder(r.state.folders));
  make_folder(larkspool::media_folder(r.state.folders));

  if (takes_section_way(*vod)) {
    try {
      download_as_section(r.state, *vod, r.job.height, *ffmpeg, r.cancel);
      return Ended::done;
    } catch (const std::exception& e) {
      // A cancel must leave here; otherwise the whole download would start right after the user
      // stopped the job.
      if (larkspool::is_canceled(e)) throw;
      larkspool::log_line(larkspool::fill_text(texts::log_section_failed,
                                               {larkspool::id_text(vod->id), larkspool::as_error(e).message()}));
      // Puts the progress back to zero, since the whole download starts from the beginning.
      emit_video_progress(r.state.events, {vod->id, 0.0, std::nullopt, false});
    }
  }
  download_whole(r, *vod, *ytdlp, *ffmpeg);
  return Ended::done;
}

// Also reached after a cancel and when there was nothing to do, so it reads the VOD's current
// state instead of assuming a new file.
void end_as_success(AppState& state, int64_t vod) {
  try {
    larkspool::run_unpoisoned(state.write_library, [&](Library& lib) { send_vod(state.events, lib, vod); });
  } catch (const std::exception&) {
    // the record is sent again with the VOD's next change
  }
  emit_video_cleared(state.events, vod);
  enqueue_job(state.jobs->storyboards, vod);
}

}  // namespace

void run_video_job(AppState& state, const VideoJob& job, const larkspool::CancelFlag& cancel) {
  try {
    run_job({state, job, cancel});
  } catch (const std::exception& e) {
    if (!larkspool::is_canceled(e)) {
      std::string text = larkspool::as_error(e).message();
      larkspool::log_line(larkspool::fill_text(texts::log_video_failed, {larkspool::id_text(job.vod), text}));
      emit_video_progress(state.events, {job.vod, std::nullopt, text, false});
      // Leaves without `end_as_success`, which would clear the error just shown.
      return;
    }
    // A stopped download leaves nothing of a VOD that has no recorded video.
    std::optional<std::string> kept;
    try {
      kept = larkspool::run_unpoisoned(state.write_library,
                                       [&](Library& lib) { return larkspool::vod_video_path(lib, job.vod); });
    } catch (const std::exception&) {
    }
    if (!kept) larkspool::remove_vod_media_files(state.folders.storage, job.vod);
  }
  end_as_success(state, job.vod);
}

std::thread start_video_lane(AppState& state, std::string_view name) {
  AppState* s = &state;  // lives as long as the process
  return state.jobs->videos.start(
      std::string(name), [] {},
      [s](const VideoJob& job, const larkspool::CancelFlag& cancel) { run_video_job(*s, job, cancel); });
}

}  // namespace larkspool::desktop

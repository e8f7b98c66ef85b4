#pragma once
// Whole videos kept on this computer: the "videos" lane fetches a VOD's video into the media
// folder, one VOD at a time, and records it on the VOD: another site's VOD of known length as
// one footage section copied into MP4, falling back to yt-dlp's whole download. What holds:
//   - the stored link passes link safety again before yt-dlp sees it;
//   - a file the web view cannot play is removed, never recorded;
//   - a finished file is recorded under the video files lock, then the library's lock, and
//     never for a VOD that is gone or a job that was stopped;
//   - every job ends with `video-progress` carrying no progress (or its error), so the
//     interface's bar never stays behind.
// The commands that fill and empty the lane are in video_commands.h.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "apps/desktop/app_state.h"
#include "core/events.h"
#include "core/json.h"
#include "core/rows/vod_rows.h"

namespace larkspool::desktop {

inline constexpr std::string_view video_progress_event = "video-progress";
inline constexpr std::chrono::milliseconds video_progress_gap{250};
inline constexpr int32_t default_video_height = 1080;

// The `video-progress` payload: no progress once a job ended, was stopped or failed.
struct VideoProgress {
  int64_t id = 0;
  std::optional<double> progress;
  std::optional<std::string> error;
  bool streamed = false;
};
larkspool::Json video_progress_json(const VideoProgress& p);
void emit_video_progress(const larkspool::EventSink& events, const VideoProgress& p);
// The closing update a job's end (or its removal from the queue) sends.
inline void emit_video_cleared(const larkspool::EventSink& events, int64_t vod) {
  emit_video_progress(events, {vod, std::nullopt, std::nullopt, false});
}

// Lets a value through when at least `video_progress_gap` has passed since the last one that
// went through (the first is measured from `start`); the rest are dropped.
class ProgressGate {
public:
  explicit ProgressGate(larkspool::Clock::Mono start) : last_(start) {}
  bool pass(larkspool::Clock::Mono now);

private:
  larkspool::Clock::Mono last_;
};

// Queues the job unless the VOD is queued already (its first height stays) or runs with its
// flag down; answers whether it was queued.
bool add_video_job(Jobs& jobs, VideoJob job);

// The lane's body: one job to its end, its events sent to `state.events`.
void run_video_job(AppState& state, const VideoJob& job, const larkspool::CancelFlag& cancel);

// Records a finished file on the VOD. A VOD that is gone gets its media files removed
// instead (a success); a set flag answers Canceled.
void record_video_file(AppState& state, int64_t vod, const std::filesystem::path& file,
                       const larkspool::CancelFlag& cancel);

// Whether the lane fetches the VOD as one footage section: another site's VOD of known length.
bool takes_section_way(const larkspool::Vod& vod);
// The section way: the whole length as a footage section, copied into media/{id}.mp4 and
// recorded; the section goes once the copy is in place. Throws Error (Canceled when stopped).
void download_as_section(AppState& state, const larkspool::Vod& vod, int32_t height,
                         const std::filesystem::path& ffmpeg, const larkspool::CancelFlag& cancel);

// "This video came in a format that doesn't play here (vp9 video, opus sound)."
std::string unplayable_video_text(const std::optional<std::string>& video, const std::optional<std::string>& audio);

}  // namespace larkspool::desktop

#pragma once
// The commands on downloaded videos: keeping a VOD's video, stopping that, listing the
// downloads, deleting every video or one VOD's, opening their folder. Locks are taken in the
// order of core/lock_order.h.
#include <cstdint>
#include <optional>

#include "apps/desktop/app_state.h"
#include "core/events.h"
#include "core/json.h"
#include "core/rows/stretch.h"

namespace larkspool::desktop {

void keep_video(AppState& state, const larkspool::EventSink& events, int64_t vod, std::optional<int64_t> height);
void stop_video(AppState& state, const larkspool::EventSink& events, int64_t vod);
// The running job's VOD first (stopped or not), then the queued ones in order.
larkspool::Json video_downloads(AppState& state);
// How many videos were kept because transcription still needs them.
int64_t delete_all_videos(AppState& state, const larkspool::EventSink& events);
void delete_video(AppState& state, const larkspool::EventSink& events, int64_t vod);

// Takes the VOD's jobs off the lane's queue (and then, when it has no recorded video, its
// files in the media folder) and raises the running job's flag when it is the VOD's; true
// when it did that. The lane sends the closing events of a job it stops.
bool stop_and_delete_video(AppState& state, int64_t vod);

// A transcription in these states still reads the VOD's video.
bool transcription_uses_video(larkspool::StretchStatus status);

}  // namespace larkspool::desktop

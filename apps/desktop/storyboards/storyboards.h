#pragma once
// Storyboards of the VODs' media files: the lane "storyboards" that makes and completes them
// one VOD a job, the tidy at start, and the scrub pictures of `storyboard_frame`. What holds:
// - only the lane writes storyboards; a file is continued from its last whole record while
//   its media file is unchanged, and started afresh (header written under a temporary name,
//   then renamed) when it changed;
// - at most 8 pictures per ffmpeg run, coarse slots first, and between runs the lane gives
//   way to a player playing something that does not use the VOD;
// - a VOD added from a file gets its library picture from its own storyboard, written under
//   a temporary name and renamed; one without a picture gets an empty `thumb`;
// - the library's lock is never held while ffmpeg runs, nor the lane's while a job works.
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "core/json.h"

namespace larkspool::desktop {

inline constexpr size_t storyboard_batch = 8;
inline constexpr std::chrono::milliseconds playback_check{250};
// The lane is a row of jobs/lane_table.h; start-up runs the tidy on a thread of its own.
inline constexpr std::string_view storyboard_tidy_name = "storyboard-tidy";
// One job of the lane: every media file of the VOD gets its storyboard.
void make_vod_storyboards(AppState& state, int64_t vod, const larkspool::CancelFlag& cancel);
// Queues the VOD unless it is queued or runs with its flag down.
void queue_storyboard(AppState& state, int64_t vod);

// The VOD's own file, its ready rendered bar clips and its footage files, the ones on disk,
// in that order. The caller holds the library's lock on `lib`.
std::vector<std::filesystem::path> storyboard_sources(const AppState& state, const larkspool::Library& lib,
                                                      int64_t vod);

// Start-up's pass: removes storyboards nobody can use and ".sb-new" leftovers, and queues
// every VOD whose storyboards are missing, stale or unfinished.
void tidy_storyboards(AppState& state);

// Stops the VOD's storyboard work (without waiting) and erases its storyboard files, for the
// removal of a VOD.
void forget_vod_storyboard(AppState& state, int64_t vod);
// After a VOD's video went: its storyboard work stops, its storyboards go, and the VOD is
// queued again for storyboards of the media it still has. Never fails.
void delete_storyboards(AppState& state, int64_t vod);

// The picture to show at `time` of a VOD or an edit: empty, or the picture's time on the
// document's timeline as a little-endian f64 followed by the JPEG.
Bytes cmd_storyboard_frame(AppState& state, Doc doc, double time, double within);

}  // namespace larkspool::desktop

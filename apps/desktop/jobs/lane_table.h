#pragma once
// Every lane of the program in one table: the name of its thread, its slot in the job list
// (none when the job list does not show its jobs) and how it starts on its body. Set-up
// starts the lanes once, in the table's order, and detaches their threads; the job list's
// slots are the table's. A lane started again (tests start some themselves) starts nothing:
// its start answers a thread that is not joinable, and still queues what the start queues.
#include <cstddef>
#include <optional>
#include <string_view>
#include <thread>

namespace larkspool::desktop {

struct AppState;

struct LaneRow {
  std::string_view name;
  std::optional<size_t> slot;
  // Fills the lane's hook and starts its thread, named `name`, on its body.
  std::thread (*start)(AppState& state, std::string_view name);
};

// Each picture is the first frame of its clip's rendered file (clip_pictures.h).
std::thread start_clip_picture_lane(AppState& state, std::string_view name);
// Clips and edits to cut, every bar clip still to be cut queued in id order at start.
std::thread start_clip_lane(AppState& state, std::string_view name);
// Removed VODs erased (erase.h), every VOD that no item uses queued at start; throws before
// anything started when the library cannot say which.
std::thread start_erase_lane(AppState& state, std::string_view name);
// Whole videos (video_lane.h).
std::thread start_video_lane(AppState& state, std::string_view name);
// Footage requested ahead of use (footage/footage.h); starts its tidy thread too.
std::thread start_footage_lane(AppState& state, std::string_view name);
// The VODs' storyboards (storyboards/storyboards.h).
std::thread start_storyboard_lane(AppState& state, std::string_view name);

inline constexpr LaneRow lane_table[] = {
    {"clip pictures", std::nullopt, start_clip_picture_lane},
    {"clips", 0, start_clip_lane},   // it also renders edits
    {"sweep", 1, start_erase_lane},  // the erase lane: "sweep" is only its thread's name
    {"videos", std::nullopt, start_video_lane},
    {"footage", std::nullopt, start_footage_lane},
    {"storyboards", std::nullopt, start_storyboard_lane},
};

// The row of that name; a name the table does not hold does not compile.
consteval const LaneRow& lane_row(std::string_view name) {
  for (const LaneRow& row : lane_table)
    if (row.name == name) return row;
  throw "no lane of that name";
}

inline constexpr size_t clip_slot = *lane_row("clips").slot;
inline constexpr size_t erase_slot = *lane_row("sweep").slot;
inline constexpr size_t job_list_slots = [] {
  size_t n = 0;
  for (const LaneRow& row : lane_table) n += row.slot.has_value();
  return n;
}();

}  // namespace larkspool::desktop

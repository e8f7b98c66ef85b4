#pragma once
// Downloaded videos, footage sections, storyboards and thumbnails.
// One row a command; once a command is built its row names its function (command.h).
#include <cstdint>
#include <optional>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "apps/desktop/thumbnails.h"

namespace larkspool_lib {

// Whole videos (video_commands.h).
void cmd_keep_video(AppState& state, larkspool::shell::AppHandle app, int64_t id, std::optional<int64_t> height);
void cmd_stop_video(AppState& state, larkspool::shell::AppHandle app, int64_t id);
larkspool::Json cmd_video_downloads(AppState& state);
int64_t cmd_delete_all_videos(AppState& state, larkspool::shell::AppHandle app);
void cmd_open_videos_dir(AppState& state, larkspool::shell::AppHandle app);

inline constexpr CommandRow video_commands[] = {
    not_built("storyboard_frame"),
    not_built("vod_frame"),
    not_built("footage_bytes"),
    not_built("clear_footage"),
    command<cmd_keep_video>("keep_video", Mode::Task, {"id", "height"}),
    command<cmd_stop_video>("stop_video", Mode::Task, {"id"}),
    command<cmd_video_downloads>("video_downloads", Mode::Task),
    command<cmd_delete_all_videos>("delete_all_videos", Mode::Task),
    command<cmd_open_videos_dir>("open_videos_dir", Mode::Task),
    command<cmd_thumbnail>("thumbnail", Mode::Task, {"name"}),
};

}  // namespace larkspool_lib

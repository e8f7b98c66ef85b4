/*
 * Declares the commands on whole videos and builds the table that binds command names to C++
 * functions, together with those for storyboard frames, footage and thumbnails from the included
 * headers. Each row carries the function as a template argument, followed by its name, its mode
 * and its arguments.
 */
#pragma once
// Downloaded videos, footage sections, storyboards and thumbnails.
// One row a command; once a command is built its row names its function (command.h).
#include <cstdint>
#include <optional>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "apps/desktop/commands/videos/thumbnails.h"
#include "apps/desktop/footage/footage.h"
#include "apps/desktop/storyboards/storyboards.h"

namespace larkspool::desktop {

// Whole videos (video_commands.h).
void cmd_keep_video(AppState& state, int64_t id, std::optional<int64_t> height);
void cmd_stop_video(AppState& state, int64_t id);
larkspool::Json cmd_video_downloads(AppState& state);
int64_t cmd_delete_all_videos(AppState& state);
void cmd_open_videos_dir(AppState& state, larkspool::shell::AppHandle app);

// The args stand in the order of the function's parameters, with matching types: keep_video lists
// id and height for cmd_keep_video. AppState and AppHandle parameters get no arg.
inline constexpr CommandRow video_commands[] = {
    command<cmd_storyboard_frame>("storyboard_frame", Mode::Task, arg<Doc>("doc"), arg<double>("time"),
                                  arg<double>("within")),
    command<cmd_vod_frame>("vod_frame", Mode::Task, arg<int64_t>("vod_id"), arg<double>("at"), arg<uint64_t>("width")),
    command<cmd_footage_bytes>("footage_bytes", Mode::Task),
    command<cmd_clear_footage>("clear_footage", Mode::Task),
    command<cmd_keep_video>("keep_video", Mode::Task, arg<int64_t>("id"), arg<std::optional<int64_t>>("height")),
    command<cmd_stop_video>("stop_video", Mode::Task, arg<int64_t>("id")),
    command<cmd_video_downloads>("video_downloads", Mode::Task),
    command<cmd_delete_all_videos>("delete_all_videos", Mode::Task),
    command<cmd_open_videos_dir>("open_videos_dir", Mode::Task),
    command<cmd_thumbnail>("thumbnail", Mode::Task, arg<std::string>("name")),
};

}  // namespace larkspool::desktop

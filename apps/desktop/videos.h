#pragma once
// Downloaded videos, footage sections, storyboards and thumbnails.
// One row a command; once a command is built its row names its function (command.h).
#include "apps/desktop/command.h"
#include "apps/desktop/footage/footage.h"
#include "apps/desktop/storyboards/storyboards.h"
#include "apps/desktop/thumbnails.h"

namespace larkspool_lib {

inline constexpr CommandRow video_commands[] = {
    command<cmd_storyboard_frame>("storyboard_frame", Mode::Task, {"doc", "time", "within"}),
    command<cmd_vod_frame>("vod_frame", Mode::Task, {"vod_id", "at", "width"}),
    command<cmd_footage_bytes>("footage_bytes", Mode::Task, {}),
    command<cmd_clear_footage>("clear_footage", Mode::Task, {}),
    not_built("keep_video"),
    not_built("stop_video"),
    not_built("video_downloads"),
    not_built("delete_all_videos"),
    not_built("open_videos_dir"),
    command<cmd_thumbnail>("thumbnail", Mode::Task, {"name"}),
};

}  // namespace larkspool_lib

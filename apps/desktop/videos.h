#pragma once
// Downloaded videos, footage sections, storyboards and thumbnails.
// One row a command; once a command is built its row names its function (command.h).
#include "apps/desktop/command.h"
#include "apps/desktop/storyboards/storyboards.h"
#include "apps/desktop/thumbnails.h"

namespace larkspool_lib {

inline constexpr CommandRow video_commands[] = {
    command<cmd_storyboard_frame>("storyboard_frame", Mode::Task, {"doc", "time", "within"}),
    not_built("vod_frame"),
    not_built("footage_bytes"),
    not_built("clear_footage"),
    not_built("keep_video"),
    not_built("stop_video"),
    not_built("video_downloads"),
    not_built("delete_all_videos"),
    not_built("open_videos_dir"),
    command<cmd_thumbnail>("thumbnail", Mode::Task, {"name"}),
};

}  // namespace larkspool_lib

#pragma once
// Annotations files and the annotations service, streamer cards and their index.
// One row a command; once a command is built its row names its function (command.h).
#include "apps/desktop/command.h"
#include "apps/desktop/commands/annotations/service_commands.h"

namespace larkspool_lib {

inline constexpr CommandRow annotation_commands[] = {
    not_built("import_annotations_file"),
    command<cmd_check_annotations>("check_annotations", Mode::Task, arg<int64_t>("vod_id")),
    command<cmd_check_library_annotations>("check_library_annotations", Mode::Task),
    command<cmd_annotations_offer>("annotations_offer", Mode::Task, arg<int64_t>("vod_id")),
    not_built("fetch_annotations"),
    not_built("vod_annotations"),
    command<cmd_streamer_card>("streamer_card", Mode::Task, arg<std::string>("id")),
    command<cmd_streamer_index>("streamer_index", Mode::Task),
};

}  // namespace larkspool_lib

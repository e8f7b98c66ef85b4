#pragma once
// Annotations files and the annotations service, streamer cards and their index.
// One row a command; once a command is built its row names its function (command.h).
#include <cstdint>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "core/json.h"

namespace larkspool_lib {

// What an import stored beside the VOD's transcript; null when nothing was.
larkspool::Json cmd_vod_annotations(AppState& state, int64_t vod_id);

inline constexpr CommandRow annotation_commands[] = {
    // The page never imports from a path it names: off its capability list.
    off_page(not_built("import_annotations_file")),
    not_built("check_annotations"),
    not_built("check_library_annotations"),
    not_built("annotations_offer"),
    not_built("fetch_annotations"),
    command<cmd_vod_annotations>("vod_annotations", Mode::Task, arg<int64_t>("vod_id")),
    not_built("streamer_card"),
    not_built("streamer_index"),
};

}  // namespace larkspool_lib

#pragma once
// Annotations files and the annotations service, streamer cards and their index.
// One row a command; once a command is built its row names its function (command.h).
#include <cstdint>
#include <string>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "apps/desktop/commands/annotations/service_commands.h"
#include "core/json.h"

namespace larkspool::desktop {

// What an import stored beside the VOD's transcript; null when nothing was.
larkspool::Json cmd_vod_annotations(AppState& state, int64_t vod_id);
// The VOD's published annotations fetched and imported: {vod, created}.
larkspool::Json cmd_fetch_annotations(AppState& state, int64_t vod_id);
// An annotations file on this computer imported, with its chat file when one lies beside it.
larkspool::Json cmd_import_annotations_file(AppState& state, std::string path);

inline constexpr CommandRow annotation_commands[] = {
    // The page never imports from a path it names: off its capability list.
    off_page(command<cmd_import_annotations_file>("import_annotations_file", Mode::Task, arg<std::string>("path"))),
    command<cmd_check_annotations>("check_annotations", Mode::Task, arg<int64_t>("vod_id")),
    command<cmd_check_library_annotations>("check_library_annotations", Mode::Task),
    command<cmd_annotations_offer>("annotations_offer", Mode::Task, arg<int64_t>("vod_id")),
    command<cmd_fetch_annotations>("fetch_annotations", Mode::Task, arg<int64_t>("vod_id")),
    command<cmd_vod_annotations>("vod_annotations", Mode::Task, arg<int64_t>("vod_id")),
    command<cmd_streamer_card>("streamer_card", Mode::Task, arg<std::string>("id")),
    command<cmd_streamer_index>("streamer_index", Mode::Task),
};

}  // namespace larkspool::desktop

#pragma once
// The library's VODs: adding, listing, ordering and removing them, opening their files.
// Transcription is in transcription.h, search in search.h, pictures and peaks in media.h.
// One row a command; once a command is built its row names its function (command.h).
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "core/json.h"

namespace larkspool_lib {

// The file types the program takes, in the order the interface offers them.
inline constexpr std::array<std::string_view, 15> accepted_extensions = {
    "mp4", "m4v", "mkv", "webm", "mov", "avi", "ts", "flv", "mp3", "m4a", "aac", "wav", "flac", "ogg", "opus"};

// The listing as the page gets it: the JSON text written record by record.
JsonText cmd_list_vods_text(AppState& state);
// The same listing as a JSON value.
larkspool::Json cmd_list_vods(AppState& state);
larkspool::Json cmd_library_order(AppState& state);
void cmd_reorder_library(AppState& state, larkspool::Json items);
larkspool::Json cmd_author_suggestions(AppState& state, std::string prefix, std::optional<int64_t> vod_id);
larkspool::Json cmd_media_extensions();
larkspool::Json cmd_add_vod(AppState& state, std::string url, std::optional<int64_t> ticket);
void cmd_cancel_add(AppState& state, int64_t ticket);
larkspool::Json cmd_add_files(AppState& state, larkspool::Json paths);
larkspool::Json cmd_delete_vod(AppState& state, larkspool::shell::AppHandle app, int64_t id, bool delete_video,
                               bool anyway);
void cmd_delete_video(AppState& state, larkspool::shell::AppHandle app, int64_t id);

inline constexpr CommandRow vod_commands[] = {
    command<cmd_add_vod>("add_vod", Mode::Task, {"url", "ticket"}),
    command<cmd_cancel_add>("cancel_add", Mode::Task, {"ticket"}),
    not_built("refresh_details"),
    command<cmd_list_vods_text>("list_vods", Mode::Task),
    command<cmd_add_files>("add_files", Mode::Task, {"paths"}),
    command<cmd_media_extensions>("media_extensions", Mode::Task),
    not_built("show_file"),
    not_built("open_file"),
    command<cmd_library_order>("library_order", Mode::Task),
    command<cmd_reorder_library>("reorder_library", Mode::Task, {"items"}),
    command<cmd_delete_vod>("delete_vod", Mode::Task, {"id", "delete_video", "anyway"}),
    command<cmd_author_suggestions>("author_suggestions", Mode::Task, {"prefix", "vod_id"}),
    not_built("kick_stream"),
    not_built("twitch_clip_video"),
    command<cmd_delete_video>("delete_video", Mode::Task, {"id"}),
};

}  // namespace larkspool_lib

#pragma once
// The library's VODs: adding, listing, ordering and removing them, opening their files,
// playing them from their sites and asking the sites again about them.
// Transcription is in commands/transcription/, search in commands/search/, pictures and peaks
// in commands/media/.
// One row a command; once a command is built its row names its function (command.h).
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "core/json.h"

namespace larkspool::desktop {

// The file types the program takes, in the order the interface offers them.
inline constexpr std::array<std::string_view, 15> accepted_extensions = {
    "mp4", "m4v", "mkv", "webm", "mov", "avi", "ts", "flv", "mp3", "m4a", "aac", "wav", "flac", "ogg", "opus"};

// The listing as the page gets it: the JSON text written record by record.
JsonText cmd_list_vods_text(AppState& state);
larkspool::Json cmd_library_order(AppState& state);
void cmd_reorder_library(AppState& state, std::vector<Doc> items);
larkspool::Json cmd_author_suggestions(AppState& state, std::string prefix, std::optional<int64_t> vod_id);
larkspool::Json cmd_media_extensions();
larkspool::Json cmd_add_vod(AppState& state, std::string url, std::optional<uint64_t> ticket);
void cmd_cancel_add(AppState& state, int64_t ticket);
larkspool::Json cmd_add_files(AppState& state, std::vector<std::string> paths);
larkspool::Json cmd_delete_vod(AppState& state, int64_t id, bool delete_video, bool anyway);
void cmd_delete_video(AppState& state, int64_t id);

// The file open_file hands to the default program (the VOD record's own file, a video or audio
// file) and the one show_file shows (the VOD's media file, else its largest partial
// download); each fails with the user's sentence when there is none.
std::filesystem::path file_to_open(AppState& state, int64_t id);
std::filesystem::path file_to_show(AppState& state, int64_t id);
void cmd_open_file(AppState& state, larkspool::shell::AppHandle app, int64_t id);
void cmd_show_file(AppState& state, larkspool::shell::AppHandle app, int64_t id);

// Playing straight from the sites: a Twitch clip's video address, a Kick VOD's stream variants.
std::string cmd_twitch_clip_video(AppState& state, std::string slug);
larkspool::Json cmd_kick_stream(AppState& state, std::string url);

// Asks the VOD's site again who its channel is; null while a refresh of it runs.
larkspool::Json cmd_refresh_details(AppState& state, int64_t vod_id);

inline constexpr CommandRow vod_commands[] = {
    command<cmd_add_vod>("add_vod", Mode::Task, arg<std::string>("url"), arg<std::optional<uint64_t>>("ticket")),
    command<cmd_cancel_add>("cancel_add", Mode::Task, arg<int64_t>("ticket")),
    command<cmd_refresh_details>("refresh_details", Mode::Task, arg<int64_t>("vod_id")),
    command<cmd_list_vods_text>("list_vods", Mode::Task),
    command<cmd_add_files>("add_files", Mode::Task, arg<std::vector<std::string>>("paths")),
    command<cmd_media_extensions>("media_extensions", Mode::Task),
    command<cmd_show_file>("show_file", Mode::Task, arg<int64_t>("id")),
    command<cmd_open_file>("open_file", Mode::Task, arg<int64_t>("id")),
    command<cmd_library_order>("library_order", Mode::Task),
    command<cmd_reorder_library>("reorder_library", Mode::Task, arg<std::vector<Doc>>("items")),
    command<cmd_delete_vod>("delete_vod", Mode::Task, arg<int64_t>("id"), arg<bool>("delete_video"),
                            arg<bool>("anyway")),
    command<cmd_author_suggestions>("author_suggestions", Mode::Task, arg<std::string>("prefix"),
                                    arg<std::optional<int64_t>>("vod_id")),
    command<cmd_kick_stream>("kick_stream", Mode::Task, arg<std::string>("url")),
    command<cmd_twitch_clip_video>("twitch_clip_video", Mode::Task, arg<std::string>("slug")),
    command<cmd_delete_video>("delete_video", Mode::Task, arg<int64_t>("id")),
};

}  // namespace larkspool::desktop

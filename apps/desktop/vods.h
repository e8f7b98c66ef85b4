#pragma once
// The library's VODs: adding, listing, ordering and removing them, opening their files.
// Transcription is in transcription.h, search in search.h, pictures and peaks in media.h.
// One row a command; once a command is built its row names its function (command.h).
#include "apps/desktop/command.h"

namespace larkspool_lib {

inline constexpr CommandRow vod_commands[] = {
    not_built("add_vod"),
    not_built("cancel_add"),
    not_built("refresh_details"),
    not_built("list_vods"),
    not_built("add_files"),
    not_built("media_extensions"),
    not_built("show_file"),
    not_built("open_file"),
    not_built("library_order"),
    not_built("reorder_library"),
    not_built("delete_vod"),
    not_built("author_suggestions"),
    not_built("kick_stream"),
    not_built("twitch_clip_video"),
    not_built("delete_video"),
};

}  // namespace larkspool_lib

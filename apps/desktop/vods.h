#pragma once
// The library's VODs: adding, listing, ordering, removing, pausing and retrying them, their
// media, transcripts and transcription stretches, and search.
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
    not_built("media_url"),
    not_built("peaks"),
    not_built("frame_rate"),
    not_built("frame"),
    not_built("captions"),
    not_built("library_order"),
    not_built("reorder_library"),
    not_built("delete_vod"),
    not_built("retry_vod"),
    not_built("pause_vod"),
    not_built("retranscribe_vod"),
    not_built("resume_vod"),
    not_built("cancel_vod"),
    not_built("cancel_stretch"),
    not_built("search"),
    not_built("author_suggestions"),
    not_built("transcript"),
    not_built("transcript_stretches"),
    not_built("transcribe_stretch"),
    not_built("kick_stream"),
    not_built("twitch_clip_video"),
    not_built("delete_video"),
};

}  // namespace larkspool_lib

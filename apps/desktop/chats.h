#pragma once
// Chat beside the transcript: matches, overviews, windows, emotes, and the timeline.
// One row a command; once a command is built its row names its function (command.h).
#include "apps/desktop/command.h"

namespace larkspool_lib {

inline constexpr CommandRow chat_commands[] = {
    not_built("edit_chat_overview"),
    not_built("edit_chat_windows"),
    not_built("chat_overview"),
    not_built("chat_windows"),
    not_built("chat_emotes"),
    not_built("chat_word_emotes"),
    not_built("retry_chat"),
    not_built("emote"),
    not_built("get_timeline"),
    not_built("set_timeline"),
    not_built("chat_matches"),
};

}  // namespace larkspool_lib

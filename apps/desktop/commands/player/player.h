#pragma once
// The player and its screen in the window, and the sites' embedded players.
// One row a command; once a command is built its row names its function (command.h).
#include "apps/desktop/command.h"

namespace larkspool_lib {

inline constexpr CommandRow player_commands[] = {
    not_built("set_screen", Mode::Inline),
    not_built("set_screen_overlay", Mode::Inline),
    not_built("player_available", Mode::Inline),
    not_built("player_open"),
    not_built("player_open_edit"),
    not_built("player_plan"),
    not_built("player_close", Mode::Inline),
    not_built("embed_takeover", Mode::Inline),
    not_built("embed_open"),
    not_built("embed_append"),
    not_built("embed_close"),
    not_built("player_still", Mode::Inline),
    not_built("player_frame"),
    not_built("player_preview"),
    not_built("screen_under", Mode::Inline),
    not_built("player_play", Mode::Inline),
    not_built("player_pause", Mode::Inline),
    not_built("player_seek", Mode::Inline),
    not_built("player_step", Mode::Inline),
    not_built("player_set_speed", Mode::Inline),
    not_built("player_set_volume", Mode::Inline),
};

}  // namespace larkspool_lib

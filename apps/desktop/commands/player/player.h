#pragma once
// The player and its screen in the window, and the sites' embedded players.
// One row a command; once a command is built its row names its function (command.h).
#include "apps/desktop/command.h"
#include "apps/desktop/commands/player/screen_commands.h"

namespace larkspool_lib {

inline constexpr CommandRow player_commands[] = {
    command<cmd_set_screen>("set_screen", Mode::Inline, arg<std::optional<ScreenRect>>("rect"),
                            arg<bool>("under", false), arg<std::optional<ViewSize>>("view")),
    command<cmd_set_screen_overlay>("set_screen_overlay", Mode::Inline),
    command<cmd_player_available>("player_available", Mode::Inline),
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
    command<cmd_screen_under>("screen_under", Mode::Inline),
    not_built("player_play", Mode::Inline),
    not_built("player_pause", Mode::Inline),
    not_built("player_seek", Mode::Inline),
    not_built("player_step", Mode::Inline),
    not_built("player_set_speed", Mode::Inline),
    not_built("player_set_volume", Mode::Inline),
};

}  // namespace larkspool_lib

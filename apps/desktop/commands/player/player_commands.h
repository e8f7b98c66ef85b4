/*
 * Binds each command name to its function, its run mode and its arguments by name and type, in one
 * compile-time table. The arguments stand in the order of the function's parameters after `state`
 * and, where it takes one, `app`: player_open lists id, at and play just as cmd_player_open does.
 * player_open, player_open_edit, player_plan and player_preview wait on the blocking pool and run
 * as Mode::Task.
 */
#pragma once
// The player and its screen in the window, and the sites' embedded players.
// One row a command; once a command is built its row names its function (command.h).
#include "apps/desktop/command.h"
#include "apps/desktop/commands/player/embed.h"
#include "apps/desktop/commands/player/opening.h"
#include "apps/desktop/commands/player/pictures.h"
#include "apps/desktop/commands/player/play_plan.h"
#include "apps/desktop/commands/player/screen_commands.h"
#include "apps/desktop/commands/player/transport.h"

namespace larkspool::desktop {

// A parameter added, removed or reordered in a command's function needs the same change in its
// row; two neighbours of one type, such as player_preview's width and height, could otherwise swap
// without a type mismatch. `under` of set_screen is the one argument given a default here.
inline constexpr CommandRow player_commands[] = {
    command<cmd_set_screen>("set_screen", Mode::Inline, arg<std::optional<ScreenRect>>("rect"),
                            arg<bool>("under", false), arg<std::optional<ViewSize>>("view")),
    command<cmd_set_screen_overlay>("set_screen_overlay", Mode::Inline),
    command<cmd_player_available>("player_available", Mode::Inline),
    command<cmd_player_open>("player_open", Mode::Task, arg<int64_t>("id"), arg<double>("at"), arg<bool>("play")),
    command<cmd_player_open_edit>("player_open_edit", Mode::Task, arg<int64_t>("id"), arg<double>("at"),
                                  arg<bool>("play")),
    command<cmd_player_plan>("player_plan", Mode::Task, arg<int64_t>("id")),
    command<cmd_player_close>("player_close", Mode::Inline),
    command<cmd_embed_takeover>("embed_takeover", Mode::Inline),
    command<cmd_embed_open>("embed_open", Mode::Task, arg<int64_t>("vod_id"), arg<double>("at")),
    command<cmd_embed_append>("embed_append", Mode::Task),
    command<cmd_embed_close>("embed_close", Mode::Task, arg<int64_t>("token")),
    command<cmd_player_still>("player_still", Mode::Inline),
    command<cmd_player_frame>("player_frame", Mode::Task, arg<std::optional<uint64_t>>("since"), arg<uint64_t>("width"),
                              arg<uint64_t>("height")),
    command<cmd_player_preview>("player_preview", Mode::Task, arg<Doc>("doc"), arg<double>("time"),
                                arg<uint64_t>("width"), arg<uint64_t>("height")),
    command<cmd_screen_under>("screen_under", Mode::Inline),
    command<cmd_player_play>("player_play", Mode::Inline),
    command<cmd_player_pause>("player_pause", Mode::Inline),
    command<cmd_player_seek>("player_seek", Mode::Inline, arg<double>("time"), arg<bool>("play")),
    command<cmd_player_step>("player_step", Mode::Inline, arg<int64_t>("frames")),
    command<cmd_player_set_speed>("player_set_speed", Mode::Inline, arg<double>("speed")),
    command<cmd_player_set_volume>("player_set_volume", Mode::Inline, arg<double>("volume")),
};

}  // namespace larkspool::desktop

#pragma once
// Opening a VOD or an edit in the one player, and closing it. An open probes and plans on
// the blocking pool, so a newer open or a close may happen meanwhile: every open and close
// raises the slot's `player_opens`, and only the open still holding the newest number
// installs its player and answers; an older one is refused with "The player was closed
// while opening.". Every player gets a picture sink that hands its pictures to the screen,
// outside the slot's lock, and sends `player-time`.
#include <cstdint>
#include <memory>

#include "apps/desktop/app_state.h"
#include "core/json.h"
#include "player/shared.h"
#include "shell/app.h"

namespace larkspool::desktop {

// {fps, duration, status}: the frame rate under time 0 (null unknown), the timeline's end
// and the state after the seek (null when no player is open by then).
larkspool::Json cmd_player_open(AppState& state, larkspool::shell::AppHandle app, int64_t id, double at, bool play);
larkspool::Json cmd_player_open_edit(AppState& state, larkspool::shell::AppHandle app, int64_t id, double at,
                                     bool play);

// Raises `player_opens`, empties the slot, closes its player and clears the screen.
void close_open_player(AppState& state, const larkspool::shell::AppHandle& app);

// The sink every opened player gets; it holds the state weakly.
std::unique_ptr<larkspool::PictureSink> screen_sink(std::weak_ptr<AppState> state, larkspool::shell::AppHandle app);

}  // namespace larkspool::desktop

#pragma once
// The player's controls: play, pause, seek, step, speed, volume and close, on the one open
// player. Answered inline on the GTK thread; each holds the slot's lock for its whole act,
// so the state it answers and sends as `player-time` is the one it left.
#include <cstdint>

#include "apps/desktop/app_state.h"
#include "core/json.h"
#include "shell/app.h"

namespace larkspool::desktop {

larkspool::Json cmd_player_play(AppState& state);
larkspool::Json cmd_player_pause(AppState& state);
larkspool::Json cmd_player_seek(AppState& state, double time, bool play);
// Pauses, then moves by whole frames of the media under the playhead (30 a second unknown).
larkspool::Json cmd_player_step(AppState& state, int64_t frames);
larkspool::Json cmd_player_set_speed(AppState& state, double speed);
void cmd_player_set_volume(AppState& state, double volume);
// No player open is no error: an open still running gives up.
void cmd_player_close(AppState& state, larkspool::shell::AppHandle app);

}  // namespace larkspool::desktop

/*
 * Each control locks the slot of the one open player, refuses when it is empty, and works on the
 * player's shared state. Those that answer a state pass their change as a function to `act`, which
 * runs it, reads the state once, and uses that reading for both the event and the answer. Volume
 * and close answer nothing and go their own way.
 */
#include "apps/desktop/commands/player/transport.h"

#include "apps/desktop/commands/player/messages.h"
#include "apps/desktop/commands/player/opening.h"
#include "apps/desktop/commands/player/player_state.h"
#include "core/error.h"
#include "player/play_clock.h"
#include "player/timeline.h"

namespace larkspool::desktop {

namespace {

// Lets go of the slot first: a refusal is no failure that leaves the slot half changed.
[[noreturn]] void no_player(larkspool::Guarded<OpenPlayer>::Handle& open) {
  // The handle is the caller's, so the slot is already free while the exception unwinds.
  open.lock().unlock();
  throw larkspool::Error(std::string(larkspool::player_command_texts::no_player));
}

// Acts on the open player under the slot's lock, then answers and sends its state.
template <class F>
larkspool::Json act(AppState& state, F&& f) {
  auto open = state.open_player.open.lock();
  if (!open->player) no_player(open);
  larkspool::PlayerShared& player = *open->player->shared;
  f(player);
  PlayerState now = player_state(player);
  emit_player_time(state.events, now);
  return player_state_json(now);
}

}  // namespace

larkspool::Json cmd_player_play(AppState& state) {
  return act(state, [](larkspool::PlayerShared& p) { larkspool::play(p); });
}

larkspool::Json cmd_player_pause(AppState& state) {
  return act(state, [](larkspool::PlayerShared& p) { larkspool::pause(p); });
}

larkspool::Json cmd_player_seek(AppState& state, double time, bool play) {
  return act(state, [&](larkspool::PlayerShared& p) {
    // Seeking first makes playback start at the new time; with `play` false a playing or paused
    // player is left as it was.
    larkspool::seek(p, time);
    if (play) larkspool::play(p);
  });
}

larkspool::Json cmd_player_step(AppState& state, int64_t frames) {
  return act(state, [&](larkspool::PlayerShared& p) {
    // Paused first, so the position does not run on between reading it and seeking. At 10.0 s and
    // 25 frames a second, -5 frames seeks to 10.0 - 5/25 = 9.8 s.
    larkspool::pause(p);
    const double at = larkspool::position(p);
    const double fps = larkspool::fps_at(p, at).value_or(30.0);
    larkspool::seek(p, at + double(frames) / fps);
  });
}

larkspool::Json cmd_player_set_speed(AppState& state, double speed) {
  return act(state, [&](larkspool::PlayerShared& p) { larkspool::set_speed(p, speed); });
}

void cmd_player_set_volume(AppState& state, double volume) {
  auto open = state.open_player.open.lock();
  if (!open->player) no_player(open);
  larkspool::set_volume(*open->player->shared, volume);
}

void cmd_player_close(AppState& state, larkspool::shell::AppHandle app) { close_open_player(state, app); }

}  // namespace larkspool::desktop

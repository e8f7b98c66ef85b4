#pragma once
// Where the open player stands, as the interface sees it: one record the transport commands
// answer and the program also sends on its own as `player-time`. Every record made anywhere
// takes the next number of one process-wide counter, so the page can drop older ones.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/events.h"
#include "core/json.h"
#include "player/shared.h"

namespace larkspool::desktop {

inline constexpr std::string_view player_time_event = "player-time";

struct PlayerState {
  uint64_t seq = 0;
  double time = 0;
  bool playing = false;
  bool running = false;  // playing and the playhead really moves
  double speed = 1;
  std::optional<double> shown;
  bool waiting = false;  // footage mode, playing over a stretch not downloaded yet
  std::optional<double> fps;
};

// Each value under its own short lock: not one snapshot. Records are made one at a time, so
// one with a higher number was read after every lower one. The caller may hold the slot's
// lock, never one of the player's own.
PlayerState player_state(larkspool::PlayerShared& player);
larkspool::Json player_state_json(const PlayerState& state);
void emit_player_time(const larkspool::EventSink& events, const PlayerState& state);

}  // namespace larkspool::desktop

#pragma once
// The clock steps the play thread shares with the sound thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "player/play_piece.h"

namespace larkspool {

struct PlayerShared;

// The timeline and the clock as one consistent copy.
struct PlayerSnapshot {
  std::vector<PlayPiece> pieces;
  uint64_t generation = 0;
  double speed = 1;
  size_t index = 0;  // the piece under the playhead
  double position = 0;
};

// Under the clock lock and the timeline lock inside it; none for an empty timeline.
std::optional<PlayerSnapshot> snapshot_player_state(PlayerShared& shared);

// Moves past the current piece, on a fresh copy of the timeline; false when nothing follows.
bool next_piece(PlayerSnapshot& snap, PlayerShared& shared);

}  // namespace larkspool

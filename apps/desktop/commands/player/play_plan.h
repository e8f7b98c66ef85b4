#pragma once
// An edit as the player plays it: its pieces' kept parts laid end to end, each cut into the
// footage files that cover it, with gaps where nothing is downloaded yet. Planning asks the
// footage lane for what is missing. `player_plan` answers the plan and gives it to the player
// showing the edit; of two overlapping plans the newer ticket decides.
#include <cstdint>
#include <optional>
#include <vector>

#include "apps/desktop/app_state.h"
#include "core/json.h"
#include "player/play_piece.h"

namespace larkspool::desktop {

struct PlanEntry {
  std::optional<int64_t> piece_id;
  double at = 0, length = 0;
  bool footage = false;  // a file to play from; false for a gap still without footage
};

struct EditPlayPlan {
  std::vector<larkspool::PlayPiece> timeline;
  std::vector<PlanEntry> entries;  // one a piece of the timeline, in order
};

// Takes the library's lock twice (never with the slot's) and the footage queue's between.
EditPlayPlan plan_edit_play(AppState& state, int64_t edit);

larkspool::Json plan_entries_json(const std::vector<PlanEntry>& entries);

larkspool::Json cmd_player_plan(AppState& state, int64_t id);

}  // namespace larkspool::desktop

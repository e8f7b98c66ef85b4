#pragma once
// Changes of one piece of a clip's timeline (split, remove, trim, move), of a stretch of an
// edit's played time, and the removal of stretches, pieces and bar clips from an edit in one
// request. The document is the clip that holds the piece (an edit, or a clip on an edit's
// bar); each is one undoable step answered with that clip's EditView.
#include <cstdint>
#include <optional>
#include <vector>

#include "apps/desktop/app_state.h"
#include "apps/desktop/arguments.h"
#include "apps/desktop/command.h"

namespace larkspool::desktop {

JsonText cmd_split_piece(AppState& state, uint64_t id, double at);
JsonText cmd_remove_piece(AppState& state, uint64_t id);
JsonText cmd_trim_piece(AppState& state, uint64_t id, double start, double end);
JsonText cmd_move_piece(AppState& state, uint64_t id, uint64_t index);
JsonText cmd_remove_stretch(AppState& state, int64_t id, double from, double to);
// Bar clips whose file backs a copied clip are hidden as cut when `cut` is true; every other
// listed bar clip is deleted for good.
JsonText cmd_remove_from_edit(AppState& state, uint64_t id, std::vector<int64_t> pieces,
                              std::vector<TimeRange> stretches, std::vector<int64_t> clips, std::optional<bool> cut);

}  // namespace larkspool::desktop

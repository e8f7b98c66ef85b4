#pragma once
// The document in view, and undo and redo. A step takes the newest change reachable from
// the view off its side, puts the document back as the other snapshot had it in one
// transaction under the library's and the history's locks, moves the entry to the other
// side, and only after the commit tells the page (`restored`) and pushes the lanes. A step
// that fails changes nothing and offers the same entry, with its seq, again.
#include <optional>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"

namespace larkspool::desktop {

inline constexpr std::string_view restored_event = "restored";

// Sets the view at once; the storyboards of what came into view are urged from the
// blocking pool, so no database work runs on the GTK thread.
void cmd_set_view(AppState& state, std::optional<Doc> view);
larkspool::Json cmd_undo(AppState& state, Doc view);
larkspool::Json cmd_redo(AppState& state, Doc view);

}  // namespace larkspool::desktop

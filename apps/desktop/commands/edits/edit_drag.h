#pragma once
// Dragging a rendered edit out of the window, begun while the mouse button is still down:
// the edit's files are held against the clip folder's sweep for as long as the drag
// lasts, its file is handed out under a readable name, and a hand-out of the rendered file
// itself is recorded before the drag begins; a hand-out that cannot be recorded refuses the
// drag. Answers true when the drag began, false when the button was released first; how it
// ended comes as `drag-ended`.
#include <cstdint>
#include <optional>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "shell/app.h"

namespace larkspool::desktop {

bool cmd_drag_edit(AppState& state, const CallerRequest& request, larkspool::shell::AppHandle app, int64_t id,
                   std::optional<uint64_t> drag);

}  // namespace larkspool::desktop

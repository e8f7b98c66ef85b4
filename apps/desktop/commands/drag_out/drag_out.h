#pragma once
// Dragging clips and edits out of the window.
// One row a command; once a command is built its row names its function (command.h).
#include "apps/desktop/command.h"
#include "apps/desktop/commands/drag_out/clip_drag.h"

namespace larkspool::desktop {

inline constexpr CommandRow drag_out_commands[] = {
    command<cmd_drag_clip>("drag_clip", Mode::Task),
    command<cmd_drag_before_made>("drag_before_made", Mode::Inline),
};

}  // namespace larkspool::desktop

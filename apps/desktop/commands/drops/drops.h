#pragma once
// Dragging clips and edits out of the window.
// One row a command; once a command is built its row names its function (command.h).
#include "apps/desktop/command.h"

namespace larkspool_lib {

inline constexpr CommandRow drop_commands[] = {
    not_built("drag_clip"),
    not_built("drag_before_made", Mode::Inline),
};

}  // namespace larkspool_lib

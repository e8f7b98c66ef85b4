#pragma once
// Clips and marks, the undo history and the clipboard of copied items.
// One row a command; once a command is built its row names its function (command.h).
#include "apps/desktop/command.h"

namespace larkspool_lib {

inline constexpr CommandRow clip_commands[] = {
    not_built("list_clips"),
    not_built("add_clip"),
    not_built("add_piece_clip"),
    not_built("add_piece_clips"),
    not_built("add_clips"),
    not_built("set_clip_range"),
    not_built("rename_clip"),
    not_built("keep_clip"),
    not_built("delete_clip"),
    not_built("delete_clips"),
    not_built("cut_clips"),
    not_built("forget_gone_clips"),
    not_built("show_clip"),
    not_built("list_marks"),
    not_built("add_mark"),
    not_built("move_mark"),
    not_built("set_mark_text"),
    not_built("edit_marks"),
    not_built("add_edit_mark"),
    not_built("edit_clips"),
    not_built("add_edit_clip"),
    not_built("add_edit_clips"),
    not_built("copy_items"),
    not_built("copied_text", Mode::Inline),
    not_built("paste_items"),
    not_built("set_view", Mode::Inline),
    not_built("undo"),
    not_built("redo"),
    not_built("drag_edit"),
    not_built("delete_mark"),
    not_built("cancel_mark"),
};

}  // namespace larkspool_lib

#pragma once
// Clips and marks, the undo history and the clipboard of copied items.
// One row a command; once a command is built its row names its function (command.h).
#include "apps/desktop/command.h"
#include "apps/desktop/commands/clips/edit_bar_commands.h"
#include "apps/desktop/commands/clips/mark_commands.h"
#include "apps/desktop/commands/clips/undo_commands.h"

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
    command<cmd_list_marks>("list_marks", Mode::Task, arg<int64_t>("vod_id")),
    command<cmd_add_mark>("add_mark", Mode::Task, arg<int64_t>("vod_id"), arg<double>("time"),
                                arg<std::optional<std::string>>("kind"), arg<std::optional<std::string>>("text")),
    command<cmd_move_mark>("move_mark", Mode::Task, arg<int64_t>("id"), arg<double>("time")),
    command<cmd_set_mark_text>("set_mark_text", Mode::Task, arg<int64_t>("id"),
                                     arg<std::optional<std::string>>("text")),
    command<cmd_edit_marks>("edit_marks", Mode::Task, arg<int64_t>("id")),
    command<cmd_add_edit_mark>("add_edit_mark", Mode::Task, arg<int64_t>("edit_id"), arg<double>("time"),
                                     arg<std::string>("kind"), arg<std::optional<std::string>>("text")),
    not_built("edit_clips"),
    command<cmd_add_edit_clip>("add_edit_clip", Mode::Task, arg<int64_t>("edit_id"), arg<double>("from"),
                                     arg<double>("to"), arg<bool>("shown", true)),
    command<cmd_add_edit_clips>("add_edit_clips", Mode::Task, arg<int64_t>("edit_id"),
                                      arg<std::vector<TimeRange>>("ranges")),
    not_built("copy_items"),
    not_built("copied_text", Mode::Inline),
    not_built("paste_items"),
    command<cmd_set_view>("set_view", Mode::Inline, arg<std::optional<Doc>>("view")),
    command<cmd_undo>("undo", Mode::Task, arg<Doc>("view")),
    command<cmd_redo>("redo", Mode::Task, arg<Doc>("view")),
    not_built("drag_edit"),
    command<cmd_delete_mark>("delete_mark", Mode::Task, arg<int64_t>("id")),
    command<cmd_cancel_mark>("cancel_mark", Mode::Task, arg<int64_t>("id")),
};

}  // namespace larkspool_lib

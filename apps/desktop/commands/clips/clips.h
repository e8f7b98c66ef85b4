/*
 * Brings the headers of these commands together and lists their functions in one constant table.
 * Each row ties a command's name to its function at compile time, with a mode and the name and
 * type of each argument. Some commands build on one another through the shared AppState:
 * copy_items replaces the clipboard's content, copied_text then gives that content its text, and
 * paste_items pastes only when it is handed the same text.
 */
#pragma once
// Clips and marks, the undo history and the clipboard of copied items.
// One row a command; once a command is built its row names its function (command.h).
#include "apps/desktop/command.h"
#include "apps/desktop/commands/clips/clip_commands.h"
#include "apps/desktop/commands/clips/clip_listing.h"
#include "apps/desktop/commands/clips/clip_removal_commands.h"
#include "apps/desktop/commands/clips/clipboard_commands.h"
#include "apps/desktop/commands/clips/gone_clips.h"
#include "apps/desktop/commands/clips/mark_commands.h"
#include "apps/desktop/commands/clips/undo_commands.h"
#include "apps/desktop/commands/edits/edit_handout.h"

namespace larkspool::desktop {

// Arguments stand in the order of the function's parameters after AppState: paste_items lists
// target, bar, at, after and text, as cmd_paste_items takes them. An argument that may be left out
// has an optional type; forget_gone_clips has two of these, and its function checks that exactly
// one is given. copied_text and set_view are Mode::Inline, the rest Mode::Task: cmd_copied_text
// only stores a string under the clipboard's lock, while a command such as cmd_cut_clips reads and
// writes the library. Being inline, the table is one object however many sources include this
// header.
inline constexpr CommandRow clip_commands[] = {
    command<cmd_list_clips>("list_clips", Mode::Task, arg<int64_t>("vod_id")),
    command<cmd_add_clip>("add_clip", Mode::Task, arg<int64_t>("vod_id"), arg<double>("start"), arg<double>("end"),
                          arg<bool>("shown")),
    command<cmd_add_piece_clip>("add_piece_clip", Mode::Task, arg<int64_t>("vod_id"), arg<double>("start"),
                                arg<double>("end"), arg<bool>("shown")),
    command<cmd_add_piece_clips>("add_piece_clips", Mode::Task, arg<int64_t>("vod_id"),
                                 arg<std::vector<TimeRange>>("ranges")),
    command<cmd_add_clips>("add_clips", Mode::Task, arg<int64_t>("vod_id"), arg<std::vector<TimeRange>>("ranges")),
    command<cmd_set_clip_range>("set_clip_range", Mode::Task, arg<int64_t>("id"), arg<double>("start"),
                                arg<double>("end")),
    command<cmd_rename_clip>("rename_clip", Mode::Task, arg<int64_t>("id"), arg<std::string>("title")),
    command<cmd_keep_clip>("keep_clip", Mode::Task, arg<int64_t>("id")),
    command<cmd_delete_clip>("delete_clip", Mode::Task, arg<int64_t>("id")),
    command<cmd_delete_clips>("delete_clips", Mode::Task, arg<std::vector<int64_t>>("ids")),
    command<cmd_cut_clips>("cut_clips", Mode::Task, arg<std::vector<int64_t>>("ids")),
    command<cmd_forget_gone_clips>("forget_gone_clips", Mode::Task, arg<std::optional<int64_t>>("vod_id"),
                                   arg<std::optional<int64_t>>("edit_id")),
    command<cmd_show_clip>("show_clip", Mode::Task, arg<int64_t>("id")),
    command<cmd_list_marks>("list_marks", Mode::Task, arg<int64_t>("vod_id")),
    command<cmd_add_mark>("add_mark", Mode::Task, arg<int64_t>("vod_id"), arg<double>("time"),
                          arg<std::optional<std::string>>("kind"), arg<std::optional<std::string>>("text")),
    command<cmd_move_mark>("move_mark", Mode::Task, arg<int64_t>("id"), arg<double>("time")),
    command<cmd_set_mark_text>("set_mark_text", Mode::Task, arg<int64_t>("id"),
                               arg<std::optional<std::string>>("text")),
    command<cmd_copy_items>("copy_items", Mode::Task, arg<PutItems>("items")),
    command<cmd_copied_text>("copied_text", Mode::Inline, arg<std::string>("text")),
    command<cmd_paste_items>("paste_items", Mode::Task, arg<Doc>("target"), arg<bool>("bar"),
                             arg<std::optional<double>>("at"), arg<std::optional<int64_t>>("after"),
                             arg<std::string>("text")),
    command<cmd_set_view>("set_view", Mode::Inline, arg<std::optional<Doc>>("view")),
    command<cmd_undo>("undo", Mode::Task, arg<Doc>("view")),
    command<cmd_redo>("redo", Mode::Task, arg<Doc>("view")),
    command<cmd_delete_mark>("delete_mark", Mode::Task, arg<int64_t>("id")),
    command<cmd_cancel_mark>("cancel_mark", Mode::Task, arg<int64_t>("id")),
};

}  // namespace larkspool::desktop

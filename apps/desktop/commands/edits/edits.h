#pragma once
// Edits, their pieces, their own clip bar and marks, dragging them out, rendering and the job
// list.
// One row a command; once a command is built its row names its function (command.h).
#include "apps/desktop/command.h"
#include "apps/desktop/commands/clips/clip_listing.h"
#include "apps/desktop/commands/clips/mark_commands.h"
#include "apps/desktop/commands/edits/edit_bar_commands.h"
#include "apps/desktop/commands/edits/edit_commands.h"
#include "apps/desktop/commands/edits/edit_drag.h"
#include "apps/desktop/commands/edits/edit_handout.h"
#include "apps/desktop/commands/edits/edit_reads.h"
#include "apps/desktop/commands/edits/job_commands.h"
#include "apps/desktop/commands/edits/piece_commands.h"
#include "apps/desktop/commands/edits/put_commands.h"
#include "apps/desktop/commands/edits/render_commands.h"

namespace larkspool::desktop {

inline constexpr CommandRow edit_commands[] = {
    command<cmd_list_edits>("list_edits", Mode::Task),
    command<cmd_create_edit>("create_edit", Mode::Task),
    command<cmd_get_edit>("get_edit", Mode::Task, arg<int64_t>("id")),
    command<cmd_edit_captions>("edit_captions", Mode::Task, arg<int64_t>("id")),
    command<cmd_edit_lines>("edit_lines", Mode::Task, arg<int64_t>("id")),
    command<cmd_remove_stretch>("remove_stretch", Mode::Task, arg<int64_t>("id"), arg<double>("from"),
                                arg<double>("to")),
    command<cmd_rename_edit>("rename_edit", Mode::Task, arg<int64_t>("id"), arg<std::string>("title")),
    command<cmd_delete_edit>("delete_edit", Mode::Task, arg<int64_t>("id")),
    command<cmd_add_to_edit>("add_to_edit", Mode::Task, arg<uint64_t>("edit_id"), arg<uint64_t>("clip_id"),
                             arg<std::optional<uint64_t>>("index")),
    command<cmd_add_range_to_edit>("add_range_to_edit", Mode::Task, arg<uint64_t>("edit_id"), arg<uint64_t>("vod_id"),
                                   arg<double>("start"), arg<double>("end"), arg<std::optional<std::string>>("title"),
                                   arg<std::optional<uint64_t>>("index")),
    command<cmd_put_in_edit>("put_in_edit", Mode::Task, arg<uint64_t>("edit_id"),
                             arg<std::vector<larkspool::Put>>("items"), arg<bool>("bar"),
                             arg<std::optional<uint64_t>>("index")),
    command<cmd_edit_thumb>("edit_thumb", Mode::Task, arg<int64_t>("id")),
    command<cmd_move_piece>("move_piece", Mode::Task, arg<uint64_t>("id"), arg<uint64_t>("index")),
    command<cmd_trim_piece>("trim_piece", Mode::Task, arg<uint64_t>("id"), arg<double>("start"), arg<double>("end")),
    command<cmd_remove_piece>("remove_piece", Mode::Task, arg<uint64_t>("id")),
    command<cmd_remove_from_edit>("remove_from_edit", Mode::Task, arg<uint64_t>("id"),
                                  arg<std::vector<int64_t>>("pieces"), arg<std::vector<TimeRange>>("stretches"),
                                  arg<std::vector<int64_t>>("clips"), arg<std::optional<bool>>("cut")),
    command<cmd_split_piece>("split_piece", Mode::Task, arg<uint64_t>("id"), arg<double>("at")),
    command<cmd_render_edit_now>("render_edit_now", Mode::Task, arg<int64_t>("id")),
    command<cmd_stop_render>("stop_render", Mode::Task, arg<int64_t>("id")),
    command<cmd_list_jobs>("list_jobs", Mode::Task),
    command<cmd_reorder_jobs>("reorder_jobs", Mode::Task, arg<std::vector<int64_t>>("ids")),
    command<cmd_cancel_job>("cancel_job", Mode::Task, arg<JobKind>("kind"), arg<int64_t>("id")),
    command<cmd_show_edit>("show_edit", Mode::Task, arg<int64_t>("id")),
    command<cmd_edit_marks>("edit_marks", Mode::Task, arg<int64_t>("id")),
    command<cmd_add_edit_mark>("add_edit_mark", Mode::Task, arg<int64_t>("edit_id"), arg<double>("time"),
                               arg<std::string>("kind"), arg<std::optional<std::string>>("text")),
    command<cmd_edit_clips>("edit_clips", Mode::Task, arg<int64_t>("id")),
    command<cmd_add_edit_clip>("add_edit_clip", Mode::Task, arg<int64_t>("edit_id"), arg<double>("from"),
                               arg<double>("to"), arg<bool>("shown", true)),
    command<cmd_add_edit_clips>("add_edit_clips", Mode::Task, arg<int64_t>("edit_id"),
                                arg<std::vector<TimeRange>>("ranges")),
    command<cmd_drag_edit>("drag_edit", Mode::Task, arg<int64_t>("id"), arg<std::optional<uint64_t>>("drag")),
};

}  // namespace larkspool::desktop

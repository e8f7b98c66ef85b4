#pragma once
// Edits, their pieces, rendering and the job list.
// One row a command; once a command is built its row names its function (command.h).
#include "apps/desktop/command.h"
#include "apps/desktop/commands/edits/edit_reads.h"
#include "apps/desktop/commands/edits/job_commands.h"
#include "apps/desktop/commands/edits/render_commands.h"

namespace larkspool_lib {

inline constexpr CommandRow edit_commands[] = {
    not_built("list_edits"),
    not_built("create_edit"),
    not_built("get_edit"),
    command<cmd_edit_captions>("edit_captions", Mode::Task, arg<int64_t>("id")),
    command<cmd_edit_lines>("edit_lines", Mode::Task, arg<int64_t>("id")),
    not_built("remove_stretch"),
    not_built("rename_edit"),
    not_built("delete_edit"),
    not_built("add_to_edit"),
    not_built("add_range_to_edit"),
    not_built("put_in_edit"),
    command<cmd_edit_thumb>("edit_thumb", Mode::Task, arg<int64_t>("id")),
    not_built("move_piece"),
    not_built("trim_piece"),
    not_built("remove_piece"),
    not_built("remove_from_edit"),
    not_built("split_piece"),
    command<cmd_render_edit_now>("render_edit_now", Mode::Task, arg<int64_t>("id")),
    command<cmd_stop_render>("stop_render", Mode::Task, arg<int64_t>("id")),
    command<cmd_list_jobs>("list_jobs", Mode::Task),
    command<cmd_reorder_jobs>("reorder_jobs", Mode::Task, arg<std::vector<int64_t>>("ids")),
    command<cmd_cancel_job>("cancel_job", Mode::Task, arg<JobKind>("kind"), arg<int64_t>("id")),
    not_built("show_edit"),
};

}  // namespace larkspool_lib

#pragma once
// Edits, their pieces, rendering and the job list.
// One row a command; once a command is built its row names its function (command.h).
#include "apps/desktop/command.h"
#include "apps/desktop/commands/edits/edit_handout.h"
#include "apps/desktop/commands/edits/job_commands.h"

namespace larkspool_lib {

inline constexpr CommandRow edit_commands[] = {
    not_built("list_edits"),
    not_built("create_edit"),
    not_built("get_edit"),
    not_built("edit_captions"),
    not_built("edit_lines"),
    not_built("remove_stretch"),
    not_built("rename_edit"),
    not_built("delete_edit"),
    not_built("add_to_edit"),
    not_built("add_range_to_edit"),
    not_built("put_in_edit"),
    not_built("edit_thumb"),
    not_built("move_piece"),
    not_built("trim_piece"),
    not_built("remove_piece"),
    not_built("remove_from_edit"),
    not_built("split_piece"),
    not_built("render_edit_now"),
    not_built("stop_render"),
    command<cmd_list_jobs>("list_jobs", Mode::Task),
    command<cmd_reorder_jobs>("reorder_jobs", Mode::Task, arg<std::vector<int64_t>>("ids")),
    command<cmd_cancel_job>("cancel_job", Mode::Task, arg<JobKind>("kind"), arg<int64_t>("id")),
    command<cmd_show_edit>("show_edit", Mode::Task, arg<int64_t>("id")),
};

}  // namespace larkspool_lib

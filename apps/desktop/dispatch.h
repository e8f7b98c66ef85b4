#pragma once
// The command dispatch: the one table of the program's commands, joined from the rows each
// topic file exports. Matching is by exact name (4 to 25 bytes, case-sensitive) among the
// names of the same length, with no table built at run time. Inline commands are answered
// on the calling (GTK) thread before the dispatch returns; the others on the task runtime.
// The permission list is made from the same table (page_command_names).
#include <span>
#include <string_view>

#include "apps/desktop/command.h"
#include "shell/app.h"

namespace larkspool::desktop {

std::span<const CommandRow> command_table();
// The names of command_table, in its order.
std::span<const std::string_view> command_names();
// The names the page's capability grants: the table's, but for the rows kept off the page.
std::span<const std::string_view> page_command_names();

// The command of exactly this name, or nullptr.
const CommandRow* find_command(std::string_view name);

// The shell's invoke handler: false when the name is no command (the shell answers it);
// otherwise the request is the command's, answered exactly once.
bool dispatch_command(larkspool::shell::AppHandle app, larkspool::shell::InvokeRequest& req);

}  // namespace larkspool::desktop

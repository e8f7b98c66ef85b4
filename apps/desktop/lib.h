#pragma once
// The desktop program's entry: the window shell with its plugins, the context, the command
// dispatch, the setup hook and the run events.
#include <string>
#include <vector>

#include "shell/app.h"

namespace larkspool_lib {

// Never returns: the process ends with the event loop's status.
[[noreturn]] void run(std::vector<std::string> args);

// A second start of the program: the running window comes to the front.
void focus_main_window(larkspool::shell::AppHandle app, std::vector<std::string> args,
                       std::string cwd);

// The run-event handler.
void on_run_event(larkspool::shell::AppHandle app, const larkspool::shell::RunEvent& event);

}  // namespace larkspool_lib

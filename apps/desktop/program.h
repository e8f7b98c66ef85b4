#pragma once
// The desktop program: its start (the window shell with its plugins, the context, the setup
// hook), the interface's commands and the quit. What holds throughout apps/desktop:
//   - Each command is one row in one topic file (commands/vods/vods.h, commands/clips/clips.h,
//     …), its function in a command file beside it; the dispatch table and the page's
//     permission list are both made from those rows (dispatch.h).
//   - A command is a plain function of the records it needs (managed_records.h) and of its declared
//     arguments; the dispatch answers every request exactly once (command.h).
//   - Inline commands run on the GTK thread and stay short; the rest on the task runtime,
//     whose blocking pool takes database, file and process work (runtime.h).
//   - Every lane is a row of the one table in jobs/lane_table.h; its body sits in lanes/.
//   - Start-up (start/start.h) fills the managed state and starts the lanes; no file under
//     commands/ includes start/ (tests/desktop_layout.sh holds it, and that apps/desktop's
//     includes form no cycle).
//   - Time comes from a Clock, every thread is named (core/thread.h), and the user's texts
//     stand in messages.h.
//   - The quit kills every started process group before the process ends (quit.h).
#include <string>
#include <vector>

#include "shell/app.h"

namespace larkspool::desktop {

// Never returns: the process ends with the event loop's status.
[[noreturn]] void run(std::vector<std::string> args);

// A second start of the program: the running window comes to the front.
void focus_main_window(larkspool::shell::AppHandle app, std::vector<std::string> args, std::string cwd);

// The run-event handler.
void on_run_event(larkspool::shell::AppHandle app, const larkspool::shell::RunEvent& event);

}  // namespace larkspool::desktop

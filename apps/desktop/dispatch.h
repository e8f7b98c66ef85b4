#pragma once
// The command dispatch: the program's 162 commands by exact name, 22 answered at once on the
// calling (GTK) thread, the rest spawned on the task runtime.
#include <array>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace larkspool_lib {

enum class Mode { Inline, Spawned };
using Handler = void (*)(larkspool::shell::AppHandle, larkspool::shell::InvokeRequest&);

struct Command {
  std::string_view name;
  Mode mode;
  Handler handler;  // nullptr: its owner is not part of this build yet
};

inline constexpr size_t kCommandCount = 162;
const std::array<Command, kCommandCount>& command_table();

// The command of exactly this name (4 to 25 bytes, case-sensitive), or nullptr.
const Command* find_command(std::string_view name);

// The shell's invoke handler: false when the name is no command (the shell answers it).
bool dispatch_command(larkspool::shell::AppHandle app, larkspool::shell::InvokeRequest& req);

// "{name} isn't available in this build yet."
std::string not_available_text(std::string_view name);

}  // namespace larkspool_lib

#pragma once
// The test build's record of the commands the page sends: GUI tests read which commands a
// screen sent, with their arguments and times, without patching the page. Only a test build
// writes it, and only when LARKSPOOL_TEST_COMMAND_LOG names a file: one JSON line per
// command, {"command", "args", "at"} (ms since the epoch), appended in arrival order. A
// bytes body is recorded by its size only, {"bytes": n}.
#include <string_view>

#include "core/json.h"

namespace larkspool::shell {

// Called on the main thread for every command the bridge admitted and read.
void log_page_command(std::string_view command, const Json* args, size_t bytes);

}  // namespace larkspool::shell

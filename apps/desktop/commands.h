#pragma once
// Small commands answered by the application shell itself.
#include <optional>
#include <string>

#include "shell/app.h"

namespace larkspool_lib {

// LARKSPOOL_AVATAR_URL when set, valid UTF-8 and not empty once trimmed of white space and
// of every trailing "/".
std::optional<std::string> base_url_from_env();
std::optional<std::string> base_url_from(const char* value);

// One line "exit trace: {ms} ms {step}" on standard error when LARKSPOOL_TRACE_EXIT is set.
void trace_exit(const char* step);

void cmd_avatar_base(larkspool::shell::AppHandle app, larkspool::shell::InvokeRequest& req);
void cmd_quit_app(larkspool::shell::AppHandle app, larkspool::shell::InvokeRequest& req);

}  // namespace larkspool_lib

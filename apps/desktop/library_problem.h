#pragma once
// The commands about a library that failed to open: its problem, setting it aside, and
// showing it in the file manager.
#include <chrono>
#include <functional>
#include <string>

#include "apps/desktop/state.h"
#include "shell/app.h"

namespace larkspool_lib {

inline constexpr const char* kNothingToSetAside =
    "The library opened; there's nothing to set aside.";

// "library-broken-{date}" (or "-{n}") free in both folders, the date in UTC.
std::string set_aside_name(const larkspool::LibraryFolders& folders,
                           std::chrono::system_clock::time_point now);

// Renames a file or folder; answers 0 or the errno value. Tests put a failing one here.
using RenameFn = std::function<int(const fs::path& from, const fs::path& to)>;

// Moves the broken library's files aside; answers the folders' name. Throws Error with
// the answer's text.
std::string set_library_aside(const LibraryProblem& problem,
                              std::chrono::system_clock::time_point now,
                              const RenameFn& rename = {});

// The item show_library shows: the library file when it is a regular file, else its folder.
fs::path library_item_to_show(const LibraryProblem& problem);

void cmd_library_problem(larkspool::shell::AppHandle app, larkspool::shell::InvokeRequest& req);
void cmd_set_library_aside(larkspool::shell::AppHandle app, larkspool::shell::InvokeRequest& req);
void cmd_show_library(larkspool::shell::AppHandle app, larkspool::shell::InvokeRequest& req);

}  // namespace larkspool_lib

#pragma once
// The commands about a library that failed to open: its problem, setting it aside, and
// showing it in the file manager. They work without the application state.
#include <chrono>
#include <functional>
#include <string>

#include "apps/desktop/command.h"
#include "apps/desktop/managed_records.h"
#include "core/clock.h"
#include "shell/app.h"

namespace larkspool::desktop {

// "library-broken-{date}" (or "-{n}") free in both folders, the date in UTC.
std::string set_aside_name(const larkspool::LibraryFolders& folders, std::chrono::system_clock::time_point now);

// Renames a file or folder; answers 0 or the errno value. Tests put a failing one here.
using RenameFn = std::function<int(const fs::path& from, const fs::path& to)>;

// Moves the broken library's files aside; answers the folders' name. Throws Error with
// the answer's text.
std::string move_library_aside(const LibraryProblem& problem, std::chrono::system_clock::time_point now,
                               const RenameFn& rename = {});

// The item show_library shows: the library file when it is a regular file, else its folder.
fs::path library_item_to_show(const LibraryProblem& problem);

// The problem's text, or null when the library opened.
larkspool::Json cmd_library_problem(const LibraryProblem& problem);
// The name of the folders the library went to.
std::string cmd_set_library_aside(const LibraryProblem& problem, const larkspool::Clock& clock);
void cmd_show_library(const LibraryProblem& problem, larkspool::shell::AppHandle app);

inline constexpr CommandRow library_problem_commands[] = {
    command<cmd_library_problem>("library_problem", Mode::Inline),
    command<cmd_set_library_aside>("set_library_aside", Mode::Inline),
    command<cmd_show_library>("show_library", Mode::Inline),
};

}  // namespace larkspool::desktop

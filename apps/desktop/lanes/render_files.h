#pragma once
// The clip lane's rule for a render's previous file once the row holds a new one, shared by
// the clip cut and the edit render: a file another program was given stays; any other file
// in the clips folder is deleted (or listed as a leftover) with its copies in clips/{id},
// unless a drag holds the clip. Called with the library's lock held.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/db/library.h"

namespace larkspool::desktop {

struct AppState;

// The previous file when it lies in the library's clips folder.
std::optional<std::filesystem::path> old_file_in_clips(AppState& state, const std::optional<std::string>& previous);
// Deals with `previous` after the row took `now` in its place (nothing when they are one file).
void replace_old_file(AppState& state, const larkspool::Library& lib, int64_t id,
                      const std::optional<std::string>& previous, const std::filesystem::path& now);

}  // namespace larkspool::desktop

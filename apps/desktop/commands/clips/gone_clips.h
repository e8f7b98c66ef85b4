#pragma once
// Tidying a clip bar after rendered files vanished outside the program: every shown, ready
// clip whose file is gone from a folder that is still there is deleted, as one undoable
// change. Only a file the system reports missing (ENOENT, ENOTDIR) counts as gone: a file
// that cannot be read for another reason (no permission) or a folder that is gone (an
// unmounted drive) keeps its clip. The files are checked on the blocking pool with the
// library's lock released; a clip that changed meanwhile is kept.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"

namespace larkspool::desktop {

// Whether the file is gone from a folder that is there.
bool file_is_gone(const std::filesystem::path& file);

void cmd_forget_gone_clips(AppState& state, std::optional<int64_t> vod_id, std::optional<int64_t> edit_id);

}  // namespace larkspool::desktop

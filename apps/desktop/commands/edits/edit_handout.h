#pragma once
// An edit's or a clip's rendered file handed out to the desktop: shown in the file manager
// under a readable name in the clip's own folder (a hard link to the render, so nothing is
// copied), and recorded as handed out, so that a later render or deletion does not take a
// file the user may have carried elsewhere. The library's lock is held only while the
// hand-out is made and recorded; the file manager is asked with no lock held.
#include <cstdint>
#include <filesystem>

#include "apps/desktop/app_state.h"
#include "shell/app.h"

namespace larkspool::desktop {

// The path the edit's rendered file is handed out under (made when missing); refuses with
// "That edit is gone." or "This edit isn't rendered yet.". Records nothing.
std::filesystem::path edit_file_for_drag(AppState& state, int64_t edit);
// Records the hand-out of `handed` in the clip's render row; a failing write is thrown, so
// a file is never handed out unrecorded.
void mark_handed_out(AppState& state, int64_t clip, const std::filesystem::path& handed);

// The hand-out of the edit's or the clip's file, made and recorded: what show_edit and
// show_clip show.
std::filesystem::path edit_handout_to_show(AppState& state, int64_t edit);
std::filesystem::path clip_handout_to_show(AppState& state, int64_t clip);

void cmd_show_edit(AppState& state, larkspool::shell::AppHandle app, int64_t id);
void cmd_show_clip(AppState& state, larkspool::shell::AppHandle app, int64_t id);

}  // namespace larkspool::desktop

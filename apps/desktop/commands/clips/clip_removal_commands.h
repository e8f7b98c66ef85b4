#pragma once
// Deleting clips and cutting them to the clipboard, each an undoable change per document.
// Every read comes first, so a missing clip or a failed read changes nothing; the rows go
// in one transaction; only after it commits are the clips taken off the clip lane, their
// files and pictures deleted and `clip-removed` sent, so a failed commit loses no file. A
// clip whose rendered file the clipboard still carries is only hidden by a cut, keeping its
// file for the paste.
#include <cstdint>
#include <vector>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"

namespace larkspool::desktop {

// A clip that is not there answers null and changes nothing.
void cmd_delete_clip(AppState& state, int64_t id);
// A clip the list names more than once is read and deleted once.
void cmd_delete_clips(AppState& state, std::vector<int64_t> ids);
void cmd_cut_clips(AppState& state, std::vector<int64_t> ids);

}  // namespace larkspool::desktop

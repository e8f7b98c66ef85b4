#pragma once
// Edits as whole documents: listing them (through the readers' connection, never under the
// library's lock), making an empty one under the first free "Edit {n}", opening one with
// its pieces, renaming it (one undoable step), and deleting it with the clips of its bar.
// Deleting is final: the edit's undo history goes, and its files and its bar clips' files
// are deleted only after the rows' deletion committed, except a file handed out for good.
#include <cstdint>
#include <string>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "core/json.h"

namespace larkspool::desktop {

inline constexpr std::string_view edit_removed_event = "edit-removed";

JsonText cmd_list_edits(AppState& state);
larkspool::Json cmd_create_edit(AppState& state);
JsonText cmd_get_edit(AppState& state, int64_t id);
JsonText cmd_rename_edit(AppState& state, int64_t id, std::string title);
void cmd_delete_edit(AppState& state, int64_t id);

}  // namespace larkspool::desktop

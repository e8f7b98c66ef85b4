#pragma once
// Placing, retexting, moving and deleting marks on a VOD or an edit, and reading them. Each
// change is one undoable step of the mark's document, made under the library's lock: the
// snapshot before, the change in one transaction, then the undo entry after the commit. A
// refusal rolls the change back and records nothing.
#include <cstdint>
#include <optional>
#include <string>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"

namespace larkspool::desktop {

JsonText cmd_add_mark(AppState& state, int64_t vod_id, double time, std::optional<std::string> kind,
                      std::optional<std::string> text);
JsonText cmd_add_edit_mark(AppState& state, int64_t edit_id, double time, std::string kind,
                           std::optional<std::string> text);
void cmd_set_mark_text(AppState& state, int64_t id, std::optional<std::string> text);
void cmd_move_mark(AppState& state, int64_t id, double time);
void cmd_delete_mark(AppState& state, int64_t id);
// Withdraws a mark just placed: its placing leaves the history when it was the document's
// last change, else the removal is recorded.
void cmd_cancel_mark(AppState& state, int64_t id);
// The marks of an edit on its own timeline; of a VOD, on the VOD's. Read through the
// readers' connection, never under the library's lock.
JsonText cmd_edit_marks(AppState& state, int64_t id);
JsonText cmd_list_marks(AppState& state, int64_t vod_id);

}  // namespace larkspool::desktop

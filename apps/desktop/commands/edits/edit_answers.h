#pragma once
// How every command that changes an edit, and get_edit, ends: the edit read afresh with its
// render state in the current clip encoding and its pieces in play order, sent as the
// `edit` event, and answered as {"edit", "pieces"}. Also the lookup of the clip that holds a
// piece, which piece commands make before they take the library's lock for their change.
#include <cstdint>
#include <string>
#include <vector>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "core/clips/records.h"
#include "core/clips/render_state.h"
#include "core/db/library.h"
#include "core/json.h"

namespace larkspool::desktop {

struct EditView {
  larkspool::Edit edit;
  std::vector<larkspool::Piece> pieces;  // play order
};

// The clip holding the piece: "That piece is gone." without a row. Takes the library's lock
// itself, so it is called without it.
int64_t edit_of_piece(AppState& state, int64_t piece);
// Reads the edit (the caller holds the library's lock on `lib`) and sends `edit`: "That edit
// is gone." without a clip of that id.
EditView load_and_emit_edit(AppState& state, const larkspool::Library& lib, int64_t edit);
// {"edit": the Edit record, "pieces": [...]}, for an answer or inside a larger one.
larkspool::Json edit_view_value(const EditView& view);
JsonText edit_view_json(const EditView& view);

}  // namespace larkspool::desktop

/*
 * Turns requests on pieces, stretches and bar clips into changes of the clip that holds them. The
 * single-piece commands find that clip through edit_of_piece; the others are given it. All of them
 * end in change_edit with a label and a callback that does the work on the Library, and an
 * exception thrown in the callback is how a request is refused.
 */
#include "apps/desktop/commands/edits/piece_commands.h"

#include <algorithm>
#include <filesystem>

#include "apps/desktop/commands/clips/clipboard_cuts.h"
#include "apps/desktop/commands/edits/edit_answers.h"
#include "apps/desktop/commands/edits/edit_change.h"
#include "apps/desktop/events/clip_events.h"
#include "core/clips/bars.h"
#include "core/clips/edit_ranges.h"
#include "core/clips/messages.h"
#include "core/clips/read.h"
#include "core/clips/write.h"
#include "core/error.h"

namespace larkspool::desktop {

namespace {

// Ids above INT64_MAX are held at that value, since a plain cast would turn 2^63 into a negative
// id.
int64_t as_id(uint64_t id) { return static_cast<int64_t>(std::min<uint64_t>(id, INT64_MAX)); }

// The change of the clip that holds the piece, looked up before the change's own lock.
JsonText change_piece(AppState& state, uint64_t piece, const std::string& label,
                      const std::function<void(Library&)>& change) {
  int64_t clip = edit_of_piece(state, as_id(piece));
  return change_edit(state, clip, label, [&](Library& lib, AfterCommit&) { change(lib); });
}

// Pieces or stretches decide the label even when bar clips are removed with them; `cut` matters
// only when both lists are empty.
std::string removal_label(const std::vector<int64_t>& pieces, const std::vector<TimeRange>& stretches, bool cut) {
  if (!pieces.empty() || !stretches.empty()) return "Pieces removed";
  return cut ? "Clips cut" : "Clips deleted";
}

}  // namespace

JsonText cmd_split_piece(AppState& state, uint64_t id, double at) {
  return change_piece(state, id, "Piece split", [&](Library& lib) {
    // A false answer means the time does not split the piece; throwing turns it into an error
    // instead of a step that changed nothing.
    if (!larkspool::split_piece_at(lib, as_id(id), at))
      throw Error(std::string(larkspool::clips_texts::not_inside_piece));
  });
}

JsonText cmd_remove_piece(AppState& state, uint64_t id) {
  return change_piece(state, id, "Piece removed", [&](Library& lib) { larkspool::remove_piece_txn(lib, as_id(id)); });
}

JsonText cmd_trim_piece(AppState& state, uint64_t id, double start, double end) {
  return change_piece(state, id, "Piece resized",
                      [&](Library& lib) { larkspool::set_piece_span(lib, as_id(id), start, end); });
}

JsonText cmd_move_piece(AppState& state, uint64_t id, uint64_t index) {
  return change_piece(state, id, "Piece moved",
                      [&](Library& lib) { larkspool::move_piece_txn(lib, as_id(id), static_cast<size_t>(index)); });
}

JsonText cmd_remove_stretch(AppState& state, int64_t id, double from, double to) {
  return change_edit(state, id, "Stretch removed",
                     [&](Library& lib, AfterCommit&) { larkspool::remove_edit_stretch(lib, id, from, to); });
}

JsonText cmd_remove_from_edit(AppState& state, uint64_t id, std::vector<int64_t> pieces,
                              std::vector<TimeRange> stretches, std::vector<int64_t> clips, std::optional<bool> cut) {
  const bool as_cut = cut.value_or(false);
  const int64_t edit = as_id(id);
  const std::string label = removal_label(pieces, stretches, as_cut);
  std::vector<std::filesystem::path> copied;
  // The copied files are read before the change begins, so every clip in the callback is compared
  // with the same list. A plain removal needs no list and leaves it empty.
  if (as_cut) copied = clipboard_files(state);
  return change_edit(state, edit, label, [&](Library& lib, AfterCommit& after) {
    larkspool::remove_edit_parts(lib, edit, stretches, pieces);
    std::vector<int64_t> hidden;
    for (int64_t c : clips) {
      auto clip = larkspool::get_clip(lib, c);
      // Clips that are gone, or that sit on another bar or another edit's bar, are passed over, so
      // a stale id in the request cannot remove a clip from elsewhere.
      if (!clip || clip->bar != larkspool::ClipBar{larkspool::ClipBar::Kind::Edit, edit}) continue;
      // The clip must be Ready and have a file whose path equals a copied one exactly; links are
      // not resolved. Hiding keeps the row and file that a later paste draws on.
      bool backs_a_copy =
          as_cut && clip->status == larkspool::ClipStatus::Ready && clip->file_path &&
          std::find(copied.begin(), copied.end(), std::filesystem::path(*clip->file_path)) != copied.end();
      if (backs_a_copy) {
        larkspool::hide_clip(lib, c);
        hidden.push_back(c);
      } else {
        delete_bar_clip(state, lib, *clip, after);
      }
    }
    if (hidden.empty()) return;
    // The ids are captured by value because this callback runs after the local vector is gone;
    // `state` and `lib` are references and must still be alive then. The cut is noted before the
    // clips are sent out.
    after.then.push_back([&state, &lib, hidden] {
      note_cut_ids(state, hidden);
      for (int64_t c : hidden) emit_clip_by_id(state, lib, c);
    });
  });
}

}  // namespace larkspool::desktop

/*
 * Adds material to an edit through three commands that clean up their arguments first and then
 * insert inside one change_edit callback. The range and clip commands check that the edit exists
 * before they add a piece, while cmd_put_in_edit leaves its list to a single core call. That
 * call's result goes into after.queue, which the other two leave untouched.
 */
#include "apps/desktop/commands/edits/put_commands.h"

#include <algorithm>

#include "apps/desktop/commands/edits/edit_change.h"
#include "core/clips/messages.h"
#include "core/clips/put.h"
#include "core/clips/vod_range.h"
#include "core/error.h"
#include "core/paths/clip_names.h"
#include "core/rows/messages.h"
#include "core/rows/vod_rows.h"

namespace larkspool::desktop {

namespace {

// Large ids stop at INT64_MAX instead of wrapping to negative numbers.
int64_t as_id(uint64_t id) { return static_cast<int64_t>(std::min<uint64_t>(id, INT64_MAX)); }

// No index stays no index. A given one is capped at SIZE_MAX, because where size_t has 32 bits a
// plain cast would turn 2^32 into 0, the front of the list.
std::optional<size_t> place(std::optional<uint64_t> index) {
  if (!index) return std::nullopt;
  return static_cast<size_t>(std::min<uint64_t>(*index, SIZE_MAX));
}

void refuse_missing_edit(const Library& lib, int64_t edit) {
  if (!larkspool::clip_revision(lib, edit)) throw Error(std::string(larkspool::clips_texts::edit_gone));
}

// Only a count of exactly one gets the singular; an empty list reads as plural too.
std::string put_label(size_t items, bool bar) {
  if (bar) return items == 1 ? "Clip added" : "Clips added";
  return items == 1 ? "Piece added" : "Pieces added";
}

}  // namespace

JsonText cmd_put_in_edit(AppState& state, uint64_t edit_id, std::vector<larkspool::Put> items, bool bar,
                         std::optional<uint64_t> index) {
  const int64_t edit = as_id(edit_id);
  return change_edit(state, edit, put_label(items.size(), bar), [&](Library& lib, AfterCommit& after) {
    after.queue = larkspool::put_in_edit_txn(lib, edit, items, larkspool::PutTarget{bar, place(index)}, *state.clock);
  });
}

JsonText cmd_add_range_to_edit(AppState& state, uint64_t edit_id, uint64_t vod_id, double start, double end,
                               std::optional<std::string> title, std::optional<uint64_t> index) {
  const int64_t edit = as_id(edit_id), vod = as_id(vod_id);
  std::optional<std::string> cleaned;
  if (title) cleaned = larkspool::clean_title(*title);
  // A title with nothing left after cleaning counts as not given, so the default name is used.
  if (cleaned && cleaned->empty()) cleaned.reset();
  return change_edit(state, edit, "Piece added", [&](Library& lib, AfterCommit&) {
    refuse_missing_edit(lib, edit);
    // The checks run in the order edit, VOD, range, which decides the error shown when several
    // would fail. All of them come before the piece is added.
    if (!larkspool::get_vod(lib, vod)) throw Error(std::string(larkspool::rows_texts::vod_gone));
    // The default title takes its words from the span as requested, while the piece itself gets
    // the checked s and e.
    std::string name =
        cleaned ? *cleaned : larkspool::default_clip_title(larkspool::words_in_span(lib, vod, start, end), start);
    auto [s, e] = larkspool::checked_vod_range(lib, vod, start, end);
    larkspool::add_range_piece(lib, edit, std::nullopt, vod, s, e, name, place(index), *state.clock);
  });
}

JsonText cmd_add_to_edit(AppState& state, uint64_t edit_id, uint64_t clip_id, std::optional<uint64_t> index) {
  const int64_t edit = as_id(edit_id);
  return change_edit(state, edit, "Piece added", [&](Library& lib, AfterCommit&) {
    refuse_missing_edit(lib, edit);
    larkspool::add_clip_to_edit(lib, edit, as_id(clip_id), place(index), *state.clock);
  });
}

}  // namespace larkspool::desktop

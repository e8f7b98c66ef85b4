/*
 * Makes and finds clips on a bar, judging two clips the same by what they play. A span of an edit
 * is cut into pieces, the cuts are reduced to VODs and kept spans, and these are compared with the
 * clips already on the edit's bar. If one matches it is returned, otherwise a new clip is written
 * in a transaction with its pieces and marks. The remaining functions look up a VOD's clips by
 * range, copy a snapshot onto a bar and show a hidden bar clip.
 */
#include "core/clips/span_clips.h"

#include <string>

#include "core/clips/messages.h"
#include "core/clips/put_pieces.h"
#include "core/clips/read.h"
#include "core/clips/revision.h"
#include "core/clips/snapshot.h"
#include "core/clips/spans.h"
#include "core/clips/vod_range.h"
#include "core/clips/write.h"
#include "core/db/row.h"
#include "core/error.h"
#include "core/flicks.h"

namespace larkspool {
namespace {

std::vector<PlayedPiece> played_cuts(const std::vector<PutPiece>& cuts) {
  std::vector<PlayedPiece> out;
  for (const auto& c : cuts) out.push_back(played_piece(c.vod_id, c.struck, c.start, c.end));
  return out;
}

// Title, marks and shown state play no part in the match. Two clips whose struck ranges differ
// still match if the same spans are left to play. With several matches, the first in the order of
// `bar_clips` wins.
std::optional<Clip> bar_clip_playing(const Library& lib, int64_t edit, const std::vector<PutPiece>& cuts) {
  auto wanted = played_cuts(cuts);
  for (auto& clip : bar_clips(lib, edit))
    if (plays_alike(played_pieces(clip_pieces(lib, clip.id)), wanted)) return std::move(clip);
  return std::nullopt;
}

}  // namespace

std::optional<Clip> same_span_clip(const Library& lib, int64_t edit, double from, double to) {
  auto cuts = span_cuts(clip_pieces(lib, edit), from, to);
  if (cuts.empty()) return std::nullopt;
  return bar_clip_playing(lib, edit, cuts);
}

Clip add_span_clip(Library& lib, int64_t edit, std::string_view title, bool shown, double from, double to,
                   const Clock& clock) {
  check_edit_span(lib, edit, from, to);
  auto pieces = clip_pieces(lib, edit);
  auto cuts = span_cuts(pieces, from, to);
  if (cuts.empty()) throw Error(std::string(clips_texts::nothing_plays));
  // The search comes before the transaction, so a match writes nothing unless it has to be shown.
  if (auto found = bar_clip_playing(lib, edit, cuts)) {
    if (shown && !found->shown) keep_clip_shown(lib, found->id);
    // Read again because `keep_clip_shown` may just have changed the row; `found` still holds the
    // old values.
    return *get_clip(lib, found->id);
  }
  auto marks = carry_marks(lib, edit, pieces, from, to);
  Transaction tx(lib);
  // An unshown clip is no part of the edit's state, so the edit's revision stays.
  std::optional<int64_t> owner;
  // The owner is taken before the insert and handed to `raise_revisions` at the end. For an
  // unshown clip it stays empty and neither call is made.
  if (shown) owner = check_revision(lib, edit, std::nullopt);
  int64_t clip = insert_clip(lib, title, edit, clock);
  lib.prepare("UPDATE clips SET shown = ?2 WHERE id = ?1").bind_all(clip, shown).run();
  for (size_t k = 0; k < cuts.size(); ++k) {
    const auto& c = cuts[k];
    // The cuts are in seconds and the rows in flicks, so start, end and struck ranges are all
    // converted here.
    int64_t item = insert_root_piece(lib, clip, c.vod_id, flicks_from_seconds(c.start), flicks_from_seconds(c.end),
                                     c.title, struck_flicks(c.struck));
    // Sets the position to the index of the cut, so the clip plays its pieces in the edit's order.
    lib.prepare("UPDATE items SET position = ?2 WHERE id = ?1").bind_all(item, static_cast<int64_t>(k)).run();
  }
  for (const auto& m : marks) insert_mark_row(lib, clip, m, clock);
  if (shown) raise_revisions(lib, edit, owner);
  tx.commit();
  return *get_clip(lib, clip);
}

std::vector<Clip> clip_with_range(const Library& lib, int64_t vod, double start, double end) {
  auto [s, e] = checked_vod_range(lib, vod, start, end);
  auto st =
      lib.prepare(clip_query("WHERE c.bar_of = (SELECT id FROM clips WHERE whole_of = ?1)"
                             " AND abs(i.start - ?2) < ?4 AND abs(i.end - ?3) < ?4 ORDER BY c.bar_position, c.id"));
  // 705600 flicks are 1 ms, at 705600000 to the second. The comparison is strict: for a range
  // starting at 10 s (7056000000), a piece starting at 7056705599 is found and one at 7056705600
  // is not.
  st.bind_all(vod, s, e, int64_t{705600});
  db::Row row(st);
  std::vector<Clip> out;
  while (st.step()) out.push_back(read_clip_row(lib, row));
  return out;
}

// The changes nest: `restore_clip_txn` opens its own `change_clip` on the new clip inside the
// owner's. The id returned by the lambda is passed out through the outer call.
int64_t insert_bar_clip_txn(Library& lib, int64_t owner, const ClipSnapshot& snapshot, const Clock& clock) {
  return change_clip(lib, owner, std::nullopt, [&] {
    int64_t clip = insert_clip(lib, snapshot.title, owner, clock);
    restore_clip_txn(lib, clip, snapshot, clock);
    return clip;
  });
}

void keep_clip_shown(Library& lib, int64_t clip) {
  // A missing clip gives no row and a clip on no bar gives a NULL; `value_or` folds both into an
  // empty owner, which ends the call without a change.
  auto owner = db::first_row(
                   lib, "SELECT bar_of FROM clips WHERE id = ?1", [](const db::Row& r) { return r.opt_i64(0); }, clip)
                   .value_or(std::nullopt);
  if (!owner) return;
  // The current shown value is not looked at, so a clip that is already shown still goes through a
  // change of its owner. `add_span_clip` therefore tests it first.
  change_clip(lib, *owner, std::nullopt,
              [&] { lib.prepare("UPDATE clips SET shown = 1 WHERE id = ?1").bind(1, clip).run(); });
}

}  // namespace larkspool

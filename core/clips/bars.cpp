/*
 * Adds clips for a stretch of a VOD, hides them by flag, and lists or deletes the hidden ones in
 * bulk. The shown insert runs the plain insert inside change_clip on the bar owner, and hiding
 * wraps its update the same way. A hidden clip keeps its row until the bulk delete, which selects
 * by the same condition as the id listing.
 */
#include "core/clips/bars.h"

#include "core/clips/edit_ranges.h"
#include "core/clips/library_order.h"
#include "core/clips/revision.h"
#include "core/clips/write.h"
#include "core/db/row.h"
#include "core/flicks.h"

namespace larkspool {

int64_t insert_range_clip(Library& lib, std::string_view title, int64_t owner, bool shown, double start, double end,
                          int64_t vod, const Clock& clock) {
  int64_t id = insert_clip(lib, title, owner, clock);
  lib.prepare("UPDATE clips SET shown = ?2 WHERE id = ?1").bind_all(id, shown).run();
  // One pair of integers serves both calls below, so the marks are chosen by exactly the bounds
  // the piece is stored with.
  int64_t s = flicks_from_seconds(start), e = flicks_from_seconds(end);
  insert_root_piece(lib, id, vod, s, e, "", {});
  copy_vod_marks(lib, id, vod, s, e, clock);
  return id;
}

int64_t insert_shown_range_clip(Library& lib, std::string_view title, int64_t owner, double start, double end,
                                int64_t vod, std::optional<int64_t> owner_expected, const Clock& clock) {
  return change_clip(lib, owner, owner_expected,
                     [&] { return insert_range_clip(lib, title, owner, true, start, end, vod, clock); });
}

void hide_clip(Library& lib, int64_t clip) {
  // Folds two cases into an empty owner: no row with this id, and a row whose bar_of is NULL.
  auto owner = db::first_row(
                   lib, "SELECT bar_of FROM clips WHERE id = ?1", [](const db::Row& r) { return r.opt_i64(0); }, clip)
                   .value_or(std::nullopt);
  if (!owner) return;
  change_clip(lib, *owner, std::nullopt,
              [&] { lib.prepare("UPDATE clips SET shown = 0 WHERE id = ?1").bind(1, clip).run(); });
}

void rename_clip_txn(Library& lib, int64_t clip, std::string_view title) {
  set_clip_title(lib, clip, std::nullopt, title);
}

std::vector<int64_t> hidden_bar_clip_ids(const Library& lib) {
  return db::all_rows(lib, "SELECT id FROM clips WHERE bar_of IS NOT NULL AND shown = 0",
                      [](const db::Row& r) { return r.i64(0); });
}

void delete_hidden_bar_clips(const Library& lib) {
  lib.exec("DELETE FROM clips WHERE bar_of IS NOT NULL AND shown = 0");
}

}  // namespace larkspool

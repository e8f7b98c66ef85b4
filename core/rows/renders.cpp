/*
 * Keeps the handed-out mark of a clip's render, works out the path of its next render file and
 * changes a clip's range. The mark is 0 for not handed out, 1 for handed out and 2 for good, and
 * only the reset lowers it. resize_clip_range ties the tables together: it moves the item, sets
 * the render waiting and raises the revision that a later caller's expected number is compared
 * with.
 */
#include "core/rows/renders.h"

#include "core/clips/messages.h"
#include "core/error.h"
#include "core/flicks.h"
#include "core/paths/paths.h"
#include "core/rows/row.h"

namespace larkspool {

void set_render_handed_out(const Library& lib, int64_t clip) {
  // max keeps a mark of 2 from falling back to 1.
  lib.prepare("UPDATE renders SET handed_out = max(handed_out, 1) WHERE clip_id = ?1").bind(1, clip).run();
}

void set_render_handed_out_for_good(const Library& lib, int64_t clip) {
  lib.prepare("UPDATE renders SET handed_out = 2 WHERE clip_id = ?1").bind(1, clip).run();
}

void reset_render_handed_out(const Library& lib, int64_t clip) {
  lib.prepare("UPDATE renders SET handed_out = 0 WHERE clip_id = ?1").bind(1, clip).run();
}

namespace {
int64_t handed_out(const Library& lib, int64_t clip) {
  auto st = lib.prepare("SELECT handed_out FROM renders WHERE clip_id = ?1");
  st.bind(1, clip);
  // A clip without a render row counts as not handed out.
  if (!st.step()) return 0;
  return Row(st).i64(0);
}
}  // namespace

bool render_is_handed_out(const Library& lib, int64_t clip) { return handed_out(lib, clip) != 0; }
bool render_is_handed_out_for_good(const Library& lib, int64_t clip) { return handed_out(lib, clip) == 2; }

std::filesystem::path render_file_path(const Library& lib, int64_t clip, std::string_view ext) {
  auto st = lib.prepare("SELECT make FROM renders WHERE clip_id = ?1");
  st.bind(1, clip);
  int64_t make = 1;
  if (st.step()) {
    // A stored make of 3 gives 4; a null one or a missing row gives 1. Nothing is written, so the
    // path stays the same until the stored number changes.
    if (auto m = Row(st).opt_i64(0)) make = *m + 1;
  }
  return clip_render_path(lib.folders().second, clip, make, ext);
}

void resize_clip_range(const Library& lib, int64_t clip, std::optional<int64_t> expected,
                       double start, double end) {
  auto st = lib.prepare("SELECT revision, CASE WHEN shown THEN bar_of END FROM clips WHERE id = ?1");
  st.bind(1, clip);
  if (!st.step()) throw Error(std::string(clip_texts::clip_gone));
  Row row(st);
  int64_t revision = row.i64(0);
  // The CASE has no ELSE, so a clip that is not shown has no owner here, even if bar_of is set.
  std::optional<int64_t> owner = row.opt_i64(1);
  // Checked before the first write, so a stale request changes nothing. Without an expected
  // revision the change goes through unchecked.
  if (expected && *expected != revision) throw stale_error(clip, *expected, revision);
  // Moves just the first top-level item, by lowest position and then lowest id.
  lib.prepare(
         "UPDATE items SET start = ?2, end = ?3 WHERE id = (SELECT id FROM items WHERE clip_id = ?1 AND parent IS NULL ORDER BY position, id LIMIT 1)")
      .bind(1, clip)
      .bind(2, flicks_from_seconds(start))
      .bind(3, flicks_from_seconds(end))
      .run();
  lib.prepare("UPDATE renders SET status = 'waiting', error = NULL WHERE clip_id = ?1").bind(1, clip).run();
  lib.prepare("UPDATE clips SET revision = revision + 1 WHERE id = ?1").bind(1, clip).run();
  // The owner's revision rises too, so a change based on its state before this resize is
  // recognised as stale.
  if (owner) lib.prepare("UPDATE clips SET revision = revision + 1 WHERE id = ?1").bind(1, *owner).run();
}

}  // namespace larkspool

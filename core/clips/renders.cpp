/*
 * Keeps the hand-out mark of a render row, names the next rendered file and moves a clip's range.
 * The mark is 0, 1 or 2, and both readers go through handed_out, which gives 0 for a clip without
 * a render row. resize_clip_range makes its checks before its first write, so a refusal leaves the
 * rows as they were.
 */
#include "core/clips/renders.h"

#include "core/clips/messages.h"
#include "core/clips/revision.h"
#include "core/db/row.h"
#include "core/flicks.h"
#include "core/paths/paths.h"

namespace larkspool {

void set_render_handed_out(const Library& lib, int64_t clip) {
  // Taking the maximum keeps a 2 at 2, so an ordinary hand-out does not undo one made for good.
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
  return db::first_row(
             lib, "SELECT handed_out FROM renders WHERE clip_id = ?1", [](const db::Row& r) { return r.i64(0); }, clip)
      .value_or(0);
}
}  // namespace

bool render_is_handed_out(const Library& lib, int64_t clip) { return handed_out(lib, clip) != 0; }
bool render_is_handed_out_for_good(const Library& lib, int64_t clip) { return handed_out(lib, clip) == 2; }

std::filesystem::path render_file_path(const Library& lib, int64_t clip, std::string_view ext) {
  auto stored = db::first_row(
      lib, "SELECT make FROM renders WHERE clip_id = ?1", [](const db::Row& r) { return r.opt_i64(0); }, clip);
  // A stored make of 4 gives 5; a null make or no row gives 1. Two calls before a new make is
  // stored give the same path.
  int64_t make = stored && *stored ? **stored + 1 : 1;
  return clip_render_path(lib.folders().storage, clip, make, ext);
}

void resize_clip_range(const Library& lib, int64_t clip, std::optional<int64_t> expected, double start, double end) {
  refuse_whole_clip(lib, clip);
  std::optional<int64_t> owner = check_revision(lib, clip, expected);
  // A group has no start or end that plays: moving it would change nothing the user sees.
  if (db::first_row(
          lib, "SELECT kind = 'group' FROM items WHERE id = " + std::string(clip_root_item),
          [](const db::Row& r) { return r.flag(0); }, clip)
          .value_or(false))
    throw Error(std::string(clips_texts::range_of_group));
  // finish_clip_render converts its range with the same flicks_from_seconds and tests for
  // equality, so a cut of different bounds no longer matches and its outcome is not stored.
  lib.prepare("UPDATE items SET start = ?2, end = ?3 WHERE id = " + std::string(clip_root_item))
      .bind(1, clip)
      .bind(2, flicks_from_seconds(start))
      .bind(3, flicks_from_seconds(end))
      .run();
  lib.prepare("UPDATE renders SET status = 'waiting', error = NULL WHERE clip_id = ?1").bind(1, clip).run();
  raise_revisions(lib, clip, owner);
}

void requeue_cutting_renders(const Library& lib) {
  // A cut in progress looks the same as a leftover one here, so this must run before new cuts
  // start.
  lib.exec(
      "UPDATE renders SET status = 'waiting'\n"
      "WHERE status = 'cutting' AND clip_id IN (SELECT id FROM clips WHERE position IS NOT NULL OR bar_of IS NOT "
      "NULL)");
}

}  // namespace larkspool

/*
 * Turns a clip's title, item tree and marks into a plain value and writes such a value over a
 * clip's content. In the value an item names its parent by index in the item list, not by row id,
 * so it does not depend on the rows it was read from. Writing back runs inside one `change_clip`
 * call: new items go in parent first and map indexes to fresh ids, then the old items are deleted,
 * and the marks are replaced in the same order.
 */
#include "core/clips/snapshot.h"

#include "core/clips/read.h"
#include "core/clips/revision.h"
#include "core/clips/write.h"
#include "core/db/row.h"

namespace larkspool {
namespace {

std::vector<int64_t> ids_of(const Library& lib, const char* sql, int64_t clip) {
  return db::all_rows(
      lib, sql, [](const db::Row& r) { return r.i64(0); }, clip);
}

// Runs one prepared statement for all ids. SQLite refuses new bindings on a statement that has
// been stepped and not reset, so the reset must come before the bind.
void delete_ids(Library& lib, const char* sql, const std::vector<int64_t>& ids) {
  auto st = lib.prepare(sql);
  for (int64_t id : ids) {
    st.reset();
    st.bind(1, id).run();
  }
}

}  // namespace

std::optional<ClipSnapshot> snapshot_clip(const Library& lib, int64_t clip) {
  auto title = clip_title(lib, clip);
  if (!title) return std::nullopt;
  ClipSnapshot snap;
  snap.title = std::move(*title);
  auto tree = item_tree(lib, clip);
  for (const auto& it : tree) {
    // Turns the parent's row id into its index in `tree`, or leaves it empty for a root item or a
    // parent that is not in the tree.
    std::optional<size_t> parent;
    for (size_t k = 0; it.parent && !parent && k < tree.size(); ++k)
      if (tree[k].id == *it.parent) parent = k;
    snap.items.push_back(PieceToInsert{parent, it.vod_id, it.start, it.end, it.origin, it.title, it.struck});
  }
  for (auto& m : clip_marks(lib, clip)) snap.marks.push_back(mark_to_insert(std::move(m)));
  return snap;
}

void restore_clip_txn(Library& lib, int64_t clip, const ClipSnapshot& snap, const Clock& clock) {
  change_clip(lib, clip, std::nullopt, [&] {
    lib.prepare("UPDATE clips SET title = ?2 WHERE id = ?1").bind_all(clip, snap.title).run();
    // The new rows are written while the old ones still exist, so SQLite cannot hand out
    // their ids again; the old ones go afterwards.
    auto old_items = ids_of(lib, "SELECT id FROM items WHERE clip_id = ?1", clip);
    auto old_marks = ids_of(lib, "SELECT id FROM marks WHERE clip_id = ?1", clip);
    auto st = lib.prepare(
        "INSERT INTO items (clip_id, parent, position, kind, vod_id, start, end, title, struck, origin) "
        "SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10 "
        "WHERE ?5 IS NULL OR EXISTS (SELECT 1 FROM vods WHERE id = ?5)");
    std::vector<std::optional<int64_t>> ids;
    ids.reserve(snap.items.size());
    for (size_t k = 0; k < snap.items.size(); ++k) {
      const auto& r = snap.items[k];
      std::optional<int64_t> parent;
      // `ids` holds entries for items before k alone, so a parent index must be lower than k. An
      // item whose parent comes later, or was left out because its VOD is gone, is written as a
      // root item.
      if (r.parent && *r.parent < k) parent = ids[*r.parent];
      // The position is the number of earlier items with the same parent: parents (none, 0, 0,
      // none) give positions 0, 0, 1, 1. An item left out below still counts here.
      int64_t position = 0;
      for (size_t j = 0; j < k; ++j)
        if (snap.items[j].parent == r.parent) ++position;
      st.reset();
      st.bind_all(clip, parent, position, r.vod_id ? "piece" : "group", r.vod_id, r.start, r.end, r.title,
                  write_struck(r.struck), r.origin);
      st.run();
      // The INSERT adds no row, and raises no error, for a piece whose VOD is gone. The last rowid
      // would then still be an earlier row's, so the change count is asked first. The empty entry
      // keeps `ids` in step with `snap.items`.
      if (lib.changes() > 0) ids.push_back(lib.last_insert_rowid());
      else ids.push_back(std::nullopt);
    }
    // Goes by the ids read before the inserts; deleting by clip_id would take the new rows too.
    delete_ids(lib, "DELETE FROM items WHERE id = ?1", old_items);
    auto vod_exists = lib.prepare("SELECT 1 FROM vods WHERE id = ?1");
    for (const auto& m : snap.marks) {
      vod_exists.reset();
      vod_exists.bind(1, m.vod_id);
      bool found = vod_exists.step();
      vod_exists.reset();
      if (found) insert_mark_row(lib, clip, m, clock);
    }
    delete_ids(lib, "DELETE FROM marks WHERE id = ?1", old_marks);
  });
}

}  // namespace larkspool

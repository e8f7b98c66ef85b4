/*
 * Reads the library list from clips.position, writes a new order back there, and passes title
 * changes through change_clip.
 */
#include "core/clips/library_order.h"

#include "core/clips/revision.h"

namespace larkspool {

LibraryItem library_order_row(const db::Row& row) {
  if (auto vod = row.opt_i64(0)) return {LibraryItem::Kind::Vod, *vod};
  return {LibraryItem::Kind::Edit, row.i64(1)};
}

std::vector<LibraryItem> library_order(const Library& lib) {
  // Clips without a position are not listed. At a tie, whole_of IS NULL is 0 for a VOD and 1 for
  // an edit, so the VOD comes first.
  return db::all_rows(lib,
                      "SELECT whole_of, id FROM clips WHERE position IS NOT NULL "
                      "ORDER BY position, whole_of IS NULL, id DESC",
                      library_order_row);
}

void set_library_order(Library& lib, const std::vector<LibraryItem>& order) {
  in_transaction(lib, [&](Library& l) {
    auto vod = l.prepare("UPDATE clips SET position = ?2 WHERE whole_of = ?1");
    auto edit = l.prepare("UPDATE clips SET position = ?2 WHERE id = ?1 AND whole_of IS NULL");
    int64_t index = 0;
    for (const auto& item : order) {
      auto& st = item.kind == LibraryItem::Kind::Vod ? vod : edit;
      st.reset();
      // The index moves on even when no row matches: with the second of three entries missing, the
      // others get 0 and 2.
      st.bind_all(item.id, index++).run();
    }
  });
}

void set_clip_title(Library& lib, int64_t clip, std::optional<int64_t> expected, std::string_view title) {
  change_clip(lib, clip, expected,
              [&] { lib.prepare("UPDATE clips SET title = ?2 WHERE id = ?1").bind_all(clip, title).run(); });
}

void rename_edit_txn(Library& lib, int64_t edit, std::string_view title) {
  set_clip_title(lib, edit, std::nullopt, title);
}

}  // namespace larkspool

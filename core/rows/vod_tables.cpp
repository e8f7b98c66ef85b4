/*
 * Finds, counts and deletes one VOD's rows in the tables that carry a vod_id, and tidies their
 * full-text index. The window functions that take a Statement reset it before and after use, so a
 * caller can prepare the SQL once and run it for many VODs.
 */
#include "core/rows/vod_tables.h"

#include <algorithm>
#include <limits>
#include <string>

#include "core/db/row.h"

namespace larkspool {

std::pair<int64_t, int64_t> vod_row_id_range(const Library& lib, VodTable table, std::optional<int64_t> vod) {
  if (!vod) return {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  auto st = lib.prepare(vod_row_id_range_sql(table));
  return vod_row_id_range(st, *vod);
}

std::string vod_row_id_range_sql(VodTable table) {
  return "SELECT min(id), max(id) FROM " + std::string(db::table_name(table)) + " WHERE vod_id = ?1";
}

std::pair<int64_t, int64_t> vod_row_id_range(db::Statement& st, int64_t vod) {
  st.reset();
  st.bind(1, vod);
  st.step();
  db::Row row(st);
  // An aggregate without GROUP BY gives one row even when nothing matches; both values are then
  // NULL and become the empty range 1 to 0.
  std::pair<int64_t, int64_t> range{row.opt_i64(0).value_or(1), row.opt_i64(1).value_or(0)};
  st.reset();
  return range;
}

std::string vod_line_window_sql() { return "SELECT id FROM segments WHERE vod_id = ?1 ORDER BY start, id"; }

VodLineWindow vod_line_window(db::Statement& st, int64_t vod) {
  st.reset();
  st.bind(1, vod);
  db::Row row(st);
  VodLineWindow w;
  int64_t lines = 0;
  bool rising = true;
  while (st.step()) {
    int64_t id = row.i64(0);
    if (lines == 0) {
      w.ids = {id, id};
    } else {
      rising = rising && id > w.ids.second;
      w.ids = {std::min(w.ids.first, id), std::max(w.ids.second, id)};
    }
    ++lines;
  }
  st.reset();
  // Ids 5, 6, 7 read in that order pass, as 7 - 5 + 1 is 3 lines; 5, 6, 8 fail because 7 is not
  // the VOD's.
  w.in_line_order = lines > 0 && rising && w.ids.second - w.ids.first + 1 == lines;
  return w;
}

// Returns how many rows went; fewer than `limit` means none are left.
int64_t delete_vod_rows_batch(const Library& lib, VodTable table, int64_t vod, int64_t limit) {
  std::string t(db::table_name(table));
  lib.prepare("DELETE FROM " + t + " WHERE id IN (SELECT id FROM " + t + " WHERE vod_id = ?1 LIMIT ?2)")
      .bind_all(vod, limit)
      .run();
  return lib.changes();
}

int64_t count_vod_rows(const Library& lib, VodTable table, int64_t vod) {
  auto st = lib.prepare("SELECT count(*) FROM " + std::string(db::table_name(table)) + " WHERE vod_id = ?1");
  st.bind(1, vod);
  st.step();
  return db::Row(st).i64(0);
}

void optimize_fts_table(const Library& lib, VodTable table) {
  std::string fts(db::fts_table_name(table));
  // An FTS command is given as an insert into the column named after the table.
  lib.exec("INSERT INTO " + fts + " (" + fts + ") VALUES ('optimize')");
}

}  // namespace larkspool

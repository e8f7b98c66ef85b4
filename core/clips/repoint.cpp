/*
 * Finds the pieces that play a VOD and moves one of them to another VOD. pieces_using_vod and
 * query_piece_row both read rows through read_piece_row, so their queries must select the columns
 * it expects, as PIECE_COLUMNS does. repoint_piece writes through change_clip, which raises the
 * revisions in the same transaction.
 */
#include "core/clips/repoint.h"

#include <string>

#include "core/clips/read.h"
#include "core/clips/revision.h"
#include "core/db/row.h"

namespace larkspool {

std::vector<PieceRow> pieces_using_vod(const Library& lib, int64_t vod) {
  auto st = lib.prepare("SELECT " + std::string(PIECE_COLUMNS) +
                        " FROM items WHERE kind = 'piece' AND vod_id = ?1\n"
                        "       AND clip_id NOT IN (SELECT id FROM clips WHERE whole_of = ?1\n"
                        "         OR bar_of IN (SELECT id FROM clips WHERE whole_of = ?1))\n"
                        "       ORDER BY clip_id, id");
  st.bind(1, vod);
  return collect_piece_rows(st);
}

std::vector<PieceRow> collect_piece_rows(db::Statement& st) {
  std::vector<PieceRow> out;
  // One Row serves the whole loop: it reads whichever row the statement currently stands on.
  db::Row row(st);
  while (st.step()) out.push_back(read_piece_row(row));
  return out;
}

std::optional<PieceRow> query_piece_row(const Library& lib, std::string_view query, int64_t id) {
  return db::first_row(lib, query, read_piece_row, id);
}

void repoint_piece(Library& lib, int64_t clip, std::optional<int64_t> expected, int64_t piece, int64_t vod,
                   int64_t old_end, int64_t old_start, const std::vector<FlickPair>& struck, int64_t origin) {
  change_clip(lib, clip, expected, [&] {
    // A piece from 500 to 800 becomes 0 to 300. The struck pairs must arrive shifted by the same
    // 500, so 600 to 650 is passed as 100 to 150.
    lib.prepare("UPDATE items SET vod_id = ?2, start = 0, end = ?3, struck = ?4, origin = ?5 WHERE id = ?1")
        .bind_all(piece, vod, old_end - old_start, write_struck(struck), origin)
        .run();
  });
}

bool vod_is_gone(const Library& lib, int64_t vod) {
  return db::first_row(
             lib, "SELECT gone FROM vods WHERE id = ?1", [](const db::Row& r) { return r.flag(0); }, vod)
      .value_or(false);
}

int64_t vod_piece_count(const Library& lib, int64_t vod) {
  return db::first_row(
             lib, "SELECT pieces FROM vods WHERE id = ?1", [](const db::Row& r) { return r.i64(0); }, vod)
      .value_or(0);
}

}  // namespace larkspool

/*
 * Reads and replaces the marks of a VOD, which hang on the clip whose whole_of is that VOD. Both
 * readers walk the same query by time, then id, and hand each row to a callback; one fills owned
 * strings, the other mostly views. Without such a clip the readers yield no rows, while the
 * restore throws.
 */
#include "core/clips/vod_marks.h"

#include <string>

#include "core/clips/read.h"
#include "core/clips/revision.h"
#include "core/clips/write.h"
#include "core/db/row.h"
#include "core/error.h"
#include "core/flicks.h"
#include "core/rows/messages.h"
#include "core/text.h"

namespace larkspool {

KeptMark kept_mark(const VodMark& m) { return KeptMark{m.kind, m.at, m.text, m.fields}; }

void each_vod_mark(const Library& lib, int64_t vod, const std::function<void(const VodMark&)>& each) {
  auto st = lib.prepare_kept("SELECT id, vod_id, kind, at, text, " + std::string(MARK_COLUMNS) +
                             " FROM marks WHERE clip_id = (SELECT id FROM clips WHERE whole_of = ?1) ORDER BY at, id");
  st.bind(1, vod);
  db::Row r(st);
  // Refilled for every row, so a callback that keeps a mark must copy it, as vod_marks does.
  VodMark m;
  while (st.step()) {
    m.id = r.i64(0);
    m.vod_id = r.i64(1);
    m.kind.assign(r.view(2));
    m.at = seconds_from_flicks(r.i64(3));
    assign_text(m.text, r.opt_view(4));
    read_mark_tail_into(r, m.fields);
    each(m);
  }
}

void each_vod_mark_row(const Library& lib, int64_t vod, const std::function<void(const VodMarkRow&)>& each) {
  auto st = lib.prepare_kept("SELECT id, vod_id, kind, at, text, " + std::string(MARK_COLUMNS) +
                             " FROM marks WHERE clip_id = (SELECT id FROM clips WHERE whole_of = ?1) ORDER BY at, id");
  st.bind(1, vod);
  db::Row r(st);
  // Its views point into the current row and `people` is a local, so nothing in it may be kept
  // after the callback returns.
  VodMarkRow m;
  std::vector<std::string> people;
  m.people = &people;
  // The columns in the order, and with the checks, of each_vod_mark.
  while (st.step()) {
    m.id = r.i64(0);
    m.vod_id = r.i64(1);
    m.kind = r.view(2);
    m.at = seconds_from_flicks(r.i64(3));
    m.text = r.opt_view(4);
    // The row object is reused: without the reset, a mark with no end would show the previous
    // one's.
    m.end.reset();
    if (auto at = r.opt_i64(5)) m.end = seconds_from_flicks(*at);
    m.category = r.opt_view(6);
    m.note = r.opt_view(7);
    m.source = r.view(8);
    auto cast = r.opt_view(9);
    // The cast arrives one of two ways: plain JSON is passed on unparsed with `people` empty,
    // anything else is parsed into `people` with cast_json empty. A two-character text such as []
    // gives an empty view.
    if (cast && is_plain_people(*cast)) {
      m.cast_json = cast->size() > 2 ? *cast : std::string_view();
      people.clear();
    } else {
      m.cast_json = {};
      parse_people_into(cast, people);
    }
    m.icon = r.opt_view(10);
    m.imported_as = r.opt_view(11);
    each(m);
  }
}

std::vector<VodMark> vod_marks(const Library& lib, int64_t vod) {
  std::vector<VodMark> out;
  each_vod_mark(lib, vod, [&](const VodMark& m) { out.push_back(m); });
  return out;
}

void vod_marks_restore_txn(Library& lib, int64_t vod, const std::vector<KeptMark>& marks, const Clock& clock) {
  auto whole = whole_clip_of(lib, vod);
  if (!whole) throw Error(std::string(rows_texts::vod_gone));
  change_clip(lib, *whole, std::nullopt, [&] {
    // The new rows go in while the old ones still exist, so SQLite cannot hand out their ids
    // again; the old ones go afterwards.
    int64_t old_last = db::first_row(
                           lib, "SELECT coalesce(max(id), 0) FROM marks WHERE clip_id = ?1",
                           [](const db::Row& r) { return r.i64(0); }, *whole)
                           .value_or(0);
    for (const auto& m : marks)
      insert_mark_row(lib, *whole, MarkToInsert{vod, m.kind, flicks_from_seconds(m.at), m.text, m.fields}, clock);
    // With old ids 3, 7 and 9, old_last is 9 and the new rows lie above it, so only the old ones
    // go. An empty `marks` leaves the clip with none.
    lib.prepare("DELETE FROM marks WHERE clip_id = ?1 AND id <= ?2").bind_all(*whole, old_last).run();
  });
}

}  // namespace larkspool

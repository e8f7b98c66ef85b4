/*
 * Changes single marks in the marks table, with the writes run inside change_clip for the clip
 * that holds the mark. Callers that know only a mark's id go through clip_of_mark first, and
 * callers that know only a VOD go through its whole clip. Times come in as seconds and are stored
 * as flicks.
 */
#include "core/clips/mark_changes.h"

#include "core/clips/messages.h"
#include "core/clips/read.h"
#include "core/clips/revision.h"
#include "core/clips/write.h"
#include "core/db/row.h"
#include "core/error.h"
#include "core/flicks.h"
#include "core/rows/messages.h"

namespace larkspool {

std::optional<int64_t> clip_of_mark(const Library& lib, int64_t mark) {
  return db::first_row(
      lib, "SELECT clip_id FROM marks WHERE id = ?1", [](const db::Row& r) { return r.i64(0); }, mark);
}

void move_mark_txn(Library& lib, int64_t clip, std::optional<int64_t> expected, int64_t mark, int64_t vod,
                   double time) {
  change_clip(lib, clip, expected, [&] {
    lib.prepare("UPDATE marks SET vod_id = ?2, at = ?3 WHERE id = ?1")
        .bind_all(mark, vod, flicks_from_seconds(time))
        .run();
    // The count belongs to the last statement run, so it is read straight after the update.
    // Throwing inside the callback keeps change_clip from finishing a change that moved nothing.
    if (lib.changes() == 0) throw Error(std::string(clips_texts::mark_gone));
  });
}

int64_t add_mark_txn(Library& lib, int64_t clip, int64_t vod, std::string_view kind,
                     const std::optional<std::string>& text, double time, const Clock& clock) {
  return change_clip(lib, clip, std::nullopt, [&] {
    return insert_mark_row(lib, clip, MarkToInsert{vod, std::string(kind), flicks_from_seconds(time), text, {}}, clock);
  });
}

VodMark insert_user_mark(Library& lib, int64_t vod, std::string_view kind, const std::optional<std::string>& text,
                         double time, const Clock& clock) {
  // A mark row hangs on a clip, so a VOD without a whole clip has nowhere to keep one.
  auto whole = whole_clip_of(lib, vod);
  if (!whole) throw Error(std::string(rows_texts::vod_gone));
  int64_t id = add_mark_txn(lib, *whole, vod, kind, text, time, clock);
  // The trip through flicks and back gives the time a later read of the row gives, which can
  // differ slightly from the time passed in.
  return VodMark{id, vod, std::string(kind), seconds_from_flicks(flicks_from_seconds(time)), text, {}};
}

bool set_mark_text_txn(Library& lib, int64_t mark, const std::optional<std::string>& text) {
  // Looked up before change_clip, so a missing mark leaves every clip's revision alone.
  auto clip = clip_of_mark(lib, mark);
  if (!clip) return false;
  change_clip(lib, *clip, std::nullopt, [&] {
    lib.prepare("UPDATE marks SET text = ?2, source = ?3 WHERE id = ?1").bind_all(mark, text, "user").run();
  });
  return true;
}

void update_mark_time(Library& lib, int64_t clip, std::optional<int64_t> expected, int64_t mark, double time) {
  change_clip(lib, clip, expected, [&] {
    lib.prepare("UPDATE marks SET at = ?2, source = ?3 WHERE id = ?1")
        .bind_all(mark, flicks_from_seconds(time), "user")
        .run();
  });
}

void delete_mark_txn(Library& lib, int64_t mark) {
  auto clip = clip_of_mark(lib, mark);
  if (!clip) return;
  change_clip(lib, *clip, std::nullopt, [&] { lib.prepare("DELETE FROM marks WHERE id = ?1").bind(1, mark).run(); });
}

std::optional<Doc> mark_clip(const Library& lib, int64_t mark) {
  return db::first_row(
      lib, "SELECT m.clip_id, c.whole_of FROM marks m JOIN clips c ON c.id = m.clip_id WHERE m.id = ?1",
      [](const db::Row& r) {
        // A mark held by clip 7 answers VOD 3 when that clip's whole_of is 3, and edit 7 when it
        // is null.
        if (auto vod = r.opt_i64(1)) return Doc{Doc::Kind::vod, *vod};
        return Doc{Doc::Kind::edit, r.i64(0)};
      },
      mark);
}

}  // namespace larkspool

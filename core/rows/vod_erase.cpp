/*
 * Marks a VOD gone or deletes its rows, one statement at a time on the caller's connection; no
 * transaction is opened here, so a caller wanting all or nothing must hold one.
 */
#include "core/rows/vod_erase.h"

#include <chrono>

#include "core/db/row.h"
#include "core/error.h"
#include "core/rows/vod_tables.h"

namespace larkspool {

void mark_vod_gone(const Library& lib, int64_t vod) {
  lib.prepare("UPDATE vods SET gone = 1, video_ext = NULL, media_path = NULL WHERE id = ?1").bind_all(vod).run();
  lib.prepare("DELETE FROM vod_annotations WHERE vod_id = ?1").bind_all(vod).run();
}

void clear_gone_vod(const Library& lib, int64_t vod) {
  mark_vod_gone(lib, vod);
  lib.prepare("DELETE FROM segments WHERE vod_id = ?1").bind_all(vod).run();
  optimize_fts_table(lib, VodTable::Segments);
  lib.prepare("DELETE FROM stretches WHERE vod_id = ?1").bind_all(vod).run();
}

void delete_vod_row(const Library& lib, int64_t vod) {
  lib.prepare("DELETE FROM vods WHERE id = ?1").bind_all(vod).run();
}

void optimize_search_tables(const Library& lib, const Clock& clock) {
  optimize_fts_table(lib, VodTable::Chat);
  optimize_fts_table(lib, VodTable::Segments);
  for (int attempt = 0; attempt < 5; ++attempt) {
    // The first try runs at once, so five blocked tries sleep four times, 200 ms in all.
    if (attempt) clock.sleep_for(std::chrono::milliseconds(50));
    try {
      auto st = lib.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
      // Column 0 is SQLite's busy flag: 0 means nothing blocked the checkpoint, 1 leads to another
      // try. No row also ends the loop.
      if (!st.step() || db::Row(st).i64(0) == 0) return;
    } catch (const Error&) {
      // A checkpoint that fails is tried again, then left.
    }
  }
}

}  // namespace larkspool

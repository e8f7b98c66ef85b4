/*
 * Copies marks with one INSERT from a SELECT; the copies get the clock's time, not below 0, as
 * `created_at`, and a VOD without a whole clip yields none.
 */
#include "core/clips/stretches.h"

#include <algorithm>

namespace larkspool {

void copy_vod_marks(Library& lib, int64_t clip, int64_t vod, int64_t start, int64_t end, const Clock& clock) {
  lib.prepare(
         "INSERT INTO marks (clip_id, vod_id, kind, at, text, end_at, category, note, source, people, icon, created_at) "
         "SELECT ?1, vod_id, kind, at, text, end_at, category, note, source, people, icon, ?5 FROM marks "
         "WHERE clip_id = (SELECT id FROM clips WHERE whole_of = ?2) AND kind != 'cut' AND at >= ?3 AND at < ?4")
      .bind_all(clip, vod, start, end, std::max<int64_t>(unix_seconds(clock), 0))
      .run();
}

}  // namespace larkspool

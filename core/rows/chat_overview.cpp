/*
 * Reads the total, the grouped bin counts and, when asked, the events in separate queries, then
 * turns them into JSON, where events that were not asked for are null and not an empty list.
 */
#include "core/rows/chat_overview.h"

#include <algorithm>

#include "core/db/row.h"

namespace larkspool {

ChatOverview chat_overview(const Library& lib, int64_t vod, double duration, uint64_t bins, bool with_events) {
  ChatOverview o;
  o.count = db::first_row(
                lib, "SELECT count(*) FROM chat WHERE vod_id = ?1", [](const db::Row& r) { return r.i64(0); }, vod)
                .value_or(0);
  const uint64_t n = std::min(bins, max_chat_bins);
  o.histogram.assign(n, 0);
  if (n > 0 && duration > 0) {
    auto rows = db::all_rows(
        lib, "SELECT CAST(time * ?2 / ?3 AS INTEGER) AS bin, count(*) FROM chat WHERE vod_id = ?1 GROUP BY bin",
        [](const db::Row& r) { return std::pair(r.i64(0), r.i64(1)); }, vod, double(n), duration);
    // The cast cuts toward zero. With 10 bins over 100 seconds, a line at 95 gives bin 9, one at
    // 100 gives 10 and is moved to 9, and one at -25 gives -2 and is moved to 0. Several groups
    // can land in one bin this way, so the counts are added.
    for (auto [bin, count] : rows) o.histogram[size_t(std::clamp<int64_t>(bin, 0, int64_t(n) - 1))] += uint32_t(count);
  }
  if (with_events) o.events = chat_events(lib, vod);
  return o;
}

Json chat_overview_json(const ChatOverview& o) {
  Json j = Json::object();
  j["count"] = o.count;
  j["histogram"] = o.histogram;
  j["events"] = o.events ? chat_lines_json(*o.events) : Json(nullptr);
  return j;
}

}  // namespace larkspool

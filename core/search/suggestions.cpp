/*
 * Fetches the matching names in one query for each kind of name. An unset `vod` binds as NULL,
 * which turns the VOD condition off.
 */
#include "core/search/suggestions.h"

#include "core/db/row.h"

namespace larkspool {

std::vector<std::string> channels_in_range(const Library& lib, const std::string& low, const std::string& high,
                                           std::optional<int64_t> vod, int64_t limit) {
  // The inner join leaves out VODs without a row in vod_order.
  return db::all_rows(
      lib,
      "SELECT DISTINCT channel FROM vods JOIN vod_order o ON o.vod_id = vods.id\n"
      "WHERE channel COLLATE NOCASE >= ?1 AND channel COLLATE NOCASE < ?2 AND (?3 IS NULL OR vods.id = ?3)\n"
      "ORDER BY channel COLLATE NOCASE LIMIT ?4",
      [](const db::Row& r) { return r.text(0); }, low, high, vod, limit);
}

std::vector<AuthorCount> chat_authors_in_range(const Library& lib, const std::string& low, const std::string& high,
                                               std::optional<int64_t> vod, int64_t limit) {
  // Spellings that differ only in ASCII case share one group: 2 messages by Ann and 3 by ann make
  // one entry of 5, under one of the two spellings.
  return db::all_rows(
      lib,
      "SELECT author, count(*) AS n FROM chat\n"
      "WHERE author COLLATE NOCASE >= ?1 AND author COLLATE NOCASE < ?2 AND (?3 IS NULL OR vod_id = ?3)\n"
      "GROUP BY author COLLATE NOCASE ORDER BY n DESC, author COLLATE NOCASE LIMIT ?4",
      [](const db::Row& r) {
        return AuthorCount{r.text(0), r.i64(1)};
      },
      low, high, vod, limit);
}

}  // namespace larkspool

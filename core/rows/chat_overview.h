#pragma once
// How busy a VOD's chat was over its length: the line count, a histogram of equal time bins
// computed by the database in one grouped query, and the special lines (subs, gifts, tips).
#include <cstdint>
#include <optional>
#include <vector>

#include "core/db/library.h"
#include "core/json.h"
#include "core/rows/chat.h"

namespace larkspool {

inline constexpr uint64_t max_chat_bins = 10000;

struct ChatOverview {
  int64_t count = 0;
  std::vector<uint32_t> histogram;
  std::optional<std::vector<ChatLine>> events;
};

// Lines before 0 count in the first bin, lines at or past `duration` in the last; with no
// positive duration every bin stays 0.
ChatOverview chat_overview(const Library& lib, int64_t vod, double duration, uint64_t bins, bool with_events);
Json chat_overview_json(const ChatOverview& o);

}  // namespace larkspool

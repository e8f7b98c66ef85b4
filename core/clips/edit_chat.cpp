/*
 * Projects VOD chat onto an edit by first laying out the kept parts of its pieces with a running
 * offset, then querying each part's VOD and shifting the times. The windows function intersects
 * each requested range with those parts; the overview counts and bins whole parts and can add the
 * chat events. Both depend on played_spans for the layout, so they agree on where a line falls.
 */
#include "core/clips/edit_chat.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/clips/read.h"
#include "core/clips/spans.h"
#include "core/db/row.h"
#include "core/rows/vod_rows.h"

namespace larkspool {

namespace {

// One played part of a piece and where it starts on the edit.
struct PlayedSpan {
  int64_t vod;
  double start, end;  // VOD seconds
  double at;          // edit seconds where it begins
};

// Struck stretches take no room on the edit: kept parts 10 to 15 and 20 to 30 begin at 0 and 5.
std::vector<PlayedSpan> played_spans(const Library& lib, int64_t edit) {
  std::vector<PlayedSpan> out;
  double r = 0;
  for (const Piece& p : clip_pieces(lib, edit))
    for (const auto& [s, e] : kept_spans(p.struck, p.start, p.end)) {
      out.push_back({p.vod_id, s, e, r});
      r = (e - s) + r;
    }
  return out;
}

// Remembers a VOD that was not found as an empty platform too, so it is looked up once. Returned
// references stay valid as the map grows.
class Platforms {
public:
  explicit Platforms(const Library& lib) : lib_(lib) {}
  const std::optional<std::string>& of(int64_t vod) {
    auto it = cache_.find(vod);
    if (it == cache_.end()) {
      auto v = get_vod(lib_, vod);
      it = cache_.emplace(vod, v ? std::optional(v->platform) : std::nullopt).first;
    }
    return it->second;
  }

private:
  const Library& lib_;
  std::map<int64_t, std::optional<std::string>> cache_;
};

}  // namespace

std::vector<ChatWindow> edit_chat_windows(const Library& lib, int64_t edit,
                                          const std::vector<std::pair<double, double>>& ranges, int64_t cap) {
  std::vector<PlayedSpan> spans = played_spans(lib, edit);
  Platforms platforms(lib);
  std::vector<ChatWindow> out;
  for (const auto& [a, b] : ranges) {
    ChatWindow w;
    std::set<int64_t> seen;
    uint64_t total = 0;
    for (const PlayedSpan& sp : spans) {
      double end_on_edit = (sp.end + sp.at) - sp.start;
      double os = std::max(a, sp.at), oe = std::min(b, end_on_edit);
      if (!(os < oe)) continue;
      // Edit time back to VOD time. A part 100 to 110 placed at 20, asked for 25 to 40, overlaps
      // at 25 to 30 and reads VOD 105 to 110; a line at 107 then lands at 27.
      double vs = (os + sp.start) - sp.at, ve = (oe + sp.start) - sp.at;
      ChatWindow part = chat_window(lib, sp.vod, {{vs, ve}}, cap).front();
      total += part.total;
      const auto& platform = platforms.of(sp.vod);
      for (ChatLine& l : part.messages) {
        // The set is made anew for each range, so a line can appear again in another range's
        // window.
        if (!seen.insert(l.id).second) continue;
        l.time = (l.time + os) - vs;
        l.platform = platform;
        w.messages.push_back(std::move(l));
      }
    }
    // Each part may bring up to cap lines, so the joined list is cut once more.
    if (int64_t(w.messages.size()) > cap) w.messages.resize(size_t(cap));
    w.total = uint32_t(std::min<uint64_t>(total, std::numeric_limits<uint32_t>::max()));
    out.push_back(std::move(w));
  }
  return out;
}

ChatOverview edit_chat_overview(const Library& lib, int64_t edit, double duration, uint64_t bins, bool with_events) {
  ChatOverview o;
  const uint64_t n = std::min(bins, max_chat_bins);
  o.histogram.assign(n, 0);
  const bool binning = duration > 0 && n > 0;
  auto times = lib.prepare("SELECT time FROM chat WHERE vod_id = ?1 AND time >= ?2 AND time < ?3");
  for (const PlayedSpan& sp : played_spans(lib, edit)) {
    times.reset();
    times.bind(1, sp.vod).bind(2, sp.start).bind(3, sp.end);
    db::Row row(times);
    while (times.step()) {
      ++o.count;
      if (!binning) continue;
      double x = (((row.f64(0) + sp.at) - sp.start) / duration) * double(n);
      // Converting a double outside the integer's range is undefined, so NaN and negatives go to
      // bin 0 and huge values saturate, then land in the last bin. With duration 100 and 10 bins,
      // edit time 27 gives bin 2.
      uint64_t i = !(x > 0) ? 0 : x >= 18446744073709551615.0 ? std::numeric_limits<uint64_t>::max() : uint64_t(x);
      ++o.histogram[size_t(std::min(i, n - 1))];
    }
  }
  if (with_events) {
    std::map<int64_t, std::pair<std::vector<ChatLine>, std::optional<std::string>>> specials;
    std::vector<ChatLine> events;
    for (const PlayedSpan& sp : played_spans(lib, edit)) {
      auto it = specials.find(sp.vod);
      if (it == specials.end()) {
        auto lines = chat_events(lib, sp.vod);
        auto v = get_vod(lib, sp.vod);
        it = specials.emplace(sp.vod, std::pair(std::move(lines), v ? std::optional(v->platform) : std::nullopt)).first;
      }
      for (const ChatLine& l : it->second.first) {
        if (!(l.time >= sp.start && l.time < sp.end)) continue;
        // Copied, not moved: the cached lines serve later parts of the same VOD.
        ChatLine moved = l;
        moved.time = (l.time + sp.at) - sp.start;
        moved.platform = it->second.second;
        events.push_back(std::move(moved));
      }
    }
    // Stable, so events at equal times keep play order; strong_order keeps the comparison valid
    // even for NaN.
    std::stable_sort(events.begin(), events.end(),
                     [](const ChatLine& x, const ChatLine& y) { return std::strong_order(x.time, y.time) < 0; });
    o.events = std::move(events);
  }
  return o;
}

}  // namespace larkspool

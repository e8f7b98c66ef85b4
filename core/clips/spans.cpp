/*
 * Works out which parts of pieces play and where a time on an edit's line falls in its sources.
 * `kept_spans` is the base of it: comparison of clips and the mapping of edit time both go through
 * it, so they agree on what is struck and on which slivers are dropped.
 */
#include "core/clips/spans.h"

#include <algorithm>
#include <compare>

#include "core/flicks.h"

namespace larkspool {

std::vector<SecondsPair> struck_seconds(const std::vector<FlickPair>& struck) {
  std::vector<SecondsPair> out;
  out.reserve(struck.size());
  for (const auto& [s, e] : struck) out.emplace_back(seconds_from_flicks(s), seconds_from_flicks(e));
  return out;
}

std::vector<FlickPair> struck_flicks(const std::vector<SecondsPair>& struck) {
  std::vector<FlickPair> out;
  out.reserve(struck.size());
  for (const auto& [s, e] : struck) out.emplace_back(flicks_from_seconds(s), flicks_from_seconds(e));
  return out;
}

std::vector<SecondsPair> kept_spans(const std::vector<SecondsPair>& struck, double start, double end) {
  std::vector<SecondsPair> out;
  // Written as a negation so that a NaN bound also gives an empty result.
  if (!(end > start)) return out;
  std::vector<SecondsPair> ranges;
  for (const auto& r : struck)
    if (r.second > r.first) ranges.push_back(r);
  // Total order, so signed zeros sort the same way on every run.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const SecondsPair& a, const SecondsPair& b) { return std::strong_order(a.first, b.first) < 0; });
  // The cursor is the time up to which everything is settled, and it moves forward only, so
  // overlapping struck ranges merge. For 0 to 10 with (2, 3), (3.02, 4) and (9, 12) struck, the
  // loop gives (0, 2), (3, 3.02) and (4, 9); the middle one lasts 0.02 s and is erased below. The
  // cursor ends at 12, past the end, so no tail is added.
  double cursor = start;
  for (const auto& [s, e] : ranges) {
    if (cursor < s) out.emplace_back(cursor, std::min(s, end));
    cursor = std::max(cursor, e);
    if (end <= cursor) break;
  }
  if (end > cursor) out.emplace_back(cursor, end);
  std::erase_if(out, [](const SecondsPair& p) { return p.second - p.first < shortest_kept_span; });
  return out;
}

PlayedPiece played_piece(int64_t vod, const std::vector<SecondsPair>& struck, double start, double end) {
  return PlayedPiece{vod, kept_spans(struck, start, end)};
}

std::vector<PlayedPiece> played_pieces(const std::vector<Piece>& pieces) {
  std::vector<PlayedPiece> out;
  out.reserve(pieces.size());
  for (const auto& p : pieces) out.push_back(played_piece(p.vod_id, p.struck, p.start, p.end));
  return out;
}

// Pieces are compared by place. A piece with everything struck still counts and needs a partner of
// the same VOD with no kept spans. Starts of 10.0 and 10.0009 match, 10.0 and 10.002 do not, and a
// NaN matches nothing.
bool plays_alike(const std::vector<PlayedPiece>& a, const std::vector<PlayedPiece>& b) {
  constexpr double tolerance = 0.001;
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].vod_id != b[i].vod_id || a[i].kept.size() != b[i].kept.size()) return false;
    for (size_t k = 0; k < a[i].kept.size(); ++k)
      if (!(std::abs(a[i].kept[k].first - b[i].kept[k].first) < tolerance &&
            std::abs(a[i].kept[k].second - b[i].kept[k].second) < tolerance))
        return false;
  }
  return true;
}

// Spans are half open, so a time on a seam belongs to the later one. With pieces 10 to 15 of one
// VOD and 100 to 105 of another, t = 5 gives 100 in the second.
std::optional<SourceTime> edit_time_to_source(const std::vector<Piece>& pieces, double t) {
  double cursor = 0;
  struct Last {
    int64_t vod;
    double s0, s1, cursor;
  };
  std::optional<Last> last;
  for (const auto& p : pieces) {
    for (const auto& [s0, s1] : kept_spans(p.struck, p.start, p.end)) {
      if (cursor <= t && (cursor + s1) - s0 > t) return SourceTime{p.vod_id, (t + s0) - cursor};
      last = Last{p.vod_id, s0, s1, cursor};
      cursor = (s1 - s0) + cursor;
    }
  }
  // The very end of the line lies in no half-open span, so it is answered with a time 1 ms before
  // the last span's end: in the example above t = 10 gives 104.999. Later times, and any time on
  // an empty line, give nothing.
  if (last && std::abs(t - ((last->cursor + last->s1) - last->s0)) < 1e-6)
    return SourceTime{last->vod, std::max(last->s1 - 0.001, last->s0)};
  return std::nullopt;
}

}  // namespace larkspool

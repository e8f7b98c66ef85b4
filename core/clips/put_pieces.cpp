#include "core/clips/put_pieces.h"

#include <algorithm>
#include <compare>
#include <set>

#include "core/clips/spans.h"
#include "core/flicks.h"

namespace larkspool {

std::vector<PlacedMark> map_marks_to_pieces(const std::vector<Piece>& pieces, const std::vector<Mark>& marks) {
  std::vector<PlacedMark> out;
  std::set<int64_t> placed;
  double piece_at = 0;  // where the piece's first kept span starts on the time line
  for (const auto& p : pieces) {
    auto spans = kept_spans(p.struck, p.start, p.end);
    for (const auto& m : marks) {
      if (m.vod_id != p.vod_id || placed.contains(m.id)) continue;
      double t = seconds_from_flicks(m.at);
      double q = piece_at;
      std::optional<double> at;
      size_t k = 0;
      for (; k < spans.size(); ++k) {
        auto [a, b] = spans[k];
        if (a <= t && t < b) {
          at = q + (t - a);
          break;
        }
        if (m.kind == "chapter" && t >= p.start && a > t) {
          at = q;
          break;
        }
        q += b - a;
      }
      if (!at) continue;
      PlacedMark pm{m, *at, std::nullopt};
      if (auto e = m.fields.end; e && *e > spans[k].first) {
        while (k + 1 < spans.size() && *e > spans[k + 1].first) {
          q += spans[k].second - spans[k].first;
          ++k;
        }
        double end = q + std::min(*e, spans[k].second) - spans[k].first;
        if (end > *at) pm.end = end;
      }
      placed.insert(m.id);
      out.push_back(std::move(pm));
    }
    for (const auto& [a, b] : spans) piece_at += b - a;
  }
  std::stable_sort(out.begin(), out.end(), [](const PlacedMark& x, const PlacedMark& y) {
    if (auto c = std::strong_order(x.at, y.at); c != 0) return c < 0;
    return x.mark.id < y.mark.id;
  });
  return out;
}

}  // namespace larkspool

/*
 * Turns clipboard items and spans of a clip's played time line into pieces of VODs, and places
 * marks on that time line. Played time comes from walking the pieces in order and adding up only
 * their kept spans, so a struck gap takes no time. Span bounds are in played seconds, while pieces
 * and transcript words are in seconds of their VOD, and the walks convert between the two. Items
 * that cannot become pieces throw an Error before anything is returned.
 */
#include "core/clips/put_pieces.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <compare>
#include <set>

#include "core/clips/messages.h"
#include "core/clips/read.h"
#include "core/clips/spans.h"
#include "core/db/row.h"
#include "core/error.h"
#include "core/flicks.h"
#include "core/rows/messages.h"
#include "core/text.h"

namespace larkspool {
namespace {

std::string vod_title_or_gone(const Library& lib, int64_t vod) {
  auto title = vod_title(lib, vod);
  if (!title) throw Error(std::string(rows_texts::vod_gone));
  return *title;
}

PutPieces one_piece(int64_t vod, double start, double end, std::string title) {
  // The piece takes a copy of the title because the title itself is moved into the result on the
  // next line.
  PutPiece p{vod, start, end, title, {}};
  return PutPieces{std::move(title), {std::move(p)}};
}

std::string digits(uint64_t v, int width = 0) {
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  std::string s(buf, end);
  // Pads on the left only, so 5 at width 2 gives 05 and a longer number keeps all its digits.
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
  return s;
}

}  // namespace

PutPieces put_items_to_pieces(const Library& lib, const Put& item) {
  if (const auto* v = std::get_if<PutVod>(&item)) {
    std::string title = vod_title_or_gone(lib, v->id);
    auto duration = vod_duration(lib, v->id);
    if (!duration) throw Error(fill_text(clips_texts::length_unknown, {title}));
    return one_piece(v->id, 0, *duration, title);
  }
  if (const auto* r = std::get_if<PutRange>(&item)) {
    // Called only so that a missing VOD fails here; the title it answers is not used.
    vod_title_or_gone(lib, r->vod_id);
    std::string title =
        r->title ? *r->title : default_clip_title(words_in_span(lib, r->vod_id, r->start, r->end), r->start);
    return one_piece(r->vod_id, r->start, r->end, title);
  }
  if (const auto* h = std::get_if<PutHighlight>(&item)) {
    vod_title_or_gone(lib, h->vod_id);
    return one_piece(h->vod_id, h->start, h->end, h->title);
  }
  if (const auto* s = std::get_if<PutSpan>(&item)) {
    check_edit_span(lib, s->clip, s->from, s->to);
    auto cuts = span_cuts(clip_pieces(lib, s->clip), s->from, s->to);
    // A span that passed the check can still leave no cut, when its overlap with each kept span is
    // shorter than shortest_kept_span.
    if (cuts.empty()) throw Error(std::string(clips_texts::nothing_plays));
    return PutPieces{edit_span_title(lib, s->clip, s->from, s->to), std::move(cuts)};
  }
  throw Error("a clip is put in as a group or a copy, never as pieces");
}

void check_edit_span(const Library& lib, int64_t clip, double from, double to) {
  auto pieces = clip_pieces(lib, clip);
  double played = 0;
  for (const auto& p : pieces)
    for (const auto& [s, e] : kept_spans(p.struck, p.start, p.end)) played += e - s;
  // Written as a negated comparison so that a played time of NaN fails as well.
  if (pieces.empty() || !(played > 0)) throw Error(std::string(clips_texts::nothing_plays));
  // A NaN at either end makes to > from false and so fails here. A finite end past the played time
  // is accepted, since span_cuts cuts it back to what plays.
  if (!(to > from) || !(std::isfinite(from) && from >= 0) || !std::isfinite(to))
    throw Error(std::string(clips_texts::end_before_start));
  // The played time is half-open, so a start exactly at its end has nothing left to play.
  if (from >= played) throw Error(std::string(clips_texts::past_video_end));
}

std::vector<PutPiece> span_cuts(const std::vector<Piece>& pieces, double from, double to) {
  std::vector<PutPiece> out;
  double at = 0;  // the time-line position where the current kept span starts
  for (const auto& p : pieces) {
    std::vector<SecondsPair> parts;
    for (const auto& [a, b] : kept_spans(p.struck, p.start, p.end)) {
      // With kept spans 100 to 120 and 150 to 200, a span from 10 to 30 gives 110 to 120, then,
      // with at now 20, 150 to 160. The cut is 110 to 160 with 120 to 150 struck.
      double lo = std::max(from, at), hi = std::min(to, at + (b - a));
      if (hi - lo >= shortest_kept_span) parts.emplace_back(a + (lo - at), a + (hi - at));
      // Moves on even when the span gave no part, or every later position would be too early.
      at += b - a;
    }
    if (parts.empty()) continue;
    PutPiece cut{p.vod_id, parts.front().first, parts.back().second, p.title, {}};
    for (size_t k = 0; k + 1 < parts.size(); ++k) cut.struck.emplace_back(parts[k].second, parts[k + 1].first);
    out.push_back(std::move(cut));
  }
  return out;
}

std::string edit_span_title(const Library& lib, int64_t clip, double from, double to) {
  check_edit_span(lib, clip, from, to);
  auto cuts = span_cuts(clip_pieces(lib, clip), from, to);
  if (cuts.empty()) throw Error(std::string(clips_texts::nothing_plays));
  const auto& first = cuts.front();
  return default_clip_title(words_in_span(lib, first.vod_id, first.start, first.end), first.start);
}

std::vector<Word> words_in_span(const Library& lib, int64_t vod, double start, double end) {
  auto lines = db::all_rows(
      lib, "SELECT words FROM segments WHERE vod_id = ?1 AND end > ?2 AND start < ?3 ORDER BY start",
      [](const db::Row& r) { return read_words_json(r.text(0)); }, vod, start, end);
  std::vector<Word> out;
  // A segment can overlap the range while some of its words lie outside, so each word is tested
  // again. A word that only touches the start or the end is left out.
  for (auto& words : lines)
    for (auto& w : words)
      if (start < w.end && end > w.start) out.push_back(std::move(w));
  return out;
}

std::string default_clip_title(const std::vector<Word>& words, double start) {
  constexpr size_t most = 8;
  if (!words.empty()) {
    std::string title;
    for (size_t k = 0; k < std::min(most, words.size()); ++k) {
      if (k) title += ' ';
      title += words[k].text;
    }
    if (words.size() > most) title += "…";
    return title;
  }
  double floored = std::isnan(start) || start < 0 ? 0.0 : std::floor(start);
  // Converting a double too large for the integer type is undefined, so such a start is capped
  // before the cast.
  uint64_t s = floored >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(floored);
  // A start of 75.9 gives 1:15 and one of 3725 gives 1:02:05.
  std::string time = s <= 3599 ? digits(s / 60) + ":" + digits(s % 60, 2)
                               : digits(s / 3600) + ":" + digits(s / 60 % 60, 2) + ":" + digits(s % 60, 2);
  return "Clip at " + time;
}

std::vector<PlacedMark> map_marks_to_pieces(const std::vector<Piece>& pieces, const std::vector<Mark>& marks) {
  std::vector<PlacedMark> out;
  std::set<int64_t> placed;
  double piece_at = 0;  // where the current piece's first kept span starts on the time line
  for (const auto& p : pieces) {
    auto spans = kept_spans(p.struck, p.start, p.end);
    for (const auto& m : marks) {
      if (m.vod_id != p.vod_id || placed.count(m.id)) continue;
      double t = seconds_from_flicks(m.at);
      std::optional<double> at;
      size_t k = 0;
      double q = piece_at;
      // Both k and q outlive the loop: q is the played position where span k starts, and the end
      // of the mark is worked out from them.
      for (; k < spans.size(); q += spans[k].second - spans[k].first, ++k) {
        auto [a, b] = spans[k];
        if (a <= t && t < b) {
          at = q + (t - a);
          break;
        }
        // A chapter in a struck gap moves to the start of the next kept span.
        if (m.kind == "chapter" && t >= p.start && a > t) {
          // With kept spans 100 to 120 and 150 to 200 in the first piece, a chapter at 130 lands
          // at 20. One after the last kept span stays unplaced here and may still fit a later
          // piece.
          at = q;
          break;
        }
      }
      if (!at) continue;
      std::optional<double> end;
      if (m.fields.end && *m.fields.end > spans[k].first) {
        double e = *m.fields.end;
        // Follows the mark over struck gaps within this piece only. With the same spans, a mark
        // from 110 to 160 runs from 10 to 30, and one from 110 to 130 ends at 20, where the gap
        // begins.
        while (k + 1 < spans.size() && e > spans[k + 1].first) {
          q += spans[k].second - spans[k].first;
          ++k;
        }
        double end_at = q + std::min(e, spans[k].second) - spans[k].first;
        if (end_at > *at) end = end_at;
      }
      placed.insert(m.id);
      out.push_back(PlacedMark{m, *at, end});
    }
    for (const auto& [a, b] : spans) piece_at += b - a;
  }
  std::stable_sort(out.begin(), out.end(), [](const PlacedMark& x, const PlacedMark& y) {
    // A plain less-than on doubles gives no valid sort order once a NaN is among them;
    // strong_order does.
    auto c = std::strong_order(x.at, y.at);
    return c != 0 ? c < 0 : x.mark.id < y.mark.id;
  });
  return out;
}

std::vector<MarkToInsert> carry_marks(const Library& lib, int64_t clip, const std::vector<Piece>& pieces, double from,
                                      double to) {
  std::vector<MarkToInsert> out;
  for (auto& placed : map_marks_to_pieces(pieces, clip_marks(lib, clip))) {
    // The test uses the place on the time line, so a chapter moved out of a struck gap counts
    // where it moved to. Only the start of a mark matters; its end may lie past the span.
    if (placed.mark.kind == "cut" || !(from <= placed.at && placed.at < to)) continue;
    out.push_back(mark_to_insert(std::move(placed.mark)));
  }
  return out;
}

}  // namespace larkspool

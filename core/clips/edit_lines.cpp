/*
 * Cuts transcript lines to the played parts of an edit, then shapes the result as plain lines or
 * as captions. The walk over pieces and parts happens once in cut_edit_lines, and its result can
 * feed both shaping functions, which need no library access.
 */
#include "core/clips/edit_lines.h"

#include <algorithm>
#include <compare>
#include <map>

#include "core/clips/read.h"
#include "core/clips/spans.h"

namespace larkspool {

namespace {

constexpr double shortest_cut = 0.04;
constexpr double caption_linger = 0.6;

}  // namespace

std::vector<CutLine> cut_edit_lines(const Library& lib, int64_t edit) {
  std::vector<CutLine> out;
  std::map<int64_t, std::vector<Segment>> transcripts;
  double at = 0;
  for (const Piece& p : clip_pieces(lib, edit)) {
    for (const auto& [a, b] : kept_spans(p.struck, p.start, p.end)) {
      // Kept parts 10 to 15 and 20 to 30 get shifts of -10 and -15, so a word at 22 lands at 7.
      const double shift = at - a;
      at += b - a;
      auto found = transcripts.find(p.vod_id);
      if (found == transcripts.end()) found = transcripts.emplace(p.vod_id, read_segments(lib, p.vod_id)).first;
      for (const Segment& line : found->second) {
        if (!(line.end > a && b > line.start)) continue;
        double s = std::max(line.start, a), e = std::min(line.end, b);
        // Drops slivers left where a part barely touches a line.
        if (e - s < shortest_cut) continue;
        std::optional<Segment> cut = segments_in_span(line, Span{s, e, shift});
        if (!cut) continue;
        // The small tolerance lets a line ending within rounding error of the part's end count as
        // reaching it.
        out.push_back({std::move(*cut), s, e, shift, e >= b - 1e-9});
      }
    }
  }
  return out;
}

std::vector<TranscriptLine> edit_lines(const std::vector<CutLine>& cut) {
  std::vector<TranscriptLine> out;
  out.reserve(cut.size());
  for (const CutLine& c : cut) out.push_back({c.line.start, c.line.end, c.line.text, c.line.speaker});
  return out;
}

std::vector<TranscriptLine> edit_captions(const std::vector<CutLine>& cut) {
  struct Caption {
    TranscriptLine line;
    bool meets_cut = false;
  };
  std::vector<Caption> all;
  for (const CutLine& c : cut) {
    const double from = c.s + c.shift, to = c.e + c.shift;
    for (TranscriptLine& group : caption_groups(c.line)) {
      bool meets = group.end >= to && c.to_part_end;
      group.start = std::max(group.start, from);
      group.end = std::min(group.end, to);
      all.push_back({std::move(group), meets});
    }
  }
  // Must come before the pacing loop, which takes the following element as the next caption in
  // time.
  std::stable_sort(all.begin(), all.end(), [](const Caption& x, const Caption& y) {
    return std::strong_order(x.line.start, y.line.start) < 0;
  });
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    TranscriptLine& line = all[i].line;
    const double next = all[i + 1].line.start;
    if (all[i].meets_cut && line.end < next) line.end += caption_linger;
    // A caption ending at 5.0 that met its cut is stretched to 5.6, or only to 5.3 if the next
    // starts there. The outer max keeps the end from falling before the start.
    line.end = std::max(std::min(line.end, next), line.start);
  }
  std::vector<TranscriptLine> out;
  out.reserve(all.size());
  for (Caption& c : all) out.push_back(std::move(c.line));
  return out;
}

}  // namespace larkspool

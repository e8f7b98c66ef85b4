#pragma once
// Time arithmetic of pieces and edits, in seconds. Pure: no database, no failures.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/clips/records.h"

namespace larkspool {

// The shortest part of a span that still plays.
inline constexpr double shortest_kept_span = 0.04;

// Struck ranges of flicks in seconds.
std::vector<SecondsPair> struck_seconds(const std::vector<FlickPair>& struck);
// And back, each time rounded to the nearest flick.
std::vector<FlickPair> struck_flicks(const std::vector<SecondsPair>& struck);

// The parts of (start, end) that play once the struck ranges are taken out, in time order.
std::vector<SecondsPair> kept_spans(const std::vector<SecondsPair>& struck, double start, double end);

// What one piece plays: its VOD and kept spans. Clips are told apart by these alone.
struct PlayedPiece {
  int64_t vod_id = 0;
  std::vector<SecondsPair> kept;
};
PlayedPiece played_piece(int64_t vod, const std::vector<SecondsPair>& struck, double start, double end);
std::vector<PlayedPiece> played_pieces(const std::vector<Piece>& pieces);
// The same VODs in the same order, each with as many kept spans, every start and end less
// than 1 ms apart.
bool plays_alike(const std::vector<PlayedPiece>& a, const std::vector<PlayedPiece>& b);

struct SourceTime {
  int64_t vod_id = 0;
  double time = 0;  // seconds in that VOD
  bool operator==(const SourceTime&) const = default;
};
// The VOD and VOD time under time t of the pieces' time line (pieces in play order).
std::optional<SourceTime> edit_time_to_source(const std::vector<Piece>& pieces, double t);

// A window of a VOD (start, end) moved onto an edit's time line by offset.
struct Span {
  double start = 0;
  double end = 0;
  double offset = 0;
};

// A transcript segment cut to the window and moved by its offset. Works on any segment
// record with start, end, text and words (each word start, end, text).
template <class Segment>
std::optional<Segment> segments_in_span(const Segment& seg, const Span& w) {
  constexpr double covering = 1e-6;
  Segment out = seg;
  if (seg.words.empty()) {
    out.start = w.start + w.offset;
    out.end = w.end + w.offset;
    return out;
  }
  auto moved = [&](auto word) {
    word.start = std::fmax(word.start, w.start) + w.offset;
    word.end = std::fmin(word.end, w.end) + w.offset;
    return word;
  };
  if (w.start <= seg.start + covering && w.end >= seg.end - covering) {
    out.words.clear();
    for (const auto& word : seg.words) out.words.push_back(moved(word));
    out.start = w.start + w.offset;
    out.end = w.end + w.offset;
    return out;
  }
  out.words.clear();
  std::string text;
  for (const auto& word : seg.words) {
    double middle = (word.start + word.end) * 0.5;
    if (!(middle >= w.start && middle < w.end)) continue;
    if (!out.words.empty()) text += ' ';
    text += word.text;
    out.words.push_back(moved(word));
  }
  if (out.words.empty()) return std::nullopt;
  out.text = std::move(text);
  out.start = out.words.front().start;
  out.end = out.words.back().end;
  return out;
}

}  // namespace larkspool

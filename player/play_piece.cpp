/*
 * Compares timeline entries, finds the one under a time and gives the timeline's end, taking no
 * lock, so callers pass a copy or hold the timeline lock.
 */
#include "player/play_piece.h"

namespace larkspool {

bool same_piece(const PlayPiece& a, const PlayPiece& b) {
  if (!(a.start == b.start && a.in_point == b.in_point)) return false;
  // Both must have a source or both lack one; source_offset and second are then compared only when
  // there is one.
  if (a.source.has_value() != b.source.has_value()) return false;
  // Paths compare component by component ("a//b" is "a/b").
  if (a.source && !(a.source_offset == b.source_offset && *a.source == *b.source && a.second == b.second)) return false;
  if (a.sound_file.has_value() != b.sound_file.has_value()) return false;
  if (a.sound_file && !(a.sound_offset == b.sound_offset && *a.sound_file == *b.sound_file)) return false;
  return a.piece_id == b.piece_id;
}

std::optional<size_t> piece_under(const std::vector<PlayPiece>& pieces, double t) {
  if (pieces.empty()) return std::nullopt;
  // A time before the first piece or between two pieces gets the later one. With a piece ending at
  // 10, 9.9999995 already belongs to the next.
  for (size_t i = 0; i < pieces.size(); ++i)
    if (t < pieces[i].start + pieces[i].length - 0.000001) return i;
  return pieces.size() - 1;
}

double timeline_end(const std::vector<PlayPiece>& pieces) {
  return pieces.empty() ? 0.0 : pieces.back().start + pieces.back().length;
}

}  // namespace larkspool

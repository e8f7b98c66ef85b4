#pragma once
// One entry of the play timeline and the rules that compare and find entries. The timeline
// is a plain list kept in the order its maker gave; every lookup goes through piece_under so
// the play thread, the seeks and the timeline swaps agree on which piece lies under a time.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace larkspool {

struct PlayPiece {
  std::optional<int64_t> piece_id;              // the edit piece it plays; none for a VOD
  std::optional<std::filesystem::path> source;  // pictures (and sound without sound_file); none: a gap
  std::optional<std::string> second;            // given with the source by the maker; carried, compared
  double source_offset = 0;                     // VOD time of the source's time 0
  std::optional<std::filesystem::path> sound_file;
  double sound_offset = 0;  // VOD time of the sound file's time 0
  double start = 0;         // on the timeline
  double length = 0;
  double in_point = 0;  // source time at `start`
};

// Whether two entries play the same thing from the same point. The length is left out, so
// a growing download keeps its piece (and its running decoder). Numbers compare exactly.
bool same_piece(const PlayPiece& a, const PlayPiece& b);

// The first piece with t < start + length - 0.000001, else the last; none when empty.
std::optional<size_t> piece_under(const std::vector<PlayPiece>& pieces, double t);

// start + length of the last piece; 0 when empty.
double timeline_end(const std::vector<PlayPiece>& pieces);

}  // namespace larkspool

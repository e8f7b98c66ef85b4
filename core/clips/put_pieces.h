#pragma once
// A clip's marks placed on its played time line: its pieces' kept spans laid end to end in
// play order from 0. Read-only: nothing here writes.
#include <optional>
#include <vector>

#include "core/clips/records.h"

namespace larkspool {

// A mark of a clip placed on the clip's played time line (seconds).
struct PlacedMark {
  Mark mark;
  double at = 0;
  std::optional<double> end;
};

// Each mark placed at most once, at the first piece of its VOD that plays it; ordered by
// place, then id.
std::vector<PlacedMark> map_marks_to_pieces(const std::vector<Piece>& pieces, const std::vector<Mark>& marks);

}  // namespace larkspool

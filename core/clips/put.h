#pragma once
// Pieces and marks on a clip's played time line: its pieces' kept spans laid end to end in
// play order from 0.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/clips/records.h"

namespace larkspool {

// A mark placed on the played time line (seconds); end only when it lies after the place.
struct PlacedMark {
  int64_t id = 0;
  int64_t vod_id = 0;
  std::string kind;
  std::optional<std::string> text;
  MarkFields fields;
  double at = 0;
  std::optional<double> end;
};

// Places each mark once, at the first piece in play order whose kept spans hold it (a
// chapter in a struck gap moves to the next kept span); answers them by place, then id.
std::vector<PlacedMark> map_marks_to_pieces(const std::vector<Piece>& pieces, const std::vector<Mark>& marks);

}  // namespace larkspool

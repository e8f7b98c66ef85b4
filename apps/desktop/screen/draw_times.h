#pragma once
// Where a presenter's drawing time went, for the benchmark: composing (uploads and draws,
// until the commands are handed over) and the swap that presents the frame. Both back ends
// add to it.
#include <cstdint>

namespace larkspool::desktop {

struct DrawTimes {
  uint64_t frames = 0;
  double compose_seconds = 0, swap_seconds = 0;
};

}  // namespace larkspool::desktop

#pragma once
// What the slice threads of a Twitch or Kick download and the collector that stores their
// reports share: the report, the slice's run, and the arithmetic of the plan.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/cancel.h"
#include "core/channel.h"
#include "core/rows/chat.h"

namespace larkspool {

// A slice's position when it has read everything: Twitch slices walk forward in video
// seconds, Kick slices backward in cursors.
inline constexpr double twitch_slice_done = std::numeric_limits<double>::max();
inline constexpr double kick_slice_done = -std::numeric_limits<double>::max();

struct SliceReport {
  size_t slice = 0;
  std::vector<ChatMessage> messages;
  double position = 0;  // where the slice goes on from
  double fraction = 0;  // of the slice's window read, 0 to 1
};

struct SliceRun {
  Sender<SliceReport> reports;  // a report nobody takes any more is dropped
  size_t index = 0;
  size_t count = 1;
  double position = 0;
  // Shared by every slice of the download and the collector; a failing slice raises it.
  CancelFlag stop;
};

// One slice per whole ten minutes, one to four; one without a duration.
size_t slice_count(std::optional<double> duration);
// Toward zero, saturating; NaN as 0.
int64_t saturating_i64(double v);
// Into 0..1; NaN as 0.
double clamp_fraction(double v);

}  // namespace larkspool

#pragma once
// A clip's range: the span of its first top-level item. New ranges are checked against the
// VOD's length the one way every range of a VOD is checked.
#include <cstdint>
#include <optional>

#include "core/db/library.h"

namespace larkspool {

// The end a range [start, end) of a VOD keeps: cut back to the VOD's length when that is
// known. Fails with "A clip has to end after it starts." (not finite, reversed, empty or
// negative) or "That's past the end of the video." (starting at or after the length).
double checked_range_end(std::optional<double> duration, double start, double end);

// Moves the clip to [start, end) seconds of its VOD and puts its render back to waiting.
// Refuses a VOD's whole clip and a clip that starts with a group.
void resize_clip(Library& lib, int64_t clip, double start, double end);

}  // namespace larkspool
